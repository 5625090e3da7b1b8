#include "scan/send_bundle.h"

#include <optional>

namespace tw::scan {
namespace {

// The name as it exists in base, in whatever letter case; none when free.
std::optional<std::string> ExistingName(Platform& platform, const std::string& base,
                                        const std::string& name) {
  if (platform.Exists(base + "/" + name)) return name;
  std::vector<std::string> found = platform.FindFiles(base + "/", name);
  if (found.empty()) return std::nullopt;
  return found.front();
}

}  // namespace

BundleChoice ChooseArcmailBundle(Platform& platform, const std::string& base,
                                 const std::string& stem, int weekday) {
  std::optional<std::string> last;
  for (int digit = 0; digit <= 9; ++digit) {
    std::string name = ArcmailName(stem, weekday, digit);
    last = ExistingName(platform, base, name);
    if (!last) return BundleChoice{base + "/" + name, true};
  }
  return BundleChoice{base + "/" + *last, false};
}

}  // namespace tw::scan
