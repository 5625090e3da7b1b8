// The real twconfig in a pseudo-terminal of 80 by 25, read through libvterm.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "common/testing/fake_platform.h"
#include "config/testing/pty_screen.h"

namespace tw::config {
namespace {

using testing::PtyScreen;
using tw::testing::ReadFileBytes;
using tw::testing::ScratchDir;
using tw::testing::WriteFileBytes;

constexpr const char* kUp = "\x1bOA";
constexpr const char* kDown = "\x1bOB";
constexpr const char* kRight = "\x1bOC";
constexpr const char* kLeft = "\x1bOD";
constexpr const char* kEnter = "\r";
constexpr const char* kEsc = "\x1b";
constexpr const char* kCtrlC = "\x03";

// Palette indices of the xterm colours.
constexpr int kBlue = 4;
constexpr int kCyan = 6;
constexpr int kWhite = 7;

std::string Program() { return std::string(TW_BIN_DIR) + "/twconfig"; }

class TwconfigPty : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> args = {}, std::vector<std::string> env = {}) {
    pty.Start(Program(), args, dir.path(), env);
  }
  // Waits for a text; on failure the whole screen goes into the message.
  void Expect(std::string_view text) { ASSERT_TRUE(pty.WaitText(text)) << "no \"" << text << "\"\n" << pty.Dump(); }
  void ExpectRow(int row, std::string_view text, int col = -1) {
    ASSERT_TRUE(pty.WaitRow(row, text, col)) << "row " << row << " lacks \"" << text << "\"\n" << pty.Dump();
  }
  void ExpectGone(std::string_view text) {
    ASSERT_TRUE(pty.WaitUntil([&] { return !pty.Shows(text); })) << "still \"" << text << "\"\n" << pty.Dump();
  }
  // From a new file's first screen to the bar.
  void PastCreatingFile() {
    Expect(" Creating File ");
    pty.Keys(" ");
    ExpectGone(" Creating File ");
  }
  void AddAddress(const std::string& zone, const std::string& net, const std::string& node) {
    pty.Keys("a");  // in the open System menu
    Expect(" Address Definition ");
    pty.Keys(zone + kEnter + net + kEnter + node + kEnter + kEnter);
    ExpectGone(" Address Definition ");
  }
  // Exit menu, Update & Exit, Y: the run ends with 0.
  void UpdateAndExit() {
    pty.Keys(kEsc);
    ExpectGone("\xe2\x94\x82");  // no pull-down frame
    pty.Keys(std::string("s") + kLeft);
    Expect("Shell to DOS");
    pty.Keys("u");
    Expect("Save & Exit? N");
    pty.Keys(std::string("y") + kEnter);
    ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
  }
  std::string Path() const { return dir / "twts.cfg"; }

  ScratchDir dir;
  PtyScreen pty;
};

TEST_F(TwconfigPty, StartsWithoutAFile) {
  Start();
  Expect(" Creating File ");
  Expect("TWTS.CFG not found.");
  Expect("Creating new configuration file.");
  Expect("Press any key to continue.");
  EXPECT_EQ(pty.Cell(12, 0).text, "\xe2\x96\x91");  // the background is drawn behind the box
  pty.Keys("x");
  ExpectGone(" Creating File ");
  ExpectRow(0, "System", 1);
  ExpectRow(0, "File", 10);
  ExpectRow(0, "Echos", 17);
  ExpectRow(0, "Performance", 25);
  ExpectRow(0, "Exit", 39);
  ExpectRow(0, "??? Primary Address ???", 56);
  EXPECT_TRUE(pty.Cell(0, 56).bold);
  EXPECT_TRUE(pty.Cell(0, 1).reverse);  // the highlighted bar entry
  EXPECT_FALSE(pty.Cell(0, 10).reverse);
  EXPECT_EQ(pty.Cell(1, 5).text, "\xe2\x94\x80");   // ─
  EXPECT_EQ(pty.Cell(23, 5).text, "\xe2\x94\x80");
  EXPECT_EQ(pty.Cell(2, 5).text, "\xe2\x96\x91");   // ░
  EXPECT_EQ(pty.Cell(2, 5).fg, kBlue);
  EXPECT_EQ(pty.Cell(7, 22).text, "\xe2\x96\x88");  // █
  EXPECT_EQ(pty.Cell(7, 22).fg, kCyan);
  EXPECT_EQ(pty.Cell(7, 22).bg, kBlue);
  ExpectRow(8, " TWToss/TWScan Configuration Utility ", 23);
  ExpectRow(12, " Version 2.00 ", 35);
  ExpectRow(24, "Specify Addresses, MailerType, Origin Line, Sysop Name", 0);
  pty.Keys(kCtrlC);
  Expect(" Cancel ALL Changes? (Y/N) ");
  pty.Keys("Y");
  EXPECT_EQ(pty.WaitExit(), 0) << pty.Dump();
  EXPECT_FALSE(std::filesystem::exists(Path()));
  // The terminal is given back: the screen as it was before the editor.
  EXPECT_FALSE(pty.Shows("System")) << pty.Dump();
}

}  // namespace
}  // namespace tw::config
