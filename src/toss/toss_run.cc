/*
 * Tracks the run's lowest free memory reading and latches the first interrupt seen.
 */
#include "toss/toss_run.h"

#include "common/log/log.h"

namespace tw::toss {

void TossRun::NoteMemory() {
  uint64_t free = rt.platform.MemAvailable();
  if (free <= minFreeMemory) minFreeMemory = free;
}

}  // namespace tw::toss

namespace tw::toss {

bool TossRun::PollInterrupt() {
  // Once latched, this returns true without asking the platform again; otherwise false.
  if (interrupted || !rt.platform.Interrupted()) return interrupted;
  Print(rt, "\r\n*** Interrupted by user ***\r\n");
  LogLine(rt, kSevProgress, {"Interrupted by user."});
  interrupted = true;
  return true;
}

}  // namespace tw::toss
