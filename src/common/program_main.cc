#include "common/program_main.h"

#include <new>

#include "common/log/memory.h"

namespace tw {

int RunMain(Platform& platform, const char* tag, int outOfMemoryCode, const std::function<int(Runtime&)>& run) {
  Runtime rt(platform, tag);
  int code = 0;
  try {
    code = run(rt);
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(rt);
    code = outOfMemoryCode;
  }
  return code & 0xFF;
}

}  // namespace tw
