// The console on a real terminal: a child runs in a pseudo-terminal and
// the test reads what reached the screen and types keys into it.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/platform/posix_console.h"

namespace tw {
namespace {

struct PtyChild {
  pid_t pid = -1;
  int master = -1;
};

template <typename Body>
PtyChild StartInPty(Body body) {
  PtyChild child;
  struct winsize ws = {24, 80, 0, 0};
  child.pid = ::forkpty(&child.master, nullptr, nullptr, &ws);
  if (child.pid == 0) {
    ::setenv("LC_ALL", "C", 1);
    {
      PosixConsole console;
      body(console);
    }
    ::_exit(0);
  }
  return child;
}

// Everything the child writes until it ends (at most a few seconds).
std::string ReadUntilExit(PtyChild& child, int* exitCode) {
  std::string out;
  char buffer[512];
  for (int rounds = 0; rounds < 500; ++rounds) {
    struct pollfd pfd = {child.master, POLLIN, 0};
    if (::poll(&pfd, 1, 10) == 1) {
      ssize_t n = ::read(child.master, buffer, sizeof buffer);
      if (n <= 0) break;  // the child closed the terminal
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ::close(child.master);
  return out;
}

// Waits until the child has written marker (so it is ready for keys).
bool WaitFor(PtyChild& child, const std::string& marker, std::string& seen) {
  char buffer[256];
  for (int rounds = 0; rounds < 500 && seen.find(marker) == std::string::npos; ++rounds) {
    struct pollfd pfd = {child.master, POLLIN, 0};
    if (::poll(&pfd, 1, 10) == 1) {
      ssize_t n = ::read(child.master, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<size_t>(n));
    }
  }
  return seen.find(marker) != std::string::npos;
}

TEST(PosixConsolePty, DrawsWithTerminalSequencesAndResetsOnTheWayOut) {
  PtyChild child = StartInPty([](Console& c) {
    c.ClearScreen();
    c.SetAttribute(0x1F);
    c.Write("banner");
    c.SetWindow(6, 23);
    c.SetAttribute(0x07);
    c.Write("inside");
    // No Reset: the console's end restores the terminal by itself.
  });
  int code = 0;
  std::string out = ReadUntilExit(child, &code);
  EXPECT_EQ(code, 0);
  size_t clear = out.find("\x1b[2J");
  size_t colour = out.find("\x1b[0;1;37;44mbanner");
  size_t window = out.find("\x1b[6;23r\x1b[6;1H");
  size_t inside = out.find("\x1b[0;37;40minside");
  size_t reset = out.find("\x1b[0m\x1b[r");
  ASSERT_NE(clear, std::string::npos) << out;
  ASSERT_NE(colour, std::string::npos) << out;
  ASSERT_NE(window, std::string::npos) << out;
  ASSERT_NE(inside, std::string::npos) << out;
  ASSERT_NE(reset, std::string::npos) << out;
  EXPECT_LT(clear, colour);
  EXPECT_LT(window, inside);
  EXPECT_LT(inside, reset);
}

// What arrives within the next milliseconds.
std::string ReadFor(PtyChild& child, int milliseconds) {
  std::string out;
  char buffer[256];
  for (int waited = 0; waited < milliseconds; waited += 10) {
    struct pollfd pfd = {child.master, POLLIN, 0};
    if (::poll(&pfd, 1, 10) == 1) {
      ssize_t n = ::read(child.master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
  }
  return out;
}

TEST(PosixConsolePty, HeldOutputComesBeforeKeysAndAtTheEnd) {
  PtyChild child = StartInPty([](Console& c) {
    c.HoldOutput();
    c.Write("held ");
    ::usleep(300000);
    c.Write("more ");  // the held text is old now: both go out
    c.Write("kept ");
    (void)c.KeyWaiting();  // the screen is up to date before keys are looked at
    c.Write("last");
    ::usleep(300000);
  });
  std::string seen = ReadFor(child, 150);
  EXPECT_EQ(seen, "");
  ASSERT_TRUE(WaitFor(child, "held more kept ", seen)) << seen;
  seen += ReadFor(child, 100);
  EXPECT_EQ(seen.find("last"), std::string::npos) << seen;
  int code = 0;
  seen += ReadUntilExit(child, &code);
  EXPECT_EQ(seen, "held more kept last");
}

TEST(PosixConsolePty, ReadsOneKeyWithoutEnterAndRestoresLineMode) {
  PtyChild child = StartInPty([](Console& c) {
    c.Write(c.KeyWaiting() ? "early\n" : "ready\n");
    while (!c.KeyWaiting()) ::usleep(1000);
    int key = c.ReadKey(false);
    struct termios t;
    ::tcgetattr(STDIN_FILENO, &t);
    c.Write(std::string("got ") + static_cast<char>(key) + ((t.c_lflag & ICANON) ? " canonical\n" : " raw\n"));
  });
  std::string seen;
  ASSERT_TRUE(WaitFor(child, "ready", seen)) << seen;
  ASSERT_EQ(::write(child.master, "!", 1), 1);  // no Enter behind it
  int code = 0;
  seen += ReadUntilExit(child, &code);
  EXPECT_NE(seen.find("got ! canonical"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("early"), std::string::npos);
}

}  // namespace
}  // namespace tw
