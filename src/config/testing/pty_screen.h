#pragma once
// A real program in a pseudo-terminal, its screen read through libvterm:
// the test types bytes, waits (up to a deadline, never a fixed time) until
// the screen shows what it expects, and reads cells and attributes. Dump()
// gives the whole screen for failure messages.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace tw::config::testing {

// The keys as an xterm sends them (application cursor keys), for the
// tests to type: using namespace keys.
namespace keys {
inline constexpr const char* kUp = "\x1bOA";
inline constexpr const char* kDown = "\x1bOB";
inline constexpr const char* kRight = "\x1bOC";
inline constexpr const char* kLeft = "\x1bOD";
inline constexpr const char* kHome = "\x1bOH";
inline constexpr const char* kEnd = "\x1bOF";
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kEsc = "\x1b";
inline constexpr const char* kCtrlC = "\x03";
inline constexpr const char* kF1 = "\x1bOP";
}  // namespace keys

struct PtyCell {
  std::string text;  // the character in UTF-8; " " for an empty cell
  bool bold = false;
  bool reverse = false;
  int fg = -1;  // palette index; -1 the terminal's default
  int bg = -1;
};

class PtyScreen {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kWait{10000};

  PtyScreen(int rows = 25, int cols = 80);
  // Ends a program still running (SIGKILL to its pid) and waits for it.
  ~PtyScreen();
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  // Starts program (a path) with args in dir, TERM=xterm and LANG=C.UTF-8;
  // env entries ("NAME=value") are added or replace the inherited ones.
  void Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
             const std::vector<std::string>& env = {});
  void Keys(std::string_view bytes);
  // Gives the terminal a new size; the program is told (SIGWINCH).
  void Resize(int rows, int cols);

  // Reads the program's output until done() holds or the deadline passes.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kWait);
  // Waits until row holds text (starting at col, or anywhere when col < 0).
  bool WaitRow(int row, std::string_view text, int col = -1, std::chrono::milliseconds timeout = kWait);
  bool WaitText(std::string_view text, std::chrono::milliseconds timeout = kWait);
  // Waits until the program has read every key typed so far (or ended).
  bool WaitKeysTaken(std::chrono::milliseconds timeout = kWait);
  // Waits for the program to end; its exit code (128 + signal), or -1
  // when it is still running at the deadline.
  int WaitExit(std::chrono::milliseconds timeout = kWait);

  std::string Row(int row) const;
  std::vector<std::string> Rows() const;
  PtyCell Cell(int row, int col) const;
  bool Shows(std::string_view text) const;
  std::string Dump() const;
  // Everything the program wrote, as bytes.
  const std::string& Output() const { return output_; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0 && !exited_; }

 private:
  // Reads what is there, waiting at most until `until`; false at the end
  // of the program's output.
  bool Pump(Clock::time_point until);
  void Reap();
  // Waits for the program's end; for when it has closed the terminal.
  void ReapWaiting();

  int rows_;
  int cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -1;
  std::string output_;
};

}  // namespace tw::config::testing
