#pragma once
// The top of every program's main: the run context for the program's tag,
// the run, and what may end a run early on its way up.

#include <functional>

#include "common/runtime.h"

namespace tw {

// Runs run with a Runtime of platform and tag. A ProgramExit thrown on the
// way gives its code; running out of memory is reported (ReportOutOfMemory)
// and gives outOfMemoryCode. Returns what the process keeps of the code,
// its low eight bits: -1 is reported as 255.
int RunMain(Platform& platform, const char* tag, int outOfMemoryCode, const std::function<int(Runtime&)>& run);

}  // namespace tw
