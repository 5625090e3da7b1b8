#pragma once
// The members of a bundle already in the outbound area. The archivers
// replace a member of the same name when a packet is added, and the
// messages of the packet replaced, marked sent, would be lost: a packet
// whose name a bundle holds goes in under a free name.
//
//   Z       unzip -Z1 <bundle>      (one name a line)
//   R       arj l <bundle>
//   A, X    arc l <bundle>
//
// A listing is read as the first word of each of its lines; a packet name
// is never a word of the listings' headings and totals.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/platform/platform.h"
#include "scan/scan_run.h"

namespace tw::scan {

// The program and arguments that list bundle's members for the letter;
// none for a letter without an archiver here.
std::optional<std::vector<std::string>> ListCommand(char arcTyp, const std::string& bundle);

// The first word of every line of listing, in upper case.
std::set<std::string> ListedNames(const std::string& listing);

// The name that follows name in the shape HHMMSSnn.PKT: nn counts up, and
// past 99 the time moves on by a second (past 23:59:59 to 00:00:00). A name
// of another shape gives the first name of the second `now`.
std::string NextPacketName(const std::string& name, const LocalTime& now);

// The first name after name (NextPacketName) that taken does not refuse;
// none when the next 100000 names are all taken.
std::optional<std::string> FreePacketName(const std::string& name, const LocalTime& now,
                                          const std::function<bool(const std::string&)>& taken);

// Makes sure that the packet at *path (named *name, in run.workDir) can
// go into the existing bundle without replacing a member: the bundle is
// listed with the letter's lister (the listing goes into a file beside the
// packet, removed after). When the bundle holds a member of the packet's
// name (letter case ignored), the packet is renamed to a free name that
// neither the bundle nor the working directory holds, *name and *path
// follow, and '*' "Packet <old> renamed <new>: <bundle> already holds a
// member of that name" is logged. True when the packet may be added
// (also for a letter without a lister: the compression step reports
// it). False, after '-' "<reason>; packet kept as <path>", when the bundle
// cannot be listed or the packet cannot be renamed.
bool FreeNameInBundle(ScanRun& run, char arcTyp, const std::string& bundle, std::string* name,
                      std::string* path);

// The program, arguments and working directory ("" this process's) that
// unpack every member of bundle into dir (ending in '/') for the letter;
// none for a letter without an archiver here.
struct UnpackCommand {
  std::vector<std::string> argv;
  std::string directory;
};
std::optional<UnpackCommand> ExtractCommand(char arcTyp, const std::string& bundle, const std::string& dir);

// True when bundle holds a member of the packet's name (letter case
// ignored) whose bytes are the packet's, byte for byte: the archiver put
// the packet there and its run ended before the packet was deleted (an
// archiver deletes what it moves in last). Two packets of one name differ
// in their messages and serials. The bundle is listed and, when the name
// is there, unpacked in a scratch directory "twscan-XXXXXX" of the
// system's temporary directory (TMPDIR, else /tmp), claimed while in use
// and removed after; those that stopped runs left (unclaimed, older than
// kLeftBehindAge) are removed first. False when the bundle cannot be
// listed or unpacked.
bool BundleHoldsPacket(ScanRun& run, char arcTyp, const std::string& bundle, const std::string& name,
                       const std::string& path);

}  // namespace tw::scan
