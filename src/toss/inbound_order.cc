// The order in which inbound files are taken: oldest first, as mail came in.

#include <algorithm>
#include <cstdint>

#include "toss/toss_steps.h"

namespace tw::toss {

std::vector<std::string> FindOldestFirst(Platform& platform, const std::string& dir, std::string_view pattern) {
  struct Found {
    int64_t mtime;
    std::string name;
  };
  std::vector<Found> found;
  for (std::string& name : platform.FindFiles(dir, pattern)) {
    auto info = platform.Stat(dir + name);
    // Gone since the directory was read: nothing to take.
    if (!info.ok()) continue;
    found.push_back({info->mtime, std::move(name)});
  }
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    if (a.mtime != b.mtime) return a.mtime < b.mtime;
    return a.name < b.name;
  });
  std::vector<std::string> names;
  names.reserve(found.size());
  for (Found& f : found) names.push_back(std::move(f.name));
  return names;
}

}  // namespace tw::toss
