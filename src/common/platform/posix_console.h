#pragma once
// The operator's terminal: standard output for text, standard input for
// keys. Escape sequences only when standard output is a terminal; keys only
// when standard input is one. Terminal modes are always restored. Text for
// a pipe or a file goes out as whole lines without the terminal's
// animations (PipeLines).

#include <string>

#include "common/platform/pipe_lines.h"
#include "common/platform/platform.h"

namespace tw {

class PosixConsole : public Console {
 public:
  PosixConsole();
  ~PosixConsole() override;  // Reset()

  bool IsTerminal() override { return outTerminal_; }
  void Write(std::string_view bytes) override;
  bool Discards() override { return discards_; }
  bool KeyWaiting() override;
  int ReadKey(bool echo) override;
  void Beep(int hertz, int milliseconds) override;
  void ClearScreen() override;
  void SetAttribute(uint8_t attribute) override;
  void SetWindow(int top, int bottom) override;
  void Reset() override;
  void HoldOutput() override { hold_ = true; }
  // Everything written so far goes out, the unfinished line included.
  void Flush() override;
  // Only the whole lines: an unfinished line stays held (before another
  // program writes to the same output, so that a note it may rub out
  // afterwards can still be taken back).
  void FlushLines();

 private:
  void Raw(std::string_view bytes);
  void WriteHeld();
  bool outTerminal_;
  bool inTerminal_;
  bool utf8_;
  bool discards_;  // standard output is the null device or closed
  bool dirty_ = false;  // colours or window changed since the last Reset
  bool hold_ = false;
  PipeLines pipeLines_;   // when standard output is no terminal
  std::string held_;      // written, not yet given to the terminal
  int64_t heldSince_ = 0;  // when held_ took its first byte, in milliseconds
};

}  // namespace tw
