#include <iostream>
#include <new>

#include "common/log/memory.h"
#include "common/platform/posix_platform.h"
#include "flags/flags_run.h"

int main(int argc, char** argv) {
  tw::PosixPlatform platform;
  tw::Runtime rt(platform, tw::flags::kLogTag);
  try {
    return tw::flags::RunFlags(rt, argc, argv, std::cerr);
  } catch (const tw::ProgramExit& exit) {
    return exit.code;
  } catch (const std::bad_alloc&) {
    tw::ReportOutOfMemory(rt);
    return 1;
  }
}
