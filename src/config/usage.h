#pragma once
// The editor's answer to --help.

#include <string_view>

namespace tw::config {

inline constexpr std::string_view kUsage =
    "Usage: twconfig [-C<file> | -C <file>] [-D] [-Q]\n"
    "The full-screen editor of the configuration file twts.cfg (on a terminal of at\n"
    "least 80 by 25); without the file it starts a new one.\n"
    "  -C<file>   edit <file> instead of twts.cfg (also -C <file>)\n"
    "  -D         debug: also log the rename of the old file when saving\n"
    "  -Q         quiet: no configuration summary (the default)\n"
    "  --help, -? this text\n"
    "  --version  the name and version\n"
    "Exit codes: 0 after Update & Exit, Abandon & Exit or a confirmed Ctrl-C,\n"
    "1 a file of another version or a terminal too small, 254 stopped by SIGTERM\n"
    "or SIGHUP.\n";

}  // namespace tw::config
