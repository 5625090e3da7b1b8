// Pure helpers of the console: no system calls.

#include "common/platform/posix_platform.h"
#include "common/text/format.h"

namespace tw {

std::string AttributeSequence(uint8_t attribute) {
  // The PC's colour numbers in the order of the terminal's.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  int fg = kAnsi[attribute & 7];
  int bg = kAnsi[(attribute >> 4) & 7];
  std::string seq = "\x1b[0";
  if (attribute & 0x08) seq += ";1";
  if (attribute & 0x80) seq += ";5";
  seq += Format(";%d;%dm", 30 + fg, 40 + bg);
  return seq;
}

}  // namespace tw
