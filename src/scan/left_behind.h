#pragma once
// Empty files that a run of ours leaves when it is killed (or the power
// goes) between making a file and writing its first bytes: a stored
// message in the netmail directory, a packet in the working directory.
// They hold nothing, but the mailer and the packer would trip over an
// empty *.MSG for ever, so the next send phase removes them.
//
// An empty file is taken for one of ours only when its name has the shape
// our writers give ("<n>.MSG" with n from 1 up, no leading zero;
// "HHMMSSnn.PKT") and it has been empty for kLeftBehindAge seconds: every
// writer fills a file it made within moments, so a file that someone is
// writing right now is never removed.

#include <cstdint>
#include <string_view>

#include "common/outbound/outbound_names.h"
#include "scan/scan_run.h"

namespace tw::scan {

inline constexpr int64_t kLeftBehindAge = 60;  // seconds

// True for "<n>.MSG": n decimal digits, the first not 0.
bool IsOurStoredMessageName(std::string_view name);
// True for "HHMMSSnn.PKT": eight decimal digits.
bool IsOurPacketName(std::string_view name);

// True when the file at path is empty and was last changed at least
// kLeftBehindAge seconds ago.
bool LeftEmpty(Platform& platform, const std::string& path);

// Removes the empty stored messages of ours from the netmail directory,
// each with '*' "Empty <path> of an ended run removed".
void RemoveEmptyStoredMessages(ScanRun& run);

// Under BinkleyTerm, removes the busy files of the hubs' nodes (and their
// makings) that a run of ours left when it ended while it held the node,
// also where this run has nothing for the node: the mailer would take
// the node for busy for ever. Each is taken over and released (BusyFile,
// which logs what it took over or removed); busy files of the mailer, and
// ours that a running program holds, stay.
void RemoveLeftBusyFiles(ScanRun& run, Mailer mailer);

}  // namespace tw::scan
