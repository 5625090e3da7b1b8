/*
 * Takes one line after another off the front of a view and copies only the pieces it returns.
 */
#include "common/text/text_lines.h"

namespace tw {

std::vector<std::string> SplitTextLines(std::string_view text, size_t maxLine, CtrlZ ctrlZ) {
  size_t end = ctrlZ == CtrlZ::kEndsText ? text.find(kCtrlZ) : std::string_view::npos;
  if (end != std::string_view::npos) text = text.substr(0, end);
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    // Removes a single CR; further ones stay in the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Empty lines must leave through this branch, since the loop below would yield nothing for
    // them.
    if (maxLine == 0 || line.size() <= maxLine) {
      lines.emplace_back(line);
      continue;
    }
    for (size_t at = 0; at < line.size(); at += maxLine) lines.emplace_back(line.substr(at, maxLine));
  }
  return lines;
}

}  // namespace tw
