#pragma once
// The top of every program's main: the run context for the program's tag,
// the run, and what may end a run early on its way up.

#include <functional>

#include "common/runtime.h"

namespace tw {

// The one way to end a run early with an exit code from deep inside it (a
// configuration that cannot be read, an operator's abort, a file that must
// exist and cannot be made, no memory). Each program's run catches it and
// still runs its end step, so the end lines are written and every object
// on the way is destroyed (terminal modes, locks and files released);
// RunMain catches what a program does not.
struct ProgramExit {
  int code;
};

// Runs run with a Runtime of platform and tag. A ProgramExit thrown on the
// way gives its code; running out of memory is reported (ReportOutOfMemory)
// and gives outOfMemoryCode. Returns what the process keeps of the code,
// its low eight bits: -1 is reported as 255.
int RunMain(Platform& platform, const char* tag, int outOfMemoryCode, const std::function<int(Runtime&)>& run);

}  // namespace tw
