// TWToss: brings inbound packets and bundles into the message base.

#include <new>

#include "common/log/memory.h"
#include "common/platform/posix_platform.h"
#include "toss/toss_steps.h"

int main(int argc, char** argv) {
  tw::PosixPlatform platform;
  tw::Runtime rt(platform, tw::toss::kLogTag);
  try {
    int rc = tw::toss::RunToss(rt, argc, argv);
    return rc & 0xFF;
  } catch (const tw::ProgramExit& exit) {
    return exit.code & 0xFF;
  } catch (const std::bad_alloc&) {
    tw::ReportOutOfMemory(rt);
    return 2;
  }
}
