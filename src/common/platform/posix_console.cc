#include "common/platform/posix_console.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/platform/posix_platform.h"
#include "common/text/format.h"

namespace tw {
namespace {

// Non-canonical input for the life of the object; the previous modes come back.
class RawInput {
 public:
  explicit RawInput(bool echo) {
    ok_ = ::tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (!ok_) return;
    struct termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    if (echo)
      raw.c_lflag |= ECHO;
    else
      raw.c_lflag &= static_cast<tcflag_t>(~ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  ~RawInput() {
    if (ok_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;

 private:
  struct termios saved_;
  bool ok_;
};

bool LocaleIsUtf8() {
  // The user's locale decides how the terminal shows bytes above 7Fh.
  const char* previous = ::setlocale(LC_CTYPE, nullptr);
  std::string keep = previous ? previous : "C";
  ::setlocale(LC_CTYPE, "");
  const char* codeset = ::nl_langinfo(CODESET);
  bool utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  ::setlocale(LC_CTYPE, keep.c_str());
  return utf8;
}

}  // namespace

namespace {

// Standard output goes nowhere: it is closed, or it is the null device.
bool OutputDiscarded() {
  struct stat out;
  if (::fstat(STDOUT_FILENO, &out) != 0) return errno == EBADF;
  if (!S_ISCHR(out.st_mode)) return false;
  struct stat null;
  return ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == out.st_rdev;
}

}  // namespace

PosixConsole::PosixConsole()
    : outTerminal_(::isatty(STDOUT_FILENO) == 1),
      inTerminal_(::isatty(STDIN_FILENO) == 1),
      utf8_(LocaleIsUtf8()),
      discards_(!outTerminal_ && OutputDiscarded()) {}

PosixConsole::~PosixConsole() {
  Reset();
  if (!outTerminal_) {
    std::string rest = pipeLines_.Finish();
    if (!rest.empty()) Raw(utf8_ ? Cp437ToUtf8(rest) : rest);
  }
  WriteHeld();
}

namespace {

int64_t CoarseMilliseconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void WriteAll(std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed console must not stop the mail
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void PosixConsole::Raw(std::string_view bytes) {
  if (!hold_) {
    WriteAll(bytes);
    return;
  }
  const int64_t now = CoarseMilliseconds();
  if (held_.empty()) heldSince_ = now;
  held_.append(bytes);
  constexpr size_t kMostHeld = 4096;
  constexpr int64_t kLongestHeldMs = 50;
  if (held_.size() >= kMostHeld || now - heldSince_ >= kLongestHeldMs) WriteHeld();
}

void PosixConsole::WriteHeld() {
  if (held_.empty()) return;
  WriteAll(held_);
  held_.clear();
}

void PosixConsole::FlushLines() { WriteHeld(); }

void PosixConsole::Flush() {
  if (!outTerminal_) {
    std::string rest = pipeLines_.Drain();
    if (!rest.empty()) Raw(utf8_ ? Cp437ToUtf8(rest) : rest);
  }
  WriteHeld();
}

void PosixConsole::Write(std::string_view bytes) {
  if (discards_) return;
  std::string lines;
  if (!outTerminal_) {
    lines = pipeLines_.Take(bytes);
    bytes = lines;
  }
  if (bytes.empty()) return;
  if (utf8_) {
    Raw(Cp437ToUtf8(bytes));
  } else {
    Raw(bytes);
  }
}

bool PosixConsole::KeyWaiting() {
  Flush();
  if (!inTerminal_) return false;
  RawInput raw(false);
  struct pollfd pfd = {STDIN_FILENO, POLLIN, 0};
  return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLIN);
}

int PosixConsole::ReadKey(bool echo) {
  Flush();
  if (!inTerminal_) return -1;
  RawInput raw(echo);
  unsigned char c;
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, &c, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 ? c : -1;
}

void PosixConsole::Beep(int, int) {
  if (outTerminal_) Raw("\a");
}

void PosixConsole::ClearScreen() {
  if (!outTerminal_) return;
  dirty_ = true;
  Raw("\x1b[2J\x1b[H");
}

void PosixConsole::SetAttribute(uint8_t attribute) {
  if (!outTerminal_) return;
  dirty_ = true;
  Raw(AttributeSequence(attribute));
}

void PosixConsole::SetWindow(int top, int bottom) {
  if (!outTerminal_) return;
  dirty_ = true;
  Raw(Format("\x1b[%d;%dr\x1b[%d;1H", top, bottom, top));
}

void PosixConsole::Reset() {
  if (!outTerminal_ || !dirty_) return;
  dirty_ = false;
  // Colours off, whole screen scrolls again, cursor to the last line.
  Raw("\x1b[0m\x1b[r\x1b[999;1H\r\n");
}

}  // namespace tw
