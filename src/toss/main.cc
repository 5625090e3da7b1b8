// TWToss: brings inbound packets and bundles into the message base.

#include <iostream>

#include "common/platform/posix_platform.h"
#include "common/program_info.h"
#include "common/program_main.h"
#include "toss/toss_run.h"
#include "toss/toss_steps.h"
#include "toss/usage.h"

int main(int argc, char** argv) {
  if (auto answered = tw::AnswerInfoRequest(argc, argv, {tw::toss::kProgramName, tw::toss::kUsage}, std::cout)) {
    return *answered;
  }
  tw::PosixPlatform platform;
  platform.console().HoldOutput();  // a line per message: written in larger pieces
  return tw::RunMain(platform, tw::toss::kLogTag, 2,
                     [&](tw::Runtime& rt) { return tw::toss::RunToss(rt, argc, argv); });
}
