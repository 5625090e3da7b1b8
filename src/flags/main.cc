#include <iostream>

#include "common/platform/posix_platform.h"
#include "common/program_main.h"
#include "flags/flags_run.h"

int main(int argc, char** argv) {
  tw::PosixPlatform platform;
  return tw::RunMain(platform, tw::flags::kLogTag, 1,
                     [&](tw::Runtime& rt) { return tw::flags::RunFlags(rt, argc, argv, std::cerr); });
}
