#pragma once
// The writers of the outbound area's files that more than one program of
// the suite adds to (the scanner and the packer): plain packets, routing
// files and the directories that hold them, named by outbound_names.h.
// A packet is added whole or not at all; a routing file only ever grows
// by whole lines.

#include <cstdint>
#include <span>
#include <string>

#include "common/runtime.h"

namespace tw {

enum class PlainResult {
  kCreated,   // target is new (or was empty) and holds the packet
  kAppended,  // target held a packet; it now holds its messages and ours
  kFailed,    // target as it was
};

// Puts the whole packet (header, messages, terminating word) into target:
// a new file when the name is free, the whole file when it is empty, and
// otherwise its messages in place of target's terminating word. An
// existing target is only added to when it is a packet that ends in a zero
// word and whose header names the same origin and destination (a zone of 0
// in a header stands for primaryZone). The new contents are written under
// target's name with ".new" behind it, synced, and then take target's
// place in one step, its directory synced: at every moment target holds
// its old packet or the new one, never a part, and it is on the disk when
// this returns. A failure leaves target as it was. kFailed sets *reason
// (the file and why). REQUIRES: no other writer adds to target meanwhile
// (the caller holds the node's busy file or the outbound area).
// REQUIRES: packet is a header and messages ending in a zero word.
PlainResult AddPacketToFile(Platform& platform, std::span<const uint8_t> packet,
                            const std::string& target, int16_t primaryZone, std::string* reason);

// The same for the packet in the open file packet (packetPath names it in
// reasons) of size bytes, read a piece at a time, so that its size does
// not matter. REQUIRES: the file is a header and messages ending in a zero
// word.
PlainResult AddPacketFileToFile(Platform& platform, File& packet, const std::string& packetPath, uint64_t size,
                                const std::string& target, int16_t primaryZone, std::string* reason);

// True when bytes are at least a header and a zero word and end in one.
bool EndsInZeroWord(std::span<const uint8_t> bytes);

// Appends line and CR LF to the routing file, creating it when missing.
// A file that another program left without a line end at its end gets one
// first, so the two lines stay apart. Returns 0; 1 after reporting
// (ReportOpenProblem for the open, "Unable to write ..." for the write).
int AppendRoutingLine(Runtime& rt, const std::string& routing, const std::string& line);

// Makes dir (one level) when it is not there yet; outboundDir itself
// (with or without its trailing '/') is taken as there. False after
// ReportOpenProblem when it cannot be made.
bool EnsureOutboundDirectory(Runtime& rt, const std::string& outboundDir, const std::string& dir);

}  // namespace tw
