// The next system for a netmail message: the destination itself, its
// boss, or the hub that serves its zone.

#include "pack/netmail_hop.h"

#include <gtest/gtest.h>

namespace tw::pack {
namespace {

using Way = NetmailHop::Way;

FtnAddress At(const char* text) {
  FtnAddress a{0, 0, 0, 0};
  ScanAddress(text, a);
  return a;
}

HubEntry Hub(const char* address) {
  HubEntry h;
  h.HubAdd = At(address);
  h.YourAdd = At("1:2/4");
  h.MailTy = 'C';  // the hub's own flavour is for echomail, not for routed netmail
  return h;
}

// Primary 1:2/4 with the aka 2:250/9; the hubs 3:10/1, 1:2/3 and the point
// 1:2/7.5, in that order.
Config System(bool hubs) {
  Config cfg;
  cfg.addresses[0] = At("1:2/4");
  cfg.addresses[1] = At("2:250/9");
  cfg.akaCount = 1;
  cfg.addresses[2] = cfg.addresses[0];
  if (hubs) {
    cfg.hubs[0] = Hub("3:10/1");
    cfg.hubs[1] = Hub("1:2/3");
    cfg.hubs[2] = Hub("1:2/7.5");
    cfg.hubCount = 3;
  }
  return cfg;
}

TEST(ChooseHopTest, Table) {
  struct Case {
    const char* why;
    bool hubs;
    const char* dest;
    char flavour;
    bool direct;
    const char* to;
    char filesFlavour;
    Way way;
  } cases[] = {
      {"a far node in the zone of a hub", true, "1:5/6", 'F', false, "1:2/3", 'F', Way::kZoneHub},
      {"a point of a far node", true, "1:5/6.7", 'F', false, "1:2/3", 'F', Way::kZoneHub},
      {"a far node in another zone that has a hub", true, "3:50/1", 'F', false, "3:10/1", 'F', Way::kZoneHub},
      {"a far node in a zone without a hub", true, "4:1/1", 'F', false, "3:10/1", 'F', Way::kFirstHub},
      {"a far point in a zone without a hub", true, "2:5020/1.7", 'F', false, "3:10/1", 'F', Way::kFirstHub},
      {"a hub's own address", true, "1:2/3", 'F', false, "1:2/3", 'F', Way::kHub},
      {"a hub's own address, crash", true, "1:2/3", 'C', false, "1:2/3", 'C', Way::kHub},
      {"a hub in another zone, hold", true, "3:10/1", 'H', false, "3:10/1", 'H', Way::kHub},
      {"a point of a hub's node", true, "1:2/3.9", 'F', false, "1:2/3", 'F', Way::kHub},
      {"a hub that is a point", true, "1:2/7.5", 'F', false, "1:2/7.5", 'F', Way::kHub},
      {"another point of that hub's node", true, "1:2/7.6", 'F', false, "1:2/3", 'F', Way::kZoneHub},
      {"crash to a far node", true, "1:5/6", 'C', false, "1:5/6", 'C', Way::kFlavour},
      {"immediate to a point of a far node", true, "1:5/6.7", 'I', false, "1:5/6", 'I', Way::kFlavour},
      {"direct to a far node in a zone without a hub", true, "4:1/1", 'F', true, "4:1/1", 'F', Way::kFlavour},
      {"crash and direct", true, "4:1/1", 'C', true, "4:1/1", 'C', Way::kFlavour},
      {"hold for a far node to collect", true, "1:5/6", 'H', false, "1:5/6", 'H', Way::kFlavour},
      {"a point of this system", true, "1:2/4.7", 'F', false, "1:2/4.7", 'F', Way::kOwn},
      {"a point of an aka", true, "2:250/9.1", 'C', false, "2:250/9.1", 'C', Way::kOwn},
      {"this system itself", true, "1:2/4", 'F', false, "1:2/4", 'F', Way::kOwn},
      {"no hub: a far node", false, "1:5/6", 'F', false, "1:5/6", 'F', Way::kNoHub},
      {"no hub: a point of a far node", false, "2:5020/1.7", 'F', false, "2:5020/1", 'F', Way::kNoHub},
      {"no hub: crash", false, "1:5/6.7", 'C', false, "1:5/6", 'C', Way::kFlavour},
  };
  for (const Case& c : cases) {
    Config cfg = System(c.hubs);
    NetmailRoute route;
    route.dest = At(c.dest);
    route.orig = At("1:2/4");
    route.flavour = c.flavour;
    route.direct = c.direct;
    NetmailHop hop = ChooseHop(cfg, route);
    EXPECT_EQ(FormatAddress(hop.to), FormatAddress(At(c.to))) << c.why;
    EXPECT_EQ(hop.flavour, c.filesFlavour) << c.why;
    EXPECT_EQ(hop.way, c.way) << c.why;
  }
}

// A hub whose address names no system (as a configuration read with gaps
// leaves it) is no way for netmail.
TEST(ChooseHopTest, AHubWithoutAnAddressIsPassedOver) {
  Config cfg = System(true);
  cfg.hubs[0].HubAdd = FtnAddress{0, 0, 0, 0};
  NetmailRoute route;
  route.dest = At("4:1/1");
  route.orig = At("1:2/4");
  NetmailHop hop = ChooseHop(cfg, route);
  EXPECT_EQ(FormatAddress(hop.to), "1:2/3.0");
  EXPECT_EQ(hop.way, Way::kFirstHub);
}

}  // namespace
}  // namespace tw::pack
