#include <gtest/gtest.h>

#include "config/testing/editor_fixture.h"

namespace tw::config {
namespace {

using testing::EditorFixture;
using tw::testing::ReadFileBytes;

class HubCommands : public EditorFixture {
 protected:
  // Keeps every row of the screen as it stood before each key was read.
  void KeepShots() {
    screen.beforeKey = [this](int) {
      std::vector<std::string> rows;
      for (int row = 0; row < kScreenRows; ++row) rows.push_back(screen.Row(row));
      shots.push_back(rows);
    };
  }
  bool ShotShows(size_t n, std::string_view text) const {
    if (n >= shots.size()) return false;
    for (const std::string& row : shots[n]) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Types name and hub address; takes the highlighted source, flavour and
  // compression unless keys for the three lists are given.
  void HubKeys(const std::string& name, const std::string& address, std::vector<int> lists = {kKeyEnter, kKeyEnter,
                                                                                                kKeyEnter}) {
    screen.Type(name);
    screen.Press(kKeyEnter);
    screen.Type(address);
    screen.Press(kKeyEnter);
    for (int key : lists) screen.Press(key);
  }

  void AddHubTyped(const std::string& name, const std::string& address) {
    HubKeys(name, address);
    Run(AddHub);
  }

  // The HUB lines of the file that a save writes now.
  std::string SavedHubLines() {
    EXPECT_TRUE(SaveConfigFile(rt, steps, ed.path, ed.dupeRemovals).ok());
    std::string text = ReadFileBytes(ed.path);
    std::string lines;
    for (size_t at = text.find("\r\nHUB "); at != std::string::npos; at = text.find("\r\nHUB ", at + 2)) {
      lines += text.substr(at + 2, text.find("\r\n", at + 2) - at);
    }
    return lines;
  }

  std::vector<std::vector<std::string>> shots;
};

TEST_F(HubCommands, TwoHubsFromTheFormAndTheirLinesInTheFile) {
  AddAddressTyped("2", "250", "99", "");
  AddAddressTyped("2", "250", "98", "1");
  KeepShots();
  // Name (6 keys), Enter, address (8), Enter; then the source list (16),
  // the flavour list (17, 18) and the compression list (19).
  HubKeys("uplink", "2:250/10", {kKeyEnter, kKeyDown, kKeyEnter, 'z'});
  Run(AddHub);
  ASSERT_EQ(shots.size(), 20u);
  // The form at row 3, column 4 beside the item at row 2, column 2.
  std::string top(46, '\xC4');
  top.front() = '\xDA';
  top.back() = '\xBF';
  top.replace(15, 16, " Hub Definition ");
  EXPECT_EQ(shots[0][3].substr(4, 46), top);
  EXPECT_EQ(shots[0][4].substr(5, 18), "        Hub Name: ");
  EXPECT_EQ(shots[0][5].substr(10, 13), "Hub Address: ");
  EXPECT_EQ(shots[0][6].substr(15, 8), "Source: ");
  EXPECT_EQ(shots[0][7].substr(12, 21), "Mail Type: Normal    ");
  EXPECT_EQ(shots[0][8].substr(5, 31), "Compression Type: None         ");
  EXPECT_EQ(shots[0][24].substr(0, 31), "What you want to call this hub ");
  EXPECT_EQ(shots[7][24].substr(0, 44), "The address of this hub in Z:NNN/nnn format ");
  EXPECT_EQ(shots[15][5].substr(23, 9), "2:250/10 ");
  // The own addresses below the source field, the first highlighted.
  EXPECT_EQ(shots[16][8].substr(23, 12), "\xB3" "2:250/99.0\xB3");
  EXPECT_EQ(shots[16][9].substr(24, 10), "2:250/98.1");
  EXPECT_EQ(shots[16][24].substr(0, 51), "The address you want to send mail to this hub from.");
  EXPECT_TRUE(ShotShows(17, " Mail Type "));
  EXPECT_TRUE(ShotShows(17, "Immediate"));
  EXPECT_EQ(shots[17][24].substr(0, 31), "Select routing flavour desired ");
  EXPECT_EQ(shots[19][6].substr(23, 10), "2:250/99.0");
  EXPECT_EQ(shots[19][7].substr(23, 6), "Crash ");
  EXPECT_TRUE(ShotShows(19, " Compression "));
  EXPECT_TRUE(ShotShows(19, "PKZIP/PKUNZIP"));
  EXPECT_EQ(shots[19][24].substr(0, 29), "*.PKT files will be produced ");
  screen.beforeKey = nullptr;
  ASSERT_EQ(rt.cfg.hubCount, 1);
  EXPECT_EQ(rt.cfg.hubs[0].name, "UPLINK");

  // The second: the other source, the defaults of the two letter lists.
  HubKeys("Backup2", "1:1/1.5", {kKeyDown, kKeyEnter, kKeyEnter, kKeyEnter});
  Run(AddHub);
  ASSERT_EQ(rt.cfg.hubCount, 2);
  EXPECT_EQ(SavedHubLines(),
            "HUB UPLINK     2:250/10.0           Z C 2:250/99.0 \r\n"
            "HUB BACKUP2    1:1/1.5              N F 2:250/98.1 \r\n");
}

TEST_F(HubCommands, PickListShowsEachHubsLineWithNormalAsN) {
  AddAddressTyped("2", "250", "99", "");
  AddHubTyped("one", "2:250/1");
  HubKeys("two", "2:250/2", {kKeyEnter, kKeyUp, kKeyEnter, kKeyEnd, kKeyEnter});  // Hold, OUT
  Run(AddHub);
  KeepShots();
  screen.Press(kKeyDown);
  screen.Press(kKeyEsc);
  Run(EditHub);
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_TRUE(ShotShows(0, " Defined Hubs "));
  const std::string first = "2:250/99.0 to 2:250/1.0 Compress=N Mail=N ";
  const std::string second = "2:250/99.0 to 2:250/2.0 Compress=O Mail=H ";
  EXPECT_EQ(shots[0][24].substr(0, first.size()), first);
  EXPECT_EQ(shots[1][24].substr(0, second.size()), second);
  EXPECT_EQ(SavedHubLines(),
            "HUB ONE        2:250/1.0            N F 2:250/99.0 \r\n"
            "HUB TWO        2:250/2.0            O H 2:250/99.0 \r\n");
}

TEST_F(HubCommands, CompressionKeyLettersStoreTheirLetters) {
  AddAddressTyped("1", "1", "1", "");
  const struct {
    int key;
    char letter;
  } cases[] = {{'n', 'N'}, {'A', 'A'}, {'p', 'X'}, {'Z', 'Z'}, {'l', 'L'}, {'k', 'P'}, {'R', 'R'}, {'o', 'O'}};
  for (const auto& c : cases) {
    std::string name = "H";
    name.push_back(static_cast<char>(c.key));
    HubKeys(name, "1:1/2", {kKeyEnter, kKeyEnter, c.key});
    Run(AddHub);
    EXPECT_EQ(rt.cfg.hubs[static_cast<size_t>(rt.cfg.hubCount - 1)].ArcTyp, c.letter) << static_cast<char>(c.key);
  }
  EXPECT_EQ(rt.cfg.hubCount, 8);
}

TEST_F(HubCommands, AddressesThatAreNotWholeAreRefusedAndTheFormKeepsThem) {
  AddAddressTyped("2", "250", "99", "");
  const struct {
    const char* typed;
    bool whole;
  } cases[] = {
      {"2:250/10", true},      {"0:0/0.0", true},   {"32767:32767/32767", true}, {"2:250/10.5 ", true},
      {"2:250", false},        {"2", false},        {"2:250/", false},           {"2:40000/1", false},
      {"2:250/10x", false},    {"a:b/c", false},    {"2:250/10.", false},        {"2:-1/-1", false},
      {"2/250:10", false},     {"2:250/032768", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    int before = rt.cfg.hubCount;
    bool boxed = false;
    bool kept = false;
    screen.beforeKey = [&](int) {
      if (screen.Shows(" Invalid Address ") && screen.Shows("Hub Address: not a full address.")) {
        boxed = true;
        EXPECT_TRUE(screen.Shows("Enter zone:net/node, each 0 to 32767."));
      } else if (boxed && !kept) {
        kept = screen.Row(5).substr(23, std::string_view(c.typed).size()) == c.typed;
      }
    };
    HubKeys("H", c.typed);
    if (!c.whole) {
      screen.Press(' ');  // closes the box: back on the address field
      screen.Press(kKeyEsc);
    }
    Run(AddHub);
    EXPECT_EQ(boxed, !c.whole);
    EXPECT_EQ(kept, !c.whole);
    EXPECT_EQ(rt.cfg.hubCount, before + (c.whole ? 1 : 0));
    rt.cfg.hubCount = 0;
  }
}

TEST_F(HubCommands, SourceLeftEmptyIsRefusedThenChosen) {
  AddAddressTyped("2", "250", "99", "");
  screen.beforeKey = [&](int n) {
    if (n == 12) {
      EXPECT_TRUE(screen.Shows("Source: not a full address.")) << screen.Dump();
    }
    if (n == 13) {
      EXPECT_TRUE(screen.Shows("\xB3" "2:250/99.0\xB3")) << screen.Dump();  // the list is open again
    }
  };
  // Esc leaves the source list; Enter moves on with the field empty.
  HubKeys("H", "1:2/3", {kKeyEsc, kKeyEnter, kKeyEnter, kKeyEnter});
  screen.Press(' ');
  screen.Press(kKeyEnter);
  screen.Press(kKeyEnter);
  screen.Press(kKeyEnter);
  Run(AddHub);
  ASSERT_EQ(rt.cfg.hubCount, 1);
  EXPECT_EQ(FormatAddress(rt.cfg.hubs[0].YourAdd), "2:250/99.0");
}

TEST_F(HubCommands, FormsWithoutNameOrAddressAreDroppedQuietly) {
  AddAddressTyped("2", "250", "99", "");
  const struct {
    std::string name;
    std::string address;
    bool cancel;
  } cases[] = {
      {"", "1:2/3", false}, {"H", "", false}, {"H", " 1:2/3", false}, {"H", "1:2/3", true},
  };
  for (const auto& c : cases) {
    bool boxed = false;
    screen.beforeKey = [&](int) { boxed = boxed || screen.Shows(" Invalid Address "); };
    if (c.cancel) {
      screen.Type(c.name);
      screen.Press(kKeyEnter);
      screen.Type(c.address);
      screen.Press(kKeyEsc);
    } else {
      HubKeys(c.name, c.address);
    }
    Run(AddHub);
    EXPECT_FALSE(boxed);
    EXPECT_EQ(rt.cfg.hubCount, 0);
    screen.beforeKey = nullptr;
  }
  // A name with a blank first cannot be typed: the field takes letters and digits.
  HubKeys(" h-1", "1:2/3");
  Run(AddHub);
  ASSERT_EQ(rt.cfg.hubCount, 1);
  EXPECT_EQ(rt.cfg.hubs[0].name, "H1");
}

TEST_F(HubCommands, NoOwnAddressAndTheTenHubLimit) {
  screen.beforeKey = [&](int n) {
    if (n == 0) {
      EXPECT_TRUE(screen.Shows("Incomplete")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("You have not defined any addresses for yourself"));
      EXPECT_TRUE(screen.Shows("You must define your addresses first!"));
    }
  };
  screen.Press(' ');
  Run(AddHub);
  EXPECT_EQ(rt.cfg.hubCount, 0);
  screen.beforeKey = nullptr;
  AddAddressTyped("2", "250", "99", "");
  for (int i = 0; i < kMaxHubs; ++i) AddHubTyped("HUB" + std::to_string(i), "2:250/" + std::to_string(i));
  ASSERT_EQ(rt.cfg.hubCount, 10);
  screen.beforeKey = [&](int n) {
    if (n == 0) {
      EXPECT_TRUE(screen.Shows("Limit Exceeded")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("A maximum of 10 Hubs may be defined."));
      EXPECT_TRUE(screen.Shows("You will have to delete a Hub to add a new Hub."));
    }
  };
  screen.Press(' ');
  Run(AddHub);
  EXPECT_EQ(rt.cfg.hubCount, 10);
}

TEST_F(HubCommands, EditShowsTheHubAndEscKeepsIt) {
  AddAddressTyped("2", "250", "99", "");
  AddAddressTyped("3", "3", "3", "");
  HubKeys("uplink", "2:250/10", {kKeyEnter, kKeyDown, kKeyEnter, 'z'});
  Run(AddHub);
  const HubEntry before = rt.cfg.hubs[0];
  screen.beforeKey = [&](int n) {
    if (n == 1) {
      EXPECT_EQ(screen.Row(4).substr(23, 7), "UPLINK ") << screen.Dump();
      EXPECT_EQ(screen.Row(5).substr(23, 11), "2:250/10.0 ");
      EXPECT_EQ(screen.Row(6).substr(23, 11), "2:250/99.0 ");
      EXPECT_EQ(screen.Row(7).substr(23, 6), "Crash ");
      EXPECT_EQ(screen.Row(8).substr(23, 14), "PKZIP/PKUNZIP ");
    }
  };
  screen.Press(kKeyEnter);  // the hub
  screen.Type("other");
  screen.Press(kKeyEsc);
  Run(EditHub);
  EXPECT_EQ(rt.cfg.hubs[0].name, before.name);
  screen.beforeKey = nullptr;
  // Now a new address, source and letters.
  screen.Press(kKeyEnter);
  HubKeys("up2", "2:250/11", {kKeyDown, kKeyEnter, kKeyHome, kKeyEnter, 'r'});
  Run(EditHub);
  EXPECT_EQ(rt.cfg.hubCount, 1);
  EXPECT_EQ(SavedHubLines(), "HUB UP2        2:250/11.0           R F 3:3/3.0    \r\n");
}

TEST_F(HubCommands, StoredLettersWithoutAChoiceShowTheFirst) {
  AddAddressTyped("2", "250", "99", "");
  rt.cfg.hubs[0] = HubEntry{"OLD", FtnAddress{1, 2, 3, 0}, FtnAddress{2, 250, 99, 0}, 'Q', 'N'};
  rt.cfg.hubCount = 1;
  screen.beforeKey = [&](int n) {
    if (n == 1) {
      EXPECT_EQ(screen.Row(7).substr(23, 7), "Normal ") << screen.Dump();
      EXPECT_EQ(screen.Row(8).substr(23, 5), "None ");
    }
  };
  screen.Press(kKeyEnter);
  for (int i = 0; i < 5; ++i) screen.Press(kKeyEnter);  // name, address, three lists
  Run(EditHub);
  EXPECT_EQ(rt.cfg.hubs[0].ArcTyp, 'N');
  EXPECT_EQ(rt.cfg.hubs[0].MailTy, 'F');
}

TEST_F(HubCommands, ANameAnotherHubHasIsRefused) {
  AddAddressTyped("2", "250", "99", "");
  AddHubTyped("one", "2:250/1");
  AddHubTyped("two", "2:250/2");
  bool boxed = false;
  screen.beforeKey = [&](int) { boxed = boxed || screen.Shows("Hub Name: another hub has this name."); };
  HubKeys("ONE", "2:250/3");
  screen.Press(' ');  // back on the name
  screen.Type("three");
  for (int i = 0; i < 5; ++i) screen.Press(kKeyEnter);
  Run(AddHub);
  EXPECT_TRUE(boxed);
  ASSERT_EQ(rt.cfg.hubCount, 3);
  EXPECT_EQ(rt.cfg.hubs[2].name, "THREE");
  // Its own name is no clash when the hub is edited.
  boxed = false;
  screen.Press(kKeyEnter);
  for (int i = 0; i < 5; ++i) screen.Press(kKeyEnter);
  Run(EditHub);
  EXPECT_FALSE(boxed);
}

TEST_F(HubCommands, DeleteRefusedWhileUsedAndRenumbersTheRest) {
  AddAddressTyped("2", "250", "99", "");
  screen.beforeKey = [&](int n) {
    if (n == 0) {
      EXPECT_TRUE(screen.Shows(" Invalid Selection")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("No Hubs have been defined!"));
    }
  };
  screen.Press(' ');
  Run(DeleteHub);
  screen.beforeKey = nullptr;
  AddHubTyped("one", "2:250/1");
  AddHubTyped("two", "2:250/2");
  AddHubTyped("three", "2:250/3");
  rt.cfg.areaCount = 2;
  rt.cfg.areas[0].hubs[0] = 0;  // the first area uses ONE
  rt.cfg.areas[1].hubs[0] = 2;  // the second THREE

  screen.beforeKey = [&](int n) {
    if (n == 1) {
      EXPECT_TRUE(screen.Shows(" Query ")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("ONE"));
      EXPECT_TRUE(screen.Shows("Delete? (Y/N)"));
    }
    if (n == 2) {
      EXPECT_TRUE(screen.Shows(" Error ")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("Unable to delete Echo Hub"));
      EXPECT_TRUE(screen.Shows("There are Echo Areas using it."));
      EXPECT_TRUE(screen.Shows("Correct Echos and try again."));
    }
  };
  screen.Press(kKeyEnter);
  screen.Press('y');
  screen.Press(' ');
  Run(DeleteHub);
  screen.beforeKey = nullptr;
  EXPECT_EQ(rt.cfg.hubCount, 3);

  // N keeps it; then the first area moves to TWO and ONE can go.
  screen.Press(kKeyEnter);
  screen.Press('n');
  Run(DeleteHub);
  EXPECT_EQ(rt.cfg.hubCount, 3);
  rt.cfg.areas[0].hubs[0] = 1;
  screen.Press(kKeyEnter);
  screen.Press('Y');
  Run(DeleteHub);
  ASSERT_EQ(rt.cfg.hubCount, 2);
  EXPECT_EQ(rt.cfg.hubs[0].name, "TWO");
  EXPECT_EQ(rt.cfg.hubs[1].name, "THREE");
  EXPECT_EQ(rt.cfg.hubs[2].name, "");
  EXPECT_EQ(rt.cfg.areas[0].hubs[0], 0);  // still TWO
  EXPECT_EQ(rt.cfg.areas[1].hubs[0], 1);  // still THREE
  EXPECT_EQ(SavedHubLines(),
            "HUB TWO        2:250/2.0            N F 2:250/99.0 \r\n"
            "HUB THREE      2:250/3.0            N F 2:250/99.0 \r\n");
}

}  // namespace
}  // namespace tw::config
