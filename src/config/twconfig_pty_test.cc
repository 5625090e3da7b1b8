// The real twconfig in a pseudo-terminal of 80 by 25, read through libvterm.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "common/msgbase/base_files.h"
#include "common/msgfile/dupe_file.h"
#include "common/runtime.h"
#include "common/testing/fake_platform.h"
#include "config/testing/pty_screen.h"

namespace tw::config {
namespace {

using testing::PtyScreen;
using namespace testing::keys;
using tw::testing::ReadFileBytes;
using tw::testing::ScratchDir;
using tw::testing::WriteFileBytes;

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
  // The status line's address, ending in column 78.
  void ExpectPrimary(const std::string& address) {
    ExpectRow(0, address + " ", 79 - static_cast<int>(address.size()));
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


// Every cell's text and attributes, to compare two moments of the screen.
std::vector<std::string> Snapshot(const PtyScreen& pty) {
  std::vector<std::string> rows;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    for (int col = 0; col < 80; ++col) {
      testing::PtyCell cell = pty.Cell(row, col);
      line += cell.text;
      line += static_cast<char>('A' + (cell.bold ? 1 : 0) + (cell.reverse ? 2 : 0));
      line += std::to_string(cell.fg) + "/" + std::to_string(cell.bg) + ";";
    }
    rows.push_back(line);
  }
  return rows;
}

// smcup and rmcup of xterm: the screen taken and given back.
constexpr std::string_view kTake = "\x1b[?1049h";
constexpr std::string_view kGiveBack = "\x1b[?1049l";

bool GivenBack(const std::string& output) {
  size_t taken = output.rfind(kTake);
  size_t back = output.rfind(kGiveBack);
  return back != std::string::npos && (taken == std::string::npos || back > taken);
}

TEST_F(TwconfigPty, EachPullDownWithTheHelpOfItsHighlightedItem) {
  struct Case {
    int rights;
    const char* first;
    const char* firstHelp;
    const char* secondHelp;
  } cases[] = {
      {0, "Add Address", "Add a Net Address or AKA", "Delete an existing Net Address"},
      {1, "Tarnwick Message Directory", "The directory the Tarnwick messages are stored in.",
       "Where incoming mail bundles are placed."},
      {2, "Add Echo Conference", "Add a new echo conference for processing by TWToss/TWScan.",
       "Delete existing echo conferences."},
      {3, "File Locking Retries", "Number of attempts to lock a file",
       "Amount of time to wait between lock attempts (milliseconds)"},
      {4, "Shell to DOS", "Shell to DOS.", "Write out configuration file and return to DOS."},
  };
  Start();
  PastCreatingFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    for (int i = 0; i < c.rights; ++i) pty.Keys(kRight);
    pty.Keys(kEnter);
    Expect(c.first);
    ExpectRow(24, c.firstHelp, 0);
    pty.Keys(kDown);
    ExpectRow(24, c.secondHelp, 0);
    pty.Keys(kEsc);  // closes the pull-down; never ends the run
    ExpectGone(c.first);
    for (int i = 0; i < c.rights; ++i) pty.Keys(kLeft);
  }
  ExpectRow(24, "Specify Addresses, MailerType, Origin Line, Sysop Name", 0);
  // The key letter of Mailer Type is T, though Translate also begins with it.
  pty.Keys(std::string(kEnter) + "t");
  Expect("BinkleyTerm");
  Expect("D'Bridge");
  ExpectRow(24, "Select if you use BinkleyTerm as your Mailer", 0);
  pty.Keys(kEsc);
  ExpectGone("BinkleyTerm");
  for (int i = 0; i < 3; ++i) pty.Keys(kEsc);
  ExpectRow(0, "System", 1);
  ASSERT_TRUE(pty.running());
  // Ctrl-C asks; any key but Y goes back, Y ends.
  pty.Keys(kCtrlC);
  Expect(" Cancel ALL Changes? (Y/N) ");
  pty.Keys("n");
  ExpectGone(" Cancel ALL Changes? (Y/N) ");
  pty.Keys(std::string(kEnter) + kCtrlC);
  Expect(" Cancel ALL Changes? (Y/N) ");
  pty.Keys("y");
  EXPECT_EQ(pty.WaitExit(), 0) << pty.Dump();
  EXPECT_TRUE(GivenBack(pty.Output()));
  EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(TwconfigPty, ThreeAddressesAndTheThirdMadePrimary) {
  Start();
  PastCreatingFile();
  pty.Keys(kEnter);
  Expect("Add Address");
  AddAddress("1", "1", "1");
  ExpectPrimary("1:1/1.0");
  AddAddress("2", "2", "2");
  AddAddress("3", "3", "3");
  pty.Keys("p");
  Expect(" Defined Addresses ");
  Expect("3:3/3.0");
  pty.Keys(std::string(kDown) + kDown + kEnter);
  ExpectGone(" Defined Addresses ");
  ExpectPrimary("3:3/3.0");
  EXPECT_EQ(pty.Cell(0, 78).text, "0");
  UpdateAndExit();
  std::string text = ReadFileBytes(Path());
  EXPECT_NE(text.find("Primary 3:3/3.0" + std::string(19, ' ') + " ; Primary (default) address)\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Aka 2:2/2.0" + std::string(19, ' ') + " ; Address 1\r\n"), std::string::npos);
  EXPECT_NE(text.find("Aka 1:1/1.0" + std::string(19, ' ') + " ; Address 2\r\n"), std::string::npos);
}

TEST_F(TwconfigPty, EleventhAddressIsTheLast) {
  Start();
  PastCreatingFile();
  pty.Keys(kEnter);
  Expect("Add Address");
  for (int i = 1; i <= 11; ++i) AddAddress("1", "2", std::to_string(i));
  ExpectPrimary("1:2/1.0");
  pty.Keys("a");
  Expect("Limit Exceeded");
  Expect("You have defined the maximum number of addresses");
  pty.Keys(" ");
  ExpectGone("Limit Exceeded");
  UpdateAndExit();
  std::string text = ReadFileBytes(Path());
  EXPECT_NE(text.find("Aka 1:2/11.0" + std::string(18, ' ') + " ; Address 10\r\n"), std::string::npos) << text;
}

TEST_F(TwconfigPty, MailerDirectoryNumberAndUpdateAnsweredNThenY) {
  Start();
  PastCreatingFile();
  pty.Keys(std::string(kEnter) + "T");
  Expect("FrontDoor");
  pty.Keys(std::string(kDown) + kEnter);
  ExpectGone("BinkleyTerm");
  pty.Keys(std::string(kEsc) + kRight + kEnter);
  Expect("Tarnwick Message Directory");
  pty.Keys(kEnter);
  Expect(" Directory ");
  pty.Keys(std::string("/srv/msg") + kEnter);
  ExpectGone("/srv/msg");
  pty.Keys(std::string(kEsc) + kRight + kRight + kEnter);
  Expect("File Locking Wait");
  pty.Keys(std::string(kDown) + kEnter);
  Expect("Lock Delay (milliseconds): 1000");
  pty.Keys(std::string("70000") + kEnter);
  Expect(" Invalid Entry ");
  pty.Keys(" ");
  ExpectGone(" Invalid Entry ");
  pty.Keys(std::string("250") + kEnter);
  ExpectGone("Lock Delay");
  pty.Keys(std::string(kEsc) + kRight + kEnter + "u");
  Expect("Save & Exit? N");
  ExpectRow(24, "Enter Y to save configuration and exit, N to return", 0);
  pty.Keys(kEnter);  // N: back to the Exit menu, nothing written
  ExpectGone("Save & Exit?");
  ExpectRow(24, "Write out configuration file and return to DOS.", 0);
  EXPECT_FALSE(std::filesystem::exists(Path()));
  pty.Keys("u");
  Expect("Save & Exit? N");
  pty.Keys(std::string("Y") + kEnter);
  ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
  EXPECT_TRUE(GivenBack(pty.Output()));
  std::string text = ReadFileBytes(Path());
  EXPECT_NE(text.find("\r\nMAILER FrontDoor\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nTARNWICK /srv/msg/\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nLOCKWAIT 250\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nVERSION 4.1\r\n"), std::string::npos);
}

// From the bar, the Echos menu with its fourth item, Add Echo Hub, highlighted.
void OpenAddEchoHub(PtyScreen& pty) {
  pty.Keys("e");
  ASSERT_TRUE(pty.WaitText("Add Echo Hub")) << pty.Dump();
  pty.Keys(std::string(kDown) + kDown + kDown);
  ASSERT_TRUE(pty.WaitRow(24, "Add a new echo hub to recieve/send mail to", 0)) << pty.Dump();
}

TEST_F(TwconfigPty, TwoHubsFromTheListsAndTheEleventhRefused) {
  Start();
  PastCreatingFile();
  pty.Keys(kEnter);
  Expect("Add Address");
  AddAddress("2", "250", "99");
  pty.Keys(kEsc);
  ExpectGone("Add Address");
  OpenAddEchoHub(pty);
  pty.Keys(kEnter);
  Expect(" Hub Definition ");
  ExpectRow(24, "What you want to call this hub", 0);
  pty.Keys(std::string("uplink") + kEnter + "2:250/10" + kEnter);
  ExpectRow(24, "The address you want to send mail to this hub from.", 0);
  Expect("2:250/99.0");
  pty.Keys(kEnter);  // the only own address
  Expect(" Mail Type ");
  ExpectRow(24, "Select routing flavour desired", 0);
  pty.Keys(std::string(kDown) + kDown);
  ExpectRow(24, "Select routing flavour desired", 0);
  pty.Keys(kEnter);  // Immediate
  Expect(" Compression ");
  ExpectRow(24, "*.PKT files will be produced", 0);
  pty.Keys(kDown);
  ExpectRow(24, "The programs ARCA and ARCE must be on your path", 0);
  pty.Keys(kDown);
  ExpectRow(24, "The programs PKPAK and PKUNPAK must be on your path", 0);
  pty.Keys(kEnter);
  ExpectGone(" Hub Definition ");
  // The second with an address that is not whole first.
  pty.Keys(kEnter);
  Expect(" Hub Definition ");
  pty.Keys(std::string("second") + kEnter + "2:250" + kEnter + kEnter + kEnter + "k");
  Expect(" Invalid Address ");
  Expect("Hub Address: not a full address.");
  pty.Keys(" ");
  ExpectGone(" Invalid Address ");
  Expect("2:250 ");
  pty.Keys(std::string("2:250/20") + kEnter + kEnter + kEnter + "r");
  ExpectGone(" Hub Definition ");
  for (int i = 3; i <= 10; ++i) {
    pty.Keys(kEnter);
    Expect(" Hub Definition ");
    std::string keys = "h";
    keys += std::to_string(i) + kEnter + "1:1/" + std::to_string(i) + kEnter + kEnter + kEnter + kEnter;
    pty.Keys(keys);
    ExpectGone(" Hub Definition ");
  }
  pty.Keys(kEnter);
  Expect("Limit Exceeded");
  Expect("A maximum of 10 Hubs may be defined.");
  pty.Keys(" ");
  ExpectGone("Limit Exceeded");
  UpdateAndExit();
  std::string text = ReadFileBytes(Path());
  EXPECT_NE(text.find("\r\nHUB UPLINK     2:250/10.0           X I 2:250/99.0 \r\n"
                      "HUB SECOND     2:250/20.0           R F 2:250/99.0 \r\n"
                      "HUB H3         1:1/3.0              N F 2:250/99.0 \r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\r\nHUB H10        1:1/10.0             N F 2:250/99.0 \r\n;\r\n"), std::string::npos);
}

TEST_F(TwconfigPty, AHubInUseIsNotDeleted) {
  const std::string original =
      "VERSION 4.1\r\nPrimary 1:1/2\r\nHub HubOne 1:1/1 Z C 1:1/2\r\nHub HubTwo 1:1/3 N F 1:1/2\r\n"
      "Area 2 1 5 Echo hubtwo\r\n";
  WriteFileBytes(Path(), original);
  Start();
  Expect("1:1/2.0");
  OpenAddEchoHub(pty);
  pty.Keys(kDown);
  ExpectRow(24, "Delete an echo hub", 0);
  pty.Keys(kEnter);
  Expect(" Defined Hubs ");
  ExpectRow(24, "1:1/2.0 to 1:1/1.0 Compress=Z Mail=C", 0);
  pty.Keys(kDown);
  ExpectRow(24, "1:1/2.0 to 1:1/3.0 Compress=N Mail=N", 0);
  pty.Keys(kEnter);
  Expect("Delete? (Y/N)");
  pty.Keys("y");
  Expect("There are Echo Areas using it.");
  pty.Keys(" ");
  ExpectGone("There are Echo Areas using it.");
  pty.Keys(kEnter);  // HUBONE is free
  Expect(" Defined Hubs ");
  pty.Keys(kEnter);
  Expect("Delete? (Y/N)");
  pty.Keys("Y");
  ExpectGone("Delete? (Y/N)");
  UpdateAndExit();
  std::string text = ReadFileBytes(Path());
  EXPECT_EQ(text.find("HUBONE"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nHUB HubTwo     1:1/3.0              N F 1:1/2.0    \r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" HubTwo"), text.rfind(" HubTwo")) << text;  // the area still names it
}

TEST_F(TwconfigPty, EchoAreasListWithItsSideWindowAndADeletionSaved) {
  const std::string msg = dir / "msg/";
  std::filesystem::create_directory(msg);
  WriteFileBytes(Path(), "VERSION 4.1\r\nPrimary 1:1/2\r\nTARNWICK " + msg +
                             "\r\nHub HubOne 1:1/1 Z C 1:1/2\r\nHub HubTwo 1:1/3 N F 1:1/2\r\n"
                             "Area 2 1 5 FIDO.ECHO hubtwo\r\nArea 5 2 " + msg + "net/ 1:1/2.0\r\n"
                             "Area 4 3 " + msg + "bad/ BADMSG\r\nTitle 1 The first\r\n");
  for (const char* name : {"CHECK01.DUP", "CHECK02.DUP", "CHECK02.DUW", "CHECK03.DUP"}) WriteFileBytes(msg + name, "x");
  Start();
  Expect("1:1/2.0");
  pty.Keys("e");
  Expect("Delete Echo Conference");
  pty.Keys(std::string(kDown) + kEnter);
  Expect(" Echo Areas ");
  Expect(" Area Definition ");
  ExpectRow(12, "Title: The first", 7);
  ExpectRow(13, "Type: Echomail", 7);
  ExpectRow(14, "Style: Tarnwick", 7);
  ExpectRow(15, "Echotag: FIDO.ECHO", 7);
  ExpectRow(17, "Tarnwick Conference: 5", 7);
  ExpectRow(18, "Hub: HubTwo", 7);
  pty.Keys(kDown);
  ExpectRow(13, "Type: Netmail ", 7);
  ExpectRow(14, "Style: *.MSG ", 7);
  ExpectRow(16, "Directory: " + (msg + "net/").substr(0, 28), 7);
  ExpectRow(19, "Source: 1:1/2.0", 7);
  ExpectRow(12, "Title:" + std::string(20, ' '), 7);
  pty.Keys(kEnter);
  Expect("Delete? (Y/N)");
  pty.Keys("y");
  ExpectGone(" Echo Areas ");
  UpdateAndExit();
  std::string text = ReadFileBytes(Path());
  EXPECT_EQ(text.find("1:1/2.0\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nAREA 4  3 " + msg + "bad/ BADMSG\r\n"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(msg + "CHECK02.DUP"));
  EXPECT_FALSE(std::filesystem::exists(msg + "CHECK02.DUW"));
  EXPECT_TRUE(std::filesystem::exists(msg + "CHECK01.DUP"));
  EXPECT_TRUE(std::filesystem::exists(msg + "CHECK03.DUP"));
}


// The file of a system with one address, one hub and the message base in
// msg/, with the AREA lines given.
std::string SystemFile(const std::string& msg, const std::string& areas) {
  return "VERSION 4.1\r\nPrimary 1:1/2\r\nSysop Jo Sysop\r\nTARNWICK " + msg +
         "\r\nHub HubOne 1:1/1 Z C 1:1/2\r\n" + areas;
}

TEST_F(TwconfigPty, NewEchomailAreaThroughTheFormWithItsBaseSeeded) {
  const std::string msg = dir / "msg/";
  std::filesystem::create_directory(msg);
  WriteFileBytes(Path(), SystemFile(msg, "Area 5 1 " + msg + "bad/ BADMSG\r\n"));
  Start();
  Expect("1:1/2.0");
  pty.Keys("e");
  Expect("Delete Echo Conference");
  pty.Keys(kEnter);
  Expect(" Area Definition ");
  Expect("F1 to Save");
  ExpectRow(13, "Type: NOT DEFINED", 7);
  ExpectRow(24, "Specify title for message conference", 0);
  pty.Keys(std::string(kDown) + kEnter);
  Expect("DUPES");
  ExpectRow(24, "Area is an echomail conference.", 0);
  pty.Keys(kEnter);
  ExpectRow(13, "Type: Echomail", 7);
  pty.Keys(std::string(kDown) + kEnter + kEnter);
  ExpectRow(14, "Style: Tarnwick", 7);
  ExpectRow(17, "Tarnwick Conference: NOT DEFINED", 7);
  pty.Keys(std::string(kDown) + kEnter + "fido.echo " + kEnter);
  ExpectRow(15, "Echotag: FIDO.ECHO ", 7);
  pty.Keys(std::string(kDown) + kEnter);
  Expect(" Tarnwick Conference ");
  pty.Keys(std::string("7") + kEnter);
  Expect(" Tarnwick Message Base not found! ");
  Expect(" Initialize? (Y/N) ");
  pty.Keys("x");  // only Y or N answers
  Expect(" Initialize? (Y/N) ");
  pty.Keys("Y");
  ExpectGone(" Initialize? (Y/N) ");
  ExpectRow(17, "Tarnwick Conference:   7", 7);
  pty.Keys(std::string(kDown) + kEnter);
  Expect(" Defined Hubs ");
  pty.Keys(kEnter);
  ExpectRow(18, "Hub: HubOne", 7);
  pty.Keys(kF1);
  ExpectGone(" Area Definition ");
  UpdateAndExit();
  std::string text = ReadFileBytes(Path());
  EXPECT_NE(text.find("\r\nAREA 5  1 " + msg + "bad/ BADMSG\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nAREA 2  2  7 FIDO.ECHO HubOne\r\n"), std::string::npos) << text;
  // The conference's three files, as the suite's seed base makes them.
  tw::testing::FakePlatform platform;
  Runtime rt(platform, "TEST");
  rt.cfg.sysopName = "Jo Sysop";
  rt.cfg.messageDir = dir / "reference/";
  std::filesystem::create_directory(rt.cfg.messageDir);
  ASSERT_EQ(CreateSeedBase(rt, 7), 0);
  EXPECT_EQ(ReadFileBytes(msg + "TWMSG07.PTR"), ReadFileBytes(rt.cfg.messageDir + "TWMSG07.PTR"));
  EXPECT_EQ(ReadFileBytes(msg + "TWMSG07.DAT"), ReadFileBytes(rt.cfg.messageDir + "TWMSG07.DAT"));
  EXPECT_TRUE(std::filesystem::exists(msg + "TWMSG07.IDX"));
  EXPECT_EQ(std::filesystem::file_size(msg + "TWMSG07.IDX"), 0u);
}

TEST_F(TwconfigPty, EditedTagIsSavedAndItsOldHistoryGoesWithTheSave) {
  const std::string msg = dir / "msg/";
  std::filesystem::create_directory(msg);
  WriteFileBytes(Path(), SystemFile(msg, "Area 2 1 5 FIDO.ECHO hubone\r\nArea 2 2 6 OTHER.ECHO hubone\r\n"));
  for (const char* name : {"CHECK01.DUP", "check01.duw", "CHECK02.DUP"}) WriteFileBytes(msg + name, "x");
  Start();
  Expect("1:1/2.0");
  pty.Keys("e");
  Expect("Delete Echo Conference");
  pty.Keys(std::string(kDown) + kDown + kEnter);
  Expect(" Echo Areas ");
  ExpectRow(15, "Echotag: FIDO.ECHO", 7);
  pty.Keys(kEnter);
  Expect("F1 to Save");
  ExpectRow(15, "Echotag: FIDO.ECHO", 7);
  ExpectRow(17, "Tarnwick Conference:   5", 7);
  pty.Keys(std::string(kDown) + kDown + kDown + kEnter);
  ExpectRow(24, "Echo tag for echo mail area - no spaces permitted", 0);
  pty.Keys(std::string("other.echo") + kEnter);
  Expect(" A conference with this echo tag is already defined. ");
  pty.Keys(" ");
  ExpectRow(15, "Echotag: NOT DEFINED", 7);
  pty.Keys(std::string(kEnter) + "new.echo" + kEnter);
  ExpectRow(15, "Echotag: NEW.ECHO", 7);
  pty.Keys(kF1);
  ExpectGone("F1 to Save");
  EXPECT_TRUE(std::filesystem::exists(msg + "CHECK01.DUP"));  // nothing goes before the save
  UpdateAndExit();
  std::string text = ReadFileBytes(Path());
  EXPECT_NE(text.find("\r\nAREA 2  1  5 NEW.ECHO HubOne\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nAREA 2  2  6 OTHER.ECHO HubOne\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(msg + "CHECK01.DUP"));
  EXPECT_FALSE(std::filesystem::exists(msg + "check01.duw"));
  EXPECT_TRUE(std::filesystem::exists(msg + "CHECK02.DUP"));
}

// A deleted area's number goes to the next new area; abandoning the run
// leaves the old area with its history.
TEST_F(TwconfigPty, NewAreaReusingADeletedAreasNumberAndTheRunAbandoned) {
  const std::string msg = dir / "msg/";
  std::filesystem::create_directory(msg);
  const std::string original =
      SystemFile(msg, "Area 2 1 5 FIDO.ECHO hubone\r\nArea 2 2 6 OTHER.ECHO hubone\r\n");
  WriteFileBytes(Path(), original);
  WriteFileBytes(msg + "CHECK02.DUP", "history");
  for (int conference : {5, 6, 8}) WriteFileBytes(msg + "TWMSG0" + std::to_string(conference) + ".PTR", "");
  Start();
  Expect("1:1/2.0");
  pty.Keys("e");
  Expect("Delete Echo Conference");
  pty.Keys(std::string(kDown) + kEnter);
  Expect(" Echo Areas ");
  pty.Keys(std::string(kDown) + kEnter);
  Expect("OTHER.ECHO");
  Expect("Delete? (Y/N)");
  pty.Keys("y");
  ExpectGone(" Echo Areas ");
  pty.Keys(std::string(kUp) + kEnter);
  Expect("F1 to Save");
  pty.Keys(std::string(kDown) + kEnter + kEnter + kDown + kEnter + kEnter + kDown + kEnter + "new.echo" + kEnter);
  ExpectRow(15, "Echotag: NEW.ECHO", 7);
  pty.Keys(std::string(kDown) + kEnter + "8" + kEnter);  // its base is there: no question
  ExpectRow(17, "Tarnwick Conference:   8", 7);
  pty.Keys(std::string(kDown) + kEnter + kEnter + kF1);
  Expect(" Warning ");
  Expect(" Reusing unassigned Duplicate file ");
  pty.Keys(" ");
  ExpectGone(" Reusing unassigned Duplicate file ");
  EXPECT_EQ(ReadFileBytes(msg + "CHECK02.DUP"), "history");
  pty.Keys(kEsc);
  ExpectGone("\xe2\x94\x82");  // no pull-down frame
  pty.Keys(std::string("s") + kLeft);
  Expect("Shell to DOS");
  pty.Keys("a");
  Expect("Quit, Don't Save? N");
  pty.Keys(std::string("y") + kEnter);
  ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
  EXPECT_EQ(ReadFileBytes(Path()), original);
  EXPECT_EQ(ReadFileBytes(msg + "CHECK02.DUP"), "history");
}

TEST_F(TwconfigPty, AddAndEditEchoConferenceRefusedWithoutHubsOrAreas) {
  const std::string original = "VERSION 4.1\r\nPrimary 1:1/2\r\n";
  WriteFileBytes(Path(), original);
  Start();
  Expect("1:1/2.0");
  pty.Keys("e");
  Expect("Delete Echo Conference");
  ExpectRow(24, "Add a new echo conference for processing by TWToss/TWScan.", 0);
  pty.Keys(kEnter);
  Expect("Invalid Selection");
  Expect("No Hubs are defined.");
  Expect("You must define a hub before adding Echo areas.");
  pty.Keys(" ");
  ExpectGone("No Hubs are defined.");
  pty.Keys(std::string(kDown) + kDown);
  ExpectRow(24, "Edit an existing Echo Conference.", 0);
  pty.Keys(kEnter);
  Expect(" Error ");
  Expect(" No Echoes have been defined ");
  Expect(" You must ADD an area ");
  pty.Keys(" ");
  ExpectGone(" You must ADD an area ");
  pty.Keys(kEsc);
  ExpectGone("\xe2\x94\x82");  // no pull-down frame
  pty.Keys(std::string("s") + kLeft);
  Expect("Shell to DOS");
  pty.Keys("a");
  Expect("Quit, Don't Save? N");
  pty.Keys(std::string("y") + kEnter);
  ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
  EXPECT_EQ(ReadFileBytes(Path()), original);
}

// A duplicate-check file made for tag.
std::string DupeFileFor(std::string_view tag) {
  std::vector<uint8_t> bytes = EncodeDupeFile(DupeFileImage::New(tag));
  return std::string(bytes.begin(), bytes.end());
}

// Exit menu, Abandon & Exit, Y: the run ends with 0 and nothing written.
void AbandonAndExit(PtyScreen& pty) {
  pty.Keys(kEsc);
  ASSERT_TRUE(pty.WaitUntil([&] { return !pty.Shows("\xe2\x94\x82"); })) << pty.Dump();  // no pull-down frame
  pty.Keys(std::string("s") + kLeft);
  ASSERT_TRUE(pty.WaitText("Shell to DOS")) << pty.Dump();
  pty.Keys("a");
  ASSERT_TRUE(pty.WaitText("Quit, Don't Save? N")) << pty.Dump();
  pty.Keys(std::string("y") + kEnter);
  ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
}

TEST_F(TwconfigPty, ValidateDeletesTheFileOfAnotherAreaAndKeepsOneInOtherCase) {
  const std::string msg = dir / "msg/";
  std::filesystem::create_directory(msg);
  const std::string original = "VERSION 4.1\r\nPrimary 1:1/2\r\nTARNWICK " + msg +
                               "\r\nHub HubOne 1:1/1 Z C 1:1/2\r\n"
                               "Area 2 1 5 FIDO.ECHO hubone\r\nArea 2 2 6 LOCAL.ECHO hubone\r\n";
  WriteFileBytes(Path(), original);
  WriteFileBytes(msg + "CHECK01.DUP", DupeFileFor("LOCAL.ECHO"));
  WriteFileBytes(msg + "CHECK01.DUW", "wide");
  WriteFileBytes(msg + "check02.dup", DupeFileFor("local.Echo"));
  Start();
  Expect("1:1/2.0");
  pty.Keys(kEnter);
  Expect("Add Address");
  pty.Keys("v");
  Expect(" Warning ");
  ExpectRow(11, "\xe2\x95\x91 Incorrect duplicate file for area \xe2\x95\x91", 21);
  ExpectRow(12, "\xe2\x95\x91 FIDO.ECHO ", 21);
  ExpectRow(13, "\xe2\x95\x91 Deleting ", 21);
  EXPECT_EQ(pty.Cell(10, 21).text, "\xe2\x95\x94");  // ╔, light grey
  EXPECT_FALSE(pty.Cell(10, 21).bold);
  EXPECT_TRUE(std::filesystem::exists(msg + "CHECK01.DUP"));  // announced first, deleted after the key
  pty.Keys(" ");
  ExpectGone(" Warning ");
  ExpectGone("Validating configuration");
  ExpectRow(24, "Check correctness of configuration.", 0);  // back in the System menu
  EXPECT_NE(pty.Output().find("Validating configuration"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(msg + "CHECK01.DUP"));
  EXPECT_FALSE(std::filesystem::exists(msg + "CHECK01.DUW"));
  EXPECT_EQ(ReadFileBytes(msg + "check02.dup"), DupeFileFor("local.Echo"));
  AbandonAndExit(pty);
  EXPECT_EQ(ReadFileBytes(Path()), original);
}

TEST_F(TwconfigPty, ValidateWithoutAreasShowsTheWaitWindowAndCloses) {
  const std::string original = "VERSION 4.1\r\nPrimary 1:1/2\r\n";
  WriteFileBytes(Path(), original);
  Start();
  Expect("1:1/2.0");
  pty.Keys(kEnter);
  Expect("Add Address");
  EXPECT_EQ(pty.Output().find("Validating configuration"), std::string::npos);
  pty.Keys("v");
  // Drawn on the terminal, then gone again with nothing asked.
  ASSERT_TRUE(pty.WaitUntil([&] {
    return pty.Output().find("Validating configuration") != std::string::npos && !pty.Shows("Validating");
  })) << pty.Dump();
  EXPECT_NE(pty.Output().find("* wait *"), std::string::npos);
  ExpectRow(24, "Check correctness of configuration.", 0);
  EXPECT_FALSE(pty.Shows(" Warning "));
  AbandonAndExit(pty);
  EXPECT_EQ(ReadFileBytes(Path()), original);
}

TEST_F(TwconfigPty, AbandonLeavesTheFileUntouched) {
  const std::string original = "VERSION 4.1\r\nPrimary 1:2/3\r\nSysop Jo\r\n";
  WriteFileBytes(Path(), original);
  Start();
  ExpectPrimary("1:2/3.0");
  pty.Keys(std::string(kEnter) + "s");
  Expect("Jo");
  pty.Keys(std::string("Someone Else") + kEnter);
  ExpectGone("Someone Else");
  pty.Keys(std::string(kEsc) + kLeft + kEnter + "a");
  Expect("Quit, Don't Save? N");
  ExpectRow(24, "Enter Y to Quit without saving changes, N to return", 0);
  pty.Keys(std::string("y") + kEnter);
  ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
  EXPECT_EQ(ReadFileBytes(Path()), original);
  EXPECT_FALSE(std::filesystem::exists(dir / "twts.bak"));
}

TEST_F(TwconfigPty, ShellLeavesTheScreenAsItWas) {
  const std::string script = dir / "myshell";
  WriteFileBytes(script, "#!/bin/sh\necho ran > shell-ran\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  Start({}, {"SHELL=" + script});
  PastCreatingFile();
  pty.Keys(std::string(kLeft) + kEnter);
  Expect("Shell to DOS");
  ExpectRow(24, "Shell to DOS.", 0);
  std::vector<std::string> before = Snapshot(pty);
  pty.Keys(kEnter);
  // The line before the shell, on the terminal as the editor left it; then
  // the shell's work, and the screen drawn again.
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.Output().find("Type EXIT to return to TWCONFIG") != std::string::npos; }))
      << pty.Dump();
  ASSERT_TRUE(pty.WaitUntil([&] { return std::filesystem::exists(dir / "shell-ran") && Snapshot(pty) == before; }))
      << pty.Dump();
  pty.Keys(std::string(kEsc) + kCtrlC + "y");
  ASSERT_EQ(pty.WaitExit(), 0);
}

TEST_F(TwconfigPty, ShellThatCannotStartIsReported) {
  Start({}, {"SHELL=" + (dir / "no-such-shell")});
  PastCreatingFile();
  pty.Keys(std::string(kLeft) + kEnter + "s");
  Expect(" Unable to load COMMAND.COM ");
  Expect("No such file or directory");
  pty.Keys(" ");
  ExpectGone(" Unable to load COMMAND.COM ");
  Expect("Shell to DOS");
  pty.Keys(std::string(kCtrlC) + "y");
  ASSERT_EQ(pty.WaitExit(), 0);
}

TEST_F(TwconfigPty, SwitchesOtherFileInEitherCaseReportedAndQuiet) {
  for (const char* form : {"-Cother.cfg", "-cOTHER.CFG"}) {
    SCOPED_TRACE(form);
    ScratchDir here;
    WriteFileBytes(here / "Other.Cfg", "VERSION 4.1\r\nPrimary 5:6/7\r\n");
    PtyScreen run;
    run.Start(Program(), {form, "-X", "-Q"}, here.path());
    ASSERT_TRUE(run.WaitRow(0, "5:6/7.0 ", 72)) << run.Dump();
    run.Keys(std::string(kLeft) + kEnter + "u");
    ASSERT_TRUE(run.WaitText("Save & Exit? N")) << run.Dump();
    run.Keys(std::string("y") + kEnter);
    ASSERT_EQ(run.WaitExit(), 0) << run.Dump();
    // The reports come before the screen and stand on the terminal after it.
    const std::string& out = run.Output();
    size_t taken = out.find(kTake);
    // The terminal turns the editor's LF into CR LF, the reader's CR LF
    // into CR CR LF.
    size_t editor = out.find("Invalid command line argument: -X\r\n");
    size_t reader = out.find("Invalid command line argument: -X\r\r\n");
    EXPECT_LT(editor, taken);
    EXPECT_LT(reader, taken);
    size_t quiet = out.find("Invalid command line argument: -Q\r\r\n");
    EXPECT_LT(quiet, taken);  // the reader does not know it; the editor does
    EXPECT_EQ(out.find("Invalid command line argument: -Q", quiet + 1), std::string::npos);
    EXPECT_TRUE(run.Shows("Invalid command line argument: -X")) << run.Dump();
    EXPECT_NE(ReadFileBytes(here / "Other.Cfg").find("Primary 5:6/7.0"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(here / "Other.bak"), "VERSION 4.1\r\nPrimary 5:6/7\r\n");
    EXPECT_FALSE(std::filesystem::exists(here / "twts.cfg"));
  }
}

TEST_F(TwconfigPty, VersionThreeFileIsRejected) {
  WriteFileBytes(Path(), "VERSION 3.0\r\nPrimary 1:2/3\r\n");
  Start();
  ASSERT_EQ(pty.WaitExit(), 1) << pty.Dump();
  EXPECT_TRUE(pty.Shows("This is not a Version 4 Config File")) << pty.Dump();
  EXPECT_EQ(pty.Output().find(kTake), std::string::npos);  // the screen was never taken
  EXPECT_EQ(ReadFileBytes(Path()), "VERSION 3.0\r\nPrimary 1:2/3\r\n");
}

TEST_F(TwconfigPty, TerminalOfSeventyNineColumnsIsRefused) {
  WriteFileBytes(Path(), "VERSION 4.1\r\n");
  PtyScreen narrow(25, 79);
  narrow.Start(Program(), {}, dir.path());
  ASSERT_EQ(narrow.WaitExit(), 1) << narrow.Dump();
  EXPECT_TRUE(narrow.Shows("TWCONFIG needs a screen of at least 80 columns and 25 rows")) << narrow.Dump();
  EXPECT_EQ(narrow.Output().find(kTake), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Path()), "VERSION 4.1\r\n");
}

TEST_F(TwconfigPty, StopFromOutsideGivesTheTerminalBack) {
  const std::string original = "VERSION 4.1\r\nPrimary 1:2/3\r\n";
  WriteFileBytes(Path(), original);
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    PtyScreen run;
    run.Start(Program(), {}, dir.path());
    ASSERT_TRUE(run.WaitRow(0, "1:2/3.0 ", 72)) << run.Dump();
    run.Keys(std::string(kEnter) + "a");
    ASSERT_TRUE(run.WaitText(" Address Definition ")) << run.Dump();
    ASSERT_EQ(kill(run.pid(), signal), 0);
    ASSERT_EQ(run.WaitExit(), 254) << run.Dump();
    EXPECT_TRUE(GivenBack(run.Output()));
    EXPECT_EQ(ReadFileBytes(Path()), original);
  }
}

TEST_F(TwconfigPty, HostileFileIsShownWithoutACrash) {
  std::string text = "VERSION 4.1\r\nPrimary 1:2/3\r\nSysop " + std::string(300, 'S') + "\r\nOrigin 0 " +
                     std::string(200, '\xB2') + "\r\n\x01\x02\xff binary\r\nAlias \x01\x7f\x9b\xe1\r\n";
  text += "Hub H 1:1/1 Z F 1:2/3\r\n";
  for (int i = 0; i < 300; ++i) text += "Area 2 " + std::to_string(i % 100) + " 1 TAG" + std::to_string(i) + " H\r\n";
  WriteFileBytes(Path(), text);
  Start();
  ExpectPrimary("1:2/3.0");
  pty.Keys(std::string(kEnter) + "o");
  Expect("\xe2\x96\x93\xe2\x96\x93\xe2\x96\x93");  // ▓ in code page 437 is B2h
  pty.Keys(std::string(kEsc) + kDown + kDown + kDown + kEnter);  // the alias with its odd bytes
  Expect("\xc2\xa2\xc3\x9f");          // 9Bh ¢, E1h ß
  pty.Keys(std::string(kEsc) + kEsc + kLeft + kEnter + "a");
  Expect("Quit, Don't Save? N");
  pty.Keys(std::string("y") + kEnter);
  ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
  EXPECT_EQ(ReadFileBytes(Path()), text);
}

// Keys at random into the running editor, started again whenever a walk
// ended it; then Esc and Abandon & Exit must close it cleanly.
TEST_F(TwconfigPty, SeededRandomWalk) {
  const char* const keys[] = {kUp, kDown, kLeft, kRight, kEnter, kEnter, kEnter, kEsc, "\t", "\x1b[Z", "\x1bOH",
                              "\x1bOF", "\x7f", "\x1b[3~", kCtrlC, "\x1bOP", "1", "9", "0", "n", "y", "s", "a",
                              "d", "p", "o", "m", "t", "f", "l", "i", "u", "x", " ", "\xc3\xa9", "\xe2\x82\xac",
                              "e", "e", "h", "v", "c", kF1};
  const int total = std::getenv("TW_WALK_KEYS") ? std::atoi(std::getenv("TW_WALK_KEYS")) : 2000;
  std::mt19937 rng(20261231);
  const std::vector<std::string> env = {"SHELL=/bin/true"};
  // A system with hubs and areas of each kind, so that the walk reaches the
  // Echos screens and the area definition form; its base lies in msg/.
  std::filesystem::create_directory(dir / "msg");
  WriteFileBytes(Path(), "VERSION 4.1\r\nPrimary 1:2/3\r\nAka 1:2/4.1\r\nTarnwick " + (dir / "msg/") +
                             "\r\nHub One 1:1/1 Z C 1:2/3\r\nHub Two 1:1/3 N F 1:2/3\r\nArea 2 1 5 Echo two\r\n"
                             "Area 5 2 " + (dir / "net/") + " 1:2/4.1\r\nArea 7 3 6 " + (dir / "bad/") +
                             " BADMSG\r\nArea 2 4 9 DUPLICATES\r\n");
  PtyScreen* run = &pty;
  std::vector<std::unique_ptr<PtyScreen>> earlier;
  // Keys typed before the screen is up are the terminal's own (Ctrl-C
  // would end the program there), so each run is let come up first.
  auto started = [](PtyScreen& screen) {
    return screen.WaitUntil([&] { return screen.Shows(" Creating File ") || screen.Row(0).find("System") == 1; });
  };
  run->Start(Program(), {}, dir.path(), env);
  ASSERT_TRUE(started(*run)) << run->Dump();
  int runs = 1;
  for (int sent = 0; sent < total;) {
    std::string chunk;
    bool lastEsc = false;
    for (int i = 0; i < 50 && sent < total; ++i, ++sent) {
      std::string_view key = keys[std::uniform_int_distribution<size_t>(0, std::size(keys) - 1)(rng)];
      // An Esc typed alone and then '[' or 'O' reads as one key; the walk
      // does not type those after an Esc.
      if (lastEsc && (key[0] == '[' || key[0] == 'O')) key = "x";
      lastEsc = key == kEsc;
      chunk.append(key);
    }
    run->Keys(chunk);
    ASSERT_TRUE(run->WaitKeysTaken()) << run->Dump();
    if (run->WaitExit(std::chrono::milliseconds(0)) >= 0) {
      ASSERT_EQ(run->WaitExit(), 0) << run->Dump();
      earlier.push_back(std::make_unique<PtyScreen>());
      run = earlier.back().get();
      run->Start(Program(), {}, dir.path(), env);
      ASSERT_TRUE(started(*run)) << run->Dump();
      ++runs;
    }
  }
  // Every Esc leaves one level (or answers a box), the y after it confirms
  // where leaving asks first (the area form); then Exit, Abandon & Exit, Y. Keys typed while a shell had the terminal may still be on
  // their way, so the way out is tried again until it shows.
  bool closed = false;
  for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
    if (run->WaitExit(std::chrono::milliseconds(0)) >= 0) {
      ASSERT_EQ(run->WaitExit(), 0) << run->Dump();
      earlier.push_back(std::make_unique<PtyScreen>());
      run = earlier.back().get();
      run->Start(Program(), {}, dir.path(), env);
      ASSERT_TRUE(started(*run)) << run->Dump();
    }
    for (int i = 0; i < 8; ++i) run->Keys(std::string(kEsc) + "y");
    run->Keys(std::string("s") + kLeft + "a");
    if (run->WaitText("Quit, Don't Save? N", std::chrono::milliseconds(3000))) {
      run->Keys(std::string("y") + kEnter);
      closed = true;
    }
  }
  ASSERT_TRUE(closed) << run->Dump();
  ASSERT_EQ(run->WaitExit(), 0) << run->Dump();
  EXPECT_TRUE(GivenBack(run->Output()));
  RecordProperty("runs", runs);
}

TEST_F(TwconfigPty, ResizeRedrawsTheWholeScreen) {
  Start();
  PastCreatingFile();
  pty.Keys(std::string(kRight) + kEnter + kDown);
  ExpectRow(24, "Where incoming mail bundles are placed.", 0);
  std::vector<std::string> before = Snapshot(pty);
  // Smaller, then back: what the terminal lost in between is drawn again.
  pty.Resize(20, 60);
  ASSERT_TRUE(pty.WaitUntil([&] { return pty.Row(0).find("System") == 1; })) << pty.Dump();
  pty.Resize(25, 80);
  ASSERT_TRUE(pty.WaitUntil([&] { return Snapshot(pty) == before; })) << pty.Dump();
  pty.Keys(std::string(kCtrlC) + "y");
  ASSERT_EQ(pty.WaitExit(), 0);
}

TEST_F(TwconfigPty, WithoutUtf8TheFramesAreCursesLineDrawing) {
  Start({}, {"LANG=C"});
  Expect(" Creating File ");
  pty.Keys(" ");
  ExpectRow(0, "System", 1);
  // curses' line drawing set, which the terminal shows as box drawing.
  EXPECT_EQ(pty.Cell(1, 5).text, "\xe2\x94\x80") << pty.Dump();
  EXPECT_EQ(pty.Cell(2, 5).text, "\xe2\x96\x91") << pty.Dump();  // the checker board for the shade
  pty.Keys(kEnter);
  Expect("Add Address");
  EXPECT_EQ(pty.Cell(1, 1).text, "\xe2\x94\x8c") << pty.Dump();  // ┌
  pty.Keys(std::string(kCtrlC) + "y");
  ASSERT_EQ(pty.WaitExit(), 0);
}

TEST_F(TwconfigPty, TypedCharactersAreCodePage437InTheFile) {
  Start();
  PastCreatingFile();
  pty.Keys(std::string(kEnter) + "s");
  Expect("Specify who you are to the external (Mail) world");
  // é is 82h in code page 437; € is not there and is not taken.
  pty.Keys("Jos\xc3\xa9\xe2\x82\xac M\xc3\xbcller");
  Expect("Jos\xc3\xa9 M\xc3\xbcller");
  pty.Keys(kEnter);
  ExpectGone("Jos\xc3\xa9 M\xc3\xbcller");
  UpdateAndExit();
  EXPECT_NE(ReadFileBytes(Path()).find("\r\nSYSOP Jos\x82 M\x81ller\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tw::config
