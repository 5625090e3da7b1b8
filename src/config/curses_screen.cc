#include "config/curses_screen.h"

#include <curses.h>
#include <langinfo.h>
#include <panel.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "common/platform/posix_platform.h"
#include "common/program_main.h"
#include "common/text/format.h"
#include "config/editor.h"

namespace tw::config {
namespace {

// A stop asked from outside. The editor must give the terminal back before
// it ends, so SIGTERM and SIGHUP only leave a note that the key loop reads.
// SIGINT and SIGQUIT are caught and dropped: in raw mode the keyboard does
// not send them, and while a shell runs they belong to the shell (caught
// rather than ignored, so that the shell and its commands start with them
// at their defaults).
volatile sig_atomic_t stopAsked = 0;

void NoteStop(int) { stopAsked = 1; }
void Drop(int) {}

void Catch(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// Code page 437 in Unicode, for a UTF-8 terminal.
std::array<wchar_t, 256> Cp437Wide() {
  std::array<wchar_t, 256> wide{};
  for (int byte = 0; byte < 256; ++byte) {
    if (byte < 0x20 || byte == 0x7F) {
      wide[static_cast<size_t>(byte)] = L'?';
      continue;
    }
    std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
    auto u = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
    wchar_t cp = u(0);
    if (utf8.size() == 2) cp = ((u(0) & 0x1F) << 6) | (u(1) & 0x3F);
    if (utf8.size() == 3) cp = ((u(0) & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
    wide[static_cast<size_t>(byte)] = cp;
  }
  return wide;
}

// Without UTF-8: line drawing from curses, other characters above 7Fh as '?'.
chtype Cp437Plain(unsigned char byte) {
  switch (byte) {
    case 0xB0: return ACS_CKBOARD;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xDA: case 0xC9: return ACS_ULCORNER;
    case 0xBF: case 0xBB: return ACS_URCORNER;
    case 0xC0: case 0xC8: return ACS_LLCORNER;
    case 0xD9: case 0xBC: return ACS_LRCORNER;
    case 0xDB: return ACS_BLOCK;
    default: return byte >= 0x20 && byte < 0x7F ? byte : '?';
  }
}

// PC colour numbers to curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

struct CursesScreen::State {
  bool utf8 = false;
  bool colours = false;
  std::array<wchar_t, 256> wide{};
  std::map<wchar_t, int> fromWide;  // typed characters back to code page 437
  std::map<int, short> pairs;       // (fg, bg) to colour pair
  // Each window as the editor drew it, so that it can be made again at its
  // size when the terminal was smaller for a while (curses shrinks
  // windows to a smaller screen and never grows them back).
  struct Shadow {
    int row = 0, col = 0, height = 0, width = 0;
    bool open = false;
    std::vector<std::pair<char, uint16_t>> cells;
  };
  std::vector<Shadow> shadows;
  std::vector<WINDOW*> windows;
  std::vector<PANEL*> panels;
  WINDOW* input = nullptr;
  int cursorWindow = -1;
  int cursorRow = 0;
  int cursorCol = 0;

  attr_t Attributes(uint16_t attribute, short& pair) {
    attr_t attrs = A_NORMAL;
    if (attribute & 0x08) attrs |= A_BOLD;
    if (attribute & kReverse) attrs |= A_REVERSE;
    pair = 0;
    if (colours) {
      int key = attribute & 0x77;
      auto it = pairs.find(key);
      if (it == pairs.end()) {
        short number = static_cast<short>(pairs.size() + 1);
        if (number < COLOR_PAIRS) init_pair(number, kCursesColour[attribute & 7], kCursesColour[(attribute >> 4) & 7]);
        it = pairs.emplace(key, number < COLOR_PAIRS ? number : 0).first;
      }
      pair = it->second;
    }
    return attrs;
  }

  void Draw(size_t at, int row, int col, std::string_view text, uint16_t attribute);

  // Makes the curses window of shadow at, as much of it as the screen holds.
  void Make(size_t at) {
    const Shadow& shadow = shadows[at];
    int height = std::min(shadow.height, LINES - shadow.row);
    int width = std::min(shadow.width, COLS - shadow.col);
    WINDOW* window = height > 0 && width > 0 && shadow.row >= 0 && shadow.col >= 0
                         ? newwin(height, width, shadow.row, shadow.col)
                         : nullptr;
    windows[at] = window;
    panels[at] = window != nullptr ? new_panel(window) : nullptr;
    if (window == nullptr) return;
    short pair = 0;
    attr_t attrs = Attributes(kLightGrey, pair);
    wbkgdset(window, static_cast<chtype>(' ') | attrs | COLOR_PAIR(pair));
    werase(window);
    for (int r = 0; r < shadow.height; ++r) {
      for (int c = 0; c < shadow.width; ++c) {
        const auto& cell = shadow.cells[static_cast<size_t>(r * shadow.width + c)];
        Draw(at, r, c, std::string_view(&cell.first, 1), cell.second);
      }
    }
  }

  void Unmake(size_t at) {
    if (panels[at] != nullptr) del_panel(panels[at]);
    if (windows[at] != nullptr) delwin(windows[at]);
    panels[at] = nullptr;
    windows[at] = nullptr;
  }

  // After a resize: every open window again, bottom first.
  void Remake() {
    for (size_t at = 0; at < shadows.size(); ++at) Unmake(at);
    for (size_t at = 0; at < shadows.size(); ++at) {
      if (shadows[at].open) Make(at);
    }
  }

  void Show() {
    update_panels();
    if (cursorWindow >= 0 && windows[static_cast<size_t>(cursorWindow)] != nullptr) {
      WINDOW* w = windows[static_cast<size_t>(cursorWindow)];
      wmove(w, cursorRow, cursorCol);
      wnoutrefresh(w);
      curs_set(1);
    } else {
      curs_set(0);
    }
    doupdate();
  }
};

std::optional<std::string> CursesScreen::Unusable() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return std::string("TWCONFIG needs a terminal.\n");
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return std::string("TWCONFIG needs a terminal.\n");
  if (size.ws_col < kScreenCols || size.ws_row < kScreenRows) {
    return Format("TWCONFIG needs a screen of at least %d columns and %d rows; this one has %d columns and %d rows.\n",
                  kScreenCols, kScreenRows, size.ws_col, size.ws_row);
  }
  return std::nullopt;
}

CursesScreen::CursesScreen() : state_(std::make_unique<State>()) {
  Catch(SIGTERM, NoteStop);
  Catch(SIGHUP, NoteStop);
  Catch(SIGINT, Drop);
  Catch(SIGQUIT, Drop);
  const char* codeset = nl_langinfo(CODESET);
  state_->utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  state_->wide = Cp437Wide();
  for (int byte = 0x20; byte < 256; ++byte) {
    if (byte != 0x7F) state_->fromWide.emplace(state_->wide[static_cast<size_t>(byte)], byte);
  }
  initscr();
  set_escdelay(25);
  raw();
  noecho();
  nonl();
  if (has_colors()) {
    start_color();
    state_->colours = true;
  }
  state_->input = newwin(1, 1, 0, 0);
  keypad(state_->input, TRUE);
  wtimeout(state_->input, 200);
  untouchwin(state_->input);
  curs_set(0);
}

CursesScreen::~CursesScreen() {
  for (size_t at = 0; at < state_->shadows.size(); ++at) state_->Unmake(at);
  if (state_->input != nullptr) delwin(state_->input);
  curs_set(1);
  endwin();
}

int CursesScreen::Open(int row, int col, int height, int width) {
  State::Shadow shadow{row, col, height, width, true,
                       std::vector<std::pair<char, uint16_t>>(static_cast<size_t>(std::max(0, height * width)),
                                                              {' ', kLightGrey})};
  state_->shadows.push_back(std::move(shadow));
  state_->windows.push_back(nullptr);
  state_->panels.push_back(nullptr);
  size_t at = state_->shadows.size() - 1;
  state_->Make(at);
  return static_cast<int>(at);
}

void CursesScreen::Close(int window) {
  auto at = static_cast<size_t>(window);
  if (at >= state_->shadows.size()) return;
  state_->Unmake(at);
  state_->shadows[at] = State::Shadow{};
  if (state_->cursorWindow == window) state_->cursorWindow = -1;
}

void CursesScreen::Put(int window, int row, int col, std::string_view text, uint16_t attribute) {
  auto at = static_cast<size_t>(window);
  if (at >= state_->shadows.size() || !state_->shadows[at].open) return;
  State::Shadow& shadow = state_->shadows[at];
  if (row < 0 || row >= shadow.height) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c >= 0 && c < shadow.width) shadow.cells[static_cast<size_t>(row * shadow.width + c)] = {text[i], attribute};
  }
  state_->Draw(at, row, col, text, attribute);
}

void CursesScreen::State::Draw(size_t at, int row, int col, std::string_view text, uint16_t attribute) {
  WINDOW* w = windows[at];
  if (w == nullptr) return;
  short pair = 0;
  attr_t attrs = Attributes(attribute, pair);
  int rows = getmaxy(w);
  int cols = getmaxx(w);
  if (row < 0 || row >= rows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    int c = col + static_cast<int>(i);
    if (c < 0 || c >= cols) continue;
    auto byte = static_cast<unsigned char>(text[i]);
    if (utf8) {
      wchar_t glyph[2] = {wide[byte], L'\0'};
      cchar_t cell;
      setcchar(&cell, glyph, attrs, pair, nullptr);
      mvwadd_wch(w, row, c, &cell);
    } else {
      mvwaddch(w, row, c, Cp437Plain(byte) | attrs | COLOR_PAIR(pair));
    }
  }
}

void CursesScreen::ShowCursor(int window, int row, int col) {
  state_->cursorWindow = window;
  state_->cursorRow = row;
  state_->cursorCol = col;
}

void CursesScreen::HideCursor() { state_->cursorWindow = -1; }

void CursesScreen::Refresh() { state_->Show(); }

int CursesScreen::ReadKey() {
  state_->Show();
  for (;;) {
    if (stopAsked) throw ProgramExit{kInterruptedExitCode};
    wint_t ch = 0;
    int got = wget_wch(state_->input, &ch);
    if (got == ERR) continue;  // the poll's timeout, or a signal
    if (got == KEY_CODE_YES) {
      switch (ch) {
        case KEY_UP: return kKeyUp;
        case KEY_DOWN: return kKeyDown;
        case KEY_LEFT: return kKeyLeft;
        case KEY_RIGHT: return kKeyRight;
        case KEY_HOME: return kKeyHome;
        case KEY_END: return kKeyEnd;
        case KEY_DC: return kKeyDelete;
        case KEY_BACKSPACE: return kKeyBackspace;
        case KEY_BTAB: return kKeyBackTab;
        case KEY_ENTER: return kKeyEnter;
        case KEY_RESIZE:
          state_->Remake();
          clearok(curscr, TRUE);
          state_->Show();
          continue;
        default:
          if (ch == static_cast<wint_t>(KEY_F(1))) return kKeyF1;
          continue;
      }
    }
    if (ch == '\r' || ch == '\n') return kKeyEnter;
    if (ch == 0x7F || ch == 8) return kKeyBackspace;
    if (ch < 0x20) return static_cast<int>(ch);
    if (!state_->utf8) return ch < 256 ? static_cast<int>(ch) : -1;
    if (ch < 0x7F) return static_cast<int>(ch);
    auto found = state_->fromWide.find(static_cast<wchar_t>(ch));
    if (found != state_->fromWide.end()) return found->second;
    // A character that code page 437 does not have cannot go into the file.
  }
}

void CursesScreen::Suspend() {
  def_prog_mode();
  endwin();
}

void CursesScreen::Resume() {
  reset_prog_mode();
  clearok(curscr, TRUE);
  state_->Show();
}

}  // namespace tw::config
