#include "common/outbound/outbound_names.h"

#include "common/text/ascii_case.h"
#include "common/text/format.h"

namespace tw {
namespace {

unsigned U16(int16_t value) { return static_cast<uint16_t>(value); }

}  // namespace

Mailer MailerOf(std::string_view mailerName) {
  if (SameIgnoringCase(mailerName, "FrontDoor")) return Mailer::kFrontDoor;
  if (SameIgnoringCase(mailerName, "BinkleyTerm")) return Mailer::kBinkleyTerm;
  if (SameIgnoringCase(mailerName, "D'Bridge")) return Mailer::kDBridge;
  return Mailer::kUnknown;
}

char FlavourOf(char mailTy) {
  switch (AsciiUpper(mailTy)) {
    case 'C': return 'C';
    case 'H': return 'H';
    case 'I': return 'I';
    default: return 'F';
  }
}

const char* WeekdayCode(int weekday) {
  static constexpr const char* kCodes[7] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
  int day = weekday % 7;
  if (day < 0) day += 7;
  return kCodes[day];
}

std::optional<std::string> BaseDirectory(const Config& cfg, const HubEntry& hub, Mailer mailer) {
  std::string base = cfg.outboundDir;
  if (base.empty()) return std::nullopt;
  if (base.back() == '/') base.pop_back();
  if (mailer != Mailer::kDBridge && hub.HubAdd.zone != cfg.addresses[0].zone) {
    base += Format(".%3.3x", U16(hub.HubAdd.zone));
  }
  return base;
}

std::string ArcmailStem(const FtnAddress& primary, const FtnAddress& hub) {
  uint16_t netDiff = static_cast<uint16_t>(primary.net - hub.net);
  uint16_t nodeDiff = static_cast<uint16_t>(primary.node - hub.node);
  return Format("%.4X%.4X", static_cast<unsigned>(netDiff), static_cast<unsigned>(nodeDiff));
}

std::string ArcmailName(const std::string& stem, int weekday, int digit) {
  return Format("%s.%s%d", stem.c_str(), WeekdayCode(weekday), digit);
}

std::optional<std::string> Base36(int16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  unsigned v = U16(value);
  if (v >= kBase36Limit) return std::nullopt;
  return std::string{kDigits[v / 1296], kDigits[(v % 1296) / 36], kDigits[v % 36]};
}

std::optional<std::string> QueueName(const HubEntry& hub) {
  char flavour = FlavourOf(hub.MailTy);
  if (flavour == 'F') flavour = 'N';
  if (hub.HubAdd.point != 0) {
    auto point = Base36(hub.HubAdd.point);
    if (!point) return std::nullopt;
    return Format("%c-POINT.%s", flavour, point->c_str());
  }
  auto zone = Base36(hub.HubAdd.zone);
  auto net = Base36(hub.HubAdd.net);
  auto node = Base36(hub.HubAdd.node);
  if (!zone || !net || !node) return std::nullopt;
  return Format("%c-%s%s.%s", flavour, zone->c_str(), net->c_str(), node->c_str());
}

std::string RoutingFileName(const std::string& base, const HubEntry& hub) {
  return Format("%s/%4.4X%4.4X.%cLO", base.c_str(), U16(hub.HubAdd.net), U16(hub.HubAdd.node),
                FlavourOf(hub.MailTy));
}

std::string PlainPacketName(const std::string& base, const HubEntry& hub) {
  char flavour = FlavourOf(hub.MailTy);
  return Format("%s/%4.4X%4.4X.%cUT", base.c_str(), U16(hub.HubAdd.net), U16(hub.HubAdd.node),
                flavour == 'F' ? 'O' : flavour);
}

std::string AttachedPacketName(const std::string& base, const FtnAddress& primary,
                               const FtnAddress& hub) {
  return base + "/" + ArcmailStem(primary, hub) + ".PKT";
}

std::string PointDirectoryName(const std::string& base, const FtnAddress& node) {
  return Format("%s/%4.4x%4.4x.pnt", base.c_str(), U16(node.net), U16(node.node));
}

std::string BusyFileName(const std::string& dir, int16_t net, int16_t node) {
  return Format("%s/%4.4x%4.4x.bsy", dir.c_str(), U16(net), U16(node));
}

}  // namespace tw
