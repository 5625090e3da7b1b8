#include "common/outbound/busy_file.h"

#include <cerrno>
#include <cstring>

#include "common/log/log.h"

namespace tw {

std::string BusyFile::Take() {
  if (held_) return "";
  found_ = false;
  Platform& p = rt_.platform;
  std::string there = p.ResolveCase(path_);
  if (p.Exists(there)) {
    found_ = true;
    return "its node is busy (" + there + ")";
  }
  Result<File> made = p.Open(path_, OpenMode::kCreateNew);
  if (!made.ok()) {
    found_ = made.err() == EEXIST;
    if (found_) return "its node is busy (" + path_ + ")";
    return "its busy file " + path_ + " cannot be made: " + std::strerror(made.err());
  }
  held_ = true;
  return "";
}

void BusyFile::Release() {
  if (!held_) return;
  held_ = false;
  Status removed = rt_.platform.Remove(path_);
  if (!removed.ok()) {
    LogLine(rt_, kSevError, {"Unable to delete ", path_, ": ", std::strerror(removed.err())});
  }
}

}  // namespace tw
