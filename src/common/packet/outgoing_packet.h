#pragma once
// Telling this system's own outgoing packets from inbound ones. A packet
// the scanner could not hand over stays in its working directory, which
// is also where the tosser takes "*.pkt" from: the tosser must leave such
// a packet alone and the scanner send it with its next run.

#include "common/config/config.h"
#include "common/packet/packet_header.h"

namespace tw {

// The place in cfg.hubs of the hub a packet is meant for when its header
// comes from one of our own addresses (the primary, an aka, or the hub's
// source address) and goes to that configured hub; -1 for every other
// packet. Nodes are compared (zone, net and node): the scanner writes its
// packets from node to node.
int OutgoingPacketHub(const Config& cfg, const PacketAddresses& addresses);

}  // namespace tw
