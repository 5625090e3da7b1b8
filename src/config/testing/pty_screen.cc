#include "config/testing/pty_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tw::config::testing {
namespace {

std::string Utf8(uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

int ColourIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;
}

void WriteBack(const char* bytes, size_t length, void* user) {
  int fd = *static_cast<int*>(user);
  while (length > 0) {
    ssize_t n = ::write(fd, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

}  // namespace

PtyScreen::PtyScreen(int rows, int cols) : rows_(rows), cols_(cols) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(vt_, WriteBack, &master_);
}

PtyScreen::~PtyScreen() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) ::close(master_);
  vterm_free(vt_);
}

void PtyScreen::Start(const std::string& program, const std::vector<std::string>& args, const std::string& dir,
                      const std::vector<std::string>& env) {
  std::vector<std::string> environment;
  auto replaced = [&](const std::string& entry) {
    std::string name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& e : env) {
      if (e.compare(0, e.find('=') + 1, name) == 0) return true;
    }
    return name == "TERM=" || name == "LANG=" || name.rfind("LC_", 0) == 0 || name == "LINES=" ||
           name == "COLUMNS=";
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!replaced(*e)) environment.push_back(*e);
  }
  environment.push_back("TERM=xterm");
  environment.push_back("LANG=C.UTF-8");
  for (const std::string& e : env) environment.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvStrings = {program};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) _exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void PtyScreen::Keys(std::string_view bytes) {
  // The program's output is read meanwhile: a program blocked on writing
  // its screen reads no more keys.
  auto until = Clock::now() + kWait;
  while (!bytes.empty() && Clock::now() < until) {
    struct pollfd fd {master_, POLLIN | POLLOUT, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !Pump(Clock::now())) return;
    if ((fd.revents & POLLOUT) != 0) {
      ssize_t n = ::write(master_, bytes.data(), std::min<size_t>(bytes.size(), 256));
      if (n > 0) bytes.remove_prefix(static_cast<size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    }
  }
}

void PtyScreen::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ::ioctl(master_, TIOCSWINSZ, &size);
}

bool PtyScreen::Pump(Clock::time_point until) {
  if (master_ < 0) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  struct pollfd fd {master_, POLLIN, 0};
  int ready = ::poll(&fd, 1, static_cast<int>(std::max<long>(0, left)));
  if (ready <= 0) return true;
  char buffer[4096];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) {
    output_.append(buffer, static_cast<size_t>(n));
    vterm_input_write(vt_, buffer, static_cast<size_t>(n));
    return true;
  }
  if (n < 0 && errno == EAGAIN) return true;
  return false;  // EIO: the program and every child closed the terminal
}

bool PtyScreen::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto until = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= until) return false;
    // In short slices: some conditions (keys taken, an exit) come without output.
    if (!Pump(std::min(until, Clock::now() + std::chrono::milliseconds(20)))) {
      // The terminal is closed: the program is ending, if it has not yet.
      ReapWaiting();
      return done();
    }
  }
}

bool PtyScreen::WaitRow(int row, std::string_view text, int col, std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&] {
        std::string line = Row(row);
        if (col < 0) return line.find(text) != std::string::npos;
        // col counts cells; the row's text is UTF-8, so count by cells.
        std::string tail;
        for (int c = col; c < cols_; ++c) tail += Cell(row, c).text;
        return tail.compare(0, text.size(), text) == 0;
      },
      timeout);
}

bool PtyScreen::WaitText(std::string_view text, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return Shows(text); }, timeout);
}

bool PtyScreen::WaitKeysTaken(std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&] {
        if (!running()) return true;
        // The keys not yet read wait in the terminal's input queue, which
        // the other side of the terminal shows.
        const char* name = ::ptsname(master_);
        int side = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        if (side < 0) return true;
        int pending = 0;
        int rc = ::ioctl(side, FIONREAD, &pending);
        ::close(side);
        if (rc != 0) return true;
        Reap();
        return pending == 0;
      },
      timeout);
}

void PtyScreen::ReapWaiting() {
  if (pid_ <= 0 || exited_) return;
  int status = 0;
  if (::waitpid(pid_, &status, 0) == pid_) {
    exited_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}

void PtyScreen::Reap() {
  if (pid_ <= 0 || exited_) return;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    exited_ = true;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
}

int PtyScreen::WaitExit(std::chrono::milliseconds timeout) {
  auto until = Clock::now() + timeout;
  while (!exited_) {
    Reap();
    if (exited_) break;
    if (Clock::now() >= until) return -1;
    // Short slices, so that an exit without more output is seen soon.
    if (!Pump(std::min(until, Clock::now() + std::chrono::milliseconds(20)))) {
      ReapWaiting();  // the terminal is closed: the program is ending
    }
  }
  for (;;) {  // what it wrote last
    struct pollfd fd {master_, POLLIN, 0};
    if (master_ < 0 || ::poll(&fd, 1, 0) <= 0 || !Pump(Clock::now())) break;
  }
  return exitCode_;
}

PtyCell PtyScreen::Cell(int row, int col) const {
  VTermScreenCell cell{};
  VTermPos pos{row, col};
  vterm_screen_get_cell(screen_, pos, &cell);
  PtyCell out;
  out.text = cell.chars[0] == 0 ? " " : Utf8(cell.chars[0]);
  out.bold = cell.attrs.bold != 0;
  out.reverse = cell.attrs.reverse != 0;
  out.fg = ColourIndex(cell.fg, true);
  out.bg = ColourIndex(cell.bg, false);
  return out;
}

std::string PtyScreen::Row(int row) const {
  std::string text;
  for (int col = 0; col < cols_; ++col) text += Cell(row, col).text;
  return text;
}

std::vector<std::string> PtyScreen::Rows() const {
  std::vector<std::string> rows;
  for (int row = 0; row < rows_; ++row) rows.push_back(Row(row));
  return rows;
}

bool PtyScreen::Shows(std::string_view text) const {
  for (int row = 0; row < rows_; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string PtyScreen::Dump() const {
  std::string text = "---- screen ----\n";
  for (int row = 0; row < rows_; ++row) text += Row(row) + "|\n";
  return text + "----------------\n";
}

}  // namespace tw::config::testing
