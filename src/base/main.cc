// TWBase: the operator's view of the message base.

#include <iostream>
#include <sstream>

#include "base/base_run.h"
#include "common/platform/posix_platform.h"
#include "common/program_info.h"
#include "common/program_main.h"

int main(int argc, char** argv) {
  std::ostringstream usage;
  tw::base::WriteUsage(usage);
  usage << "       twbase --help | -? | --version\n";
  const std::string usageText = usage.str();
  if (auto answered = tw::AnswerInfoRequest(argc, argv, {tw::base::kProgramName, usageText}, std::cout)) {
    return *answered;
  }
  tw::PosixPlatform platform;
  return tw::RunMain(platform, tw::base::kLogTag, 1,
                     [&](tw::Runtime& rt) { return tw::base::RunBase(rt, argc, argv, std::cerr); });
}
