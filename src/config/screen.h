#pragma once
// The editor's view of the terminal: stacked windows of text cells and one
// key at a time. The editor draws and reads only through Screen, so every
// command runs the same over curses (curses_screen.h) and over the
// in-memory screen of the tests, which plays scripted keys.

#include <cstdint>
#include <string_view>

namespace tw::config {

// Keys: values 0 to 255 are characters in code page 437 (among them 3
// Ctrl-C, 8 Backspace, 9 Tab, 13 Enter, 27 Esc); the named keys follow.
enum Key : int {
  kKeyCtrlC = 3,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEsc = 27,
  kKeyUp = 0x100,
  kKeyDown,
  kKeyLeft,
  kKeyRight,
  kKeyHome,
  kKeyEnd,
  kKeyDelete,
  kKeyBackTab,
  kKeyF1,
};

// Cell attributes: the PC colour byte (foreground in bits 0-3, bit 3
// bright; background in bits 4-6), and kReverse for a highlighted row.
inline constexpr uint16_t kBlueOnBlack = 0x01;
inline constexpr uint16_t kLightGrey = 0x07;
inline constexpr uint16_t kBrightWhite = 0x0F;
inline constexpr uint16_t kCyanOnBlue = 0x13;
inline constexpr uint16_t kReverse = 0x100;

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

class Screen {
 public:
  virtual ~Screen() = default;
  // Opens a window on top of all others, filled with light grey blanks.
  // Positions are screen rows and columns; what lies off the 80 by 25
  // screen is not shown. Returns its number.
  virtual int Open(int row, int col, int height, int width) = 0;
  // Closes a window; what it covered shows again.
  virtual void Close(int window) = 0;
  // Writes text (code page 437 bytes) at row, col of window; what passes
  // the window's edge is dropped.
  virtual void Put(int window, int row, int col, std::string_view text, uint16_t attribute) = 0;
  // Shows the cursor at row, col of window, or hides it.
  virtual void ShowCursor(int window, int row, int col) = 0;
  virtual void HideCursor() = 0;
  // Brings the terminal up to date, then waits for the next key. A stop
  // asked from outside (SIGTERM, SIGHUP) ends the program from here by
  // throwing ProgramExit.
  virtual int ReadKey() = 0;
  // Brings the terminal up to date now, without waiting for a key: for a
  // command that shows its progress while it works.
  virtual void Refresh() {}
  // Gives the terminal back as it was found, for another program; Resume
  // takes it again and redraws every window as it was.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
};

}  // namespace tw::config
