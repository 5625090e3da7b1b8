// The real twconfig in a pseudo-terminal over whole systems: a full
// configuration of 10 hubs and 256 areas read, listed and saved again
// unchanged, and a system defined on the screens whose file the tosser,
// the scanner and the base tool then run on.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/config/load_config.h"
#include "common/config/write_config.h"
#include "common/msgfile/stored_message.h"
#include "common/packet/packet_header.h"
#include "common/testing/conference.h"
#include "common/testing/fake_platform.h"
#include "common/testing/log_lines.h"
#include "common/testing/packet_builder.h"
#include "common/testing/program_run.h"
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
constexpr const char* kHome = "\x1bOH";
constexpr const char* kEnd = "\x1bOF";
constexpr const char* kEnter = "\r";
constexpr const char* kEsc = "\x1b";

// The single and double frame lines as the terminal shows them.
constexpr const char* kBar = "\xe2\x94\x82";        // │
constexpr const char* kDoubleBar = "\xe2\x95\x91";  // ║

std::string Bin(const std::string& program) { return std::string(TW_BIN_DIR) + "/" + program; }

std::string Repeat(const char* key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key;
  return keys;
}

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// A run of the editor in a pseudo-terminal, with expectations that show
// the whole screen when they fail.
class EditorRun {
 public:
  void Start(const std::string& dir) { pty.Start(Bin("twconfig"), {}, dir); }
  void Keys(const std::string& keys) { pty.Keys(keys); }
  void Expect(std::string_view text) { ASSERT_TRUE(pty.WaitText(text)) << "no \"" << text << "\"\n" << pty.Dump(); }
  void ExpectRow(int row, std::string_view text, int col) {
    ASSERT_TRUE(pty.WaitRow(row, text, col)) << "row " << row << " lacks \"" << text << "\"\n" << pty.Dump();
  }
  void ExpectGone(std::string_view text) {
    ASSERT_TRUE(pty.WaitUntil([&] { return !pty.Shows(text); })) << "still \"" << text << "\"\n" << pty.Dump();
  }
  void ExpectHelp(std::string_view help) { ExpectRow(24, help, 0); }
  // The status line's primary address, ending in column 78.
  void ExpectPrimary(const std::string& address) {
    ExpectRow(0, address + " ", 79 - static_cast<int>(address.size()));
  }
  // Exit menu, Update & Exit, Y: the run ends with 0.
  void UpdateAndExit() {
    Keys(kEsc);
    ExpectGone(kBar);  // no pull-down open
    Keys(std::string("s") + kLeft);
    Expect("Shell to DOS");
    Keys("u");
    Expect("Save & Exit? N");
    Keys(std::string("y") + kEnter);
    ASSERT_EQ(pty.WaitExit(), 0) << pty.Dump();
  }

  PtyScreen pty;
};

// ---- a big configuration

// The " Echo Areas " pick list of "Delete Echo Conference": beside the side
// window, from screen row 2 (the placement rule for the item on row 3), 18
// rows of tags from row 3; the widest tag here has 30 characters.
constexpr int kAreaListFirstRow = 3;
constexpr int kAreaListCol = 49;
constexpr size_t kAreaListWidth = 30;
constexpr int kListRows = 18;

// The " Defined Hubs " pick list of "Edit Echo Hub" (item row 7): from screen
// row 8, column 20, its 10 names from row 9.
constexpr int kHubListFirstRow = 9;
constexpr int kHubListCol = 21;
constexpr size_t kHubListWidth = 14;

FtnAddress Addr(int zone, int net, int node) {
  return FtnAddress{static_cast<int16_t>(zone), static_cast<int16_t>(net), static_cast<int16_t>(node), 0};
}

