// TWPack: the netmail of the netmail directory packed for the mailer.

#include <new>

#include "common/log/memory.h"
#include "common/platform/posix_platform.h"
#include "pack/pack_run.h"

int main(int argc, char** argv) {
  tw::PosixPlatform platform;
  tw::Runtime rt(platform, tw::pack::kLogTag);
  try {
    return tw::pack::RunPack(rt, argc, argv) & 0xFF;
  } catch (const tw::ProgramExit& exit) {
    return exit.code & 0xFF;
  } catch (const std::bad_alloc&) {
    tw::ReportOutOfMemory(rt);
    return 1;
  }
}
