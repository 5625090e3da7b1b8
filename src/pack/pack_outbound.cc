#include "pack/pack_outbound.h"

#include "scan/outbound_files.h"
#include "scan/send_names.h"

namespace tw::pack {

std::optional<OutboundPlace> PlaceFor(Runtime& rt, const FtnAddress& dest, char flavour) {
  Platform& p = rt.platform;
  HubEntry node;
  node.HubAdd = dest;
  node.MailTy = flavour;
  std::optional<std::string> base = scan::BaseDirectory(rt.cfg, node, scan::Mailer::kBinkleyTerm);
  if (!base) return std::nullopt;
  OutboundPlace place;
  place.zoneDir = p.ResolveCase(*base);
  HubEntry named = node;
  if (dest.point != 0) {
    place.dir = p.ResolveCase(scan::PointDirectoryName(place.zoneDir, dest));
    named.HubAdd = FtnAddress{dest.zone, 0, dest.point, 0};
  } else {
    place.dir = place.zoneDir;
  }
  place.packet = p.ResolveCase(scan::PlainPacketName(place.dir, named));
  place.routing = p.ResolveCase(scan::RoutingFileName(place.dir, named));
  place.busy = scan::BusyFileName(place.dir, named.HubAdd.net, named.HubAdd.node);
  return place;
}

bool MakePlace(Runtime& rt, const OutboundPlace& place) {
  if (!scan::EnsureOutboundDirectory(rt, rt.cfg.outboundDir, place.zoneDir)) return false;
  return place.dir == place.zoneDir || scan::EnsureOutboundDirectory(rt, rt.cfg.outboundDir, place.dir);
}

}  // namespace tw::pack