// 10 hubs with every compression and flavour letter, and 256 areas: the
// netmail areas of the three own addresses in each style, BADMSG,
// DUPLICATES, then echomail areas in the base, as *.MSG and dual in turn,
// some with options, titles and origins.
Config BigModel(const std::string& root) {
  Config cfg;
  InitConfig(cfg);
  cfg.addresses[0] = Addr(2, 250, 1);
  cfg.addresses[1] = Addr(2, 250, 2);
  cfg.addresses[2] = Addr(21, 1, 100);
  cfg.akaCount = 3;
  cfg.sysopName = "Jo Sysop";
  cfg.defaultOrigin = "The Big Board";
  cfg.mailerName = "BinkleyTerm";
  cfg.messageDir = root + "msg/";
  cfg.netmailDir = root + "net/";
  cfg.outboundDir = root + "out/";
  cfg.inboundDir = root + "in/";
  cfg.tossStatFile = root + "tossstat";
  cfg.logFileName = root + "tw.log";
  cfg.lockWait = 250;
  struct HubRow {
    const char* name;
    int net, node;
    char arc, mail;
    FtnAddress from;
  };
  const HubRow hubs[] = {
      {"UPLINK", 250, 10, 'Z', 'C', Addr(2, 250, 1)},  {"BACKBONE", 251, 11, 'N', 'F', Addr(2, 250, 1)},
      {"REGION", 252, 12, 'R', 'H', Addr(2, 250, 2)},  {"LOCAL", 253, 13, 'A', 'I', Addr(2, 250, 1)},
      {"POINTS", 254, 14, 'X', 'F', Addr(2, 250, 1)},  {"FRIEND", 255, 15, 'L', 'C', Addr(2, 250, 2)},
      {"OTHERNET", 1, 1, 'P', 'F', Addr(21, 1, 100)},  {"ARCHIVE", 257, 17, 'O', 'H', Addr(2, 250, 1)},
      {"HOLDME", 258, 18, 'Z', 'H', Addr(2, 250, 1)},  {"LastHub", 259, 19, 'N', 'I', Addr(2, 250, 2)},
  };
  for (const HubRow& h : hubs) {
    HubEntry& hub = cfg.hubs[static_cast<size_t>(cfg.hubCount++)];
    hub.name = h.name;
    hub.HubAdd = Addr(h.net == 1 ? 21 : 2, h.net, h.node);
    hub.YourAdd = h.from;
    hub.ArcTyp = h.arc;
    hub.MailTy = h.mail;
  }
  int conference = 0;
  auto add = [&](uint16_t areatype, const std::string& tag, int hub = -1) -> AreaEntry& {
    AreaEntry& area = cfg.areas[static_cast<size_t>(cfg.areaCount)];
    ++cfg.areaCount;
    area.areatype = areatype;
    area.duptag = static_cast<int16_t>(cfg.areaCount);
    area.tag = tag;
    area.hubs[0] = static_cast<int16_t>(hub);
    if ((areatype & AREA_STYLE_TW) != 0) area.conference = static_cast<int16_t>(++conference);
    if ((areatype & AREA_STYLE_MSG) != 0) {
      area.msgDirectory = root + "areas/" + std::to_string(cfg.areaCount) + "/";
      if ((areatype & AREA_STYLE_TW) == 0 && (areatype & AREA_NETMAIL) != 0) area.conference = 0;
    }
    return area;
  };
  add(3, "2:250/1.0").title = "Our netmail";
  add(5, "2:250/2.0");
  add(7 | AOPT_UPDATE_MSG, "21:1/100.0").origin = "Netmail origin";
  add(3, "BADMSG");
  add(2, "DUPLICATES");
  const uint16_t kinds[] = {4, 6, 2};
  while (cfg.areaCount < kMaxAreas) {
    const int number = cfg.areaCount + 1;
    uint16_t areatype = kinds[number % 3];
    if (number % 5 == 0) areatype |= AOPT_KEEP_CONTROL | AOPT_NO_DUPE_CHECK;
    std::string tag = "ECHO." + std::to_string(number);
    if (number == 99) tag = "A.VERY.LONG.ECHO.TAG.OF.THIRTY";
    if (number == kMaxAreas) tag = "THE.LAST.AREA";
    AreaEntry& area = add(areatype, tag, number % 10);
    if (number % 7 == 0) area.title = "Conference number " + std::to_string(number);
    if (number % 11 == 0) area.origin = "Origin of area " + std::to_string(number);
  }
  AreaEntry& last = cfg.areas[kMaxAreas - 1];
  last.hubs[0] = 9;
  last.title = "The last of 256";
  last.origin = "An origin line of forty characters, full";
  return cfg;
}

// One row of the side window from its label on: the value one blank
// behind the label, cut and padded to the frame.
std::string SideRow(const std::string& label, const std::string& value) {
  return Padded(label + " " + value, 39) + kDoubleBar;
}

struct SideWindow {
  std::string title, type, style, echotag, directory, conference, hub, source, origin;
};

class BigConfiguration : public ::testing::Test {
 protected:
  std::string Path() const { return dir / "twts.cfg"; }

