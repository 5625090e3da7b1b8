#pragma once
// Byte-range locks with the suite's retry policy, for the ends of the
// message base during an append and for the duplicate-check files.

#include <cstdint>

#include "common/program_main.h"
#include "common/runtime.h"

namespace tw {

// Locks [offset, offset + length) of file. Returns 0 when locked (at once
// when sharing is off), -1 when the lock stayed refused by another
// program's lock after the first attempt and lockRetries + 1 further
// attempts one second apart; the attempts are reported on the console and
// a final failure in the log ("Unable to lock file"). A failure that is no
// conflict (Status::IsLockConflict: an I/O error, no locks to be had on the
// file system) is not waited on: it returns -1 at once, logged as "Unable
// to lock file <path>: <system text>".
int LockRegion(Runtime& rt, File& file, uint32_t offset, uint32_t length);

// Like LockRegion, but keeps trying while another program holds the
// region, until the lock is taken. Between rounds the operator may press
// '!' to give up: that logs "Sticky Lock cancelled" and ends the program
// with exit code 3 (throws ProgramExit). Returns 0 when locked, -1 at once
// when the lock failed for another reason than a conflict (reported as
// LockRegion reports it): the caller treats that as a failed lock.
int LockRegionOrAbort(Runtime& rt, File& file, uint32_t offset, uint32_t length);

// Releases a range taken by LockRegion (nothing when sharing is off).
// Returns 0, or the system's error number.
int UnlockRegion(Runtime& rt, File& file, uint32_t offset, uint32_t length);

}  // namespace tw
