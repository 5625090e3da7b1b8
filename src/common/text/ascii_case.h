#pragma once
// Letter case in the suite's texts (configuration keywords, switches, hub
// names): ASCII letters only. The files are code page 437, and its letters
// above 7Fh are compared as they are, without a case partner, so that the
// same name matches the same way in every program and every locale.

#include <cstddef>
#include <string_view>

namespace tw {

inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True when a and b have the same length and differ only in the case of
// ASCII letters.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// True when a and b, each cut to its first n characters, are the same but
// for the case of ASCII letters: how area tags (24 characters) and names
// are compared.
bool SameIgnoringCaseOver(std::string_view a, std::string_view b, size_t n);

// True when text begins with prefix, ASCII letters compared without case.
bool StartsIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace tw
