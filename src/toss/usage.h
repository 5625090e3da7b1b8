#pragma once
// The tosser's answer to --help.

#include <string_view>

namespace tw::toss {

inline constexpr std::string_view kUsage =
    "Usage: twtoss [-C<file> | -C <file>] [-D] [-V] [-R] [-H] [-T] [-U]\n"
    "Tosses the packets of the working directory and the Inbound directory, then the\n"
    "inbound bundles, into the message base and the *.MSG areas of twts.cfg.\n"
    "  -C<file>   read <file> instead of twts.cfg (also -C <file>)\n"
    "  -D         debug: also write the '@' lines to the log\n"
    "  -V         print the configuration summary at the start\n"
    "  -R         append the resend file named by TOSSSTAT, for twflags @file\n"
    "  -H, -T, -U accepted; no effect in the tosser\n"
    "  --help, -? this text\n"
    "  --version  the name and version\n"
    "Exit codes: 0 done, 1 configuration missing or unreadable, 2 out of memory,\n"
    "3 a duplicate file left locked by the operator's choice, 254 interrupted,\n"
    "255 configuration of another version.\n";

}  // namespace tw::toss
