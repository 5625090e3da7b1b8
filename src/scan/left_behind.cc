#include "scan/left_behind.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/log/log.h"
#include "common/outbound/busy_file.h"

namespace tw::scan {
namespace {

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

}  // namespace

bool IsOurStoredMessageName(std::string_view name) {
  if (name.size() < 5 || name.substr(name.size() - 4) != ".MSG") return false;
  std::string_view number = name.substr(0, name.size() - 4);
  return AllDigits(number) && number.front() != '0';
}

bool IsOurPacketName(std::string_view name) {
  return name.size() == 12 && name.substr(8) == ".PKT" && AllDigits(name.substr(0, 8));
}

bool LeftEmpty(Platform& platform, const std::string& path) {
  Result<FileInfo> info = platform.Stat(path);
  return info.ok() && info->regular && info->size == 0 &&
         platform.EpochSeconds() - info->mtime >= kLeftBehindAge;
}

void RemoveEmptyStoredMessages(ScanRun& run) {
  Platform& p = run.platform();
  const std::string& dir = run.cfg().netmailDir;
  if (dir.empty()) return;
  for (const std::string& name : p.FindFiles(dir, "*.MSG")) {
    if (!IsOurStoredMessageName(name) || !LeftEmpty(p, dir + name)) continue;
    Status removed = p.Remove(dir + name);
    if (!removed.ok()) {
      LogLine(run.rt, kSevError, {"Unable to delete ", dir, name, ": ", std::strerror(removed.err())});
      continue;
    }
    run.syncs.AddDirectory(dir);
    LogLine(run.rt, kSevProgress, {"Empty ", dir, name, " of an ended run removed"});
  }
}

void RemoveLeftBusyFiles(ScanRun& run, Mailer mailer) {
  if (mailer != Mailer::kBinkleyTerm) return;
  Platform& p = run.platform();
  const Config& cfg = run.cfg();
  const int hubs = std::min(cfg.hubCount, kMaxHubs);
  for (int hub = 0; hub < hubs; ++hub) {
    const HubEntry& entry = cfg.hubs[hub];
    std::optional<std::string> base = BaseDirectory(cfg, entry, mailer);
    if (!base) continue;
    const std::string path = BusyFileName(*base, entry.HubAdd.net, entry.HubAdd.node);
    if (!BusyFile::LeftBehind(p, path)) continue;
    BusyFile busy(run.rt, path);
    if (!busy.Take().empty()) continue;
    busy.Release();
    run.syncs.AddDirectory(*base);
  }
}

}  // namespace tw::scan
