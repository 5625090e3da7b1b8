#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/msgfile/dupe_file.h"
#include "common/msgfile/dupe_wide.h"
#include "config/testing/editor_fixture.h"

namespace tw::config {
namespace {

using testing::Cell;
using testing::EditorFixture;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;

// The bytes of a duplicate-check file made for tag (its first 24
// characters in the tag field, NUL-padded), with a ring that is not empty.
std::string DupeBytes(std::string_view tag) {
  DupeFileImage image = DupeFileImage::New(tag);
  image.ringPosition = 0;
  image.ring[0] = {0x1234, 0x5678};
  std::vector<uint8_t> bytes = EncodeDupeFile(image);
  return std::string(bytes.begin(), bytes.end());
}

AreaEntry Area(int16_t duptag, const char* tag, uint16_t type = AREA_STYLE_TW) {
  AreaEntry area;
  area.areatype = type;
  area.duptag = duptag;
  area.conference = 1;
  area.tag = tag;
  area.hubs[0] = 0;
  return area;
}

// The screen rows and columns of the "* wait *" window.
constexpr int kWaitRow = 10;
constexpr int kWaitCol = 25;
constexpr int kWaitWidth = 32;

class ValidateCommand : public EditorFixture {
 protected:
  ValidateCommand() {
    rt.cfg.messageDir = dir / "msg/";
    std::filesystem::create_directory(dir / "msg");
    ed.anchor = Anchor{11, 2};  // "Validate" in the System menu
    // The wait window each time the command puts the screen on the
    // terminal between keys.
    screen.onRefresh = [this] {
      Shot shot;
      for (int row = kWaitRow; row < kWaitRow + 5; ++row) {
        shot.rows.push_back(screen.Row(row).substr(kWaitCol, kWaitWidth));
      }
      shot.title = screen.At(kWaitRow, kWaitCol + 12);
      shot.frame = screen.At(kWaitRow, kWaitCol);
      shot.spinner = screen.At(kWaitRow + 1, kWaitCol + 27);
      shots.push_back(shot);
    };
  }
  void Add(AreaEntry area) { rt.cfg.areas[static_cast<size_t>(rt.cfg.areaCount++)] = std::move(area); }
  std::string Msg(std::string_view name) const { return rt.cfg.messageDir + std::string(name); }

  // Runs Validate with one key for each box that it is expected to show;
  // the screen's rows at each key, that is, as each box waited.
  std::vector<std::vector<std::string>> RunValidate(int boxes) {
    std::vector<std::vector<std::string>> seen;
    screen.beforeKey = [&](int) {
      if (onKey) onKey();
      std::vector<std::string> rows;
      for (int row = 0; row < kScreenRows; ++row) rows.push_back(screen.Row(row));
      seen.push_back(rows);
    };
    for (int i = 0; i < boxes; ++i) screen.Press(' ');
    EXPECT_EQ(Run(Validate), kStayInMenu);
    screen.beforeKey = nullptr;
    return seen;
  }

