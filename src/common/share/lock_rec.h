#pragma once
// The run's one record lock: taken and released around every access to an
// existing pointer record or message text, with the configured retries and
// the operator's way out of a long wait.

#include <cstdint>

#include "common/runtime.h"

namespace tw {

// Who takes record locks when sharing is off: the scanner skips them, the
// flags utility always locks.
enum class LockPolicy { kWhenSharing, kAlways };

// Locks [offset, offset + length) of file for the run's one record lock
// (rt.heldLock), with lockRetries attempts (at least one), each failed one
// followed by a wait of lockWait milliseconds and a beep; a key pressed
// meanwhile offers "Abort lock attempt (Y/N)? ", and 'Y' gives up. Returns
// 0 when locked (at once under kWhenSharing with sharing off), else the
// system's error number. Logs a lock already held ('@'), a lock that needed
// retries and one that could not be had ('-').
int LockRec(Runtime& rt, File& file, int32_t offset, int32_t length,
            LockPolicy policy = LockPolicy::kWhenSharing);

// Releases the range of LockRec, reporting (not refusing) an unlock that
// does not match the held lock. Returns 0 or the system's error number.
int UnlockRec(Runtime& rt, File& file, int32_t offset, int32_t length,
              LockPolicy policy = LockPolicy::kWhenSharing);

}  // namespace tw