  // The tags of areas top to top + 17 in the list's rows, the one at
  // `at` highlighted.
  void ExpectAreaRows(int top, int at) {
    auto shown = [&] {
      for (int row = 0; row < kListRows; ++row) {
        const AreaEntry& area = model.areas[static_cast<size_t>(top + row)];
        const int screenRow = kAreaListFirstRow + row;
        std::string want = Padded(*area.tag, kAreaListWidth) + kBar;
        std::string got;
        for (int col = kAreaListCol; col < 80; ++col) got += run.pty.Cell(screenRow, col).text;
        if (got != want) return false;
        if (run.pty.Cell(screenRow, kAreaListCol).reverse != (top + row == at)) return false;
      }
      return true;
    };
    ASSERT_TRUE(run.pty.WaitUntil(shown)) << "areas " << top + 1 << " to " << top + kListRows << ", area " << at + 1
                                          << " highlighted\n"
                                          << run.pty.Dump();
  }
  void ExpectSide(const SideWindow& w) {
    const std::pair<const char*, const std::string*> rows[] = {
        {"Title:", &w.title},         {"Type:", &w.type},
        {"Style:", &w.style},         {"Echotag:", &w.echotag},
        {"Directory:", &w.directory}, {"Tarnwick Conference:", &w.conference},
        {"Hub:", &w.hub},             {"Source:", &w.source},
        {"ORIGIN:", &w.origin},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
      run.ExpectRow(12 + static_cast<int>(i), SideRow(rows[i].first, *rows[i].second), 7);
    }
  }
  std::string AreaDir(int number) const { return (dir / "areas/" + std::to_string(number) + "/").substr(0, 28); }

  ScratchDir dir;
  Config model = BigModel(dir.path());
  EditorRun run;
};

