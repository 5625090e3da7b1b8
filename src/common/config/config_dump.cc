// The configuration dump that -V prints after the file was read.

#include <string>

#include "common/config/load_config.h"
#include "common/log/log.h"
#include "common/text/format.h"

namespace tw {
namespace {

// The hub column of an echomail area: the hub's address, or "(none)" for an
// area that has no hub (the duplicates area, or a hub name that matched none).
std::string HubColumn(const Config& cfg, const AreaEntry& area) {
  int hub = area.hubs[0];
  if (hub < 0 || hub >= cfg.hubCount) return "(none)";
  return FormatAddress(cfg.hubs[static_cast<size_t>(hub)].HubAdd);
}

std::string AreaLine(const Config& cfg, const AreaEntry& area) {
  const char* tag = area.tag ? area.tag->c_str() : "";
  const char* dir = area.msgDirectory.c_str();
  switch (area.kind()) {
    case 2:
      return Format(" Echo %2d %-20s %-15s\r\n", area.conference, tag, HubColumn(cfg, area).c_str());
    case 3:
      return Format(" Net  %2d (Netmail)            %-15s\r\n", area.conference, tag);
    case 4:
      return Format(" Echo %s %s\r\n", dir, tag);
    case 5:
      return Format(" Net %s %s\r\n", dir, tag);
    case 6:
      return Format(" Echo %2d %s %-20s %-15s\r\n", area.conference, dir, tag,
                    HubColumn(cfg, area).c_str());
    case 7:
      return Format(" Net  %2d %s %s\r\n", area.conference, dir, tag);
    default:
      return "     Undefined mail type\r\n";
  }
}

}  // namespace

void PrintConfigDump(Runtime& rt) {
  const Config& cfg = rt.cfg;
  std::string out = Format("\r\nVersion %d Configuration Information:\r\n", kConfigVersion);
  out += Format("Primary Address:        %s\r\n", FormatAddress(cfg.addresses[0]).c_str());
  out += Format("Origin:                 * %s\r\n", cfg.defaultOrigin.c_str());
  out += Format("Tarnwick Message Files: %s\r\n", cfg.messageDir.c_str());
  out += Format("Outbound Holding area:  %s\r\n", cfg.outboundDir.c_str());
  out += Format("Inbound File area:      %s\r\n", cfg.inboundDir.c_str());
  out += Format("Logfile Name:           %s\r\n", cfg.logFileName.c_str());
  if (cfg.secureMode) out += "Operating in SECURE mode.\r\n";
  out += "\r\nHubs: \r\n";
  for (int i = 0; i < cfg.hubCount; ++i) {
    const HubEntry& hub = cfg.hubs[static_cast<size_t>(i)];
    out += Format("     %-15s %-20s %c %c sending from %s\r\n", hub.name.c_str(),
                  FormatAddress(hub.HubAdd).c_str(), hub.ArcTyp, hub.MailTy,
                  FormatAddress(hub.YourAdd).c_str());
  }
  out += "\r\nMail Areas:\r\n";
  for (int i = 0; i < cfg.areaCount; ++i) out += AreaLine(cfg, cfg.areas[static_cast<size_t>(i)]);
  out += "\r\n";
  Print(rt, out);
}

}  // namespace tw
