#include "common/share/lock_rec.h"

#include <cstring>

#include "common/log/log.h"
#include "common/text/format.h"

namespace tw {
namespace {

bool Skipped(Runtime& rt, LockPolicy policy) {
  return policy == LockPolicy::kWhenSharing && !rt.cfg.sharingEnabled;
}

}  // namespace

int LockRec(Runtime& rt, File& file, int32_t offset, int32_t length, LockPolicy policy) {
  if (Skipped(rt, policy)) return 0;
  HeldLock& held = rt.heldLock;
  if (held.held) LogLine(rt, kSevDebug, {"A record is already locked!"});
  if (held.length != -1) LogLine(rt, kSevDebug, {"Record already locked?"});

  const int attempts = rt.cfg.lockRetries > 0 ? rt.cfg.lockRetries : 1;
  Status last;
  int failures = 0;
  bool locked = false;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    last = rt.platform.LockRange(file, static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
    if (last.ok()) {
      locked = true;
      held = HeldLock{true, file.handle(), offset, length};
      break;
    }
    ++failures;
    rt.platform.Sleep(rt.cfg.lockWait);
    rt.console().Beep(1760, 5);
    if (rt.console().KeyWaiting()) {
      Print(rt, "Abort lock attempt (Y/N)? ");
      int key = rt.console().ReadKey(true);
      if (key == 'Y' || key == 'y') break;
    }
  }

  if (!locked) {
    LogLine(rt, kSevError,
            {Format("Unable to lock record: %d:%ld/%ld ", file.handle(), static_cast<long>(offset),
                    static_cast<long>(length)),
             std::strerror(last.err())});
    return last.err();
  }
  if (failures > 0) LogLine(rt, kSevError, {Format("Record was locked - %d retries required", failures)});
  return 0;
}

int UnlockRec(Runtime& rt, File& file, int32_t offset, int32_t length, LockPolicy policy) {
  if (Skipped(rt, policy)) return 0;
  HeldLock& held = rt.heldLock;
  if (!held.held) LogLine(rt, kSevError, {"(UnlockRec) Nothing locked?"});
  if (held.length == -1) {
    LogLine(rt, kSevError, {"Unlocking but record not locked?"});
  } else if (held.handle == -1) {
    LogLine(rt, kSevError, {"Unlocking unopened file?"});
  } else {
    if (offset != held.offset) LogLine(rt, kSevError, {"Unlocking different offset?"});
    if (length != held.length) LogLine(rt, kSevError, {"Unlocking different length?"});
    if (file.handle() != held.handle) LogLine(rt, kSevError, {"Unlocking different file?"});
  }
  // Unlocked whatever the reports said: a range this program may still
  // hold must not stay locked against the board.
  Status result =
      rt.platform.UnlockRange(file, static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
  held.held = false;
  held.handle = -1;
  held.length = -1;
  return result.err();
}

}  // namespace tw
