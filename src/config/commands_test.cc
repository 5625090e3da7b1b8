#include <gtest/gtest.h>

#include "config/testing/editor_fixture.h"

namespace tw::config {
namespace {

using testing::EditorFixture;

class AddressCommands : public EditorFixture {};

TEST_F(AddressCommands, FirstAddressBecomesThePrimaryOnTheStatusLine) {
  desk.ShowPrimary(rt.cfg);
  EXPECT_EQ(StatusText(), "  ??? Primary Address ??? ");
  EXPECT_EQ(screen.At(0, 56).attribute, kBrightWhite);
  AddAddressTyped("2", "250", "10", "");  // an empty point is point 0
  EXPECT_EQ(rt.cfg.akaCount, 1);
  EXPECT_EQ(Address(0), "2:250/10.0");
  EXPECT_EQ(StatusText(), "               2:250/10.0 ");
  EXPECT_EQ(screen.At(0, 78).ch, '0');
  EXPECT_EQ(screen.At(0, 78).attribute, kLightGrey);
}

TEST_F(AddressCommands, IncompleteOrCancelledFormAddsNothing) {
  struct Case {
    std::vector<int> keys;
  } cases[] = {
      {{kKeyEnter, '1', kKeyEnter, '1', kKeyEnter, kKeyEnter}},   // no zone
      {{'1', kKeyEnter, kKeyEnter, '1', kKeyEnter, kKeyEnter}},   // no net
      {{'1', kKeyEnter, '1', kKeyEnter, kKeyEnter, kKeyEnter}},   // no node
      {{'1', kKeyEnter, '1', kKeyEnter, '1', kKeyEsc}},           // cancelled
      {{'1', kKeyTab, '1', kKeyTab, '1', kKeyCtrlC}},             // cancelled
  };
  for (const Case& c : cases) {
    for (int key : c.keys) screen.Press(key);
    Run(AddAddress);
    EXPECT_EQ(rt.cfg.akaCount, 0);
    EXPECT_FALSE(screen.Shows("Invalid"));
  }
}

TEST_F(AddressCommands, FormFieldsTakeOnlyDigitsAndMoveBothWays) {
  // Letters are refused; Up goes back to fix the zone.
  screen.Type("1x");
  screen.Press(kKeyEnter);
  screen.Type("2a");
  screen.Press(kKeyUp);
  screen.Press(kKeyBackspace);
  screen.Type("7");
  screen.Press(kKeyDown);
  screen.Press(kKeyDown);
  screen.Type("3");
  screen.Press(kKeyBackTab);
  screen.Press(kKeyTab);
  screen.Press(kKeyTab);
  screen.Type("4");
  screen.Press(kKeyEnter);
  Run(AddAddress);
  EXPECT_EQ(Address(0), "7:2/3.4");
}

TEST_F(AddressCommands, NumbersBeyondSixteenBitsAreRefusedAndTheFormStays) {
  screen.Type("1");
  screen.Press(kKeyEnter);
  screen.Type("40000");
  screen.Press(kKeyEnter);
  screen.Type("5");
  screen.Press(kKeyEnter);
  screen.Press(kKeyEnter);  // completes: refused, back on the net field
  screen.beforeKey = [&](int n) {
    if (n == 11) {
      EXPECT_TRUE(screen.Shows(" Invalid Address ")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("Zone, net, node and point"));
    }
    if (n == 12) {
      EXPECT_TRUE(screen.Shows("40000")) << screen.Dump();  // what was typed stays
    }
  };
  screen.Press(' ');  // closes the box
  screen.Type("32767");
  screen.Press(kKeyEnter);
  screen.Press(kKeyEnter);
  screen.Press(kKeyEnter);
  Run(AddAddress);
  EXPECT_EQ(Address(0), "1:32767/5.0");
}

TEST_F(AddressCommands, ElevenAddressesAtMostAndRoomAgainAfterADeletion) {
  for (int i = 0; i < kMaxAddresses; ++i) AddAddressTyped("1", "2", std::to_string(i + 1), "");
  EXPECT_EQ(rt.cfg.akaCount, 11);
  screen.beforeKey = [&](int n) {
    if (n == 0) {
      EXPECT_TRUE(screen.Shows("Limit Exceeded"));
      EXPECT_TRUE(screen.Shows("You have defined the maximum number of addresses"));
      EXPECT_TRUE(screen.Shows("already. You must delete an address first"));
    }
  };
  screen.Press(kKeyEnter);
  Run(AddAddress);
  screen.beforeKey = nullptr;
  EXPECT_EQ(rt.cfg.akaCount, 11);
  // Delete the fifth, answer Y.
  for (int i = 0; i < 4; ++i) screen.Press(kKeyDown);
  screen.Press(kKeyEnter);
  screen.Press('y');
  Run(DeleteAddress);
  EXPECT_EQ(rt.cfg.akaCount, 10);
  EXPECT_EQ(Address(4), "1:2/6.0");
  EXPECT_EQ(rt.cfg.addresses[10].zone, -1);
  AddAddressTyped("3", "3", "3", "3");
  EXPECT_EQ(Address(10), "3:3/3.3");
}

TEST_F(AddressCommands, ThirdBecomesPrimaryByExchange) {
  AddAddressTyped("1", "1", "1", "");
  AddAddressTyped("2", "2", "2", "");
  AddAddressTyped("3", "3", "3", "");
  screen.beforeKey = [&](int n) {
    if (n == 0) {
      EXPECT_TRUE(screen.Shows(" Defined Addresses ")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("3:3/3.0"));
    }
  };
  screen.Press(kKeyDown);
  screen.Press(kKeyDown);
  screen.Press(kKeyEnter);
  Run(ChoosePrimary);
  EXPECT_EQ(Address(0), "3:3/3.0");
  EXPECT_EQ(Address(1), "2:2/2.0");
  EXPECT_EQ(Address(2), "1:1/1.0");
  EXPECT_EQ(StatusText(), "                  3:3/3.0 ");
}

TEST_F(AddressCommands, PrimaryWithoutAnyPrimaryIsASystemError) {
  rt.cfg.akaCount = 2;  // a file with Aka lines and no Primary line
  rt.cfg.addresses[1] = FtnAddress{1, 2, 3, 0};
  screen.Press(kKeyDown);
  screen.Press(kKeyEnter);
  screen.beforeKey = [&](int n) {
    if (n == 2) {
      EXPECT_TRUE(screen.Shows(" Please report error ")) << screen.Dump();
    }
  };
  screen.Press(kKeyEnter);
  Run(ChoosePrimary);
  EXPECT_EQ(Address(1), "1:2/3.0");
}

TEST_F(AddressCommands, EmptyListHasNoPick) {
  screen.beforeKey = [&](int n) {
    if (n == 0) {
      EXPECT_TRUE(screen.Shows(" Invalid Selection "));
      EXPECT_TRUE(screen.Shows("No Addresses have been defined!"));
    }
  };
  screen.Press(kKeyEsc);
  Run(DeleteAddress);
  screen.Press(kKeyEsc);
  Run(ChoosePrimary);
}

TEST_F(AddressCommands, DeletingThePrimaryWarnsAndPromotesTheNext) {
  AddAddressTyped("1", "1", "1", "");
  AddAddressTyped("2", "2", "2", "");
  screen.Press(kKeyEnter);
  screen.beforeKey = [&](int n) {
    if (n == 1) {
      EXPECT_TRUE(screen.Shows("1:1/1.0"));
      EXPECT_TRUE(screen.Shows("Delete? (Y/N)"));
    }
    if (n == 2) {
      EXPECT_TRUE(screen.Shows(" This is your Primary Address ")) << screen.Dump();
    }
  };
  screen.Press('Y');
  screen.Press(kKeyEnter);
  Run(DeleteAddress);
  screen.beforeKey = nullptr;
  EXPECT_EQ(rt.cfg.akaCount, 1);
  EXPECT_EQ(Address(0), "2:2/2.0");
  EXPECT_EQ(StatusText(), "                  2:2/2.0 ");
  // Any other answer asks again; Esc in the list ends.
  screen.Press(kKeyEnter);
  screen.Press('n');
  screen.Press(kKeyEsc);
  Run(DeleteAddress);
  EXPECT_EQ(rt.cfg.akaCount, 1);
  screen.Press(kKeyEnter);
  screen.Press('y');
  screen.Press(' ');
  Run(DeleteAddress);
  EXPECT_EQ(rt.cfg.akaCount, 0);
  EXPECT_EQ(StatusText(), "  ??? Primary Address ??? ");
}

TEST_F(AddressCommands, AnAddressAHubSendsFromCannotBeDeleted) {
  AddAddressTyped("1", "1", "1", "");
  for (int h = 0; h < 2; ++h) {
    rt.cfg.hubs[static_cast<size_t>(h)].name = h == 0 ? "UPLINK" : "OTHER";
    rt.cfg.hubs[static_cast<size_t>(h)].YourAdd = FtnAddress{1, 1, 1, 0};
  }
  rt.cfg.hubCount = 2;
  screen.beforeKey = [&](int n) {
    if (n == 1) {
      EXPECT_TRUE(screen.Shows(" This address is in use in the Hub")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("UPLINK"));
      EXPECT_TRUE(screen.Shows("You cannot delete an address in use."));
    }
    if (n == 2) {
      EXPECT_TRUE(screen.Shows("OTHER")) << screen.Dump();
    }
    if (n == 3) {
      EXPECT_TRUE(screen.Shows(" Defined Addresses ")) << screen.Dump();  // chosen again
    }
  };
  screen.Press(kKeyEnter);
  screen.Press(' ');
  screen.Press(' ');
  screen.Press(kKeyEsc);
  Run(DeleteAddress);
  EXPECT_EQ(rt.cfg.akaCount, 1);
}

class SettingCommands : public EditorFixture {};

TEST_F(SettingCommands, NumberFields) {
  struct Case {
    Command command;
    const char* label;
    std::vector<int> keys;
    long expected;
    bool refused;
  } cases[] = {
      {EditMessageLines, "Maximum lines:", {'1', '2', kKeyEnter}, 12, false},
      {EditLockRetries, "Lock Attempts:", {'5', kKeyEnter}, 5, false},
      {EditLockWait, "Lock Delay (milliseconds):", {'6', '5', '5', '3', '5', kKeyEnter}, 65535, false},
      {EditBufferSize, "File Buffer Size (bytes):", {'1', '0', '0', '0', kKeyEnter}, 1000, false},
      {EditMaxMessage, "Max Message Size (bytes):", {'3', '2', '7', '6', '8', kKeyEnter, ' ', kKeyEsc}, 16384, true},
      {EditLockRetries, "Lock Attempts:", {'9', '9', '9', '9', '9', kKeyEnter, ' ', kKeyEsc}, 5, true},
      {EditMessageLines, "Maximum lines:", {'x', '7', kKeyEsc}, 12, false},          // cancelled
      {EditMessageLines, "Maximum lines:", {kKeyEnd, '3', kKeyEnter}, 123, false},    // kept, one more digit
      {EditMessageLines, "Maximum lines:", {kKeyEnter}, 123, false},                  // untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool sawRefusal = false;
    screen.beforeKey = [&](int n) {
      if (n == 0) {
        EXPECT_TRUE(screen.Shows(c.label)) << screen.Dump();
      }
      if (screen.Shows(" Invalid Entry ")) sawRefusal = true;
    };
    for (int key : c.keys) screen.Press(key);
    Run(c.command);
    EXPECT_EQ(sawRefusal, c.refused);
    long value = c.command == EditMessageLines ? rt.cfg.maxLines
                 : c.command == EditLockRetries ? rt.cfg.lockRetries
                 : c.command == EditLockWait    ? rt.cfg.lockWait
                 : c.command == EditBufferSize  ? rt.cfg.bufferSize
                                                : rt.cfg.maxMessageSize;
    EXPECT_EQ(value, c.expected);
  }
}

TEST_F(SettingCommands, TextFieldsKeepLongTextsUntilEdited) {
  std::string longOrigin(60, 'o');
  rt.cfg.defaultOrigin = longOrigin;
  screen.Press(kKeyEnter);
  Run(EditOrigin);
  EXPECT_EQ(rt.cfg.defaultOrigin, longOrigin);  // untouched: kept whole
  screen.Press(kKeyEnd);
  screen.Press(kKeyBackspace);
  screen.Press(kKeyEnter);
  Run(EditOrigin);
  EXPECT_EQ(rt.cfg.defaultOrigin, std::string(38, 'o'));  // edited: the field's 39, one erased
  screen.Type("Jo Sysop");
  screen.Press(kKeyEnter);
  Run(EditSysop);
  EXPECT_EQ(rt.cfg.sysopName, "Jo Sysop");
  screen.Press(kKeyEnd);
  screen.Type("!");
  screen.Press(kKeyHome);
  screen.Press(kKeyDelete);
  screen.Press(kKeyEnter);
  Run(EditSysop);
  EXPECT_EQ(rt.cfg.sysopName, "o Sysop!");
  screen.Type(std::string(40, 'a'));  // the field holds 35
  screen.Press(kKeyEnter);
  Run(EditAlias);
  EXPECT_EQ(rt.cfg.aliasName, std::string(35, 'a'));
  screen.Type("zzz");
  screen.Press(kKeyEsc);
  Run(EditAlias);
  EXPECT_EQ(rt.cfg.aliasName, std::string(35, 'a'));
}

TEST_F(SettingCommands, DirectoriesAndFileNames) {
  struct Case {
    Command command;
    std::string Config::*field;
    const char* typed;
    const char* stored;  // a directory takes its trailing '/' at once
  } cases[] = {{EditMessageDir, &Config::messageDir, "/srv/fido/x", "/srv/fido/x/"},
               {EditInboundDir, &Config::inboundDir, "/srv/fido/x/", "/srv/fido/x/"},
               {EditOutboundDir, &Config::outboundDir, "/srv/fido/x", "/srv/fido/x/"},
               {EditNetmailDir, &Config::netmailDir, "/srv/fido/x", "/srv/fido/x/"},
               {EditLogFile, &Config::logFileName, "/srv/fido/x", "/srv/fido/x"},
               {EditTossStatFile, &Config::tossStatFile, "/srv/fido/x", "/srv/fido/x"}};
  for (const Case& c : cases) {
    screen.beforeKey = [&](int n) {
      if (n == 0) {
        EXPECT_TRUE(screen.Shows(" Directory ")) << screen.Dump();
      }
    };
    screen.Type(c.typed);
    screen.Press(kKeyEnter);
    Run(c.command);
    EXPECT_EQ(rt.cfg.*c.field, c.stored);
  }
}

TEST_F(SettingCommands, MailerFromItsPickList) {
  rt.cfg.mailerName = "FrontDoor";
  ed.anchor = Anchor{6, 2};  // "Mailer Type" in the System menu
  screen.beforeKey = [&](int n) {
    if (n == 0) {
      EXPECT_EQ(screen.Row(4).substr(15, 21), "\xB3 FrontDoor         \xB3");
      EXPECT_TRUE(screen.Shows("BinkleyTerm"));
      EXPECT_EQ(screen.Row(24).substr(0, 42), "Select if you use FrontDoor as your Mailer");
    }
  };
  screen.Press(kKeyEsc);  // keeps the old name
  Run(ChooseMailer);
  EXPECT_EQ(rt.cfg.mailerName, "FrontDoor");
  screen.beforeKey = nullptr;
  screen.Press(kKeyDown);
  screen.Press(kKeyEnter);
  Run(ChooseMailer);
  EXPECT_EQ(rt.cfg.mailerName, "D'Bridge");
  screen.Press(kKeyHome);
  screen.Press(kKeyEnter);
  Run(ChooseMailer);
  EXPECT_EQ(rt.cfg.mailerName, "BinkleyTerm");
}

TEST_F(SettingCommands, TranslateOnOffAndEsc) {
  screen.Press(kKeyUp);
  screen.Press(kKeyEnter);
  Run(ChooseTranslate);
  EXPECT_TRUE(rt.cfg.translateNames);
  screen.Press(kKeyCtrlC);
  Run(ChooseTranslate);
  EXPECT_TRUE(rt.cfg.translateNames);
  screen.Press(kKeyDown);
  screen.Press(kKeyEnter);
  Run(ChooseTranslate);
  EXPECT_FALSE(rt.cfg.translateNames);
}

class PickLists : public EditorFixture {};

TEST_F(PickLists, LongListsScrollWithTheHighlightAndTellEachHighlight) {
  std::vector<Choice> choices;
  for (int i = 0; i < 30; ++i) choices.push_back({"choice " + std::to_string(i), ""});
  ASSERT_EQ(PickListHeight(choices), kPickListRows + 2);
  std::vector<int> told;
  std::vector<std::pair<std::string, std::string>> firstAndLast;  // rows 3 and 20 before each key
  screen.beforeKey = [&](int) { firstAndLast.emplace_back(screen.Row(3).substr(3, 9), screen.Row(20).substr(3, 9)); };
  for (int key : {kKeyUp, kKeyDown, kKeyHome, kKeyEnd, kKeyUp}) screen.Press(key);
  screen.Press(kKeyEnter);
  int chosen = PickList(desk, Place{2, 2}, " T ", choices, 0, [&](int i) { told.push_back(i); });
  EXPECT_TRUE(screen.keys.empty());
  EXPECT_EQ(chosen, 28);
  EXPECT_EQ(told, (std::vector<int>{0, 29, 0, 29, 28}));  // Home on 0 tells nothing new
  ASSERT_EQ(firstAndLast.size(), 6u);
  EXPECT_EQ(firstAndLast[0], std::make_pair(std::string("choice 0 "), std::string("choice 17")));
  EXPECT_EQ(firstAndLast[1], std::make_pair(std::string("choice 12"), std::string("choice 29")));  // Up wraps
  EXPECT_EQ(firstAndLast[2], std::make_pair(std::string("choice 0 "), std::string("choice 17")));
  EXPECT_EQ(firstAndLast[3], firstAndLast[2]);
  EXPECT_EQ(firstAndLast[4], firstAndLast[1]);
  EXPECT_EQ(firstAndLast[5], firstAndLast[1]);  // 28 is shown already
  EXPECT_EQ(screen.OpenWindows(), 2);
}

TEST(PopupPlacement, RuleAndScreenEdge) {
  struct Case {
    Anchor anchor;
    int h, w, height, width;
    int row, col;
  } cases[] = {
      {{2, 2}, 7, 22, 8, 23, 3, 4},       // below and right of the item
      {{18, 2}, 7, 22, 8, 23, 15, 4},     // would reach row 22: ends above it
      {{5, 40}, 2, 42, 3, 43, 6, 0},      // 40 + 44 >= 80: left by 44, kept at column 0
      {{4, 11}, 2, 67, 3, 68, 5, 0},      // the directory beside a File item
      {{3, 60}, 3, 19, 3, 19, 4, 39},     // left of the item
  };
  for (const Case& c : cases) {
    Place place = KeepOnScreen(PlacePopup(c.anchor, c.h, c.w), c.height, c.width);
    EXPECT_EQ(place.row, c.row) << c.anchor.row << "," << c.anchor.col;
    EXPECT_EQ(place.col, c.col) << c.anchor.row << "," << c.anchor.col;
  }
}

}  // namespace
}  // namespace tw::config
