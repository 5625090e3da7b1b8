#include <new>

#include "common/log/memory.h"
#include "common/platform/posix_platform.h"
#include "scan/scan_steps.h"

int main(int argc, char** argv) {
  tw::PosixPlatform platform;
  tw::Runtime rt(platform, tw::scan::kLogTag);
  int code = 0;
  try {
    code = tw::scan::RunScan(rt, argc, argv);
  } catch (const tw::ProgramExit& exit) {
    code = exit.code;
  } catch (const std::bad_alloc&) {
    tw::ReportOutOfMemory(rt);
    code = 2;
  }
  // The process keeps the low eight bits: -1 is reported as 255.
  return code & 0xFF;
}
