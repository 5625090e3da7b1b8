#include "common/platform/pipe_lines.h"

namespace tw {

std::string PipeLines::Take(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\n') {
      out += line_;
      out += returned_ ? "\r\n" : "\n";
      line_.clear();
      returned_ = false;
      continue;
    }
    if (returned_) {
      line_.clear();
      returned_ = false;
    }
    if (c == '\r') {
      returned_ = true;
    } else if (c == '\b') {
      if (!line_.empty()) line_.pop_back();
    } else {
      line_ += c;
    }
  }
  return out;
}

std::string PipeLines::Finish() {
  std::string out;
  if (!returned_ && !line_.empty()) out = line_ + '\n';
  line_.clear();
  returned_ = false;
  return out;
}

}  // namespace tw
