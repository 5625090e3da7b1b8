// The real twconfig in a pseudo-terminal over whole systems: a full
// configuration of 10 hubs and 256 areas read, listed and saved again
// unchanged, and a system defined on the screens whose file the tosser,
// the scanner and the base tool then run on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <span>
#include <string>
#include <utility>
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
using namespace testing::keys;
using tw::testing::ReadFileBytes;
using tw::testing::ScratchDir;
using tw::testing::WriteFileBytes;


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


// ---- the programs of the suite on a file the editor wrote

// One message of a packet: its fixed words, texts and the text behind them.
struct PacketMessage {
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0;
  std::string date, to, from, subject, text;
};

struct PacketFile {
  PacketHeader header;
  std::vector<PacketMessage> messages;
  bool ended = false;  // the terminating zero word and nothing behind it
};

PacketFile ReadPacketFile(const std::string& bytes) {
  PacketFile p;
  if (bytes.size() < kPacketHeaderSize) return p;
  p.header = DecodePacketHeader(
      std::span<const uint8_t, kPacketHeaderSize>(reinterpret_cast<const uint8_t*>(bytes.data()), kPacketHeaderSize));
  size_t at = kPacketHeaderSize;
  auto word = [&](size_t i) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
  };
  auto text = [&](std::string& out) {
    size_t end = bytes.find('\0', at);
    if (end == std::string::npos) return false;
    out = bytes.substr(at, end - at);
    at = end + 1;
    return true;
  };
  while (at + 2 <= bytes.size()) {
    if (word(at) == 0) {
      p.ended = at + 2 == bytes.size();
      break;
    }
    if (at + 14 > bytes.size()) break;
    PacketMessage m;
    m.origNode = word(at + 2);
    m.destNode = word(at + 4);
    m.origNet = word(at + 6);
    m.destNet = word(at + 8);
    at += 14;
    if (!text(m.date) || !text(m.to) || !text(m.from) || !text(m.subject) || !text(m.text)) break;
    p.messages.push_back(m);
  }
  return p;
}

