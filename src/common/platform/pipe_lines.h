#pragma once
// Console text for a pipe or a file (cron, a mailer's hook, a log): what a
// terminal shows as an animation is left out, and every line that is
// written ends with a line end.
//   - a backspace takes back the character before it on the same line, so
//     a note that is written and then rubbed out ("PKUNZIP..." and ten
//     backspaces) leaves nothing;
//   - a carriage return not followed by a line end starts the line again
//     (a line rewritten in place): what stood on it is dropped;
//   - CR LF and LF end the line, and are written as they came.
// A line is held until its end, so pieces written apart come out whole.

#include <string>
#include <string_view>

namespace tw {

class PipeLines {
 public:
  // The whole lines that bytes complete, each ended with '\n'.
  std::string Take(std::string_view bytes);
  // At the end of the output: the unfinished line, ended with '\n', or
  // nothing when there is none (or it was about to be rewritten).
  std::string Finish();

 private:
  std::string line_;
  bool returned_ = false;  // a carriage return was the last byte
};

}  // namespace tw
