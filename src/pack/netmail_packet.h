#pragma once
// One netmail message as a packet of its own, ready to be put into the
// node's plain packet of the outbound area.

#include <cstdint>
#include <vector>

#include "common/config/config.h"
#include "common/platform/platform.h"
#include "pack/netmail_message.h"

namespace tw::pack {

// The own address that sends the packet to the system to: the source
// address of a hub whose address is to; else the own address (primary or
// aka) that is the message's origin; else the first one in to's zone; else
// the primary address.
FtnAddress PacketOrigin(const Config& cfg, const NetmailRoute& route, const FtnAddress& to);

// The attribute word of the packed message: the stored message's, less
// the bits that only mean something in this system's netmail directory
// (received, sent, file attached, in transit, orphan, kill when sent,
// local, hold, and the reserved bit).
uint16_t PackedAttribute(uint16_t stored);

// The message's text as it travels: INTL (the destination and origin
// zone:net/node), FMPT and TOPT (the points, when not 0) put before it
// when it has none of its own.
std::string PackedText(const NetmailMessage& message, const Kludges& kludges, const NetmailRoute& route);

// A type 2+ packet from origin to the system to (the next system on the
// way), dated now, that holds the one message, addressed to route.dest,
// and ends with the zero word.
std::vector<uint8_t> NetmailPacket(const NetmailMessage& message, const Kludges& kludges,
                                   const NetmailRoute& route, const FtnAddress& origin, const FtnAddress& to,
                                   const LocalTime& now);

}  // namespace tw::pack
