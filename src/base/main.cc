// TWBase: the operator's view of the message base.

#include <iostream>
#include <new>

#include "base/base_run.h"
#include "common/log/memory.h"
#include "common/platform/posix_platform.h"

int main(int argc, char** argv) {
  tw::PosixPlatform platform;
  tw::Runtime rt(platform, tw::base::kLogTag);
  try {
    return tw::base::RunBase(rt, argc, argv, std::cerr);
  } catch (const tw::ProgramExit& exit) {
    return exit.code & 0xFF;
  } catch (const std::bad_alloc&) {
    tw::ReportOutOfMemory(rt);
    return 1;
  }
}
