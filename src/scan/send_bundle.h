#pragma once
// Which bundle of the outbound area a hub's packet goes into.

#include <string>

#include "common/outbound/outbound_names.h"
#include "common/platform/platform.h"

namespace tw::scan {

struct BundleChoice {
  std::string path;
  // True when no file of that name exists yet: the mailer must be told
  // about it. False when the packet is added to a bundle already
  // announced.
  bool isNew = true;
};

// The arcmail bundle base/<stem>.<weekday code><digit>: the first digit 0
// to 9 whose name is free. A name counts as taken when a file of that name
// exists in any letter case (the mailer, or a copy from another system,
// may have written it in lower case). When all ten are taken, digit 9 as
// it exists on disk, and the bundle is old.
BundleChoice ChooseArcmailBundle(Platform& platform, const std::string& base,
                                 const std::string& stem, int weekday);

}  // namespace tw::scan
