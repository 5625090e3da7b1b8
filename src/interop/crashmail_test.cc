// Mail between this suite and another tosser (crashmail, from Debian):
// what TWScan sends is tossed there into *.msg areas, and what that tosser
// and its packet writer send is tossed here by TWToss.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "common/testing/fake_platform.h"
#include "interop/testing/crashmail_node.h"
#include "interop/testing/our_system.h"
#include "interop/testing/process.h"

namespace tw::interop {
namespace {

using tw::testing::ReadFileBytes;
using tw::testing::ScratchDir;
using tw::testing::WriteFileBytes;

// A board text as TWScan sends it: its 01h line ends become CR, and
// bytes 80h and above go out as blanks.
std::vector<std::string> SentLines(const std::string& text) {
  std::string wire = text;
  for (char& c : wire) {
    if (c == '\x01') c = '\r';
    if (static_cast<unsigned char>(c) >= 0x80) c = ' ';
  }
  return TextLines(wire);
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The lines of a log that begin with a severity character.
std::vector<std::string> LinesStarting(const std::string& log, char severity) {
  std::vector<std::string> found;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == severity) found.push_back(line);
    start = end + 1;
  }
  return found;
}

// The files a BinkleyTerm routing file hands to the mailer: each line's
// path without its leading action character.
std::vector<std::string> RoutedFiles(const std::string& flo) {
  std::vector<std::string> files;
  for (const std::string& line : TextLines(flo + "\r")) {
    std::string path = line;
    while (!path.empty() && (path.back() == '\r' || path.back() == '\n')) path.pop_back();
    if (!path.empty() && (path[0] == '^' || path[0] == '#' || path[0] == '~')) path.erase(0, 1);
    if (!path.empty()) files.push_back(path);
  }
  return files;
}

// Every message posted on our board, in the conference of its area.
struct Posted {
  int conference;
  std::string tag;
  BoardPost post;
};

std::vector<Posted> EchoPosts() {
  std::string longText;
  for (int i = 1; i <= 6; ++i) {
    longText += "Line " + std::to_string(i) + " of a text that fills more than one block of the data file.\x01";
  }
  return {
      {1, "TW.ONE", {"03-07-26 13:58:00", "Jane Doe", "All", "First post", "Hello from the board.\x01Second line.\x01"}},
      {1, "TW.ONE", {"03-07-26 14:02:10", "Jane Doe", "Hub Sysop", "Long one", longText}},
      {2, "TW.TWO",
       {"03-08-26 09:15:00", "Bob Smith", "All", "Gr\x81\xE1" "e", "Code page 437: Gr\x81\xE1" "e, caf\x82.\x01"}},
  };
}

// --- Our packets, tossed by crashmail -------------------------------------

struct OutboundCase {
  const char* name;
  const char* compression;  // the hub's compression letter
};

void PrintTo(const OutboundCase& c, std::ostream* os) { *os << c.name; }

class InteropCrashmailTossesOurs : public ::testing::TestWithParam<OutboundCase> {};

TEST_P(InteropCrashmailTossesOurs, EveryMessageArrivesInItsAreaIntact) {
  ASSERT_FALSE(RequireTool("crashmail").empty());
  ScratchDir dir;
  OurSystem ours(dir / "ours/", "1:100/1");
  CrashmailNode hub(dir / "hub/", "1:100/5");
  ours.WriteConfig(std::string("HUB HUB5 1:100/5 ") + GetParam().compression + " F 1:100/1\n"
                   "Area 3 0 9 1:100/1.0\n"
                   "Area 3 0 3 BADMSG\n"
                   "Area 2 4 4 DUPLICATES\n"
                   "Area 2 1 1 TW.ONE HUB5\n"
                   "Area 2 2 2 TW.TWO HUB5\n");
  for (int c : {1, 2, 3, 4, 9}) ours.Seed(c);
  for (const Posted& p : EchoPosts()) ours.Post(p.conference, p.post);
  hub.AddLink("1:100/1");
  hub.AddArea("TW.ONE", {"1:100/1"});
  hub.AddArea("TW.TWO", {"1:100/1"});
  hub.WriteConfig();

  ProgramResult scan = ours.Run("twscan");
  ASSERT_EQ(scan.exitCode, 0) << scan.output;

  // What the mailer would carry across: the routed bundles, or the plain
  // packet under a name ending in .pkt.
  if (std::string(GetParam().compression) == "N") {
    ASSERT_EQ(ours.Files("out"), std::vector<std::string>{"00640005.OUT"});
    std::filesystem::copy_file(ours.Dir("out/00640005.OUT"), hub.Dir("in/0a1b2c3d.pkt"));
  } else {
    ASSERT_TRUE(std::filesystem::exists(ours.Dir("out/00640005.FLO"))) << ours.Log();
    std::vector<std::string> routed = RoutedFiles(ReadFileBytes(ours.Dir("out/00640005.FLO")));
    ASSERT_EQ(routed.size(), 1u);
    std::filesystem::copy_file(routed[0], hub.Dir("in/") + std::filesystem::path(routed[0]).filename().string());
  }

  ProgramResult toss = hub.Run({"TOSS"});
  ASSERT_EQ(toss.exitCode, 0) << toss.output;
  std::string log = hub.Log();
  EXPECT_NE(log.find("Imported messages:      3"), std::string::npos) << log;
  EXPECT_NE(log.find("Bad messages:      0   Duplicate messages:      0"), std::string::npos) << log;
  EXPECT_TRUE(hub.Messages("BAD").empty());
  EXPECT_TRUE(hub.Files("in").empty());

  const std::regex msgid("\x01MSGID: 1:100/1 [0-9a-f]+");
  for (const char* tag : {"TW.ONE", "TW.TWO"}) {
    SCOPED_TRACE(tag);
    std::vector<StoredFile> arrived = hub.Messages(tag);
    std::vector<Posted> expected;
    for (const Posted& p : EchoPosts()) {
      if (p.tag == tag) expected.push_back(p);
    }
    ASSERT_EQ(arrived.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const BoardPost& sent = expected[i].post;
      const StoredFile& got = arrived[i];
      SCOPED_TRACE(got.name);
      EXPECT_EQ(got.header.from, sent.from);
      EXPECT_EQ(got.header.to, sent.to);
      EXPECT_EQ(got.header.subject, sent.subject);
      // The text: an empty line where the AREA line was, the MSGID, the
      // board's lines, the tear and origin lines, and the SEEN-BY and
      // PATH lines that begin with our node (the hub adds its own).
      std::vector<std::string> lines = TextLines(got.text);
      std::vector<std::string> body = SentLines(sent.text);
      ASSERT_EQ(lines.size(), body.size() + 7) << got.text;
      EXPECT_EQ(lines[0], "");
      EXPECT_TRUE(std::regex_match(lines[1], msgid)) << lines[1];
      for (size_t k = 0; k < body.size(); ++k) EXPECT_EQ(lines[2 + k], body[k]);
      size_t at = 2 + body.size();
      EXPECT_EQ(lines[at], "");
      EXPECT_EQ(lines[at + 1], "--- TWScan v2.61\xE1");
      EXPECT_EQ(lines[at + 2], " * Origin: Tarnwick Test Board (1:100/1.0)");
      EXPECT_TRUE(StartsWith(lines[at + 3], "SEEN-BY: 100/1")) << lines[at + 3];
      EXPECT_TRUE(StartsWith(lines[at + 4], "\x01PATH: 100/1")) << lines[at + 4];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Outbound, InteropCrashmailTossesOurs,
                         ::testing::Values(OutboundCase{"ZipBundle", "Z"}, OutboundCase{"PlainPacket", "N"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Netmail written on our board goes out as a stored message (twscan), is
// packed into the hub's plain packet (twpack) and tossed by crashmail into
// its netmail area.
TEST(InteropCrashmailTossesOurNetmail, PackedByTwpack) {
  ASSERT_FALSE(RequireTool("crashmail").empty());
  ScratchDir dir;
  OurSystem ours(dir / "ours/", "1:100/1");
  CrashmailNode hub(dir / "hub/", "1:100/5");
  ours.WriteConfig("HUB HUB5 1:100/5 Z F 1:100/1\n"
                   "Area 3 0 9 1:100/1.0\n"
                   "Area 3 0 3 BADMSG\n"
                   "Area 2 4 4 DUPLICATES\n");
  for (int c : {3, 4, 9}) ours.Seed(c);
  BoardPost post{"03-07-26 13:58:00", "Jane Doe", "Hub Sysop", "<NM>1:100/5 A private word",
                 "Only for you.\x01Second line.\x01"};
  post.isPrivate = true;
  ours.Post(9, post);
  hub.AddLink("1:100/1");
  hub.WriteConfig();

  ProgramResult scan = ours.Run("twscan");
  ASSERT_EQ(scan.exitCode, 0) << scan.output << ours.Log();
  ProgramResult pack = ours.Run("twpack");
  ASSERT_EQ(pack.exitCode, 0) << pack.output << ours.Log();
  ASSERT_EQ(ours.Files("out"), std::vector<std::string>{"00640005.OUT"}) << ours.Log();
  std::filesystem::copy_file(ours.Dir("out/00640005.OUT"), hub.Dir("in/0a1b2c3e.pkt"));

  ProgramResult toss = hub.Run({"TOSS"});
  ASSERT_EQ(toss.exitCode, 0) << toss.output;
  std::string log = hub.Log();
  EXPECT_NE(log.find("Imported messages:      1"), std::string::npos) << log;
  EXPECT_NE(log.find("Bad messages:      0"), std::string::npos) << log;
  std::vector<StoredFile> arrived = hub.Messages("NETMAIL");
  ASSERT_EQ(arrived.size(), 1u) << log;
  const StoredFile& got = arrived[0];
  EXPECT_EQ(got.header.from, "Jane Doe");
  EXPECT_EQ(got.header.to, "Hub Sysop");
  EXPECT_EQ(got.header.subject, "A private word");
  EXPECT_EQ(got.header.origNet, 100);
  EXPECT_EQ(got.header.origNode, 1);
  EXPECT_EQ(got.header.destNet, 100);
  EXPECT_EQ(got.header.destNode, 5);
  EXPECT_TRUE(got.header.attribute & MSGATTR_PRIVATE);
  std::vector<std::string> lines = TextLines(got.text);
  std::vector<std::string> body;
  for (const std::string& l : lines) {
    if (l.empty() || l[0] != '\x01') body.push_back(l);
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\x01INTL 1:100/5 1:100/1"), lines.end()) << got.text;
  EXPECT_EQ(body, (std::vector<std::string>{"Only for you.", "Second line."})) << got.text;
}

// --- Their packets, tossed by TWToss --------------------------------------

// Our system for mail from the hub: a dual-style netmail area (base and
// netmsg/), TW.ONE in the base, TW.TWO kept only as *.MSG files (echo/).
OurSystem ReceivingSystem(const ScratchDir& dir) {
  OurSystem ours(dir / "ours/", "1:100/1");
  std::filesystem::create_directories(ours.Dir("netmsg"));
  std::filesystem::create_directories(ours.Dir("echo"));
  ours.WriteConfig("HUB HUB5 1:100/5 Z F 1:100/1\n"
                   "Area 7 0 9 " + ours.Dir("netmsg/") + " 1:100/1.0\n"
                   "Area 3 0 3 BADMSG\n"
                   "Area 2 4 4 DUPLICATES\n"
                   "Area 2 1 1 TW.ONE HUB5\n"
                   "Area 4 2 " + ours.Dir("echo/") + " TW.TWO HUB5\n");
  for (int c : {1, 3, 4, 9}) ours.Seed(c);
  return ours;
}

// The tossed-by line that closes every message stored in the base:
// 01h, " * Tossed by ", the program, " on yy/mm/dd  hh:mm:ss", 01h, blank.
bool IsTossedByLine(const std::string& s) {
  const std::string head = "\x01 * Tossed by TWToss v2.61\xE1 on ";
  if (s.size() != head.size() + 20 || s.compare(0, head.size(), head) != 0) return false;
  return std::regex_match(s.substr(head.size()), std::regex(R"(\d\d/\d\d/\d\d  \d\d:\d\d:\d\d\x01 )"));
}

TEST(InteropWeTossCrashmail, EchomailItExportedFromItsAreas) {
  ASSERT_FALSE(RequireTool("crashmail").empty());
  ScratchDir dir;
  OurSystem ours = ReceivingSystem(dir);
  CrashmailNode hub(dir / "hub/", "1:100/5");
  hub.AddLink("1:100/1");
  hub.AddArea("TW.ONE", {"1:100/1"});
  hub.AddArea("TW.TWO", {"1:100/1"});
  hub.WriteConfig();

  // Two messages as a reader leaves them in the hub's areas.
  StoredMessageHeader h;
  h.from = "Hub User";
  h.to = "Jane Doe";
  h.subject = "Re: First post";
  h.date = "07 Mar 26  14:00:00";
  h.origNet = 100;
  h.origNode = 5;
  h.destNet = 100;
  h.destNode = 1;
  h.attribute = MSGATTR_LOCAL;
  hub.WriteMessage("TW.ONE", 2, h,
                   "\x01MSGID: 1:100/5 1a2b3c4d\rHello back from the hub.\rSecond hub line.\r"
                   "--- Hub reader\r * Origin: The Hub (1:100/5)\r");
  h.to = "All";
  h.subject = "Only files here";
  h.date = "08 Mar 26  10:30:05";
  hub.WriteMessage("TW.TWO", 2, h,
                   "\x01MSGID: 1:100/5 1a2b3c4e\rKept as a stored message.\r"
                   "--- Hub reader\r * Origin: The Hub (1:100/5)\r");

  ProgramResult scan = hub.Run({"SCAN"});
  ASSERT_EQ(scan.exitCode, 0) << scan.output;
  std::vector<std::string> flows;
  for (const std::string& f : hub.Files("out")) {
    if (f.size() > 4 && f.substr(f.size() - 4) == ".flo") flows.push_back(f);
  }
  ASSERT_EQ(flows, std::vector<std::string>{"00640001.flo"}) << hub.Log();
  for (const std::string& bundle : RoutedFiles(ReadFileBytes(hub.Dir("out/00640001.flo")))) {
    std::filesystem::copy_file(bundle, ours.Dir("in/") + std::filesystem::path(bundle).filename().string());
  }

  ProgramResult toss = ours.Run("twtoss");
  ASSERT_EQ(toss.exitCode, 0) << toss.output;
  EXPECT_EQ(LinesStarting(ours.Log(), '-'), std::vector<std::string>{}) << ours.Log();
  EXPECT_TRUE(ours.Files("in").empty());

  // In the base: the names, subject and date, and the text without the
  // control lines, down to the origin line (the text's last line end is
  // not counted in its block), then the tossed-by line.
  tw::testing::Conference one = ours.Read(1);
  ASSERT_EQ(one.tossed(), 1u);
  const PointerRecord& r = one.records[1];
  EXPECT_EQ(r.fromName(), "Hub User");
  EXPECT_EQ(r.toName(), "Jane Doe");
  EXPECT_EQ(r.subject(), "Re: First post");
  EXPECT_EQ(r.date(), "03-07-26 14:00:00");
  std::string text = one.Text(r);
  const std::string kept =
      "Hello back from the hub.\x01Second hub line.\x01--- Hub reader\x01 * Origin: The Hub (1:100/5)";
  ASSERT_EQ(text.substr(0, kept.size()), kept) << text;
  EXPECT_TRUE(IsTossedByLine(text.substr(kept.size()))) << text;

  // As a stored message: the text as it came, control lines and all.
  std::vector<StoredFile> files = ReadStoredFiles(ours.Dir("echo"));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "1.MSG");
  EXPECT_EQ(files[0].header.from, "Hub User");
  EXPECT_EQ(files[0].header.to, "All");
  EXPECT_EQ(files[0].header.subject, "Only files here");
  EXPECT_EQ(files[0].header.date, "08 Mar 26  10:30:05");
  std::vector<std::string> lines = TextLines(files[0].text);
  ASSERT_EQ(lines.size(), 7u) << files[0].text;
  EXPECT_EQ(lines[0], "AREA:TW.TWO");
  EXPECT_EQ(lines[1], "\x01MSGID: 1:100/5 1a2b3c4e");
  EXPECT_EQ(lines[2], "Kept as a stored message.");
  EXPECT_EQ(lines[3], "--- Hub reader");
  EXPECT_EQ(lines[4], " * Origin: The Hub (1:100/5)");
  EXPECT_TRUE(StartsWith(lines[5], "SEEN-BY: 100/1")) << lines[5];
  EXPECT_EQ(lines[6], "\x01PATH: 100/5");
}

// One netmail written by crashwrite, and where TWToss puts it.
struct NetmailCase {
  const char* name;
  const char* fromAddress;  // the message's own addresses
  const char* toAddress;
  const char* packetTo;                // the packet's destination
  std::vector<std::string> kludges;    // the control lines the writer adds, in its order
  const char* originated;              // the base copy's first line
  int conference;                      // where the base copy goes
  bool finalLineEnd = true;            // the text file ends its last line
};

void PrintTo(const NetmailCase& c, std::ostream* os) { *os << c.name; }

class InteropWeTossCrashwrite : public ::testing::TestWithParam<NetmailCase> {};

TEST_P(InteropWeTossCrashwrite, NetmailWithItsKludges) {
  const NetmailCase& c = GetParam();
  ASSERT_FALSE(RequireTool("crashwrite").empty());
  ScratchDir dir;
  OurSystem ours = ReceivingSystem(dir);
  std::filesystem::create_directories(dir / "write");
  WriteFileBytes(dir / "text.txt",
                 std::string("Netmail line one.\nLine two, and a tab\there.") + (c.finalLineEnd ? "\n" : ""));
  ProgramResult write = RunProgram({FindTool("crashwrite"), "DIR", dir / "write", "FROMNAME", "Hub Sysop",
                                    "FROMADDR", c.fromAddress, "TONAME", "Joe Sysop", "TOADDR", c.toAddress,
                                    "SUBJECT", "Private words", "TEXT", dir / "text.txt", "PKTFROMADDR", "1:100/5",
                                    "PKTTOADDR", c.packetTo},
                                   dir.path(), 30);
  ASSERT_EQ(write.exitCode, 0) << write.output;
  std::vector<std::string> packets;
  for (const auto& e : std::filesystem::directory_iterator(dir / "write")) packets.push_back(e.path());
  ASSERT_EQ(packets.size(), 1u);
  std::filesystem::copy_file(packets[0], ours.Dir("in/") + std::filesystem::path(packets[0]).filename().string());

  ProgramResult toss = ours.Run("twtoss");
  ASSERT_EQ(toss.exitCode, 0) << toss.output;
  EXPECT_TRUE(ours.Files("in").empty());

  // The base copy: the names and subject, the writer's private flag, the
  // origin line the tosser adds, the text without the control lines.
  tw::testing::Conference base = ours.Read(c.conference);
  ASSERT_EQ(base.tossed(), 1u);
  const PointerRecord& r = base.records[1];
  EXPECT_EQ(r.fromName(), "Hub Sysop");
  EXPECT_EQ(r.toName(), "Joe Sysop");
  EXPECT_EQ(r.subject(), "Private words");
  EXPECT_EQ(r.Byte(ptr::kPrivate), 1);
  std::string text = base.Text(r);
  const std::string kept = std::string(c.originated) + "\x01\x01Netmail line one.\x01Line two, and a tab\there.";
  ASSERT_EQ(text.substr(0, kept.size()), kept) << text;
  EXPECT_TRUE(IsTossedByLine(text.substr(kept.size()))) << text;

  // The stored copy in the netmail area's directory keeps every kludge as
  // written (INTL, FMPT, TOPT, MSGID), then the text.
  std::vector<StoredFile> files = ReadStoredFiles(ours.Dir("netmsg"));
  if (c.conference != 9) {
    EXPECT_TRUE(files.empty());
    EXPECT_NE(ours.Log().find(std::string("Unknown echo area: ") + c.packetTo + ".0"), std::string::npos)
        << ours.Log();
    return;
  }
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].header.from, "Hub Sysop");
  EXPECT_EQ(files[0].header.to, "Joe Sysop");
  EXPECT_EQ(files[0].header.subject, "Private words");
  EXPECT_EQ(files[0].header.attribute, MSGATTR_PRIVATE | MSGATTR_LOCAL);
  EXPECT_EQ(files[0].header.destNet, 100);
  EXPECT_EQ(files[0].header.destNode, 1);
  std::vector<std::string> lines = TextLines(files[0].text);
  ASSERT_EQ(lines.size(), c.kludges.size() + 3) << files[0].text;
  for (size_t k = 0; k < c.kludges.size(); ++k) EXPECT_EQ(lines[k], c.kludges[k]);
  EXPECT_TRUE(StartsWith(lines[c.kludges.size()], "\x01MSGID: ")) << lines[c.kludges.size()];
  EXPECT_EQ(lines[c.kludges.size() + 1], "Netmail line one.");
  EXPECT_EQ(lines[c.kludges.size() + 2], "Line two, and a tab\there.");
}

INSTANTIATE_TEST_SUITE_P(
    Kludges, InteropWeTossCrashwrite,
    ::testing::Values(
        NetmailCase{"SameZone", "1:100/5", "1:100/1", "1:100/1", {"\x01INTL 1:100/1 1:100/5"}, "Message originated at 1:100/5.0", 9},
        // Points travel in the FMPT and TOPT lines only; netmail is routed
        // by the packet's destination and the origin is the packed
        // message's net and node.
        NetmailCase{"PointToPoint", "1:100/5.2", "1:100/1.3", "1:100/1",
                    {"\x01" "FMPT 2", "\x01TOPT 3", "\x01INTL 1:100/1 1:100/5"}, "Message originated at 1:100/5.0", 9},
        // The origin's zone is the packet's; the INTL line keeps the real one.
        NetmailCase{"OtherZone", "2:250/5", "1:100/1", "1:100/1", {"\x01INTL 1:100/1 2:250/5"}, "Message originated at 1:250/5.0", 9},
        NetmailCase{"NotOurs", "1:100/5", "1:100/9", "1:100/9", {}, "Message originated at 1:100/5.0", 3},
        // The writer ends the text with its last character, no CR: every
        // character is kept all the same.
        NetmailCase{"NoFinalLineEnd", "1:100/5", "1:100/1", "1:100/1", {"\x01INTL 1:100/1 1:100/5"},
                    "Message originated at 1:100/5.0", 9, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw::interop
