#include "pack/pack_outbound.h"

#include "common/outbound/outbound_files.h"
#include "common/outbound/outbound_names.h"

namespace tw::pack {

std::optional<OutboundPlace> PlaceFor(Runtime& rt, const FtnAddress& dest, char flavour) {
  Platform& p = rt.platform;
  HubEntry node;
  node.HubAdd = dest;
  node.MailTy = flavour;
  std::optional<std::string> base = BaseDirectory(rt.cfg, node, Mailer::kBinkleyTerm);
  if (!base) return std::nullopt;
  OutboundPlace place;
  place.zoneDir = p.ResolveCase(*base);
  HubEntry named = node;
  if (dest.point != 0) {
    place.dir = p.ResolveCase(PointDirectoryName(place.zoneDir, dest));
    named.HubAdd = FtnAddress{dest.zone, 0, dest.point, 0};
  } else {
    place.dir = place.zoneDir;
  }
  place.packet = p.ResolveCase(PlainPacketName(place.dir, named));
  place.routing = p.ResolveCase(RoutingFileName(place.dir, named));
  place.busy = BusyFileName(place.dir, named.HubAdd.net, named.HubAdd.node);
  return place;
}

bool MakePlace(Runtime& rt, const OutboundPlace& place) {
  if (!EnsureOutboundDirectory(rt, rt.cfg.outboundDir, place.zoneDir)) return false;
  return place.dir == place.zoneDir || EnsureOutboundDirectory(rt, rt.cfg.outboundDir, place.dir);
}

}  // namespace tw::pack
