/*
 * Compares byte by byte through AsciiUpper; the prefix and first-n forms cut their arguments and
 * leave the rest to SameIgnoringCase.
 */
#include "common/text/ascii_case.h"

#include <algorithm>

namespace tw {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // This also keeps a 23-character tag from matching a 24-character one in SameIgnoringCaseOver.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

bool SameIgnoringCaseOver(std::string_view a, std::string_view b, size_t n) {
  return SameIgnoringCase(a.substr(0, std::min(n, a.size())), b.substr(0, std::min(n, b.size())));
}

bool StartsIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace tw
