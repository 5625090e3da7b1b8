#pragma once
// TWTS122's answer to --help.

#include <string_view>

namespace tw::translate {

inline constexpr std::string_view kUsage =
    "Usage: twts122 <file>\n"
    "Rewrites a version 1 configuration file for the current programs; the old file\n"
    "is kept beside it with the extension .BAK.\n"
    "  --help, -? this text\n"
    "  --version  the name and version\n"
    "Exit codes: 0 rewritten, 1 the file cannot be read or written, or no name given.\n";

}  // namespace tw::translate
