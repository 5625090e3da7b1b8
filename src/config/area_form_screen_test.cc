// The area definition form on the in-memory screen, through "Add Echo
// Conference" and "Edit Echo Conference".

#include <gtest/gtest.h>

#include <filesystem>

#include "common/msgbase/base_files.h"
#include "config/testing/editor_fixture.h"

namespace tw::config {
namespace {

using testing::EditorFixture;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;

// Keys of the field menu and its pop-ups.
constexpr int kDown = kKeyDown;
constexpr int kEnter = kKeyEnter;

class AreaFormScreen : public EditorFixture {
 protected:
  AreaFormScreen() {
    rt.cfg.addresses[0] = FtnAddress{2, 250, 99, 0};
    rt.cfg.addresses[1] = FtnAddress{21, 3, 5, 1};
    rt.cfg.akaCount = 2;
    rt.cfg.hubs[0] = HubEntry{"UPLINK", FtnAddress{2, 250, 10, 0}, FtnAddress{2, 250, 99, 0}, 'Z', 'F'};
    rt.cfg.hubs[1] = HubEntry{"OTHER", FtnAddress{2, 250, 11, 0}, FtnAddress{2, 250, 99, 0}, 'N', 'F'};
    rt.cfg.hubCount = 2;
    rt.cfg.sysopName = "Jo Sysop";
    rt.cfg.messageDir = dir / "msg/";
    std::filesystem::create_directory(dir / "msg");
    ed.anchor = Anchor{2, 18};  // "Add Echo Conference" in the Echos menu
  }
  void Add(AreaEntry area) { rt.cfg.areas[static_cast<size_t>(rt.cfg.areaCount++)] = std::move(area); }

  // The display window's value at an inner row and column.
  std::string Shown(int row, int col, size_t size) const { return screen.Row(12 + row).substr(5 + col, size); }
  // Item i of the field menu: its text and attribute.
  std::string Item(int i) const { return screen.Row(2 + i).substr(59, 20); }
  uint16_t ItemAttribute(int i) const { return screen.At(2 + i, 59).attribute; }

