#pragma once
// printf-style formatting into a std::string of whatever length it needs.
// The suite's log and console texts are C formats; this keeps them
// verbatim without fixed buffers.

#include <cstdarg>
#include <string>

namespace tw {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, va_list args);

}  // namespace tw
