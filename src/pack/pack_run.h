#pragma once
// TWPack: packs the netmail that waits in netmailDir as stored messages
// into packets of the outbound area, for a mailer that sends only what it
// finds there (binkd and the like), and turns file attaches into lines of
// the node's routing file. Run after TWScan.
//
//   twpack [-C<config>] [-D] [-V]

#include "common/runtime.h"

namespace tw::pack {

inline constexpr const char kProgramName[] = "TWPack v1.00";
inline constexpr const char kLogTag[] = "TPAK";

// Exit codes.
inline constexpr int kExitDone = 0;      // every message for packing was packed (or there was none)
inline constexpr int kExitLeft = 1;      // one or more were left as they are (logged)
inline constexpr int kExitConfig = 2;    // configuration unreadable, or without Netmail, Outbound or Primary
inline constexpr int kExitVersion = 255; // configuration of another version

// The whole program. Returns the exit code.
int RunPack(Runtime& rt, int argc, const char* const* argv);

}  // namespace tw::pack
