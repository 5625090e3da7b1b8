#pragma once
// The editor's screen in memory, for tests: windows composed into 80 by 25
// cells that a test reads back, and keys played from a script. When the
// script runs out the next key read throws KeysRanOut, so a command that
// waits for more than the test gave fails instead of hanging.

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "config/screen.h"

namespace tw::config::testing {

struct KeysRanOut {};

struct Cell {
  char ch = ' ';
  uint16_t attribute = kLightGrey;
};

class CellScreen : public Screen {
 public:
  int Open(int row, int col, int height, int width) override;
  void Close(int window) override;
  void Put(int window, int row, int col, std::string_view text, uint16_t attribute) override;
  void ShowCursor(int, int, int) override {}
  void HideCursor() override {}
  int ReadKey() override;
  void Refresh() override {
    if (onRefresh) onRefresh();
  }
  void Suspend() override { ++suspended; }
  void Resume() override { ++resumed; }

  // Queues keys: each character of text as a key.
  void Type(std::string_view text);
  void Press(int key) { keys.push_back(key); }

  // The screen as the windows stand, top window over the others.
  Cell At(int row, int col) const;
  std::string Row(int row) const;
  // Every row, one per line, for failure messages.
  std::string Dump() const;
  // True when some row holds text.
  bool Shows(std::string_view text) const;
  int OpenWindows() const { return static_cast<int>(order_.size()); }

  std::deque<int> keys;
  int suspended = 0;
  int resumed = 0;
  // Called before each key is read, with the number of keys read so far.
  std::function<void(int)> beforeKey;
  // Called when a command brings the terminal up to date between keys.
  std::function<void()> onRefresh;
  int keysRead = 0;

 private:
  struct Window {
    int row = 0, col = 0, height = 0, width = 0;
    std::vector<Cell> cells;
  };
  std::vector<Window> windows_;
  std::vector<int> order_;  // open windows, bottom first
};

}  // namespace tw::config::testing
