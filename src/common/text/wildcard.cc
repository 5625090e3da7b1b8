/*
 * Matches recursively: a call settles the first pattern character and passes the shortened pattern
 * and name on.
 */
#include "common/text/wildcard.h"

#include "common/text/ascii_case.h"

namespace tw {

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return name.empty();
  char p = pattern.front();
  if (p == '*') {
    // Includes name.size(), so that '*' can take the whole name or, at 0, nothing.
    for (size_t skip = 0; skip <= name.size(); ++skip)
      if (WildcardMatch(pattern.substr(1), name.substr(skip))) return true;
    return false;
  }
  if (p == '?') {
    // Tries '?' as empty first, then as one character.
    if (WildcardMatch(pattern.substr(1), name)) return true;
    return !name.empty() && WildcardMatch(pattern.substr(1), name.substr(1));
  }
  return !name.empty() && AsciiUpper(p) == AsciiUpper(name.front()) &&
         WildcardMatch(pattern.substr(1), name.substr(1));
}

}  // namespace tw
