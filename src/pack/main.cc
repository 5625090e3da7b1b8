// TWPack: the netmail of the netmail directory packed for the mailer.

#include <iostream>

#include "common/platform/posix_platform.h"
#include "common/program_info.h"
#include "common/program_main.h"
#include "pack/pack_run.h"
#include "pack/usage.h"

int main(int argc, char** argv) {
  if (auto answered = tw::AnswerInfoRequest(argc, argv, {tw::pack::kProgramName, tw::pack::kUsage}, std::cout)) {
    return *answered;
  }
  tw::PosixPlatform platform;
  return tw::RunMain(platform, tw::pack::kLogTag, 1,
                     [&](tw::Runtime& rt) { return tw::pack::RunPack(rt, argc, argv); });
}
