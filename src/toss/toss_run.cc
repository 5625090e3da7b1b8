#include "toss/toss_run.h"

namespace tw::toss {

void TossRun::NoteMemory() {
  uint64_t free = rt.platform.MemAvailable();
  if (free <= minFreeMemory) minFreeMemory = free;
}

}  // namespace tw::toss
