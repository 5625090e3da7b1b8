#include <iostream>

#include "common/platform/posix_platform.h"
#include "common/program_info.h"
#include "common/program_main.h"
#include "flags/flags_run.h"
#include "flags/usage.h"

int main(int argc, char** argv) {
  if (auto answered = tw::AnswerInfoRequest(argc, argv, {tw::flags::kProgramName, tw::flags::kUsage}, std::cout)) {
    return *answered;
  }
  tw::PosixPlatform platform;
  return tw::RunMain(platform, tw::flags::kLogTag, 1,
                     [&](tw::Runtime& rt) { return tw::flags::RunFlags(rt, argc, argv, std::cerr); });
}
