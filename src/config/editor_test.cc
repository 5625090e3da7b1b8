#include "config/editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "common/config/load_config.h"
#include "common/config/write_config.h"
#include "common/testing/fake_platform.h"
#include "config/testing/cell_screen.h"

namespace tw::config {
namespace {

using testing::CellScreen;
using testing::KeysRanOut;
using tw::testing::FakePlatform;
using tw::testing::ReadFileBytes;
using tw::testing::ScratchDir;
using tw::testing::WriteFileBytes;

class EditorRun : public ::testing::Test {
 protected:
  EditorRun() : rt(platform, "TCFG"), steps(platform) {
    terminal.start = [this]() -> Screen& {
      started = true;
      return screen;
    };
  }

  // Runs the editor on the file twts.cfg of the scratch directory with
  // these further arguments and the keys queued so far.
  int Run(std::vector<std::string> args = {}) {
    std::vector<std::string> argv = {"twconfig"};
    bool named = false;
    for (const std::string& arg : args) named = named || arg.rfind("-c", 0) == 0 || arg.rfind("-C", 0) == 0;
    if (!named) argv.push_back("-C" + Path());
    argv.insert(argv.end(), args.begin(), args.end());
    int code = -99;
    try {
      code = RunEditor(rt, argv, terminal, steps, [this](std::string_view text) { err += text; });
    } catch (const KeysRanOut&) {
      ADD_FAILURE() << "the editor wanted more keys\n" << screen.Dump();
    }
    return code;
  }

  std::string Path() const { return dir / "twts.cfg"; }
  void Keys(std::initializer_list<int> keys) {
    for (int key : keys) screen.Press(key);
  }

  // Esc out of whatever is open, then Exit / Abandon & Exit / Y.
  // From wherever the keys left the editor: Esc leaves each level, and a
  // y after it confirms where leaving asks first (the area form's
  // " Cancel Changes? (Y,N) "); then Abandon & Exit.
  void AbandonKeys() {
    for (int i = 0; i < 6; ++i) Keys({kKeyEsc, 'y'});
    Keys({'S', kKeyLeft, 'A', 'Y', kKeyEnter});
  }

