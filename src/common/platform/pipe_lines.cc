#include "common/platform/pipe_lines.h"

namespace tw {

std::string PipeLines::Take(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\n') {
      out += line_;
      out += returned_ ? "\r\n" : "\n";
      line_.clear();
      started_ = false;
      returned_ = false;
      continue;
    }
    if (returned_) {
      // The line starts again; a part already given out gets its end.
      line_.clear();
      if (started_) out += '\n';
      started_ = false;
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

std::string PipeLines::Drain() {
  if (returned_ || line_.empty()) return "";
  started_ = true;
  std::string out;
  out.swap(line_);
  return out;
}

std::string PipeLines::Finish() {
  std::string out;
  if (!returned_) out = line_;
  if (started_ || !out.empty()) out += '\n';
  line_.clear();
  started_ = false;
  returned_ = false;
  return out;
}

}  // namespace tw
