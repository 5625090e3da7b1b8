#pragma once
// The scanner's answer to --help.

#include <string_view>

namespace tw::scan {

inline constexpr std::string_view kUsage =
    "Usage: twscan [-C<file> | -C <file>] [-D] [-V] [-H] [-T] [-U] [-R]\n"
    "Exports the unsent messages of the message base: echomail in packets for the\n"
    "hubs, netmail as *.MSG files in the Netmail directory, and hands them to the\n"
    "mailer.\n"
    "  -C<file>   read <file> instead of twts.cfg (also -C <file>)\n"
    "  -D         debug: also write the '@' lines to the log, and the command line\n"
    "  -V         print the configuration summary at the start\n"
    "  -H         start each area behind the last message already marked sent\n"
    "  -T         also export messages to the Sysop or Alias name that lack the\n"
    "             netmail flag\n"
    "  -U         also write a *.MSG copy of each export of a dual-style area\n"
    "  -R         accepted; no effect in the scanner\n"
    "  --help, -? this text\n"
    "  --version  the name and version\n"
    "Exit codes: 0 done, 1 configuration missing or unreadable or a file that could\n"
    "not be written, 2 out of memory, 254 interrupted, 255 configuration of another\n"
    "version or an unknown MAILER.\n";

}  // namespace tw::scan
