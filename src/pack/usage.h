#pragma once
// TWPack's answer to --help.

#include <string_view>

namespace tw::pack {

inline constexpr std::string_view kUsage =
    "Usage: twpack [-C<file> | -C <file>] [-D] [-V]\n"
    "Packs the netmail *.MSG files of the Netmail directory into packets of the\n"
    "outbound area, for a mailer that does not pack netmail itself (binkd), and\n"
    "marks them sent. Netmail for a hub (or a point of its node), and crash, hold,\n"
    "immediate or direct netmail, goes to its destination's node; other netmail\n"
    "goes to the first hub of the destination's zone, else to the first hub.\n"
    "  -C<file>   read <file> instead of twts.cfg (also -C <file>)\n"
    "  -D         debug: also write the '@' lines to the log\n"
    "  -V         print the configuration summary at the start\n"
    "  --help, -? this text\n"
    "  --version  the name and version\n"
    "Exit codes: 0 everything handled, 1 one or more messages left as they are,\n"
    "2 configuration unreadable or without Netmail, Outbound or Primary,\n"
    "255 configuration of another version.\n";

}  // namespace tw::pack
