// TWPack: the netmail of the netmail directory packed for the mailer.

#include "common/platform/posix_platform.h"
#include "common/program_main.h"
#include "pack/pack_run.h"

int main(int argc, char** argv) {
  tw::PosixPlatform platform;
  return tw::RunMain(platform, tw::pack::kLogTag, 1,
                     [&](tw::Runtime& rt) { return tw::pack::RunPack(rt, argc, argv); });
}
