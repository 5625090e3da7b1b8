#include "scan/left_behind.h"

#include <cstring>

#include "common/log/log.h"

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

}  // namespace tw::scan
