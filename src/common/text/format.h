#pragma once
// printf-style formatting into a std::string of whatever length it needs.
// The suite's log and console texts are C formats; this keeps them
// verbatim without fixed buffers.

#include <cstdarg>
#include <string>

namespace tw {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args);

// Appends value as "%.<minDigits>d" writes it: a '-' for a negative value,
// then its decimal digits, zero-padded to at least minDigits ("%d" is 1,
// "%2.2d" is 2). For the texts made once per message, without a format.
void AppendDecimal(std::string& out, long long value, int minDigits = 1);

}  // namespace tw