  FakePlatform platform;
  ScratchDir dir;
  Runtime rt;
  SaveSteps steps;
  CellScreen screen;
  Terminal terminal;
  bool started = false;
  std::string err;
};

TEST_F(EditorRun, NewFileScreenMenusAndCtrlC) {
  screen.beforeKey = [&](int n) {
    if (n == 0) {
      EXPECT_TRUE(screen.Shows(" Creating File ")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("TWTS.CFG not found."));
      EXPECT_TRUE(screen.Shows("Creating new configuration file."));
      EXPECT_TRUE(screen.Shows("Press any key to continue."));
    }
    if (n == 1) {
      EXPECT_EQ(screen.Row(0), " System   File   Echos   Performance   Exit" + std::string(13, ' ') +
                                   "??? Primary Address ??? ")
          << screen.Dump();
      EXPECT_EQ(screen.At(0, 1).attribute, kBrightWhite | kReverse);
      EXPECT_EQ(screen.Row(1), std::string(80, '\xC4'));
      EXPECT_EQ(screen.Row(23), std::string(80, '\xC4'));
      EXPECT_EQ(screen.At(2, 0).ch, '\xB0');
      EXPECT_EQ(screen.At(2, 0).attribute, kBlueOnBlack);
      EXPECT_EQ(screen.At(7, 22).ch, '\xDB');
      EXPECT_EQ(screen.At(7, 22).attribute, kCyanOnBlue);
      EXPECT_EQ(screen.Row(8).substr(22, 40), "\xDB" " TWToss/TWScan Configuration Utility  \xDB");
      EXPECT_EQ(screen.Row(12).substr(22, 40), "\xDB" + std::string(13, ' ') + "Version 2.00" + std::string(13, ' ') + "\xDB");
      EXPECT_EQ(screen.Row(24).substr(0, 54), "Specify Addresses, MailerType, Origin Line, Sysop Name");
    }
    if (n == 2) {  // the System pull-down, its first item's help line
      EXPECT_EQ(screen.Row(2).substr(1, 17), "\xB3" "Add Address    \xB3");
      EXPECT_EQ(screen.At(2, 2).attribute, kBrightWhite | kReverse);
      EXPECT_EQ(screen.Row(24).substr(0, 25), "Add a Net Address or AKA ");
    }
    if (n == 3) {
      EXPECT_EQ(screen.Row(24).substr(0, 31), "Delete an existing Net Address ");
    }
    if (n == 4) {  // Esc closed the pull-down; the run goes on
      EXPECT_NE(screen.Row(2).substr(1, 6), "\xB3" "Add A");
    }
    if (n == 5) {
      EXPECT_TRUE(screen.Shows(" Cancel ALL Changes? (Y/N) ")) << screen.Dump();
    }
    if (n == 6) {
      EXPECT_FALSE(screen.Shows(" Cancel ALL Changes? (Y/N) "));
    }
  };
  Keys({' ', kKeyEnter, kKeyDown, kKeyEsc, kKeyCtrlC, 'n', kKeyEsc, kKeyCtrlC, 'Y'});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(screen.keys.empty());
  EXPECT_FALSE(platform.Exists(Path()));
}

TEST_F(EditorRun, EveryPullDownShowsTheHelpOfItsHighlightedItem) {
  struct Case {
    int rights;
    int downs;
    const char* help;
  } cases[] = {{0, 4, "Specify the type of mailer you are using"},
               {1, 5, "The file which will contain the toss statistics for TWFLAGS (Optional)"},
               {2, 3, "Add a new echo hub to recieve/send mail to"},
               {3, 1, "Amount of time to wait between lock attempts (milliseconds)"},
               {4, 2, "Throw away all changes and return to DOS."},
               {4, 0, "Shell to DOS."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.help);
    screen.keys.clear();
    screen.keysRead = 0;
    screen.Press(' ');
    for (int i = 0; i < c.rights; ++i) screen.Press(kKeyRight);
    screen.Press(kKeyEnter);
    for (int i = 0; i < c.downs; ++i) screen.Press(kKeyDown);
    int wanted = static_cast<int>(screen.keys.size());
    bool seen = false;
    screen.beforeKey = [&](int n) {
      if (n == wanted) {
        seen = true;
        EXPECT_EQ(screen.Row(24).substr(0, std::string_view(c.help).size()), c.help) << screen.Dump();
      }
    };
    Keys({kKeyCtrlC, 'y'});
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(seen);
  }
}

TEST_F(EditorRun, KeyLettersStartItemsAtOnce) {
  // T in the System menu is Mailer Type (not Translate); A is Add Address.
  screen.beforeKey = [&](int n) {
    if (n == 3) {
      EXPECT_TRUE(screen.Shows("BinkleyTerm")) << screen.Dump();
    }
    if (n == 6) {
      EXPECT_TRUE(screen.Shows(" Address Definition ")) << screen.Dump();
    }
  };
  Keys({' ', 's', 'T', kKeyDown, kKeyEnter, 'a', '1', kKeyEnter, '2', kKeyEnter, '3', kKeyEnter, kKeyEnter});
  Keys({kKeyEsc, 'e', kKeyRight, kKeyRight, 'u', 'y', kKeyEnter});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(screen.keys.empty());
  std::string text = ReadFileBytes(Path());
  EXPECT_NE(text.find("MAILER FrontDoor\r\n"), std::string::npos);
  EXPECT_NE(text.find("Primary 1:2/3.0 "), std::string::npos);
}

TEST_F(EditorRun, UpdateAndExitAsksFirst) {
  // N: back in the Exit menu, nothing written. Then Y writes and ends.
  WriteFileBytes(Path(), "VERSION 4.1\r\nPrimary 1:2/3\r\nSysop Old Name\r\n");
  screen.beforeKey = [&](int n) {
    if (n == 4) {
      EXPECT_TRUE(screen.Shows(" Exit ")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("Save & Exit? N"));
      EXPECT_EQ(screen.Row(24).substr(0, 51), "Enter Y to save configuration and exit, N to return");
    }
    if (n == 5) {
      EXPECT_FALSE(platform.Exists(dir / "twts.bak"));
    }
  };
  Keys({kKeyLeft, kKeyEnter, kKeyDown, kKeyEnter, kKeyEnter, 'U', 'y', kKeyEnter});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ReadFileBytes(dir / "twts.bak"), "VERSION 4.1\r\nPrimary 1:2/3\r\nSysop Old Name\r\n");
  std::string text = ReadFileBytes(Path());
  EXPECT_NE(text.find("SYSOP Old Name\r\n"), std::string::npos);
  EXPECT_NE(text.find("Primary 1:2/3.0 "), std::string::npos);
  EXPECT_EQ(text.find("Aka "), std::string::npos);  // the reader's copy of the primary is no Aka
}

TEST_F(EditorRun, FailedSaveShowsTheErrorKeepsTheModelAndTheRun) {
  WriteFileBytes(Path(), "VERSION 4.1\r\nPrimary 1:2/3\r\n");
  ASSERT_TRUE(platform.MakeDirectory(Path() + ".tmp").ok());  // no file can be made there
  screen.beforeKey = [&](int n) {
    if (n == 12) {
      EXPECT_TRUE(screen.Shows(" Error ")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("Unable to write " + Path()));
      EXPECT_TRUE(screen.Shows("Is a directory"));
    }
    if (n == 13) {
      EXPECT_EQ(screen.Row(24).substr(0, 16), "Write out config");  // still in the Exit menu
    }
  };
  Keys({'s', 'S', 'N', 'e', 'w', kKeyEnter, kKeyEsc, kKeyLeft, kKeyEnter, 'u', 'y', kKeyEnter, ' '});
  // After room is made, the same model saves.
  screen.Press(kKeyEnter);
  screen.beforeKey = [&, inner = screen.beforeKey](int n) {
    inner(n);
    if (n == 13) (void)platform.RemoveTree(Path() + ".tmp");
  };
  Keys({'y', kKeyEnter});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(screen.keys.empty());
  EXPECT_NE(ReadFileBytes(Path()).find("SYSOP New\r\n"), std::string::npos);
}

TEST_F(EditorRun, AbandonLeavesTheFileUntouched) {
  const std::string original = "VERSION 4.1\r\nPrimary 1:2/3\r\nSysop A\r\n";
  WriteFileBytes(Path(), original);
  Keys({'s', 'S', 'B', kKeyEnter, kKeyEsc, kKeyLeft, kKeyEnter, 'a', 'n', kKeyEnter, 'A', 'Y', kKeyEnter});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(screen.keys.empty());
  EXPECT_EQ(ReadFileBytes(Path()), original);
  EXPECT_FALSE(platform.Exists(dir / "twts.bak"));
}

TEST_F(EditorRun, RejectedFileEndsBeforeTheScreen) {
  WriteFileBytes(Path(), "VERSION 3.0\r\n");
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(started);
  EXPECT_NE(platform.fakeConsole.text.find("This is not a Version 4 Config File"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Path()), "VERSION 3.0\r\n");
}

TEST_F(EditorRun, SmallTerminalEndsBeforeAnythingIsRead) {
  WriteFileBytes(Path(), "VERSION 3.0\r\n");  // would be rejected, if it were read
  terminal.unusable = [] { return std::optional<std::string>("too small\n"); };
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(started);
  EXPECT_EQ(err, "too small\n");
  EXPECT_EQ(platform.fakeConsole.text, "");
}

TEST_F(EditorRun, Switches) {
  WriteFileBytes(dir / "OTHER.CFG", "VERSION 4.1\r\nSysop Other\r\n");
  for (const char* form : {"-C", "-c"}) {
    SCOPED_TRACE(form);
    err.clear();
    platform.fakeConsole.text.clear();
    Keys({kKeyLeft, kKeyEnter, 'U', 'y', kKeyEnter});
    EXPECT_EQ(Run({std::string(form) + (dir / "other.cfg"), "-X", "-q", "-d"}), 0);
    EXPECT_EQ(err, "Invalid command line argument: -X\n");
    // The reader reports what only the editor knows, before the screen.
    EXPECT_NE(platform.fakeConsole.text.find("Invalid command line argument: -X\r\n"), std::string::npos);
    EXPECT_NE(platform.fakeConsole.text.find("Invalid command line argument: -q\r\n"), std::string::npos);
    // Found without regard to case; the file read is the file written.
    EXPECT_NE(ReadFileBytes(dir / "OTHER.CFG").find("SYSOP Other\r\n"), std::string::npos);
    EXPECT_TRUE(platform.Exists(dir / "OTHER.bak"));
    EXPECT_TRUE(rt.cfg.debugMode);
    EXPECT_FALSE(rt.cfg.verboseDump);
  }
}

TEST_F(EditorRun, HostileFileLoadsAndShows) {
  std::string text = "VERSION 4.1\r\nPrimary 1:2/3\r\nSysop " + std::string(300, 'S') + "\r\nOrigin 0 " +
                     std::string(200, '\xB2') + "\r\n\x01\x02\xff binary\r\nAlias \x00\x7f\x9b\r\n";
  text += "Hub H 1:1/1 Z F 1:2/3\r\n";
  for (int i = 0; i < 300; ++i) text += "Area 2 " + std::to_string(i % 100) + " 1 TAG" + std::to_string(i) + " H\r\n";
  WriteFileBytes(Path(), text);
  Keys({kKeyEnter, kKeyDown, kKeyDown, kKeyDown, kKeyEnter, kKeyEnter});  // the origin field
  Keys({kKeyDown, kKeyDown, kKeyEnter, kKeyEnter});  // the sysop field
  AbandonKeys();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(rt.cfg.areaCount, 256);
  EXPECT_EQ(ReadFileBytes(Path()), text);
}

// Random keys into the running editor never crash it, and Esc and the exit
// keys always get out.
TEST_F(EditorRun, FullTablesLoadScrollAndSaveBackUnchanged) {
  Config cfg;
  InitConfig(cfg);
  cfg.addresses[0] = FtnAddress{1, 2, 3, 0};
  cfg.akaCount = 1;
  cfg.messageDir = "/fido/msg/";
  for (int h = 0; h < kMaxHubs; ++h) {
    HubEntry& hub = cfg.hubs[static_cast<size_t>(h)];
    hub.name = "HUB" + std::to_string(h);
    hub.HubAdd = FtnAddress{1, 2, static_cast<int16_t>(100 + h), 0};
    hub.YourAdd = FtnAddress{1, 2, 3, 0};
    hub.ArcTyp = "NAXZLPRO"[h % 8];
    hub.MailTy = "FCIH"[h % 4];
  }
  cfg.hubCount = kMaxHubs;
  for (int a = 0; a < kMaxAreas; ++a) {
    AreaEntry& area = cfg.areas[static_cast<size_t>(a)];
    area.duptag = static_cast<int16_t>(a + 1);
    if (a % 3 == 2) {
      area.areatype = AREA_STYLE_MSG;
      area.conference = 0;
      area.msgDirectory = "/fido/m" + std::to_string(a) + "/";
    } else {
      area.areatype = AREA_STYLE_TW;
      area.conference = static_cast<int16_t>(a % 255 + 1);
    }
    area.tag = "AREA" + std::to_string(a) + ".ECHO";
    area.hubs[0] = static_cast<int16_t>(a % kMaxHubs);
    if (a % 5 == 0) area.title = "Title " + std::to_string(a);
    if (a % 7 == 0) area.origin = "Origin " + std::to_string(a);
  }
  cfg.areaCount = kMaxAreas;
  TerminateDirectories(cfg);
  const std::string original = ConfigFileText(cfg, LocalTime{2026, 3, 7, 14, 3, 9, 6});
  WriteFileBytes(Path(), original);

  bool sawLast = false;
  bool sawLastHub = false;
  screen.beforeKey = [&](int) {
    sawLast = sawLast || (screen.Shows("AREA255.ECHO") && screen.Shows("Title 255"));
    sawLastHub = sawLastHub || screen.Shows("1:2/3.0 to 1:2/109.0 Compress=A Mail=C");
  };
  // Echos, Delete Echo Conference: to the last area and back; Edit Echo
  // Hub: to the last hub; then Update & Exit.
  Keys({kKeyEnter, kKeyRight, kKeyRight, kKeyDown, kKeyEnter, kKeyEnd, kKeyDown, kKeyUp, kKeyEsc});
  Keys({kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter, kKeyEnd, kKeyEsc});
  Keys({kKeyRight, kKeyRight, 'u', 'y', kKeyEnter});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(screen.keys.empty());
  EXPECT_TRUE(sawLast);
  EXPECT_TRUE(sawLastHub);
  // Everything but the creation date of the first comment.
  std::string saved = ReadFileBytes(Path());
  auto afterDate = [](const std::string& text) { return text.substr(text.find("\r\n", 3)); };
  EXPECT_EQ(afterDate(saved), afterDate(original));
  EXPECT_NE(saved.find("\r\nAREA 2 256  1 AREA255.ECHO HUB5\r\nTITLE 256 Title 255\r\n"), std::string::npos);
}

TEST_F(EditorRun, SeededRandomWalk) {
  setenv("SHELL", "/bin/true", 1);
  // Names typed into the file fields are relative to the working directory,
  // and a saved log file name is opened by the next run: the walk works in
  // the scratch directory.
  struct WorkIn {
    explicit WorkIn(const std::string& dir) : before(std::filesystem::current_path()) {
      std::filesystem::current_path(dir);
    }
    ~WorkIn() { std::filesystem::current_path(before); }
    std::filesystem::path before;
  } workIn(dir.path());
  const int steps = std::getenv("TW_WALK_KEYS") ? std::atoi(std::getenv("TW_WALK_KEYS")) : 3000;
  const int keys[] = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyEnter, kKeyEnter, kKeyEnter, kKeyEsc, kKeyTab,
                      kKeyBackTab, kKeyHome, kKeyEnd, kKeyBackspace, kKeyDelete, kKeyCtrlC, kKeyF1, '1', '9',
                      '0', 'n', 'N', 's', 'a', 'd', 'p', 'o', 'm', 't', 'f', 'l', 'i', 'x', 'X', ' ',
                      'e', ':', '/', 'z', 'k'};
  // The first walks start without a file, the others from one with own
  // addresses, hubs and an area, so that the hub screens have work.
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    screen.keys.clear();
    (void)platform.Remove(Path());
    if (seed > 3) {
      WriteFileBytes(Path(),
                     "VERSION 4.1\r\nPrimary 1:2/3\r\nAka 1:2/4.1\r\nTarnwick msg/\r\nHub One 1:1/1 Z C 1:2/3\r\n"
                     "Hub Two 1:1/3 N F 1:2/3\r\nArea 2 1 5 Echo two\r\nArea 5 2 net/ 1:2/4.1\r\n"
                     "Area 7 3 6 bad/ BADMSG\r\nArea 2 4 9 DUPLICATES\r\n");
      std::filesystem::create_directories(dir / "msg");
    }
    // The area definition form, reached by the walks that have hubs.
    int formKeys = 0;
    screen.beforeKey = [&](int) {
      if (screen.Shows("  F1 to Save ")) ++formKeys;
    };
    for (int i = 0; i < steps; ++i) {
      int pick = std::uniform_int_distribution<int>(0, 99)(rng);
      if (pick < 90) {
        screen.Press(keys[std::uniform_int_distribution<size_t>(0, std::size(keys) - 1)(rng)]);
      } else {
        screen.Press(std::uniform_int_distribution<int>(0x20, 0xFF)(rng));
      }
    }
    AbandonKeys();
    // A walk that ends a run (an exit command, a confirmed Ctrl-C) goes on
    // in the next run, on the file it may have written.
    int runs = 0;
    while (!screen.keys.empty() && runs < 1000) {
      ++runs;
      ASSERT_EQ(Run(), 0) << screen.Dump();
    }
    EXPECT_TRUE(screen.keys.empty());
    if (seed > 3) {
      EXPECT_GT(formKeys, 0);
    }
    screen.beforeKey = nullptr;
  }
}

}  // namespace
}  // namespace tw::config
