#include <iostream>
#include <string>
#include <vector>

#include "common/platform/posix_platform.h"
#include "translate/translator.h"

int main(int argc, char** argv) {
  tw::PosixPlatform platform;
  std::vector<std::string> args(argv + 1, argv + argc);
  return tw::translate::RunTranslator(platform, args, std::cerr);
}
