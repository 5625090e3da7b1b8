// TWBase: the operator's view of the message base.

#include <iostream>
#include <sstream>

#include "base/base_run.h"
#include "base/text_input.h"
#include "common/platform/posix_platform.h"
#include "common/program_info.h"
#include "common/program_main.h"

int main(int argc, char** argv) {
  std::ostringstream usage;
  tw::base::WriteUsage(usage);
  const std::string usageText = usage.str();
  if (auto answered = tw::AnswerInfoRequest(argc, argv, {tw::base::kProgramName, usageText}, std::cout)) {
    return *answered;
  }
  tw::PosixPlatform platform;
  tw::base::StandardInput input;
  return tw::RunMain(platform, tw::base::kLogTag, 1,
                     [&](tw::Runtime& rt) { return tw::base::RunBase(rt, argc, argv, input, std::cerr); });
}
