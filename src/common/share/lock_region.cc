#include "common/share/lock_region.h"

#include <cstring>

#include "common/log/log.h"
#include "common/text/format.h"

namespace tw {
namespace {

// The extended error of a refused lock, in the numbers operators know from
// the board's own reports: a region held by someone else is error 33 (lock
// violation), class 10 (locked), action 2 (retry later), locus 2 (block
// device). Any other failure shows the system's error number with class 13
// (unknown), action 4 (abort) and locus 1 (unknown).
void PrintExtendedError(Runtime& rt, const Status& failure) {
  if (failure.IsLockConflict()) {
    Print(rt, Format("Error = %d; Class = %d; Action = %d; Locus = %d\r\n", 33, 10, 2, 2));
  } else {
    Print(rt, Format("Error = %d; Class = %d; Action = %d; Locus = %d\r\n", failure.err(), 13, 4, 1));
  }
}

// A failure that is no conflict (the disk or the file system refused: EIO,
// ENOLCK, EBADF) does not go away by waiting: it is logged with the file's
// name and the system's text, and LockRegion gives up at once.
void ReportNotLockable(Runtime& rt, File& file, const Status& failure) {
  const std::string& path = file.path();
  LogLine(rt, kSevError, {"Unable to lock file", path.empty() ? "" : " ", path, ": ", std::strerror(failure.err())});
}

// LockRegion, with the last failure when it gives up (a conflict after
// the retries, or at once any other failure).
Status LockWithRetries(Runtime& rt, File& file, uint32_t offset, uint32_t length) {
  if (!rt.cfg.sharingEnabled) return Status();
  Status failure = rt.platform.LockRange(file, offset, length);
  if (failure.ok()) return failure;
  PrintExtendedError(rt, failure);
  if (!failure.IsLockConflict()) {
    ReportNotLockable(rt, file, failure);
    return failure;
  }

  // An int counter: lockRetries may be 32767, which means 32768 retries.
  const int retries = rt.cfg.lockRetries;
  for (int counter = 0; counter <= retries;) {
    rt.platform.Sleep(1000);
    failure = rt.platform.LockRange(file, offset, length);
    if (failure.ok()) {
      Print(rt, "\r\n");
      return failure;
    }
    if (!failure.IsLockConflict()) {
      Print(rt, "\r\n");
      ReportNotLockable(rt, file, failure);
      return failure;
    }
    ++counter;
    Print(rt, counter == 1 ? "\r\nSomeone's home, but they won't let me in, knocking" : ".");
  }
  LogLine(rt, kSevError, {"Unable to lock file"});
  Print(rt, "\r\nThey won't let me in, leaving!\r\n");
  return failure;
}

}  // namespace

int LockRegion(Runtime& rt, File& file, uint32_t offset, uint32_t length) {
  return LockWithRetries(rt, file, offset, length).ok() ? 0 : -1;
}

int LockRegionOrAbort(Runtime& rt, File& file, uint32_t offset, uint32_t length) {
  if (!rt.cfg.sharingEnabled) return 0;
  for (;;) {
    Status last = LockWithRetries(rt, file, offset, length);
    if (last.ok()) return 0;
    // Only another program's lock is waited out.
    if (!last.IsLockConflict()) return -1;
    Print(rt, "\r\nTrying again... press ! to terminate program.\r\n");
    if (rt.console().KeyWaiting() && rt.console().ReadKey(false) == '!') {
      LogLine(rt, kSevError, {"Sticky Lock cancelled"});
      throw ProgramExit{3};
    }
  }
}

int UnlockRegion(Runtime& rt, File& file, uint32_t offset, uint32_t length) {
  if (!rt.cfg.sharingEnabled) return 0;
  return rt.platform.UnlockRange(file, offset, length).err();
}

}  // namespace tw
