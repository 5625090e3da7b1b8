#pragma once
// The file-name patterns of the suite ("*.pkt", "*.MO?", "TWMSG05.PTR"),
// matched as the directory searches of the board's programs match them.

#include <string_view>

namespace tw {

// Matches name against pattern ignoring letter case: '*' any run of
// characters, '?' one character or none.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace tw