std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A scratch system: work/ (TWTS.CFG; the programs run here), msg/ (the
// message base), in/, out/, net/ (the mailer's netmail directory),
// netarea/ (the *.MSG netmail area) and the log tw.log.
class ScratchSystem : public ::testing::Test {
 protected:
  ScratchSystem() {
    for (const char* d : {"work", "msg", "in", "out", "net", "netarea"}) std::filesystem::create_directory(dir / d);
  }
  std::string Path(const std::string& name) const { return dir / name; }
  std::string Config() const { return Path("work/twts.cfg"); }

  // One of the suite's programs in work/, its standard error read too.
  tw::testing::RunResult Run(const std::string& program, const std::vector<std::string>& args = {}) const {
    return tw::testing::FinishProgram(
        tw::testing::StartProgram(Bin(program), args, Path("work"), "", tw::testing::ErrStream::kPipe));
  }

  // In the open System menu: one own address through its form.
  static void AddAddress(EditorRun& run, const std::string& zone, const std::string& net, const std::string& node) {
    run.Keys("a");
    run.Expect(" Address Definition ");
    run.Keys(zone + kEnter + net + kEnter + node + kEnter + kEnter);
    run.ExpectGone(" Address Definition ");
  }
  // In the open File menu: the item of key letter set to value.
  static void SetName(EditorRun& run, const std::string& key, const std::string& value) {
    run.Keys(key);
    run.Expect(" Directory ");
    run.Keys(value);
    run.Expect(value);
    run.Keys(kEnter);
    run.ExpectGone("\xe2\x94\x80 Directory \xe2\x94\x80");  // the pop-up's title in its frame
  }
  // With Add Echo Hub highlighted: a hub from its form, the source address
  // and the flavour chosen from their lists by the number of Downs from the
  // first entry, and compression None (plain packets, no packer needed).
  static void AddHub(EditorRun& run, const std::string& name, const std::string& address, int source, int flavour) {
    run.Keys(kEnter);
    run.Expect(" Hub Definition ");
    run.Keys(name + kEnter + address + kEnter);
    run.ExpectHelp("The address you want to send mail to this hub from.");
    run.Keys(Repeat(kDown, source) + kEnter);
    run.Expect(" Mail Type ");
    run.Keys(Repeat(kDown, flavour) + kEnter);
    run.Expect(" Compression ");
    run.ExpectHelp("*.PKT files will be produced");
    run.Keys(kEnter);
    run.ExpectGone(" Hub Definition ");
  }

  ScratchDir dir;
};

TEST_F(ScratchSystem, TossAndScanOnTheFileTheEditorWrote) {
  // The first run of the editor makes the file: addresses, names, mailer,
  // directories and two hubs of plain packets, one normal, one crash.
  EditorRun first;
  first.Start(Path("work"));
  first.Expect(" Creating File ");
  first.Keys(" ");
  first.ExpectGone(" Creating File ");
  first.Keys(kEnter);
  first.Expect("Add Address");
  AddAddress(first, "2", "250", "1");
  AddAddress(first, "2", "251", "5");
  first.ExpectPrimary("2:250/1.0");
  first.Keys("o");
  first.ExpectHelp("Input the default origin line to be placed in messages.");
  first.Keys("The Scratch Board");
  first.Expect("The Scratch Board");
  first.Keys(kEnter);
  first.ExpectGone("The Scratch Board");
  first.Keys("s");
  first.ExpectHelp("Specify who you are to the external (Mail) world");
  first.Keys(std::string("Jo Sysop") + kEnter);
  first.ExpectGone("Jo Sysop");
  first.Keys("t");
  first.Expect("BinkleyTerm");
  first.Keys(kEnter);
  first.ExpectGone("FrontDoor");
  first.Keys(kRight);
  first.Expect("Tarnwick Message Directory");
  SetName(first, "t", Path("msg/"));
  SetName(first, "i", Path("in/"));
  SetName(first, "o", Path("out/"));
  SetName(first, "m", Path("net/"));
  SetName(first, "l", Path("tw.log"));
  first.Keys(kRight);
  first.Expect("Add Echo Hub");
  first.Keys(Repeat(kDown, 3));
  first.ExpectHelp("Add a new echo hub to recieve/send mail to");
  AddHub(first, "uplink", "2:250/10", 0, 0);
  AddHub(first, "other", "2:251/20", 1, 1);
  // The areas through the area definition form, each conference's base
  // made by the editor when asked: two echo areas in the base, one for each
  // hub, a netmail area of *.MSG files, BADMSG and DUPLICATES.
  first.Keys(kHome);
  first.ExpectHelp("Add a new echo conference for processing by TWToss/TWScan.");
  const std::string down = kDown;
  const std::string enter = kEnter;
  // The next item of the field menu, and entry k of its list: from the
  // first item, Area Type, then Area Style.
  auto kind = [&](int k) { return down + enter + Repeat(kDown, k) + enter; };
  auto style = kind;
  auto conference = [&](int number) {
    first.Keys(down + enter + std::to_string(number) + enter);
    first.Expect(" Initialize? (Y/N) ");
    first.Keys("y");
    first.ExpectGone(" Initialize? (Y/N) ");
  };
  auto form = [&](const std::function<void()>& fill) {
    first.Keys(kEnter);
    first.Expect("F1 to Save");
    fill();
    first.Keys(kF1);
    first.ExpectGone("F1 to Save");
  };
  auto echo = [&](const std::string& tag, int number, int hub) {
    form([&] {
      first.Keys(kind(0) + style(0) + down + enter + tag + enter);
      conference(number);
      first.Keys(down + enter + Repeat(kDown, hub) + enter);
      first.Expect("Hub: " + std::string(hub == 0 ? "UPLINK" : "OTHER"));
    });
  };
  echo("tw.chat", 1, 0);
  echo("TW.NEWS", 2, 1);
  form([&] {
    first.Keys(kind(1) + style(1) + down + enter + Path("netarea/") + enter);
    first.Keys(down + enter + enter);  // Source address: the primary
    first.Expect("Source: 2:250/1.0");
  });
  form([&] {
    first.Keys(kind(2) + style(0));
    conference(3);
  });
  form([&] {
    first.Keys(kind(3) + style(0));
    conference(4);
  });
  first.UpdateAndExit();
  const std::string made = ReadFileBytes(Config());
  for (const std::string& line : {
           "\r\nLOGFILE " + Path("tw.log") + "\r\n",
           std::string("\r\nSYSOP Jo Sysop\r\n"),
           "\r\nPrimary 2:250/1.0" + std::string(17, ' ') + " ; Primary (default) address)\r\n"
           "Aka 2:251/5.0" + std::string(17, ' ') + " ; Address 1\r\n",
           std::string("\r\nOrigin 0 The Scratch Board\r\n"),
           std::string("\r\nMAILER BinkleyTerm\r\n"),
           "\r\nNETMAIL " + Path("net/") + "\r\n",
           "\r\nTARNWICK " + Path("msg/") + "\r\n",
           "\r\nOUTBOUND " + Path("out/") + "\r\n",
           "\r\nINBOUND " + Path("in/") + "\r\n",
           std::string("\r\nHUB UPLINK     2:250/10.0           N F 2:250/1.0  \r\n"
                       "HUB OTHER      2:251/20.0           N C 2:251/5.0  \r\n;\r\n;Area Definitions\r\n"),
       }) {
    EXPECT_NE(made.find(line), std::string::npos) << line << "\n" << made;
  }

  const std::string& saved = made;
  const std::string label = ";" + std::string(47, ' ');
  const std::string areas = ";Area Definitions\r\n;----------------\r\n"
                            ";AREA areatype duptag <type dependent information>\r\n"
                            ";See manual for areatype definition.\r\n" +
                            label + "TWMSG Echomail Area\r\nAREA 2  1  1 TW.CHAT UPLINK\r\n" +
                            label + "TWMSG Echomail Area\r\nAREA 2  2  2 TW.NEWS OTHER\r\n" +
                            label + "*.MSG Netmail Area\r\nAREA 5  3 " + Path("netarea/") + " 2:250/1.0\r\n" +
                            label + "TWMSG Netmail Area\r\nAREA 3  4  3 BADMSG\r\n" +
                            label + "TWMSG Echomail Area\r\nAREA 2  5  4 DUPLICATES\r\n"
                            ";\r\n; Number of file handles available for TWTS use\r\n";
  EXPECT_NE(saved.find(areas), std::string::npos) << saved;
  EXPECT_EQ(saved.substr(saved.size() - 22), ";*** END OF FILE ***\r\n");
  EXPECT_EQ(saved.find("\r\nArea "), std::string::npos);  // nothing left behind the writer's end
  // The conferences' three files, as the editor seeded them.
  for (int conference : {1, 2, 3, 4}) {
    for (const char* ending : {"PTR", "DAT", "IDX"}) {
      EXPECT_TRUE(std::filesystem::exists(Path("msg/TWMSG0" + std::to_string(conference) + "." + ending)))
          << conference << ending;
    }
  }

  // A packet from the hub: an echomail message for TW.CHAT and a netmail
  // message for us.
  tw::testing::PacketBuilder()
      .From("2:250/10")
      .To("2:250/1")
      .Echo("TW.CHAT", tw::testing::EchoText("Hello from the hub.\r", "2:250/10"))
      .FromName("Hub Sysop")
      .ToName("All")
      .Subject("Greetings")
      .Netmail("Netmail text.\r")
      .FromName("Ann Remote")
      .ToName("Jo Sysop")
      .Subject("A private word")
      .WriteTo(Path("in/0a1b2c3d.pkt"));
  tw::testing::RunResult tossed = Run("twtoss");
  ASSERT_EQ(tossed.exitCode, 0) << tossed.out << tossed.err;
  EXPECT_TRUE(FileNames(Path("in")).empty());
  tw::testing::RunResult shown = Run("twbase", {"-Ctwts.cfg", "show", Path("msg/"), "1", "2"});
  ASSERT_EQ(shown.exitCode, 0) << shown.out << shown.err;
  for (const char* text : {"From:    Hub Sysop\n", "To:      All\n", "Subject: Greetings\n", "\nHello from the hub.\n"}) {
    EXPECT_NE(shown.out.find(text), std::string::npos) << text << "\n" << shown.out;
  }
  for (int conference : {2, 3, 4}) EXPECT_EQ(tw::testing::ReadConference(Path("msg/"), conference).tossed(), 0u);
  ASSERT_EQ(FileNames(Path("netarea")), std::vector<std::string>{"1.MSG"});
  const std::string stored = ReadFileBytes(Path("netarea/1.MSG"));
  ASSERT_GT(stored.size(), kStoredHeaderSize);
  StoredMessageHeader header = DecodeStoredHeader(
      std::span<const uint8_t, kStoredHeaderSize>(reinterpret_cast<const uint8_t*>(stored.data()), kStoredHeaderSize));
  EXPECT_EQ(header.from, "Ann Remote");
  EXPECT_EQ(header.to, "Jo Sysop");
  EXPECT_EQ(header.subject, "A private word");
  EXPECT_EQ(header.origNet, 250);
  EXPECT_EQ(header.origNode, 10);
  EXPECT_EQ(header.destNode, 1);
  EXPECT_NE(stored.find("Netmail text.\r", kStoredHeaderSize), std::string::npos);

  // Our answers, written into both echo conferences, leave for their hubs.
  for (const auto& [conference, subject] : {std::pair{"1", "Re: Greetings"}, std::pair{"2", "News from here"}}) {
    tw::testing::RunResult posted =
        Run("twbase", {"-Ctwts.cfg", "post", Path("msg/"), conference, "--from", "Jo Sysop", "--to", "All",
                       "--subject", subject, "--text", std::string("Written in ") + conference + ".", "--echo"});
    ASSERT_EQ(posted.exitCode, 0) << posted.out << posted.err;
  }
  tw::testing::RunResult scanned = Run("twscan");
  ASSERT_EQ(scanned.exitCode, 0) << scanned.out << scanned.err;
  // Plain packets for BinkleyTerm: NETNNODE in hexadecimal, the flavour in
  // the extension (OUT normal, CUT crash); they need no routing line.
  ASSERT_EQ(FileNames(Path("out")), (std::vector<std::string>{"00FA000A.OUT", "00FB0014.CUT"}));
  struct Sent {
    const char* file;
    int fromNet, fromNode, toNet, toNode;
    const char* tag;
    const char* subject;
    const char* text;
  } sent[] = {
      {"00FA000A.OUT", 250, 1, 250, 10, "TW.CHAT", "Re: Greetings", "Written in 1."},
      {"00FB0014.CUT", 251, 5, 251, 20, "TW.NEWS", "News from here", "Written in 2."},
  };
  for (const Sent& s : sent) {
    SCOPED_TRACE(s.file);
    PacketFile p = ReadPacketFile(ReadFileBytes(Path("out/") + s.file));
    EXPECT_TRUE(p.ended);
    PacketAddresses addresses = DecodePacketAddresses(p.header, 2);
    EXPECT_EQ(FormatAddress(addresses.origin), "2:" + std::to_string(s.fromNet) + "/" + std::to_string(s.fromNode) + ".0");
    EXPECT_EQ(FormatAddress(addresses.destination), "2:" + std::to_string(s.toNet) + "/" + std::to_string(s.toNode) + ".0");
    // Only the answer: the tossed message came from the hub and is not sent back.
    ASSERT_EQ(p.messages.size(), 1u);
    const PacketMessage& m = p.messages[0];
    EXPECT_EQ(m.origNet, s.fromNet);
    EXPECT_EQ(m.origNode, s.fromNode);
    EXPECT_EQ(m.destNet, s.toNet);
    EXPECT_EQ(m.destNode, s.toNode);
    EXPECT_EQ(m.from, "Jo Sysop");
    EXPECT_EQ(m.to, "All");
    EXPECT_EQ(m.subject, s.subject);
    EXPECT_EQ(m.text.substr(0, std::string_view(s.tag).size() + 7), std::string("AREA:") + s.tag + "\r\n");
    EXPECT_NE(m.text.find(std::string("\r\n") + s.text + "\r\n"), std::string::npos) << m.text;
    EXPECT_NE(m.text.find(" * Origin: The Scratch Board (2:" + std::to_string(s.fromNet) + "/" +
                          std::to_string(s.fromNode) + ".0)\r\n"),
              std::string::npos)
        << m.text;
  }
  for (int conference : {1, 2}) {
    tw::testing::Conference c = tw::testing::ReadConference(Path("msg/"), conference);
    tw::testing::ExpectSound(c);
    ASSERT_FALSE(c.records.empty());
    EXPECT_TRUE(c.records.back().sent()) << conference;
  }
  const std::string log = ReadFileBytes(Path("tw.log"));
  // Every program logs into the file the editor named (the editor itself
  // only once a run starts with it configured: this one made the file).
  for (const std::string& line : {
           std::string("* Packet from 2:250/10.0 to 2:250/1.0 (TWTS 2, Type = 2+)"),
           std::string("* Netmail message from 2:250/10.0"),
           std::string("* Posted message #3 in conference 1 from Jo Sysop to All"),
           std::string("* Echomail area 1 (TW.CHAT) - 1 messages sent"),
           std::string("* Echomail area 2 (TW.NEWS) - 1 messages sent"),
           "* Created/Updated " + Path("out/00FA000A.OUT"),
           "* Created/Updated " + Path("out/00FB0014.CUT"),
       }) {
    EXPECT_TRUE(tw::testing::HasLogLine(log, line)) << line << "\n" << log;
  }
}

}  // namespace
}  // namespace tw::config
