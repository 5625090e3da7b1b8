#include <gtest/gtest.h>

#include <filesystem>

#include "common/msgfile/dupe_file.h"
#include "common/msgfile/dupe_wide.h"
#include "config/testing/editor_fixture.h"

namespace tw::config {
namespace {

using testing::EditorFixture;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;

AreaEntry Area(uint16_t type, int16_t duptag, int16_t conference, const char* tag, int16_t hub = -1) {
  AreaEntry area;
  area.areatype = type;
  area.duptag = duptag;
  area.conference = conference;
  area.tag = tag;
  area.hubs[0] = hub;
  return area;
}

TEST(AreaModel, NextDuptagIsTheLowestFreeNumber) {
  const struct {
    std::vector<int16_t> used;
    int next;
  } cases[] = {
      {{}, 1}, {{1, 2, 4}, 3}, {{2}, 1}, {{4, 1, 2, 3}, 5}, {{256, 1}, 2},
  };
  for (const auto& c : cases) {
    Config cfg;
    for (int16_t number : c.used) cfg.areas[static_cast<size_t>(cfg.areaCount++)].duptag = number;
    cfg.areas[static_cast<size_t>(cfg.areaCount)].duptag = static_cast<int16_t>(c.next);  // not in the table
    EXPECT_EQ(NextDuptag(cfg), c.next) << ::testing::PrintToString(c.used);
  }
  Config full;
  for (int a = 0; a < kMaxAreas; ++a) full.areas[static_cast<size_t>(a)].duptag = static_cast<int16_t>(kMaxAreas - a);
  full.areaCount = kMaxAreas;
  EXPECT_EQ(NextDuptag(full), -1);
}

TEST(AreaModel, DupeRemovalListTakesEachNumberOnceUpToItsSize) {
  const struct {
    std::vector<int16_t> before;
    int16_t added;
    bool recorded;
    std::vector<int16_t> after;
  } cases[] = {
      {{}, 3, true, {3}},
      {{3}, 3, true, {3}},                 // once
      {{5, -1, -1}, 7, true, {5, 7, -1}},  // the first free entry
      {{5, -1, 7}, 7, true, {5, 7, 7}},    // what follows the end is not on the list
  };
  for (const auto& c : cases) {
    std::vector<int16_t> list = c.before;
    EXPECT_EQ(AddDupeRemoval(list, c.added), c.recorded);
    EXPECT_EQ(list, c.after);
  }
  std::vector<int16_t> full;
  for (int i = 1; i <= kMaxAreas; ++i) full.push_back(static_cast<int16_t>(i));
  EXPECT_TRUE(AddDupeRemoval(full, 9));
  EXPECT_FALSE(AddDupeRemoval(full, 300));
  EXPECT_EQ(full.size(), static_cast<size_t>(kMaxAreas));
}

class AreaCommands : public EditorFixture {
 protected:
  AreaCommands() {
    rt.cfg.addresses[0] = FtnAddress{2, 250, 99, 0};
    rt.cfg.akaCount = 1;
    rt.cfg.hubs[0] = HubEntry{"UPLINK", FtnAddress{2, 250, 10, 0}, FtnAddress{2, 250, 99, 0}, 'Z', 'F'};
    rt.cfg.hubs[1] = HubEntry{"OTHER", FtnAddress{2, 250, 11, 0}, FtnAddress{2, 250, 99, 0}, 'N', 'F'};
    rt.cfg.hubCount = 2;
    rt.cfg.messageDir = dir / "msg/";
    std::filesystem::create_directory(dir / "msg");
    ed.anchor = Anchor{3, 18};  // "Delete Echo Conference" in the Echos menu
  }
  void Add(AreaEntry area) { rt.cfg.areas[static_cast<size_t>(rt.cfg.areaCount++)] = std::move(area); }

  // The side window's value at an inner row and column.
  std::string SideValue(int row, int col, size_t size) const { return screen.Row(12 + row).substr(5 + col, size); }

