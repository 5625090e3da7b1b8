/*
 * Formats into a stack buffer first and allocates a larger one only for longer results;
 * AppendDecimal produces its digits without a format string.
 */
#include "common/text/format.h"

#include <cstdio>

namespace tw {

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  // The first vsnprintf uses up the list it gets, so args is saved for the second.
  va_copy(copy, args);
  char small[256];
  int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return {};
  // needed leaves out the terminating zero: 255 characters still fit, 256 do not.
  if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
  std::string out(static_cast<size_t>(needed) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(needed));
  return out;
}

void AppendDecimal(std::string& out, long long value, int minDigits) {
  char digits[24];
  int n = 0;
  // The magnitude as unsigned, so that the most negative value has one.
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
  // Runs at least once, so that 0 gets a digit. Digits come out lowest first and are appended
  // backwards.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out.push_back('-');
  for (int pad = n; pad < minDigits; ++pad) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatV(format, args);
  va_end(args);
  return out;
}

}  // namespace tw
