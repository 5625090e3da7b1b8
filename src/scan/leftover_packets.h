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
// A packet of ours that is not whole (a run ended while writing it) is left
// as it is with '-' "Left-over packet <path> does not end in a terminating
// zero word; left as it is".
std::vector<LeftOverPacket> ClaimLeftOverPackets(ScanRun& run, const std::vector<std::string>& candidates);

// True when the file of size bytes is a packet header followed by packed
// messages of type 2 and the terminating zero word at its very end.
// False, with *why set when the file could not be read, otherwise.
bool IsWholePacket(Platform& platform, File& file, uint64_t size, std::string* why);

}  // namespace tw::scan
