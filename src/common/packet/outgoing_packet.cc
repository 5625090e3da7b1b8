#include "common/packet/outgoing_packet.h"

#include <algorithm>

namespace tw {
namespace {

bool SameNode(const FtnAddress& a, const FtnAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node;
}

}  // namespace

int OutgoingPacketHub(const Config& cfg, const PacketAddresses& addresses) {
  const int ours = std::clamp(cfg.akaCount + 1, 1, static_cast<int>(cfg.addresses.size()));
  bool fromUs = false;
  for (int i = 0; i < ours && !fromUs; ++i) fromUs = SameNode(cfg.addresses[i], addresses.origin);
  const int hubs = std::min(cfg.hubCount, kMaxHubs);
  for (int hub = 0; hub < hubs; ++hub) {
    const HubEntry& entry = cfg.hubs[hub];
    if (!SameNode(entry.HubAdd, addresses.destination)) continue;
    if (fromUs || SameNode(entry.YourAdd, addresses.origin)) return hub;
  }
  return -1;
}

}  // namespace tw
