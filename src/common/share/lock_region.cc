#include "common/share/lock_region.h"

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

}  // namespace

int LockRegion(Runtime& rt, File& file, uint32_t offset, uint32_t length) {
  if (!rt.cfg.sharingEnabled) return 0;
  Status first = rt.platform.LockRange(file, offset, length);
  if (first.ok()) return 0;
  PrintExtendedError(rt, first);

  // An int counter: lockRetries may be 32767, which means 32768 retries.
  const int retries = rt.cfg.lockRetries;
  for (int counter = 0; counter <= retries;) {
    rt.platform.Sleep(1000);
    if (rt.platform.LockRange(file, offset, length).ok()) {
      Print(rt, "\r\n");
      return 0;
    }
    ++counter;
    Print(rt, counter == 1 ? "\r\nSomeone's home, but they won't let me in, knocking" : ".");
  }
  LogLine(rt, kSevError, {"Unable to lock file"});
  Print(rt, "\r\nThey won't let me in, leaving!\r\n");
  return -1;
}

int LockRegionOrAbort(Runtime& rt, File& file, uint32_t offset, uint32_t length) {
  if (!rt.cfg.sharingEnabled) return 0;
  while (LockRegion(rt, file, offset, length) != 0) {
    Print(rt, "\r\nTrying again... press ! to terminate program.\r\n");
    if (rt.console().KeyWaiting() && rt.console().ReadKey(false) == '!') {
      LogLine(rt, kSevError, {"Sticky Lock cancelled"});
      throw ProgramExit{3};
    }
  }
  return 0;
}

int UnlockRegion(Runtime& rt, File& file, uint32_t offset, uint32_t length) {
  if (!rt.cfg.sharingEnabled) return 0;
  return rt.platform.UnlockRange(file, offset, length).err();
}

}  // namespace tw
