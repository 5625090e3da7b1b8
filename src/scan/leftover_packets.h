#pragma once
// Packets of our own making that an earlier run could not hand over (a
// failed archiver, a missing outbound directory, a busy node, an
// interrupted or ended run): they stay in the working directory, their
// messages marked sent, and the next send phase hands them over to their
// hubs with its own.

#include <cstdint>
#include <string>
#include <vector>

#include "scan/scan_run.h"

namespace tw::scan {

struct LeftOverPacket {
  std::string name;  // as it is in the working directory
  std::string path;  // run.workDir + name
  File claim;        // held until the packet is gone or the run is done with it
  int hub = -1;      // the place in cfg.hubs of the hub it is meant for
  int64_t mtime = 0;
};

// The names of the working directory matching "*.pkt" (any letter case),
// without the packets of this run (run.packets). Touches no file.
std::vector<std::string> LeftOverCandidates(ScanRun& run);

// Of the candidates, the packets to hand over now, oldest first (by
// modification time, then name): each claimed (Platform::OpenClaimed), its
// header from one of our addresses to a configured hub (OutgoingPacketHub),
// and whole: messages and the terminating zero word with nothing behind it.
// Passed over silently: a file another run holds the claim of or that is
// gone, and every packet not of our making (inbound mail for the tosser).
//
// A packet of ours that is not whole was being written by a run that
// ended (killed, or the power gone) before it wrote the terminating word.
// Every message whose record that run marked sent was whole in the file
// before the mark, so nothing marked lies behind the last whole message:
// the packet is cut there and ended, '*' "Left-over packet <path> was not
// ended by its run; ended after its last whole message (<n> messages, <m>
// bytes behind them dropped)", and handed over like the others; one that
// holds no whole message is removed ('*' "Left-over packet <path> holds no
// whole message; removed"). When it cannot be ended: '-' "Left-over
// packet <path> does not end in a terminating zero word; left as it is"
// with the reason.
std::vector<LeftOverPacket> ClaimLeftOverPackets(ScanRun& run, const std::vector<std::string>& candidates);

// What a packet file holds behind its header.
struct PacketShape {
  size_t messages = 0;       // whole packed messages of type 2, from the header on
  uint64_t messagesEnd = 0;  // where the last of them ends (the header's end when none)
  bool ended = false;        // a terminating zero word at messagesEnd
  bool whole = false;        // ... and nothing behind it
  int readError = 0;         // the file could not be read to its end
};

// The shape of the packet in file (size bytes); all zero for a file
// shorter than a packet header.
PacketShape ShapeOfPacket(Platform& platform, File& file, uint64_t size);

// True when the file of size bytes is a packet header followed by packed
// messages of type 2 and the terminating zero word at its very end.
// False, with *why set when the file could not be read, otherwise.
bool IsWholePacket(Platform& platform, File& file, uint64_t size, std::string* why);

}  // namespace tw::scan