  // The AREA lines of the file that "Update & Exit" writes now.
  std::string SaveByUpdate() {
    screen.Press('y');
    screen.Press(kKeyEnter);
    EXPECT_EQ(Run(UpdateAndExit), kEndWritten);
    std::string text = ReadFileBytes(ed.path);
    std::string lines;
    for (size_t at = text.find("\r\nAREA "); at != std::string::npos; at = text.find("\r\nAREA ", at + 2)) {
      lines += text.substr(at + 2, text.find("\r\n", at + 2) - at);
    }
    return lines;
  }
};

TEST_F(AreaCommands, SideWindowShowsTheHighlightedAreasValues) {
  AreaEntry echo = Area(AREA_STYLE_TW, 1, 5, "FIDO.ECHO", 1);
  echo.title = "A title of exactly forty characters long";
  echo.origin = std::string(35, 'o');
  Add(echo);
  AreaEntry net = Area(AREA_NETMAIL | AREA_STYLE_TW | AREA_STYLE_MSG, 2, 9, "2:250/99.0");
  net.msgDirectory = "/fido/net/";
  Add(net);
  Add(Area(AREA_NETMAIL | AREA_STYLE_MSG, 3, 0, "badmsg"));
  Add(Area(AREA_STYLE_TW, 4, 6, "DUPLICATES", 0));
  Add(Area(AREA_STYLE_MSG, 5, 0, "MSG.ECHO", 0));
  const struct {
    const char* type;
    const char* style;
    const char* echotag;
    const char* conference;
    const char* hub;
    const char* source;
  } shown[] = {
      {"Echomail  ", "Tarnwick           ", "FIDO.ECHO ", "5 ", "OTHER ", "    "},
      {"Netmail   ", "Dual Tarnwick/*.MSG", "          ", "9 ", "      ", "2:250/99.0 "},
      {"BADMSG    ", "*.MSG              ", "          ", "  ", "      ", "    "},
      {"Duplicates", "Tarnwick           ", "          ", "6 ", "UPLINK", "    "},
      {"Echomail  ", "*.MSG              ", "MSG.ECHO  ", "  ", "UPLINK", "    "},
  };
  int checked = 0;
  screen.beforeKey = [&](int n) {
    if (n > 4) return;
    ++checked;
    const auto& s = shown[n];
    SCOPED_TRACE(n);
    EXPECT_EQ(screen.Row(11).substr(4, 43),
              "\xC9" + std::string(12, '\xCD') + " Area Definition " + std::string(12, '\xCD') + "\xBB")
        << screen.Dump();
    EXPECT_EQ(screen.Row(12).substr(5, 9), "  Title: ");
    EXPECT_EQ(screen.Row(17).substr(7, 21), "Tarnwick Conference: ");
    EXPECT_EQ(SideValue(1, 8, 10), s.type);
    EXPECT_EQ(SideValue(2, 9, 19), s.style);
    EXPECT_EQ(SideValue(3, 11, 10), s.echotag);
    EXPECT_EQ(SideValue(5, 23, 2), s.conference);
    EXPECT_EQ(SideValue(6, 7, 6), s.hub);
    EXPECT_EQ(SideValue(7, 10, std::string_view(s.source).size()), s.source);
    EXPECT_EQ(screen.At(13, 13).attribute, kBrightWhite);
    EXPECT_EQ(screen.At(13, 7).attribute, kLightGrey);
    // The list right of the side window, the highlighted tag reversed.
    EXPECT_TRUE(screen.Shows(" Echo Areas "));
    EXPECT_EQ(screen.At(5 + n, 49).attribute, kLightGrey | kReverse);
  };
  for (int i = 0; i < 4; ++i) screen.Press(kKeyDown);
  screen.Press(kKeyEsc);
  screen.beforeKey = [&, check = screen.beforeKey](int n) {
    if (n == 0) {
      // Only the inner width shows: the title cut before the frame, the
      // origin after 30 characters.
      EXPECT_EQ(screen.Row(12).substr(14, 33), "A title of exactly forty charact\xBA");
      EXPECT_EQ(screen.Row(20).substr(15, 32), std::string(30, 'o') + " \xBA");
      EXPECT_EQ(screen.Row(16).substr(18, 10), "          ");
    }
    if (n == 1) {
      EXPECT_EQ(screen.Row(16).substr(18, 11), "/fido/net/ ");
      EXPECT_EQ(screen.Row(12).substr(14, 10), "          ");  // the title cleared
    }
    check(n);
  };
  EXPECT_EQ(Run(DeleteArea), kStayInMenu);
  EXPECT_EQ(checked, 5);
  EXPECT_EQ(rt.cfg.areaCount, 5);
}

TEST_F(AreaCommands, DeleteAnswersAndTheFilesGoneAfterTheSave) {
  screen.beforeKey = [&](int n) {
    if (n == 0) {
      EXPECT_TRUE(screen.Shows("Invalid Selection")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("No echo areas have been defined!"));
    }
  };
  screen.Press(' ');
  Run(DeleteArea);
  screen.beforeKey = nullptr;
  Add(Area(AREA_STYLE_TW, 1, 5, "ONE.ECHO", 0));
  AreaEntry two = Area(AREA_STYLE_TW, 2, 6, "TWO.ECHO", 1);
  two.title = "Second";
  Add(two);
  AreaEntry three = Area(AREA_STYLE_TW, 3, 7, "THREE.ECHO", 1);
  three.title = "Third";
  Add(three);
  const std::string msg = rt.cfg.messageDir;
  for (int number = 1; number <= 3; ++number) WriteFileBytes(DupeFileName(msg, number), "d");
  WriteFileBytes(msg + "check02.duw", "w");  // found in any case
  // N keeps the area.
  screen.beforeKey = [&](int n) {
    if (n == 2) {
      EXPECT_TRUE(screen.Shows(" Query ")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("TWO.ECHO"));
      EXPECT_TRUE(screen.Shows("Delete? (Y/N)"));
    }
  };
  screen.Press(kKeyDown);
  screen.Press(kKeyEnter);
  screen.Press('n');
  Run(DeleteArea);
  screen.beforeKey = nullptr;
  EXPECT_EQ(rt.cfg.areaCount, 3);
  EXPECT_TRUE(ed.dupeRemovals.empty());
  screen.Press(kKeyDown);
  screen.Press(kKeyEnter);
  screen.Press('Y');
  Run(DeleteArea);
  ASSERT_EQ(rt.cfg.areaCount, 2);
  EXPECT_EQ(rt.cfg.areas[1].tag, "THREE.ECHO");
  EXPECT_FALSE(rt.cfg.areas[2].tag.has_value());
  EXPECT_EQ(ed.dupeRemovals, (std::vector<int16_t>{2}));
  EXPECT_TRUE(platform.Exists(DupeFileName(msg, 2)));  // nothing goes before the save
  EXPECT_EQ(SaveByUpdate(),
            "AREA 2  1  5 ONE.ECHO UPLINK\r\n"
            "AREA 2  3  7 THREE.ECHO OTHER\r\n");
  EXPECT_NE(ReadFileBytes(ed.path).find("\r\nTITLE 2 Third\r\n"), std::string::npos);
  EXPECT_FALSE(platform.Exists(DupeFileName(msg, 2)));
  EXPECT_FALSE(platform.Exists(msg + "check02.duw"));
  EXPECT_TRUE(platform.Exists(DupeFileName(msg, 1)));
  EXPECT_TRUE(platform.Exists(DupeFileName(msg, 3)));
}

// The boxes of "Add Echo Conference" and "Edit Echo Conference" that come
// before the area definition form.
TEST_F(AreaCommands, AddAndEditRefuseBeforeTheForm) {
  const struct {
    const char* name;
    Command command;
    int hubs;
    int areas;
    const char* title;
    std::vector<std::string> lines;
  } cases[] = {
      {"add without hubs", AddArea, 0, 0, "Invalid Selection",
       {"No Hubs are defined.", "You must define a hub before adding Echo areas."}},
      {"add without hubs to a full table", AddArea, 0, kMaxAreas, "Invalid Selection", {"No Hubs are defined."}},
      {"add to a full table", AddArea, 2, kMaxAreas, "Limit Exceeded",
       {"A maximum of 256 Echo Areas may be defined.", "You will have to delete an area to add a new one."}},
      {"edit an empty table", EditArea, 2, 0, " Error ", {" No Echoes have been defined ", " You must ADD an area "}},
      {"edit without hubs", EditArea, 0, 0, " Error ", {" No Echoes have been defined "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rt.cfg.hubCount = c.hubs;
    rt.cfg.areaCount = 0;
    rt.cfg.areas.fill(AreaEntry{});
    for (int a = 0; a < c.areas; ++a) {
      Add(Area(AREA_STYLE_TW, static_cast<int16_t>(a + 1), 1, std::to_string(a).c_str(), 0));
    }
    int shown = 0;
    screen.beforeKey = [&](int n) {
      if (n != 0) return;
      ++shown;
      // A message box: its title in a double-line frame.
      EXPECT_TRUE(screen.Shows("\xCD" + std::string(c.title) + "\xCD")) << screen.Dump();
      for (const std::string& line : c.lines) EXPECT_TRUE(screen.Shows(line)) << line << "\n" << screen.Dump();
      EXPECT_FALSE(screen.Shows(" Area Definition "));  // no pick list
    };
    screen.Press(' ');
    EXPECT_EQ(Run(c.command), kStayInMenu);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(rt.cfg.areaCount, c.areas);
    if (c.areas > 0) {
      EXPECT_EQ(rt.cfg.areas[static_cast<size_t>(c.areas - 1)].tag, std::to_string(c.areas - 1));
    }
    if (c.areas < kMaxAreas) {
      EXPECT_FALSE(rt.cfg.areas[static_cast<size_t>(c.areas)].tag.has_value());
    }
    EXPECT_TRUE(ed.dupeRemovals.empty());
  }
}

// A new area gets the lowest free number; a left-over duplicate-check
// file of that number is announced and goes with the save, not before.
TEST_F(AreaCommands, AppendAreaNumbersAndReusesLeftOverFiles) {
  const std::string msg = rt.cfg.messageDir;
  const struct {
    const char* name;
    std::vector<int16_t> used;
    std::vector<std::string> files;  // in the message directory
    std::vector<int16_t> removalsBefore;
    int duptag;
    bool warned;
    std::vector<int16_t> removalsAfter;
  } cases[] = {
      {"first area", {}, {}, {}, 1, false, {}},
      {"the gap", {1, 2, 4}, {"CHECK01.DUP", "CHECK04.DUP"}, {}, 3, false, {}},
      {"left-over file", {1, 3}, {"CHECK02.DUP"}, {}, 2, true, {2}},
      {"found in any case", {1}, {"check02.dup"}, {5}, 2, true, {5, 2}},
      {"the wide file alone", {}, {"Check01.Duw"}, {}, 1, true, {1}},
      {"on the list already", {2}, {"CHECK01.DUP"}, {1}, 1, true, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "msg");
    std::filesystem::create_directory(dir / "msg");
    rt.cfg.areaCount = 0;
    for (int16_t number : c.used) Add(Area(AREA_STYLE_TW, number, 1, "OLD.ECHO", 0));
    for (const std::string& file : c.files) WriteFileBytes(msg + file, "d");
    ed.dupeRemovals = c.removalsBefore;
    int shown = 0;
    screen.beforeKey = [&](int n) {
      if (n != 0) return;
      ++shown;
      EXPECT_TRUE(screen.Shows("\xCD Warning \xCD")) << screen.Dump();
      EXPECT_TRUE(screen.Shows("\xBA  Reusing unassigned Duplicate file "));
    };
    if (c.warned) screen.Press(' ');
    const int at = Run([](Editor& e) { return AppendArea(e, Area(AREA_STYLE_TW, 0, 9, "NEW.ECHO", 1)); });
    EXPECT_EQ(at, static_cast<int>(c.used.size()));
    EXPECT_EQ(shown, c.warned ? 1 : 0);
    EXPECT_EQ(rt.cfg.areaCount, static_cast<int>(c.used.size()) + 1);
    EXPECT_EQ(rt.cfg.areas[static_cast<size_t>(at)].duptag, c.duptag);
    EXPECT_EQ(rt.cfg.areas[static_cast<size_t>(at)].tag, "NEW.ECHO");
    EXPECT_EQ(ed.dupeRemovals, c.removalsAfter);
    for (const std::string& file : c.files) EXPECT_TRUE(platform.Exists(msg + file)) << file;
  }
  // A full table takes nothing.
  rt.cfg.areaCount = 0;
  for (int a = 1; a <= kMaxAreas; ++a) Add(Area(AREA_STYLE_TW, static_cast<int16_t>(a), 1, "FULL", 0));
  EXPECT_EQ(Run([](Editor& e) { return AppendArea(e, Area(AREA_STYLE_TW, 0, 9, "NEW.ECHO", 1)); }), -1);
  EXPECT_EQ(rt.cfg.areaCount, kMaxAreas);
  EXPECT_EQ(rt.cfg.areas[kMaxAreas - 1].tag, "FULL");
}

// Deleting an area and adding one in its number: the old history goes
// only with the save, so an abandoned run keeps it for the old area.
TEST_F(AreaCommands, ReusedNumberLosesTheOldHistoryWithTheSave) {
  Add(Area(AREA_STYLE_TW, 1, 5, "ONE.ECHO", 0));
  Add(Area(AREA_STYLE_TW, 2, 6, "TWO.ECHO", 1));
  Add(Area(AREA_STYLE_TW, 3, 7, "THREE.ECHO", 1));
  const std::string msg = rt.cfg.messageDir;
  for (int number = 1; number <= 3; ++number) WriteFileBytes(DupeFileName(msg, number), "d");
  WriteFileBytes(DupeWideFileName(msg, 2), "w");
  screen.Press(kKeyDown);
  screen.Press(kKeyEnter);
  screen.Press('y');
  Run(DeleteArea);
  screen.Press(' ');
  EXPECT_EQ(Run([](Editor& e) { return AppendArea(e, Area(AREA_STYLE_TW, 0, 8, "NEW.ECHO", 0)); }), 2);
  EXPECT_EQ(ed.dupeRemovals, (std::vector<int16_t>{2}));
  EXPECT_TRUE(platform.Exists(DupeFileName(msg, 2)));
  EXPECT_EQ(SaveByUpdate(),
            "AREA 2  1  5 ONE.ECHO UPLINK\r\n"
            "AREA 2  3  7 THREE.ECHO OTHER\r\n"
            "AREA 2  2  8 NEW.ECHO UPLINK\r\n");
  EXPECT_FALSE(platform.Exists(DupeFileName(msg, 2)));
  EXPECT_FALSE(platform.Exists(DupeWideFileName(msg, 2)));
  EXPECT_TRUE(platform.Exists(DupeFileName(msg, 1)));
  EXPECT_TRUE(platform.Exists(DupeFileName(msg, 3)));
}

// An edit keeps the area's number; a new tag sends the old history to the
// removal list, a change of letter case does not.
TEST_F(AreaCommands, ReplaceAreaKeepsTheNumberAndListsARenamedTagsFile) {
  std::vector<int16_t> fullList;
  for (int i = 1; i <= kMaxAreas; ++i) fullList.push_back(static_cast<int16_t>(i == 7 ? 300 : i));
  const struct {
    const char* name;
    std::optional<std::string> newTag;
    std::vector<int16_t> removalsBefore;
    bool recorded;
    std::vector<int16_t> removalsAfter;
  } cases[] = {
      {"same tag", "FIDO.ECHO", {}, true, {}},
      {"letter case only", "fido.Echo", {}, true, {}},
      {"renamed", "OTHER.ECHO", {}, true, {7}},
      {"renamed, listed already", "OTHER.ECHO", {3, 7}, true, {3, 7}},
      {"renamed, after the list's end", "OTHER.ECHO", {3, -1, 7}, true, {3, 7, 7}},
      {"tag taken away", std::nullopt, {}, true, {7}},
      {"renamed, the list full", "OTHER.ECHO", fullList, false, fullList},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rt.cfg.areaCount = 0;
    Add(Area(AREA_STYLE_TW, 1, 5, "ONE.ECHO", 0));
    AreaEntry old = Area(AREA_STYLE_TW, 7, 6, "FIDO.ECHO", 0);
    old.hubs[1] = 1;
    old.title = "Old title";
    old.origin = "Old origin";
    Add(old);
    ed.dupeRemovals = c.removalsBefore;
    AreaEntry edited = Area(AREA_STYLE_MSG, 99, 0, "", 1);
    edited.tag = c.newTag;
    edited.hubs[1] = 0;
    edited.msgDirectory = "/fido/msg/";
    edited.title = std::nullopt;
    edited.origin = "New origin";
    EXPECT_EQ(ReplaceArea(ed, 1, edited), c.recorded);
    EXPECT_EQ(ed.dupeRemovals, c.removalsAfter);
    const AreaEntry& area = rt.cfg.areas[1];
    EXPECT_EQ(area.duptag, 7);
    EXPECT_EQ(area.areatype, AREA_STYLE_MSG);
    EXPECT_EQ(area.conference, 0);
    EXPECT_EQ(area.tag, c.newTag);
    EXPECT_EQ(area.hubs[0], 1);
    EXPECT_EQ(area.hubs[1], 1);
    EXPECT_EQ(area.msgDirectory, "/fido/msg/");
    EXPECT_FALSE(area.title.has_value());
    EXPECT_EQ(area.origin, "New origin");
    EXPECT_EQ(rt.cfg.areas[0].tag, "ONE.ECHO");
  }
}

}  // namespace
}  // namespace tw::config
