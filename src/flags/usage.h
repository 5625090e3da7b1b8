#pragma once
// TWFlags' answer to --help.

#include <string_view>

namespace tw::flags {

inline constexpr std::string_view kUsage =
    "Usage: twflags [/N+ | /N-] [/S+ | /S-] [/Ai /Mj | @fname [/d]]\n"
    "Sets or clears the netmail and sent flags of the newest messages of conferences\n"
    "(twts.cfg of the current directory names them).\n"
    "  /N+, /N    set the netmail flag        /N-  clear the netmail flag\n"
    "  /S+        set the sent flag           /S-, /S  clear the sent flag\n"
    "  /Ai /Mj    conference i, its last j messages\n"
    "  @fname     a file of \"conference count\" lines, such as twtoss -R leaves\n"
    "  /d         delete that file afterwards\n"
    "  --help, -? this text\n"
    "  --version  the name and version\n"
    "Exit codes: 0 done, 1 configuration missing or unreadable, 2 list file cannot be\n"
    "opened, 255 configuration of another version.\n";

}  // namespace tw::flags
