#include "scan/scan_run.h"

#include "common/log/log.h"

namespace tw::scan {

void ScanRun::NoteMemory() {
  uint64_t free = rt.platform.MemAvailable();
  if (free < minFreeMemory) minFreeMemory = free;
}

bool ScanRun::PollInterrupt() {
  if (interrupted || !rt.platform.Interrupted()) return interrupted;
  Print(rt, "\r\n*** Interrupted by user ***\r\n");
  LogLine(rt, kSevProgress, {"Interrupted by user."});
  interrupted = true;
  return true;
}

}  // namespace tw::scan
