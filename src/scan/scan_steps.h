#pragma once
// TWScan, the scanner: unsent messages of the board's conferences out as
// echomail packets per hub (handed to the mailer in its own way) and as
// netmail files in the mailer's netmail directory, each exported record
// marked sent. These are the steps of a run, in the order a message meets
// them; each works on the run context.

#include <string>

#include "common/msgbase/pointer_record.h"
#include "common/msgfile/stored_message.h"
#include "scan/scan_run.h"

namespace tw::scan {

// ---- the run (scan_driver.cc)
// The whole program: banner, configuration, scan phase, send phase, end
// step. Packets are made in workDir (a prefix; "" the current directory).
// Returns the exit code: 0, 1, 2, 254, or -1 (which the process reports
// as 255).
int RunScan(Runtime& rt, int argc, const char* const* argv, const std::string& workDir = "");

// The MSGID serial's start: the local time as seconds since 1970.
uint32_t CalendarSeconds(const LocalTime& time);

// ---- the scan phase (scan_phase.cc)
// Walks every area of the message base and exports its unsent messages.
// Returns 0; throws ProgramExit(1) when a packet cannot be created, ProgramExit(2)
// when the text buffer cannot be had.
int RunScanPhase(ScanRun& run);

// ---- the packet writer (packet_writer.cc)
// Gives every hub of the area at `place` that has no open packet a new
// one: created in run.workDir (never over an existing file) and claimed,
// header written. Throws ProgramExit(1) when a packet cannot be created.
void OpenPacketsForArea(ScanRun& run, int place);

// Appends the message to the packet of every hub of the area, in the
// order of the area's hub list, each copy with its own MSGID serial,
// written into the files (not held in memory) when it returns. Returns 0,
// or -1 when a write into one of the packets failed (logged; the message
// is not in that packet). The caller takes a message out of every packet
// again by setting their sizes back.
int WritePackedMessage(ScanRun& run, int place, const PointerRecord& record,
                       const std::string& text);

// Ends hub's open packet with the terminating zero word at
// packets[hub].size and cuts anything behind it. Returns 0, or -1 when the
// word could not be written (logged); packets[hub].open is cleared either
// way and the handle moves to packets[hub].claim, which keeps the packet
// claimed until the send phase closes it. Nothing happens for a hub
// without an open packet (returns 0).
int ClosePacket(ScanRun& run, int hub);

// ---- netmail (netmail_export.cc)
// Exports a netmail record as a stored message in netmailDir. Returns 0
// when written, -1 when the subject holds no valid address, 1 when the
// file could not be created or written.
// *created, when given, receives the path of the file written.
int ExportNetmail(ScanRun& run, int place, const PointerRecord& record, const std::string& text,
                  std::string* created = nullptr);

// The stored-message copy of a record of a dual-style area in the area's
// msgDirectory. Returns 0, or 1 when the file could not be created or
// written.
int CopyToAreaDirectory(ScanRun& run, int place, const PointerRecord& record,
                        const std::string& text);

// ---- stored-message files (stored_writer.cc)
// Creates "<dir><n>.MSG" with CreateStoredMessage (common/msgfile/
// stored_writer.h): n one above the highest number in dir, never over an
// existing file, header and then body as it is (the caller puts the
// text's zero byte into body), its bytes on the disk when it returns (its
// name once the directory is synced at the end of the run). Returns 0 and
// sets *name to the file's name; 1 when the file could not be created
// (ReportOpenProblem with its name) or written ('-' "Problem writing
// <name>: <reason>", the partial file removed).
int StoreMessageFile(ScanRun& run, const std::string& dir, const StoredMessageHeader& header,
                     const std::string& body, std::string* name);

// ---- the send phase (send_*.cc)
// Closes every open packet (ClosePacket) and hands it to the mailer, and
// with it every packet of ours that earlier runs left in run.workDir
// (leftover_packets.h), each hub's oldest first. Before that it mends what
// runs that ended early left: empty stored messages and packets of ours
// and the hubs' busy files that nobody holds are removed (left_behind.h)
// and bundles the mailer was never told of are announced
// (announce_left.h). The outbound directory is
// claimed for the whole phase, so that two runs hand over one after the
// other; when it stays claimed by another run (or cannot be claimed), the
// packets stay in run.workDir, logged, for the next run. Returns 0 when
// every hub was handled, 1 when a routing file could not be opened, -1
// when the mailer is unknown. May throw ProgramExit(1) when a file-attach
// message cannot be created.
int RunSendPhase(ScanRun& run);

// 0 when the configured mailer is one this system knows. Otherwise -1
// after '-' "Unknown mailer <name>" and the console line "*** UNKNOWN
// MAILER <name>".
int CheckMailer(ScanRun& run);

// Ends every packet still open (ClosePacket) and leaves it in run.workDir
// for the next run with '-' "Packet <name> to <hub> not handed over;
// packet kept as <path>".
void KeepOpenPackets(ScanRun& run);

}  // namespace tw::scan
