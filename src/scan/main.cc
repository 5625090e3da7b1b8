#include <iostream>

#include "common/platform/posix_platform.h"
#include "common/program_info.h"
#include "common/program_main.h"
#include "scan/scan_run.h"
#include "scan/scan_steps.h"
#include "scan/usage.h"

int main(int argc, char** argv) {
  if (auto answered = tw::AnswerInfoRequest(argc, argv, {tw::scan::kProgramName, tw::scan::kUsage}, std::cout)) {
    return *answered;
  }
  tw::PosixPlatform platform;
  platform.console().HoldOutput();  // a line per message: written in larger pieces
  return tw::RunMain(platform, tw::scan::kLogTag, 2,
                     [&](tw::Runtime& rt) { return tw::scan::RunScan(rt, argc, argv); });
}
