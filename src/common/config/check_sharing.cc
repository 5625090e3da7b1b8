// Whether byte-range locks are taken.

#include "common/config/load_config.h"
#include "common/log/log.h"

namespace tw {

void CheckSharing(Runtime& rt) {
  Config& cfg = rt.cfg;
  // Every run shares: the board and the other programs of the suite may
  // use the same files from this machine at any time, so locks are always
  // needed, on a local disk as on a network one.
  cfg.sharingEnabled = true;
  if (cfg.messageDir.empty()) {
    LogLine(rt, kSevError, {"No message directory specified"});
    return;
  }
  if (cfg.verboseDump && rt.platform.IsNetworkFileSystem(cfg.messageDir))
    Print(rt, "Message drive is remote, sharing enabled.\r\n");
}

}  // namespace tw
