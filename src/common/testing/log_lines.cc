/*
 * Cuts a log at CR LF and shortens each line to severity and text, so that HasLogLine can search
 * for an exact line.
 */
#include "common/testing/log_lines.h"

#include <algorithm>

namespace tw::testing {

std::vector<std::string> LogLinesOf(const std::string& log) {
  // The text starts behind "c dd Mon hh:mm:ss TAG ".
  constexpr size_t kTextStart = 23;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    // A line of exactly 23 characters, a prefix without text, is kept whole.
    if (line.size() > kTextStart) line = line.substr(0, 1) + " " + line.substr(kTextStart);
    lines.push_back(line);
    // After a last line without CR LF this passes log.size(), which ends the loop.
    start = end + 2;
  }
  return lines;
}

bool HasLogLine(const std::string& log, const std::string& line) {
  std::vector<std::string> lines = LogLinesOf(log);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace tw::testing
