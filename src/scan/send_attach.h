#pragma once
// The file-attach message that tells FrontDoor to send a file to a hub:
// a stored message in the mailer's netmail directory, from the scanner to
// "Sysop", whose subject is the file's path and whose text carries the
// INTL line and the FLAGS line that has the mailer delete the file once
// it is sent (KFS), and IMM for an immediate hub.

#include <string>

#include "common/msgfile/stored_message.h"
#include "common/platform/platform.h"
#include "scan/scan_run.h"

namespace tw::scan {

// The header: date "%.2d %s %.2d  %.2d:%.2d:%.2d" from now (two-digit
// year), to the hub from its source address (points 0), attribute private,
// file attached, kill after sending and local, with crash for a crash hub
// and hold for a hold hub.
StoredMessageHeader FileAttachHeader(const HubEntry& hub, const std::string& path,
                                     const LocalTime& now);

// The text, with the zero byte that ends it:
// "\1INTL <hub zone:net/node> <source zone:net/node>\r\1FLAGS KFS[ IMM]\r\0".
std::string FileAttachBody(const HubEntry& hub);

// Writes the file attach for hub's path into netmailDir (the next free
// number, never over an existing file). Returns 0 when written; -1 when
// path does not fit in the subject (logged '-', nothing written: the
// mailer could not find a cut name). Throws ProgramExit(1) when the file
// cannot be created or written (reported by the writer).
int WriteFileAttach(ScanRun& run, int hub, const std::string& path);

}  // namespace tw::scan
