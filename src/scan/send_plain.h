#pragma once
// Plain (uncompressed) packets in the outbound area, for hubs whose
// compression letter is N or O. A hub has one such file per flavour; when
// it is still there from an earlier run, the new packet's messages are
// added to it in place of its terminating word, so nothing waiting in it
// is overwritten.

#include <string>

#include "scan/scan_run.h"

namespace tw::scan {

enum class PlainResult {
  kCreated,   // target is new (or was empty) and holds the packet
  kAppended,  // target held a packet; it now holds its messages and ours
  kFailed,    // logged; target as it was, the packet left at source
};

// Moves the closed packet at source into target. An existing target is
// only added to when it is a packet that ends in a zero word and whose
// header names the same origin and destination as the packet (a zone of
// 0 in a header stands for primaryZone); otherwise, and when a read or
// write fails, '-' "Compression failure: " with the reason, the console
// line, and kFailed. A failed addition leaves target as it was. The
// source is deleted once its messages are in target.
PlainResult MovePlainPacket(ScanRun& run, const std::string& source, const std::string& target,
                            int16_t primaryZone);

}  // namespace tw::scan