  void Keys(std::initializer_list<int> keys) {
    for (int key : keys) screen.Press(key);
  }
  // From the highlighted first item, Area Type then its list's choice k.
  void ChooseKind(int k) {
    Keys({kDown, kEnter});
    for (int i = 0; i < k; ++i) screen.Press(kDown);
    screen.Press(kEnter);
  }
};

TEST_F(AreaFormScreen, NewEchomailAreaWithItsNewConferenceSeeded) {
  // The keys by number: the checks below look at the screen before some.
  ChooseKind(0);                  // 0-2 Echomail
  Keys({kDown, kEnter, kEnter});  // 3-5 Area Style, Tarnwick
  Keys({kDown, kEnter});          // 6-7 Echotag
  screen.Type("fido.echo ");      // 8-17
  Keys({kEnter, kDown, kEnter});  // 18-20 Tarnwick Conference, skipping Directory
  screen.Type("5");               // 21
  Keys({kEnter, 'y'});            // 22-23 the base is missing: made
  Keys({kDown, kEnter, kEnter});  // 24-26 Hub for mail, UPLINK
  screen.Press(kKeyF1);           // 27
  int checked = 0;
  screen.beforeKey = [&](int n) {
    if (n == 0) {
      ++checked;
      EXPECT_EQ(screen.Row(11).substr(4, 54),
                "\xC9" + std::string(17, '\xCD') + " Area Definition " + std::string(18, '\xCD') + "\xBB")
          << screen.Dump();
      EXPECT_EQ(Shown(1, 0, 19), "  Type: NOT DEFINED");
      EXPECT_EQ(Shown(2, 0, 20), "  Style: NOT DEFINED");
      EXPECT_EQ(Shown(3, 0, 21), "  Echotag: Not needed");
      EXPECT_EQ(Shown(4, 0, 23), "  Directory: Not needed");
      EXPECT_EQ(Shown(5, 0, 33), "  Tarnwick Conference: Not needed");
      EXPECT_EQ(Shown(6, 0, 17), "  Hub: Not needed");
      EXPECT_EQ(Shown(7, 0, 20), "  Source: Not needed");
      EXPECT_EQ(Item(0), "  F1 to Save        ");
      EXPECT_EQ(ItemAttribute(0), kLightGrey);
      EXPECT_EQ(Item(2), "Conference Title    ");
      EXPECT_EQ(ItemAttribute(2), kBrightWhite | kReverse);
      EXPECT_EQ(ItemAttribute(5), kLightGrey);  // Echotag: no kind yet
      EXPECT_EQ(ItemAttribute(12), kBrightWhite);
      EXPECT_EQ(screen.Row(24).substr(0, 36), "Specify title for message conference");
    }
    if (n == 2) {
      ++checked;
      EXPECT_TRUE(screen.Shows("\xB3" "DUPES   \xB3")) << screen.Dump();
      EXPECT_EQ(screen.Row(24).substr(0, 31), "Area is an echomail conference.");
    }
    if (n == 6) {
      ++checked;
      EXPECT_EQ(Shown(1, 8, 10), "Echomail  ");
      EXPECT_EQ(Shown(2, 9, 12), "Tarnwick    ");
      EXPECT_EQ(Shown(3, 11, 12), "NOT DEFINED ");
      EXPECT_EQ(Shown(5, 23, 12), "NOT DEFINED ");
      EXPECT_EQ(Shown(6, 7, 12), "NOT DEFINED ");
      EXPECT_EQ(ItemAttribute(5), kBrightWhite);
      EXPECT_EQ(ItemAttribute(6), kLightGrey);  // Directory: Tarnwick only
    }
    if (n == 21) {
      ++checked;
      EXPECT_TRUE(screen.Shows("\xDA Tarnwick Conference \xBF")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("\xB3 Conference: "));
      EXPECT_EQ(screen.Row(24).substr(0, 59), "Conference number which Tarnwick will use for message area.");
    }
    if (n == 23) {
      ++checked;
      EXPECT_TRUE(screen.Shows("\xCD Warning \xCD")) << screen.Dump();
      EXPECT_TRUE(screen.Shows(" Tarnwick Message Base not found! "));
      EXPECT_TRUE(screen.Shows(" Initialize? (Y/N) "));
    }
    if (n == 27) {
      ++checked;
      EXPECT_EQ(Shown(3, 11, 10), "FIDO.ECHO ") << screen.Dump();
      EXPECT_EQ(Shown(5, 23, 4), "  5 ");
      EXPECT_EQ(Shown(6, 7, 7), "UPLINK ");
      EXPECT_EQ(Shown(7, 10, 11), "Not needed ");
    }
  };
  EXPECT_EQ(Run(AddArea), kStayInMenu);
  EXPECT_EQ(checked, 6);
  ASSERT_EQ(rt.cfg.areaCount, 1);
  const AreaEntry& area = rt.cfg.areas[0];
  EXPECT_EQ(area.areatype, AREA_STYLE_TW);
  EXPECT_EQ(area.duptag, 1);
  EXPECT_EQ(area.conference, 5);
  EXPECT_EQ(area.tag, "FIDO.ECHO");
  EXPECT_EQ(area.hubs[0], 0);
  EXPECT_EQ(area.msgDirectory, "");
  // The conference's three files, the first two exactly the seed base.
  const std::string msg = rt.cfg.messageDir;
  const std::string ptr = ReadFileBytes(msg + "TWMSG05.PTR");
  const std::string dat = ReadFileBytes(msg + "TWMSG05.DAT");
  EXPECT_EQ(ReadFileBytes(msg + "TWMSG05.IDX"), "");
  rt.cfg.messageDir = dir / "reference/";
  std::filesystem::create_directory(dir / "reference");
  ASSERT_EQ(CreateSeedBase(rt, 5), 0);
  EXPECT_EQ(ptr, ReadFileBytes(rt.cfg.messageDir + "TWMSG05.PTR"));
  EXPECT_EQ(dat, ReadFileBytes(rt.cfg.messageDir + "TWMSG05.DAT"));
  EXPECT_EQ(ptr.size(), 256u);
  EXPECT_EQ(dat.size(), 128u);
}

TEST_F(AreaFormScreen, IncompleteAreaIsRefusedAndEscAsksFirst) {
  ChooseKind(0);
  Keys({kDown, kEnter, kEnter, kDown, kEnter});  // Tarnwick, Echotag
  screen.Type("fido.echo");
  Keys({kEnter, kDown, kDown, kEnter, kEnter});  // Hub: UPLINK; the conference stays 0
  Keys({kKeyF1, ' ', kKeyEsc, 'n', kKeyCtrlC, 'y'});
  int checked = 0;
  screen.beforeKey = [&](int n) {
    if (n == 23) {
      ++checked;
      EXPECT_EQ(Shown(5, 23, 12), "NOT DEFINED ") << screen.Dump();
      EXPECT_TRUE(screen.Shows("\xCD Entry Error \xCD"));
      EXPECT_TRUE(screen.Shows(" Incomplete Conference definition "));
      EXPECT_TRUE(screen.Shows(" Complete all entries marked as Not Defined "));
      EXPECT_TRUE(screen.Shows(" Press Esc to cancel input "));
    }
    if (n == 25 || n == 27) {
      ++checked;
      EXPECT_TRUE(screen.Shows("\xCD Query \xCD")) << screen.Dump();
      EXPECT_TRUE(screen.Shows(" Cancel Changes? (Y,N) "));
    }
  };
  EXPECT_EQ(Run(AddArea), kStayInMenu);
  EXPECT_EQ(checked, 3);
  EXPECT_EQ(rt.cfg.areaCount, 0);
}

TEST_F(AreaFormScreen, TakenEchoTagAndConferenceNumbersAreRefused) {
  AreaEntry old;
  old.areatype = AREA_STYLE_TW;
  old.duptag = 1;
  old.conference = 5;
  old.tag = "FIDO.ECHO";
  old.hubs[0] = 0;
  Add(old);
  ChooseKind(0);
  Keys({kDown, kEnter, kEnter, kDown, kEnter});  // 0-7 Tarnwick, Echotag
  screen.Type("fido.echo");                      // 8-16
  Keys({kEnter, ' ', kEnter});                   // 17-19 refused; Echotag again
  screen.Type("my echo");                        // 20-26
  Keys({kEnter, ' ', kDown, kEnter});            // 27-30 refused; Tarnwick Conference
  screen.Type("5");                              // 31
  Keys({kEnter, ' ', kEnter});                   // 32-34 taken
  screen.Type("300");                            // 35-37
  Keys({kEnter, ' ', kEnter});                   // 38-40 out of range
  screen.Type("6");                              // 41
  Keys({kEnter, 'n', kEnter});                   // 42-44 not initialised; again
  screen.Type("300");                            // 45-47
  Keys({kEnter, ' ', kKeyEsc, 'y'});             // 48-51 the previous number comes back
  int checked = 0;
  screen.beforeKey = [&](int n) {
    auto box = [&](const char* title, const char* line) {
      ++checked;
      EXPECT_TRUE(screen.Shows(std::string("\xCD") + title + "\xCD")) << n << "\n" << screen.Dump();
      EXPECT_TRUE(screen.Shows(line)) << n;
    };
    if (n == 18) box(" Entry Error ", " A conference with this echo tag is already defined. ");
    if (n == 19) {
      EXPECT_EQ(Shown(3, 11, 12), "NOT DEFINED ");
    }
    if (n == 28) box(" Entry Error ", " An echo tag may not contain spaces. ");
    if (n == 33) box(" Entry Error ", " This Tarnwick conference is already defined.");
    if (n == 34) {
      EXPECT_EQ(Shown(5, 23, 12), "NOT DEFINED ");
    }
    if (n == 39) box(" Error ", " Valid Conferences 1-255 ");
    if (n == 40) {
      EXPECT_EQ(Shown(5, 23, 12), "NOT DEFINED ");
    }
    if (n == 43) box(" Warning ", " Tarnwick Message Base not found! ");
    if (n == 49) box(" Error ", " Valid Conferences 1-255 ");
    if (n == 50) {
      ++checked;
      EXPECT_EQ(Shown(5, 23, 4), "  6 ") << screen.Dump();
      EXPECT_EQ(Shown(3, 11, 12), "NOT DEFINED ");
    }
  };
  EXPECT_EQ(Run(AddArea), kStayInMenu);
  EXPECT_EQ(checked, 7);
  EXPECT_EQ(rt.cfg.areaCount, 1);
  EXPECT_FALSE(platform.Exists(rt.cfg.messageDir + "TWMSG06.PTR"));  // N left it missing
}

TEST_F(AreaFormScreen, NetmailAreaOfADeletedAddressNeedsItsSourceAgain) {
  AreaEntry net;
  net.areatype = AREA_NETMAIL | AREA_STYLE_TW;
  net.duptag = 4;
  net.conference = 3;
  net.tag = "1:1/1.0";
  Add(net);
  WriteFileBytes(rt.cfg.messageDir + "TWMSG03.PTR", "p");
  screen.Press(kEnter);                       // 0 the only area
  Keys({kKeyF1, ' '});                        // 1-2 refused
  Keys({kDown, kDown, kDown, kDown, kEnter});  // 3-7 Source address, past Tarnwick Conference
  Keys({kDown, kEnter});                      // 8-9 21:3/5.1
  screen.Press(kKeyF1);                       // 10
  int checked = 0;
  screen.beforeKey = [&](int n) {
    if (n == 1) {
      ++checked;
      EXPECT_EQ(Shown(1, 8, 8), "Netmail ") << screen.Dump();
      EXPECT_EQ(Shown(3, 11, 8), "NETMAIL ");
      EXPECT_EQ(Shown(5, 23, 4), "  3 ");
      EXPECT_EQ(Shown(7, 10, 12), "NOT DEFINED ");
      EXPECT_EQ(ItemAttribute(5), kLightGrey);  // no Echotag for netmail
      EXPECT_EQ(ItemAttribute(9), kBrightWhite);
    }
    if (n == 2) {
      ++checked;
      EXPECT_TRUE(screen.Shows(" Incomplete Conference definition ")) << screen.Dump();
    }
    if (n == 8) {
      ++checked;
      EXPECT_TRUE(screen.Shows(" Defined Addresses ")) << screen.Dump();
    }
  };
  ed.anchor = Anchor{4, 18};  // "Edit Echo Conference"
  EXPECT_EQ(Run(EditArea), kStayInMenu);
  EXPECT_EQ(checked, 3);
  const AreaEntry& area = rt.cfg.areas[0];
  EXPECT_EQ(area.tag, "21:3/5.1");
  EXPECT_EQ(area.areatype, AREA_NETMAIL | AREA_STYLE_TW);
  EXPECT_EQ(area.conference, 3);
  EXPECT_EQ(area.duptag, 4);
  EXPECT_EQ(ed.dupeRemovals, (std::vector<int16_t>{4}));  // its history was another address's
}

TEST_F(AreaFormScreen, OptionsAndTheCustomOriginCarriedToTheNextNewArea) {
  Keys({kDown, kDown, kDown, kEnter});  // 0-3 Custom Origin: past Area Type and Area Style
  screen.Type("Our origin");            // 4-13
  Keys({kEnter, kDown, kEnter});        // 14-16 Advanced Options, past Destinations
  // Strip Control Info answered N keeps the control lines; Disable
  // Duplicate Checking Y; the rest as they are.
  screen.Press('n');                                 // 17
  for (int i = 0; i < 8; ++i) screen.Press(kEnter);  // 18-25
  Keys({'y', kEnter});                               // 26-27
  Keys({kKeyHome});                                  // 28
  ChooseKind(0);                                     // 29-31
  Keys({kDown, kEnter, kDown, kEnter});              // 32-35 Area Style, *.MSG
  Keys({kDown, kEnter});                             // 36-37 Echotag
  screen.Type("m.echo");                             // 38-43
  Keys({kEnter, kDown, kEnter});                     // 44-46 Directory
  screen.Type("/fido/m");                            // 47-53
  Keys({kEnter, kDown, kEnter, kDown, kEnter, kKeyF1});  // 54-59 Hub: OTHER
  int checked = 0;
  screen.beforeKey = [&](int n) {
    if (n == 17) {
      ++checked;
      EXPECT_TRUE(screen.Shows("\xC4 Advanced Options \xC4")) << screen.Dump();
      // The answers stand at inner column 34, whatever the label's length.
      EXPECT_TRUE(screen.Shows("\xB3" + std::string(13, ' ') + "Strip Control Info:  Y \xB3"));
      EXPECT_TRUE(screen.Shows("\xB3 Don't set Netmail Flag on Toss:  N \xB3"));
      EXPECT_TRUE(screen.Shows("\xB3   Disable Duplicate Checking:    N \xB3"));
      EXPECT_EQ(screen.Row(24).substr(0, 48), "Strip Seen-by's etc. when tossing to TWMSG area.");
    }
    if (n == 28) {
      ++checked;
      EXPECT_EQ(Shown(8, 10, 11), "Our origin ") << screen.Dump();
    }
    if (n == 59) {
      ++checked;
      EXPECT_EQ(Shown(2, 9, 6), "*.msg ") << screen.Dump();
      EXPECT_EQ(Shown(4, 13, 9), "/fido/m/ ");
      EXPECT_EQ(Shown(5, 23, 11), "Not needed ");
    }
  };
  EXPECT_EQ(Run(AddArea), kStayInMenu);
  EXPECT_EQ(checked, 3);
  ASSERT_EQ(rt.cfg.areaCount, 1);
  const AreaEntry& area = rt.cfg.areas[0];
  EXPECT_EQ(area.areatype, AREA_STYLE_MSG | AOPT_KEEP_CONTROL | AOPT_NO_DUPE_CHECK);
  EXPECT_EQ(area.conference, 0);
  EXPECT_EQ(area.msgDirectory, "/fido/m/");
  EXPECT_EQ(area.tag, "M.ECHO");
  EXPECT_EQ(area.hubs[0], 1);
  EXPECT_EQ(area.origin, "Our origin");
  // The next new area starts with that origin; the rest is cleared.
  screen.beforeKey = [&](int n) {
    if (n != 0) return;
    EXPECT_EQ(Shown(8, 10, 11), "Our origin ") << screen.Dump();
    EXPECT_EQ(Shown(1, 8, 12), "NOT DEFINED ");
  };
  Keys({kKeyEsc, 'y'});
  EXPECT_EQ(Run(AddArea), kStayInMenu);
  EXPECT_EQ(rt.cfg.areaCount, 1);
}

}  // namespace
}  // namespace tw::config
