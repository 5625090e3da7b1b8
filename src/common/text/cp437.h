#pragma once
// Code page 437, the character set of every text in the suite's files,
// shown on a terminal whose character set is UTF-8.

#include <string>
#include <string_view>

namespace tw {

// The code page 437 bytes of text in UTF-8 (bytes below 80h unchanged).
std::string Cp437ToUtf8(std::string_view text);

}  // namespace tw
