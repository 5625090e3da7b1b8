#include <iostream>
#include <string>
#include <vector>

#include "common/platform/posix_platform.h"
#include "common/program_info.h"
#include "translate/translator.h"
#include "translate/usage.h"

int main(int argc, char** argv) {
  if (auto answered =
          tw::AnswerInfoRequest(argc, argv, {tw::translate::kTranslatorName, tw::translate::kUsage}, std::cout)) {
    return *answered;
  }
  tw::PosixPlatform platform;
  std::vector<std::string> args(argv + 1, argv + argc);
  return tw::translate::RunTranslator(platform, args, std::cerr);
}
