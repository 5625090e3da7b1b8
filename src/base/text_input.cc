#include "base/text_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tw::base {

bool StandardInput::IsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

Result<std::string> StandardInput::Read(size_t max) {
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < max) {
    const size_t want = std::min(sizeof buffer, max - bytes.size());
    const ssize_t n = ::read(STDIN_FILENO, buffer, want);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      return Status::Error(err, std::string("standard input: ") + std::strerror(err));
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace tw::base
