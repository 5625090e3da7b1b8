#pragma once
// TWFlags: sets or clears the netmail and sent flags of the newest messages
// of conferences, named on the command line or listed in a file such as the
// tosser's resend file.

#include <ostream>
#include <string>
#include <vector>

#include "common/runtime.h"

namespace tw::flags {

inline constexpr const char kProgramName[] = "TWFlags v1.00";
inline constexpr const char kLogTag[] = "TFLG";

// What the command line asks for.
struct FlagsRequest {
  bool setNetmail = false;
  int netmailValue = 1;
  bool setSent = false;
  int sentValue = 0;
  int area = -1;         // place in the area table, -1 none
  int conference = -1;   // the number given with /A, -1 when none was
  int count = 0;
  std::string listFile;  // empty: none
  bool deleteList = false;
};

// Reads the switches (after the program name). REQUIRES: the configuration
// is loaded, since /A looks the conference up among the areas.
FlagsRequest ParseFlagsArguments(const Config& cfg, const std::vector<std::string>& args);

// Changes the newest `count` records of the area at `place` as the request
// says, each under its record lock. Problems stop this area only.
// The "Trying to locate before start of file!" text goes to err, and so
// does a pointer file that cannot be opened: "Unable to open <path>:
// <system's text>" (also logged '-' "Problem opening <path>: <text>").
void ChangeLastMessages(Runtime& rt, const FlagsRequest& request, int place, int count,
                        std::ostream& err);

// ChangeLastMessages for the first area whose conference is `conference`;
// when no area has it, nothing is changed and err and the log get
// "No area of the configuration is conference <n>; nothing changed".
void ChangeConference(Runtime& rt, const FlagsRequest& request, int conference, int count, std::ostream& err);

// The whole program; console texts go to err. Returns the exit code.
int RunFlags(Runtime& rt, int argc, const char* const* argv, std::ostream& err);

}  // namespace tw::flags
