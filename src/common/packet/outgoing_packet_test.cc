#include "common/packet/outgoing_packet.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

FtnAddress A(int16_t zone, int16_t net, int16_t node, int16_t point = 0) { return FtnAddress{zone, net, node, point}; }

TEST(OutgoingPacket, OursToAHubIsOutgoingAndEverythingElseInbound) {
  Config cfg;
  cfg.addresses[0] = A(1, 2, 4);
  cfg.addresses[1] = A(2, 20, 40);
  cfg.akaCount = 1;
  cfg.hubs[0].HubAdd = A(1, 2, 3);
  cfg.hubs[0].YourAdd = A(1, 2, 4);
  cfg.hubs[1].HubAdd = A(3, 30, 3);
  cfg.hubs[1].YourAdd = A(3, 30, 99);  // a source address that is no aka
  cfg.hubCount = 2;
  struct Case {
    const char* what;
    FtnAddress origin, destination;
    int hub;
  } cases[] = {
      {"primary to hub 1", A(1, 2, 4), A(1, 2, 3), 0},
      {"aka to hub 1", A(2, 20, 40), A(1, 2, 3), 0},
      {"hub 2's source address to hub 2", A(3, 30, 99), A(3, 30, 3), 1},
      {"hub 1's source address is ours for hub 2 too", A(1, 2, 4), A(3, 30, 3), 1},
      {"the points of a node-to-node packet do not matter", A(1, 2, 4, 7), A(1, 2, 3, 1), 0},
      {"from the hub to us: inbound", A(1, 2, 3), A(1, 2, 4), -1},
      {"from us to a node that is no hub", A(1, 2, 4), A(1, 2, 5), -1},
      {"from a stranger to a hub", A(1, 2, 9), A(1, 2, 3), -1},
      {"hub 2's source address to hub 1 is no source of ours", A(3, 30, 99), A(1, 2, 3), -1},
  };
  for (const Case& c : cases) {
    PacketAddresses a;
    a.origin = c.origin;
    a.destination = c.destination;
    EXPECT_EQ(OutgoingPacketHub(cfg, a), c.hub) << c.what;
  }
  // Hubs past hubCount are not configured.
  cfg.hubCount = 1;
  PacketAddresses toSecond;
  toSecond.origin = A(1, 2, 4);
  toSecond.destination = A(3, 30, 3);
  EXPECT_EQ(OutgoingPacketHub(cfg, toSecond), -1);
}

}  // namespace
}  // namespace tw
