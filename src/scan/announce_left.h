#pragma once
// Bundles that a run of ours made but never announced to the mailer: the
// run was killed (or the power went) after the archiver had moved the
// packet into the bundle and before the routing line or the file attach
// was written. Its messages are marked sent and the packet is gone, so
// only the bundle holds them; the next send phase announces it, under the
// name it has and in the flavour the scan gives the hub.

#include <string>
#include <vector>

#include "common/outbound/outbound_names.h"
#include "scan/scan_run.h"

namespace tw::scan {

// The bundles of the hub in its base directory that the scan names for
// it: under BinkleyTerm and FrontDoor the arcmail bundles <stem>.<weekday>
// <digit> of every weekday, in any letter case, not empty, oldest first;
// under D'Bridge its queue file when it is there.
std::vector<std::string> BundlesOf(ScanRun& run, int hub, Mailer mailer);

// Appends "^<bundle>" to the routing file; the file (and, when it is new,
// its name) is synced at the end of the run. Returns 0, or 1 after the
// routing file's problem was reported.
int AnnounceInRoutingFile(ScanRun& run, const std::string& routing, const std::string& bundle);

// For every configured hub, the files of the hub's base directory that
// the scan names for it (arcmail bundles <stem>.<weekday><digit> in any
// letter case, and under FrontDoor the plain <stem>.PKT) that are not
// empty and that nothing announces:
//  - BinkleyTerm: no line of the node's routing files (FLO, CLO, HLO, ILO)
//    that is still to be sent (not marked '~' or '!') names the file (its
//    last path component, letter case ignored). Looked at only while the
//    node's busy file is held; a busy node waits for the next run. Each
//    gets "^<path>" in the routing file of the hub's flavour, with '*'
//    "Bundle <path> of an earlier run had no routing line; added to
//    <routing file>".
//  - FrontDoor: no file-attach message in netmailDir names it in its
//    subject. Each gets a file attach (WriteFileAttach), with '*' "Bundle
//    <path> of an earlier run had no file attach; one is made".
//  - D'Bridge needs no announcement.
// Oldest first. Returns 0, or 1 when a routing file could not be written.
// May throw ProgramExit(1) when a file attach cannot be created.
// REQUIRES: the outbound area is claimed by this run.
int AnnounceLeftBundles(ScanRun& run, Mailer mailer);

}  // namespace tw::scan