  std::function<void()> onKey;  // also run at each key of RunValidate
  struct Shot {
    std::vector<std::string> rows;
    Cell title, frame, spinner;
  };
  std::vector<Shot> shots;
};

bool RowsShow(const std::vector<std::string>& rows, std::string_view text) {
  for (const std::string& row : rows) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(ValidateCommand, NoAreasShowsOnlyTheWaitWindow) {
  const std::string under = screen.Row(kWaitRow + 1);
  EXPECT_TRUE(RunValidate(0).empty());
  ASSERT_EQ(shots.size(), 1u);
  const std::string line(30, '\xCD');
  EXPECT_EQ(shots[0].rows, (std::vector<std::string>{
                               "\xC9" + line.substr(0, 11) + "* wait *" + line.substr(0, 11) + "\xBB",
                               "\xBA Validating configuration     \xBA",
                               "\xBA" + std::string(30, ' ') + "\xBA",
                               "\xBA" + std::string(30, ' ') + "\xBA",
                               "\xC8" + line + "\xBC",
                           }));
  EXPECT_EQ(shots[0].frame.attribute, kLightGrey);
  EXPECT_EQ(shots[0].title.attribute, kBrightWhite);
  EXPECT_EQ(screen.Row(kWaitRow + 1), under);  // closed: the title box shows again
}

// One area and what lies in the message directory for it.
TEST_F(ValidateCommand, EachAreaAgainstItsFile) {
  const std::string tag30 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.ECH";  // 30 characters
  const struct {
    const char* name;
    AreaEntry area;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    bool warned;
  } cases[] = {
      {"another area's tag", Area(3, "FIDO.ECHO"),
       {{"CHECK03.DUP", DupeBytes("OTHER.ECHO")}, {"CHECK03.DUW", "w"}}, true},
      {"its own tag", Area(3, "FIDO.ECHO"), {{"CHECK03.DUP", DupeBytes("FIDO.ECHO")}}, false},
      {"its own tag in other letter case", Area(3, "FIDO.ECHO"), {{"CHECK03.DUP", DupeBytes("fido.Echo")}}, false},
      {"the start of its tag only", Area(3, "FIDO.ECHO"), {{"CHECK03.DUP", DupeBytes("FIDO.ECH")}}, true},
      {"its tag and more", Area(3, "FIDO"), {{"CHECK03.DUP", DupeBytes("FIDO.ECHO")}}, true},
      {"30 characters, the field holds 24", Area(4, tag30.c_str()), {{"CHECK04.DUP", DupeBytes(tag30)}}, false},
      {"30 characters, the 24th differs", Area(4, tag30.c_str()),
       {{"CHECK04.DUP", DupeBytes(tag30.substr(0, 23) + "-")}}, true},
      {"the duplicates area", Area(1, "DUPLICATES"), {{"CHECK01.DUP", DupeBytes("DUPLICATES")}}, false},
      {"the duplicates area, another file", Area(1, "DUPLICATES"), {{"CHECK01.DUP", DupeBytes("BADMSG")}}, true},
      {"the bad-message area", Area(2, "BADMSG", AREA_NETMAIL | AREA_STYLE_MSG),
       {{"CHECK02.DUP", DupeBytes("badmsg")}}, false},
      {"the bad-message area, another file", Area(2, "BADMSG", AREA_NETMAIL | AREA_STYLE_MSG),
       {{"CHECK02.DUP", DupeBytes("DUPLICATES")}}, true},
      {"its name in other letter case", Area(5, "FIDO.ECHO"),
       {{"check05.dup", DupeBytes("OTHER.ECHO")}, {"Check05.Duw", "w"}}, true},
      {"its name in other letter case, its tag", Area(5, "FIDO.ECHO"),
       {{"check05.dup", DupeBytes("FIDO.ECHO")}}, false},
      {"three digits", Area(123, "FIDO.ECHO"), {{"CHECK123.DUP", DupeBytes("OTHER")}}, true},
      {"shorter than the tag field", Area(3, "FIDO"), {{"CHECK03.DUP", "FIDO"}}, false},
      {"empty", Area(3, "FIDO"), {{"CHECK03.DUP", ""}}, true},
      {"no file", Area(3, "FIDO.ECHO"), {}, false},
      {"another number's file", Area(3, "FIDO.ECHO"), {{"CHECK30.DUP", DupeBytes("OTHER")}}, false},
      {"the wide-value file alone", Area(3, "FIDO.ECHO"), {{"CHECK03.DUW", "w"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "msg");
    std::filesystem::create_directory(dir / "msg");
    rt.cfg.areaCount = 0;
    Add(c.area);
    for (const auto& [name, bytes] : c.files) WriteFileBytes(Msg(name), bytes);
    // Whether the duplicate-check file was still there when the box waited.
    bool presentAtTheKey = false;
    const std::string first = c.files.empty() ? "" : Msg(c.files[0].first);
    onKey = [&] { presentAtTheKey = platform.Exists(first); };
    std::vector<std::vector<std::string>> boxes = RunValidate(c.warned ? 1 : 0);
    onKey = nullptr;
    ASSERT_EQ(boxes.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      // The box names the area by its whole tag; the file goes after the key.
      const std::vector<std::string>& rows = boxes[0];
      EXPECT_NE(rows[10].find("\xCD Warning \xCD"), std::string::npos) << rows[10];
      EXPECT_NE(rows[11].find("\xBA Incorrect duplicate file for area \xBA"), std::string::npos) << rows[11];
      EXPECT_NE(rows[12].find("\xBA " + *c.area.tag + " "), std::string::npos) << rows[12];
      EXPECT_NE(rows[13].find("\xBA Deleting "), std::string::npos) << rows[13];
      EXPECT_TRUE(presentAtTheKey);
    }
    for (const auto& [name, bytes] : c.files) {
      if (c.warned) {
        EXPECT_FALSE(platform.Exists(Msg(name))) << name;
      } else {
        EXPECT_EQ(ReadFileBytes(Msg(name)), bytes) << name;
      }
    }
    // The model stays as it was.
    EXPECT_EQ(rt.cfg.areaCount, 1);
    EXPECT_EQ(rt.cfg.areas[0].tag, c.area.tag);
    EXPECT_EQ(rt.cfg.areas[0].duptag, c.area.duptag);
    EXPECT_TRUE(ed.dupeRemovals.empty());
  }
  // What cannot be read as a file is passed over in silence.
  std::filesystem::create_directory(Msg("CHECK03.DUP"));
  EXPECT_TRUE(RunValidate(0).empty());
  EXPECT_TRUE(std::filesystem::is_directory(Msg("CHECK03.DUP")));
}

// Two areas whose numbers were exchanged by hand: both files belong to
// the other area, both are announced in table order and both go.
TEST_F(ValidateCommand, ExchangedDuptagsBothWarnedBothDeleted) {
  Add(Area(1, "FIRST.ECHO"));
  Add(Area(2, "SECOND.ECHO"));
  Add(Area(3, "THIRD.ECHO"));
  WriteFileBytes(Msg("CHECK01.DUP"), DupeBytes("SECOND.ECHO"));
  WriteFileBytes(Msg("CHECK02.DUP"), DupeBytes("FIRST.ECHO"));
  WriteFileBytes(Msg("CHECK02.DUW"), "w");
  WriteFileBytes(Msg("CHECK03.DUP"), DupeBytes("THIRD.ECHO"));
  std::vector<std::vector<std::string>> boxes = RunValidate(2);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(RowsShow(boxes[0], "\xBA FIRST.ECHO "));
  EXPECT_TRUE(RowsShow(boxes[1], "\xBA SECOND.ECHO "));
  for (const auto& rows : boxes) EXPECT_TRUE(RowsShow(rows, "Incorrect duplicate file for area"));
  EXPECT_FALSE(platform.Exists(Msg("CHECK01.DUP")));
  EXPECT_FALSE(platform.Exists(Msg("CHECK02.DUP")));
  EXPECT_FALSE(platform.Exists(Msg("CHECK02.DUW")));
  EXPECT_EQ(ReadFileBytes(Msg("CHECK03.DUP")), DupeBytes("THIRD.ECHO"));
}

// A tosser at work holds the file: the operator is told why it stays, and
// the next area is still checked.
TEST_F(ValidateCommand, LockedFileIsReportedKeptAndTheRunGoesOn) {
  Add(Area(1, "FIRST.ECHO"));
  Add(Area(2, "SECOND.ECHO"));
  WriteFileBytes(Msg("CHECK01.DUP"), DupeBytes("OTHER.ECHO"));
  WriteFileBytes(Msg("CHECK01.DUW"), "w");
  WriteFileBytes(Msg("CHECK02.DUP"), DupeBytes("OTHER.ECHO"));
  // Another handle's lock, as the tosser holds it while it reads or writes.
  auto holder = platform.Open(Msg("CHECK01.DUP"), OpenMode::kReadWrite);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(platform.LockRange(*holder, 0, 0x7FFFFFFF).ok());
  std::vector<std::vector<std::string>> boxes = RunValidate(3);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(RowsShow(boxes[0], "\xBA FIRST.ECHO "));
  EXPECT_TRUE(RowsShow(boxes[1], "\xCD Error \xCD"));
  EXPECT_TRUE(RowsShow(boxes[1], "\xBA Unable to delete " + Msg("CHECK01.DUP") + " "));
  EXPECT_TRUE(RowsShow(boxes[1], std::string("\xBA ") + std::strerror(EAGAIN)) ||
              RowsShow(boxes[1], std::string("\xBA ") + std::strerror(EACCES)));
  EXPECT_TRUE(RowsShow(boxes[2], "\xBA SECOND.ECHO "));
  EXPECT_EQ(ReadFileBytes(Msg("CHECK01.DUP")), DupeBytes("OTHER.ECHO"));
  EXPECT_EQ(ReadFileBytes(Msg("CHECK01.DUW")), "w");
  EXPECT_FALSE(platform.Exists(Msg("CHECK02.DUP")));
}

// The spinner as each area is reached, on the terminal before the area's
// file is looked at; a box of a wrong file on the way does not change its
// order.
TEST_F(ValidateCommand, SpinnerFramesInOrder) {
  for (int a = 1; a <= 8; ++a) Add(Area(static_cast<int16_t>(a), "ECHO"));
  WriteFileBytes(Msg("CHECK03.DUP"), DupeBytes("OTHER"));
  WriteFileBytes(Msg("CHECK07.DUP"), DupeBytes("ECHO"));
  EXPECT_EQ(RunValidate(1).size(), 1u);
  std::string frames;
  for (const Shot& shot : shots) {
    frames += shot.spinner.ch;
    EXPECT_EQ(shot.spinner.attribute, kLightGrey);
    EXPECT_EQ(shot.rows[1].substr(0, 26), "\xBA Validating configuration");
  }
  // The window alone, then one frame for each of the eight areas.
  EXPECT_EQ(frames, " |/\xC4\\/\xC4|/");
  EXPECT_FALSE(platform.Exists(Msg("CHECK03.DUP")));
  EXPECT_TRUE(platform.Exists(Msg("CHECK07.DUP")));
}

}  // namespace
}  // namespace tw::config