TEST_F(BigConfiguration, ListedScrolledAndSavedUnchanged) {
  const LocalTime made{2026, 3, 7, 14, 3, 9, 6};
  TerminateDirectories(model);
  const std::string original = ConfigFileText(model, made);
  // The file is the writer's form, as the editor saves it.
  for (const std::string& line :
       {std::string(";Created by TWCONFIG  Version 2.00  on Sat Mar  7 14:03:09 2026\r\n"),
        std::string("\r\nHUB UPLINK     2:250/10.0           Z C 2:250/1.0  \r\n"),
        std::string("\r\nHUB LastHub    2:259/19.0           N I 2:250/2.0  \r\n"),
        "\r\n;" + std::string(47, ' ') + "*.MSG Netmail Area\r\nAREA 5  2 " + dir.path() + "areas/2/ 2:250/2.0\r\n",
        "\r\nAREA 135  3  2 " + dir.path() + "areas/3/ 21:1/100.0\r\nORIGIN 3 Netmail origin" + std::string(26, ' ') +
            "\r\n",
        std::string("\r\nAREA 2  5  4 DUPLICATES\r\n"),
        "\r\nAREA 4 99 " + dir.path() + "areas/99/ A.VERY.LONG.ECHO.TAG.OF.THIRTY LastHub\r\nORIGIN 99 Origin of area 99" +
            std::string(23, ' ') + "\r\n",
        "\r\nAREA 1542 100 67 " + dir.path() + "areas/100/ ECHO.100 UPLINK\r\n",
        ";" + std::string(47, ' ') + "Dual TWMSG/*.MSG Echomail\r\nAREA 6 256 171 " + dir.path() +
            "areas/256/ THE.LAST.AREA LastHub\r\nORIGIN 256 An origin line of forty characters, full\r\n"
            "TITLE 256 The last of 256\r\n;\r\n; Number of file handles"}) {
    ASSERT_NE(original.find(line), std::string::npos) << line << "\n" << original;
  }
  WriteFileBytes(Path(), original);

  run.Start(dir.path());
  run.ExpectPrimary("2:250/1.0");
  run.Keys("e");
  run.Expect("Delete Echo Conference");
  run.Keys(std::string(kDown) + kEnter);
  run.Expect(" Echo Areas ");
  run.Expect(" Area Definition ");

  const SideWindow netmail{"Our netmail", "Netmail", "Tarnwick", "", "", "1", "", "2:250/1.0", ""};
  const SideWindow dual{"", "Netmail", "Dual Tarnwick/*.MSG", "", AreaDir(3), "2", "", "21:1/100.0",
                        "Netmail origin"};
  const SideWindow badmsg{"", "BADMSG", "Tarnwick", "", "", "3", "", "", ""};
  const SideWindow duplicates{"", "Duplicates", "Tarnwick", "", "", "4", "", "", ""};
  const SideWindow longTag{"", "Echomail", "*.MSG", "A.VERY.LONG.ECHO.TAG.OF.THIRTY", AreaDir(99), "", "LastHub",
                           "", "Origin of area 99"};
  const SideWindow echo154{"Conference number 154", "Echomail", "Dual Tarnwick/*.MSG", "ECHO.154", AreaDir(154),
                           "103", "POINTS", "", "Origin of area 154"};
  const SideWindow last{"The last of 256", "Echomail", "Dual Tarnwick/*.MSG", "THE.LAST.AREA", AreaDir(256), "171",
                        "LastHub", "", "An origin line of forty charac"};
  struct Step {
    std::string keys;
    int top;  // the area in the list's first row, from 0
    int at;   // the highlighted one
    const SideWindow* side;
  } steps[] = {
      {"", 0, 0, &netmail},
      {Repeat(kDown, 2), 0, 2, &dual},
      {kDown, 0, 3, &badmsg},
      {kDown, 0, 4, &duplicates},
      {Repeat(kDown, 13), 0, 17, nullptr},  // the last row before the list scrolls
      {kDown, 1, 18, nullptr},
      {Repeat(kDown, 80), 81, 98, &longTag},
      {Repeat(kDown, 55), 136, 153, &echo154},
      {Repeat(kDown, 102), 238, 255, &last},  // top to bottom
      {kDown, 0, 0, &netmail},                // and round to the first
      {kUp, 238, 255, &last},                 // and back
      {kHome, 0, 0, &netmail},
      {kEnd, 238, 255, &last},
      {Repeat(kUp, 18), 237, 237, nullptr},   // up from the bottom: the list scrolls at its first row
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("area " + std::to_string(step.at + 1));
    run.Keys(step.keys);
    ExpectAreaRows(step.top, step.at);
    if (step.side != nullptr) ExpectSide(*step.side);
  }
  run.Keys(kEsc);
  run.ExpectGone(" Echo Areas ");
  run.ExpectGone(" Area Definition ");
  run.ExpectHelp("Delete existing echo conferences.");

  // The hub list of Edit Echo Hub, the last item: every hub with its
  // addresses and letters on the help line (normal shown as N).
  run.Keys(kEnd);
  run.ExpectHelp("Edit an existing Echo Hub");
  run.Keys(kEnter);
  run.Expect(" Defined Hubs ");
  const char* helps[] = {
      "2:250/1.0 to 2:250/10.0 Compress=Z Mail=C", "2:250/1.0 to 2:251/11.0 Compress=N Mail=N",
      "2:250/2.0 to 2:252/12.0 Compress=R Mail=H", "2:250/1.0 to 2:253/13.0 Compress=A Mail=I",
      "2:250/1.0 to 2:254/14.0 Compress=X Mail=N", "2:250/2.0 to 2:255/15.0 Compress=L Mail=C",
      "21:1/100.0 to 21:1/1.0 Compress=P Mail=N",  "2:250/1.0 to 2:257/17.0 Compress=O Mail=H",
      "2:250/1.0 to 2:258/18.0 Compress=Z Mail=H", "2:250/2.0 to 2:259/19.0 Compress=N Mail=I",
  };
  auto expectHub = [&](int at) {
    SCOPED_TRACE("hub " + std::to_string(at + 1));
    run.ExpectHelp(Padded(helps[at], 80));
    for (int i = 0; i < kMaxHubs; ++i) {
      const int row = kHubListFirstRow + i;
      run.ExpectRow(row, Padded(model.hubs[static_cast<size_t>(i)].name, kHubListWidth) + kBar, kHubListCol);
      EXPECT_EQ(run.pty.Cell(row, kHubListCol).reverse, i == at) << run.pty.Dump();
    }
  };
  expectHub(0);
  for (int at = 1; at < kMaxHubs; ++at) {
    run.Keys(kDown);
    expectHub(at);
  }
  run.Keys(kDown);
  expectHub(0);
  run.Keys(kUp);
  expectHub(9);
  run.Keys(kHome);
  expectHub(0);
  run.Keys(kEnd);
  expectHub(9);
  run.Keys(kEsc);
  run.ExpectGone(" Defined Hubs ");

  run.UpdateAndExit();
  // Only the creation comment is made anew, with the date of the save;
  // every other line is what was read.
  const std::string saved = ReadFileBytes(Path());
  const std::vector<std::string> before = SplitLines(original);
  const std::vector<std::string> after = SplitLines(saved);
  ASSERT_EQ(after.size(), before.size()) << saved;
  EXPECT_TRUE(std::regex_match(after[1], std::regex(";Created by TWCONFIG  Version 2\\.00  on "
                                                    "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
                                                    "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                    "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}")))
      << after[1];
  for (size_t i = 0; i < before.size(); ++i) {
    if (i != 1) {
      EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
    }
  }
  EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
  EXPECT_EQ(ReadFileBytes(dir / "twts.bak"), original);
  EXPECT_TRUE(tw::testing::HasLogLine(ReadFileBytes(dir / "tw.log"), "* Updating configuration file twts.cfg."))
      << ReadFileBytes(dir / "tw.log");
}

}  // namespace
}  // namespace tw::config
