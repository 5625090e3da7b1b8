#pragma once
// The answer every program of the suite gives to --help, --version and -?:
// its usage or its name and version on standard output, exit code 0, and
// nothing read or touched before (no configuration, no log, no mail).

#include <optional>
#include <ostream>
#include <string_view>

namespace tw {

struct ProgramInfo {
  // The name and version as the program's banner gives them, in code page
  // 437 (shown in UTF-8).
  std::string_view nameAndVersion;
  // The usage: the synopsis and one line per switch.
  std::string_view usage;
};

// When an argument after the program name is exactly --help or -?, writes
// the usage; when one is exactly --version, the version line (the first of
// them decides). Returns the exit code 0 then, nothing otherwise.
std::optional<int> AnswerInfoRequest(int argc, const char* const* argv, const ProgramInfo& info, std::ostream& out);

}  // namespace tw
