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
// The text of a line is held until its end, unless Drain gives it out
// before (a run that waits should show where it waits); what was given out
// can no longer be taken back, and the line is still ended.

#include <string>
#include <string_view>

namespace tw {

class PipeLines {
 public:
  // The text that bytes complete: whole lines, each ended.
  std::string Take(std::string_view bytes);
  // The held text of the unfinished line.
  std::string Drain();
  // At the end of the output: the rest of the unfinished line with its
  // line end, or nothing when no text stands on it.
  std::string Finish();

 private:
  std::string line_;       // held
  bool started_ = false;   // some of the line was given out by Drain
  bool returned_ = false;  // a carriage return was the last byte
};

}  // namespace tw
