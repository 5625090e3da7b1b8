#pragma once
// The editor's screen on the operator's terminal, through ncursesw and its
// panel library: each window of Screen is a curses window in a panel, so
// curses keeps what every pop-up covers and redraws it on its own. This
// file and its .cc are the only ones of the editor that know curses.

#include <memory>
#include <optional>
#include <string>

#include "common/platform/platform.h"
#include "config/screen.h"

namespace tw::config {

class CursesScreen : public Screen {
 public:
  // Takes the terminal: raw keys (Ctrl-C is a key, not a signal), the
  // keypad, Esc recognised after 25 ms, colours where the terminal has
  // them. REQUIRES: Unusable() said nothing.
  CursesScreen();
  // Gives the terminal back as it was found, on every way out.
  ~CursesScreen() override;
  CursesScreen(const CursesScreen&) = delete;
  CursesScreen& operator=(const CursesScreen&) = delete;

  // Why standard input and output cannot hold the 80 by 25 screen (not a
  // terminal, or a smaller one), as a line for the standard error stream;
  // nothing when they can. Looks at the terminal without changing it.
  static std::optional<std::string> Unusable();

  int Open(int row, int col, int height, int width) override;
  void Close(int window) override;
  void Put(int window, int row, int col, std::string_view text, uint16_t attribute) override;
  void ShowCursor(int window, int row, int col) override;
  void HideCursor() override;
  // A resize of the terminal redraws the whole screen and goes on
  // waiting. SIGTERM or SIGHUP ends the program with kInterruptedExitCode
  // (ProgramExit), which gives the terminal back on its way out.
  int ReadKey() override;
  void Refresh() override;
  void Suspend() override;
  void Resume() override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tw::config
