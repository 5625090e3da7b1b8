#include "common/program_info.h"

#include <string>

#include "common/text/cp437.h"

namespace tw {

std::optional<int> AnswerInfoRequest(int argc, const char* const* argv, const ProgramInfo& info, std::ostream& out) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] == nullptr ? "" : argv[i];
    if (arg == "--help" || arg == "-?") {
      out << info.usage;
      if (!info.usage.empty() && info.usage.back() != '\n') out << '\n';
      out.flush();
      return 0;
    }
    if (arg == "--version") {
      out << Cp437ToUtf8(info.nameAndVersion) << "\n" << std::flush;
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace tw
