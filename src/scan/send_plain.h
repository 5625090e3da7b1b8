#pragma once
// Plain (uncompressed) packets in the outbound area, for hubs whose
// compression letter is N or O. A hub has one such file per flavour; when
// it is still there from an earlier run, the new packet's messages are
// added to it in place of its terminating word, so nothing waiting in it
// is overwritten.

#include <string>

#include "common/outbound/outbound_files.h"
#include "scan/scan_run.h"

namespace tw::scan {

// Moves the closed packet at source into target with AddPacketToFile.
// When that fails, or source cannot be read or is not a whole packet:
// '-' "Compression failure: " with the reason, the console line, and
// kFailed, the packet left at source. The source is deleted once its
// messages are in target and on the disk. A target that already ends with
// the packet's messages got them from a run that ended before it deleted
// the packet: the packet is only deleted ('*' "Packet <source> is in
// <target> already; its run ended before it deleted it"), kAppended.
PlainResult MovePlainPacket(ScanRun& run, const std::string& source, const std::string& target,
                            int16_t primaryZone);

}  // namespace tw::scan
