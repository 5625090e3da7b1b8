#include "pack/netmail_packet.h"

#include "common/msgfile/addressing_lines.h"
#include "common/packet/packed_message.h"
#include "common/packet/packet_header.h"

namespace tw::pack {
namespace {

constexpr uint16_t kLocalOnlyBits = MSGATTR_RECEIVED | MSGATTR_SENT | MSGATTR_FILE_ATTACHED |
                                    MSGATTR_IN_TRANSIT | MSGATTR_ORPHAN | MSGATTR_KILL_SENT | MSGATTR_LOCAL |
                                    MSGATTR_HOLD | MSGATTR_RESERVED;

uint16_t Word(int16_t value) { return static_cast<uint16_t>(value); }

bool SameNode(const FtnAddress& a, const FtnAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}

}  // namespace

FtnAddress PacketOrigin(const Config& cfg, const NetmailRoute& route, const FtnAddress& to) {
  for (int i = 0; i < cfg.hubCount && i < kMaxHubs; ++i) {
    if (SameNode(cfg.hubs[i].HubAdd, to)) return cfg.hubs[i].YourAdd;
  }
  const int own = std::min(cfg.akaCount, kMaxAddresses);
  for (int i = 0; i <= own; ++i) {
    if (SameNode(cfg.addresses[i], route.orig)) return cfg.addresses[i];
  }
  for (int i = 0; i <= own; ++i) {
    if (cfg.addresses[i].zone == to.zone) return cfg.addresses[i];
  }
  return cfg.addresses[0];
}

uint16_t PackedAttribute(uint16_t stored) { return static_cast<uint16_t>(stored & ~kLocalOnlyBits); }

std::string PackedText(const NetmailMessage& message, const Kludges& kludges, const NetmailRoute& route) {
  std::string text;
  if (!kludges.intl) text += IntlLine(route.dest, route.orig);
  if (!kludges.hasFmpt) text += FmptLine(route.orig.point);
  if (!kludges.hasTopt) text += ToptLine(route.dest.point);
  return text + message.text;
}

std::vector<uint8_t> NetmailPacket(const NetmailMessage& message, const Kludges& kludges,
                                   const NetmailRoute& route, const FtnAddress& origin, const FtnAddress& to,
                                   const LocalTime& now) {
  const FtnAddress& dest = route.dest;
  PacketHeader h = OwnPacketHeader(origin, to, now);

  const StoredMessageHeader& s = message.header;
  PackedMessage m;
  m.messageType = 2;
  m.origNode = Word(route.orig.node);
  m.destNode = Word(dest.node);
  m.origNet = Word(route.orig.net);
  m.destNet = Word(dest.net);
  m.attribute = PackedAttribute(s.attribute);
  m.cost = s.cost;
  m.date = s.date;
  m.to = s.to;
  m.from = s.from;
  m.subject = s.subject;
  m.text = PackedText(message, kludges, route);

  auto head = EncodePacketHeader(h);
  std::vector<uint8_t> bytes(head.begin(), head.end());
  std::vector<uint8_t> body = EncodePackedMessage(m);
  bytes.insert(bytes.end(), body.begin(), body.end());
  bytes.insert(bytes.end(), kPacketEndWord.begin(), kPacketEndWord.end());
  return bytes;
}

}  // namespace tw::pack
