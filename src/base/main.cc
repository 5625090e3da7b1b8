// TWBase: the operator's view of the message base.

#include <iostream>

#include "base/base_run.h"
#include "base/text_input.h"
#include "common/platform/posix_platform.h"
#include "common/program_main.h"

int main(int argc, char** argv) {
  tw::PosixPlatform platform;
  tw::base::StandardInput input;
  return tw::RunMain(platform, tw::base::kLogTag, 1,
                     [&](tw::Runtime& rt) { return tw::base::RunBase(rt, argc, argv, input, std::cerr); });
}
