#include "pack/netmail_hop.h"

#include <algorithm>

namespace tw::pack {
namespace {

bool Same(const FtnAddress& a, const FtnAddress& b) { return SameAddress(a, b) != 0; }

// A hub whose address can take mail at all.
bool Reachable(const HubEntry& hub) { return hub.HubAdd.zone >= 1 && hub.HubAdd.net >= 1 && hub.HubAdd.node >= 0; }

int HubCount(const Config& cfg) { return std::clamp(cfg.hubCount, 0, kMaxHubs); }

const HubEntry* HubAt(const Config& cfg, const FtnAddress& address) {
  for (int i = 0; i < HubCount(cfg); ++i) {
    const HubEntry& hub = cfg.hubs[static_cast<size_t>(i)];
    if (Reachable(hub) && Same(hub.HubAdd, address)) return &hub;
  }
  return nullptr;
}

bool OwnAddress(const Config& cfg, const FtnAddress& address) {
  const int own = std::clamp(cfg.akaCount, 0, kMaxAddresses);
  for (int i = 0; i <= own; ++i) {
    if (Same(cfg.addresses[static_cast<size_t>(i)], address)) return true;
  }
  return false;
}

}  // namespace

NetmailHop ChooseHop(const Config& cfg, const NetmailRoute& route) {
  const FtnAddress& dest = route.dest;
  const FtnAddress node = NodeOf(dest);
  if (OwnAddress(cfg, node) || OwnAddress(cfg, dest)) return {dest, route.flavour, NetmailHop::Way::kOwn};
  if (HubAt(cfg, dest) != nullptr) return {dest, route.flavour, NetmailHop::Way::kHub};
  if (HubAt(cfg, node) != nullptr) return {node, route.flavour, NetmailHop::Way::kHub};
  if (route.flavour != 'F' || route.direct) return {node, route.flavour, NetmailHop::Way::kFlavour};

  const HubEntry* first = nullptr;
  for (int i = 0; i < HubCount(cfg); ++i) {
    const HubEntry& hub = cfg.hubs[static_cast<size_t>(i)];
    if (!Reachable(hub)) continue;
    if (hub.HubAdd.zone == dest.zone) return {hub.HubAdd, 'F', NetmailHop::Way::kZoneHub};
    if (first == nullptr) first = &hub;
  }
  if (first != nullptr) return {first->HubAdd, 'F', NetmailHop::Way::kFirstHub};
  return {node, route.flavour, NetmailHop::Way::kNoHub};
}

}  // namespace tw::pack
