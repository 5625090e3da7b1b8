/*
 * Writes configuration text to a scratch TWTS.CFG, runs LoadConfig on it and compares the
 * resulting rt.cfg, the console text and sometimes the log file with literal expectations. Most
 * tests go through the fixture's Load, which writes the file, builds an argument list and hands it
 * to RunArgs and so to LoadConfig. One Runtime and one fake console serve a whole test, so
 * table-driven tests clear the console before each case and count on LoadConfig to set rt.cfg back
 * to its initial state. A few tests bypass Load to control the file name or arguments themselves,
 * and the last ones call CheckSharing and TrimTrailingSpaces directly.
 */
#include "common/config/load_config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::FakePlatform;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

// A log line as it reaches the console (no LOGFILE) or the log file.
std::string Logged(char severity, std::string_view text) {
  // The date and time are literal, so the expectations hold only while the platform's clock gives
  // this fixed moment. "TTOS" has to match the program tag that the fixture passes to Runtime.
  return std::string(1, severity) + " 07 Mar 14:03:09 TTOS " + std::string(text) + "\r\n";
}

// The echoed line comes without its own line end; Logged adds the CR LF. A rejected line is
// reported with severity '*' but does not make LoadConfig fail.
std::string Invalid(std::string_view line) {
  return Logged('*', "Invalid configuration option: " + std::string(line));
}

// Version and message directory, so that a file passes and logs nothing.
constexpr std::string_view kHead = "VERSION 4.0\nTarnwick /msg/\nPrimary 1:1/1\n";

// Each TEST_F gets a fresh object with its own directory, platform and Runtime, but the cases
// inside one test share them.
class LoadConfigTest : public ::testing::Test {
 protected:
  LoadConfigTest() : rt(platform, "TTOS") {}

  std::string CfgPath() const { return dir / "twts.cfg"; }
  std::string LogPath() const { return dir / "tw.log"; }

  // The pointers in argv borrow from args, so they are good only until this call returns. No null
  // pointer is put at the end, so the count is the only bound LoadConfig has.
  int RunArgs(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return LoadConfig(rt, static_cast<int>(argv.size()), argv.data());
  }
  // LoadConfig on text written as the scratch directory's twts.cfg.
  int Load(std::string_view text, std::vector<std::string> extra = {}) {
    // The file is overwritten on each call, so a second Load in one test reads only its own text.
    // The extra switches come after -C, and the logged command lines expected below follow that
    // order.
    WriteFileBytes(CfgPath(), text);
    std::vector<std::string> args = {"twtoss", "-C" + CfgPath()};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunArgs(args);
  }
  // Returned by reference so that a test can clear the captured text between cases as well as read
  // it.
  std::string& Console() { return platform.fakeConsole.text; }

  ScratchDir dir;
  // platform has to be declared before rt: members are built in declaration order, and rt's
  // constructor receives platform. They are destroyed in reverse, so platform also outlives rt.
  FakePlatform platform;
  Runtime rt;
};

using Field = std::string (*)(const Config&);
// Bool fields convert to int on the way in, so a set flag compares as "1".
std::string Str(int n) { return std::to_string(n); }

// The size cases show multiplication by 1024 kept in 16 unsigned bits: 8 gives 8192, while 64
// gives 65536, which wraps to 0. A zero leaves the value as it was, hence 16384 on its own but
// 4096 after "BUFFERSIZE 4". LOCKRETRIES 0 becomes 32767 instead. LOCKWAIT is unsigned, so -1
// reads as 65535, and MAXLINES is signed, so 40000 reads as 40000 - 65536 = -25536. MAILER expands
// "front" only as a whole word, whatever its case.
TEST_F(LoadConfigTest, KeywordsFillTheirFields) {
  struct Case {
    std::string lines;
    Field field;
    std::string expected;
  } cases[] = {
      {"Primary 2:250/10.3@fidonet", [](const Config& c) { return FormatAddress(c.addresses[0]); }, "2:250/10.3"},
      {"primary 1:234/5", [](const Config& c) { return FormatAddress(c.addresses[0]); }, "1:234/5.0"},
      {"Sysop John Q Public", [](const Config& c) { return c.sysopName; }, "John Q Public"},
      {"SYSOP  two blanks ", [](const Config& c) { return c.sysopName; }, " two blanks "},
      {"Sysop", [](const Config& c) { return c.sysopName; }, ""},
      {"Alias Jq", [](const Config& c) { return c.aliasName; }, "Jq"},
      {"Translate", [](const Config& c) { return Str(c.translateNames); }, "1"},
      {"Netmail /var/Mail/Net/", [](const Config& c) { return c.netmailDir; }, "/var/Mail/Net/"},
      {"Outbound\t/Out/Bound/ more words", [](const Config& c) { return c.outboundDir; }, "/Out/Bound/"},
      {"Inbound /In/", [](const Config& c) { return c.inboundDir; }, "/In/"},
      {"Tarnwick /Msg/Base/", [](const Config& c) { return c.messageDir; }, "/Msg/Base/"},
      // A directory without its separator gets one: the names built on it
      // must lie inside it.
      {"Netmail /var/Mail/Net", [](const Config& c) { return c.netmailDir; }, "/var/Mail/Net/"},
      {"Outbound /Out/Bound more words", [](const Config& c) { return c.outboundDir; }, "/Out/Bound/"},
      {"Inbound in", [](const Config& c) { return c.inboundDir; }, "in/"},
      {"Tarnwick /Msg/Base", [](const Config& c) { return c.messageDir; }, "/Msg/Base/"},
      {"Inbound /", [](const Config& c) { return c.inboundDir; }, "/"},
      {"TOSSSTAT /x/TossStat.TXT", [](const Config& c) { return c.tossStatFile; }, "/x/TossStat.TXT"},
      {"Netmail", [](const Config& c) { return c.netmailDir; }, ""},
      {"SECURE", [](const Config& c) { return Str(c.secureMode); }, "1"},
      {"MAILER Binkley", [](const Config& c) { return c.mailerName; }, "Binkley"},
      {"MAILER front", [](const Config& c) { return c.mailerName; }, "FrontDoor"},
      {"MAILER FRONT", [](const Config& c) { return c.mailerName; }, "FrontDoor"},
      {"MAILER Frontier", [](const Config& c) { return c.mailerName; }, "Frontier"},
      {"VERSION 4.7", [](const Config& c) { return Str(c.versionMinor); }, "7"},
      {"MAXLINES 120", [](const Config& c) { return Str(c.maxLines); }, "120"},
      {"MAXLINELEN 70", [](const Config& c) { return Str(c.maxLineLen); }, "70"},
      {"ABSLINELEN 79", [](const Config& c) { return Str(c.absLineLen); }, "79"},
      {"LOCKRETRIES 5", [](const Config& c) { return Str(c.lockRetries); }, "5"},
      {"LOCKRETRIES 0", [](const Config& c) { return Str(c.lockRetries); }, "32767"},
      {"LOCKWAIT 40000", [](const Config& c) { return Str(c.lockWait); }, "40000"},
      {"LOCKWAIT -1", [](const Config& c) { return Str(c.lockWait); }, "65535"},
      {"BUFFERSIZE 8", [](const Config& c) { return Str(c.bufferSize); }, "8192"},
      {"BUFFERSIZE 0", [](const Config& c) { return Str(c.bufferSize); }, "16384"},
      {"BUFFERSIZE 4\nBUFFERSIZE 0", [](const Config& c) { return Str(c.bufferSize); }, "4096"},
      {"BUFFERSIZE 64", [](const Config& c) { return Str(c.bufferSize); }, "0"},
      {"MAXMESSAGE 32", [](const Config& c) { return Str(c.maxMessageSize); }, "32768"},
      {"MAXMESSAGE 0", [](const Config& c) { return Str(c.maxMessageSize); }, "16384"},
      {"Origin 0 Our Board, Somewhere   ", [](const Config& c) { return c.defaultOrigin; },
       "Our Board, Somewhere"},
      {"Origin 0 first\nOrigin 0 ", [](const Config& c) { return c.defaultOrigin; }, ""},
      {"BADMSG 1:2/3\nBLACKHOLE x\nWORK /tmp/", [](const Config& c) { return Str(c.areaCount); }, "0"},
      // Garbage numbers: atoi's reading, kept in 16 bits.
      {"MAXLINES abc", [](const Config& c) { return Str(c.maxLines); }, "0"},
      {"MAXLINES 123456789012345678901234567890", [](const Config& c) { return Str(c.maxLines); }, "2770"},
      {"MAXLINES -5", [](const Config& c) { return Str(c.maxLines); }, "-5"},
      {"MAXLINES 40000", [](const Config& c) { return Str(c.maxLines); }, "-25536"},
      {"MAXLINES", [](const Config& c) { return Str(c.maxLines); }, "90"},
      {"VERSION 4.x", [](const Config& c) { return Str(c.versionMinor); }, "0"},
  };
  // kHead comes first in each file, so a case that repeats Primary, Tarnwick or VERSION also shows
  // that the later line wins. The initial values expected by some cases, such as 90 for a bare
  // MAXLINES, depend on LoadConfig resetting what the case before it stored.
  for (const Case& c : cases) {
    Console().clear();
    EXPECT_EQ(Load(std::string(kHead) + c.lines + "\n"), 0) << c.lines;
    EXPECT_EQ(c.field(rt.cfg), c.expected) << c.lines;
    // Even the garbage numbers pass silently; only a line with an unknown keyword, not a bad
    // value, would be reported here.
    EXPECT_EQ(Console(), "") << c.lines;
  }
}

// Only as many characters as the keyword has are compared, so longer words match: "Akamai" is
// taken as Aka and "Workhorse" as WORK. Sysop's text starts one character after the keyword,
// whatever that character is, so "Sysops Name" loses the 's' and keeps " Name". A word shorter
// than the keyword, such as "Hu", or a tab before it makes the line invalid. The count of 1
// expected for "Ak" is the copy of the primary address, not an accepted Aka.
TEST_F(LoadConfigTest, KeywordsMatchOverTheirOwnLengthInTableOrder) {
  struct Case {
    std::string line;
    Field field;
    std::string expected;
    bool invalid;
  } cases[] = {
      {"Hubby HUBX 1:2/3 Z C 1:2/4", [](const Config& c) { return c.hubs[0].name + Str(c.hubCount); }, "HUBX1", false},
      {"Areas 2 1 5 ECHO", [](const Config& c) { return c.areas[0].tag.value_or("-"); }, "ECHO", false},
      {"ORIGINAL 0 text", [](const Config& c) { return c.defaultOrigin; }, "text", false},
      {"Akamai 1:2/9", [](const Config& c) { return FormatAddress(c.addresses[1]); }, "1:2/9.0", false},
      {"MAXLINESS 5", [](const Config& c) { return Str(c.maxLines); }, "5", false},
      {"MAXLINELENGTH 60", [](const Config& c) { return Str(c.maxLineLen); }, "60", false},
      {"tarnwicks /x/", [](const Config& c) { return c.messageDir; }, "/x/", false},
      {"TITLEs 1 Hello", [](const Config& c) { return c.areas[0].title.value_or("-"); }, "Hello", false},
      {"Sysops Name", [](const Config& c) { return c.sysopName; }, " Name", false},
      {"Workhorse", [](const Config& c) { return Str(c.areaCount); }, "0", false},
      {"Hu 1:2/3", [](const Config& c) { return Str(c.hubCount); }, "0", true},
      {"Inbox /x/", [](const Config& c) { return c.inboundDir; }, "", true},
      {"\tSysop x", [](const Config& c) { return c.sysopName; }, "", true},
      {"Ak", [](const Config& c) { return Str(c.akaCount); }, "1", true},
  };
  for (const Case& c : cases) {
    Console().clear();
    EXPECT_EQ(Load(std::string(kHead) + c.line + "\n"), 0) << c.line;
    EXPECT_EQ(c.field(rt.cfg), c.expected) << c.line;
    EXPECT_EQ(Console(), c.invalid ? Invalid(c.line) : "") << c.line;
  }
}

// A leading space silences a line just as a semicolon does, so " Area 2 1 5 B" is neither read nor
// reported. A leading tab is different: the test above expects it to be reported as invalid.
TEST_F(LoadConfigTest, CommentsAndBlankLinesAreSkipped) {
  EXPECT_EQ(Load(std::string(kHead) + "; Area 2 1 5 A\n Area 2 1 5 B\n\n\r\n  \nArea 2 1 5 C\n"), 0);
  EXPECT_EQ(rt.cfg.areaCount, 1);
  EXPECT_EQ(rt.cfg.areas[0].tag, "C");
  EXPECT_EQ(Console(), "");
}

// Puts an area on one line so that a mismatch shows each field at once. A tag that was not set
// prints as "-", and a hub of -1 means none was assigned; only the first hub slot is looked at.
std::string DescribeArea(const AreaEntry& a) {
  return Str(a.areatype) + " dup=" + Str(a.duptag) + " conf=" + Str(a.conference) + " dir=" + a.msgDirectory +
         " tag=" + a.tag.value_or("-") + " hub=" + Str(a.hubs[0]);
}

// The kind of an area is in the low four bits of its type, which decides the fields that follow:
// 1026 is 0x402, so it is read as kind 2 while areatype keeps 1026. Kinds 2, 3, 6 and 7 carry a
// conference number, kinds 4 to 7 a directory. Kinds 2, 4 and 6 end in a tag and hub name, kinds
// 3, 5 and 7 in an address stored as the tag. Without a conference field, kind 4 leaves -1 but
// kind 5 gives 0.
TEST_F(LoadConfigTest, AreaLinesOfEveryKind) {
  EXPECT_EQ(Load(std::string(kHead) +
                 "Hub HubOne 1:100/1 Z C 1:100/50\n"
                 "Hub hubtwo 2:200/2.1 L H 2:200/60.5\n"
                 "Area 2 1 5 echo_one HUBONE\n"
                 "Area 3 2 6 1:100/50\n"
                 "Area 4 3 /msg/Four/ Four_Echo hubTwo\n"
                 "Area 5 4 /msg/net/ 2:200/60.5\n"
                 "Area 6 5 7 /msg/six/ SixEcho HubOne\n"
                 "Area 7 6 8 /msg/seven/ 1:100/50.0\n"
                 "Area 1026 7 9 KEEP hubtwo\n"
                 "Area 3 8 10 BADMSG\n"
                 "Area 2\n"),
            0);
  const char* expected[] = {
      "2 dup=1 conf=5 dir= tag=ECHO_ONE hub=0",
      "3 dup=2 conf=6 dir= tag=1:100/50 hub=-1",
      "4 dup=3 conf=-1 dir=/msg/Four/ tag=FOUR_ECHO hub=1",
      "5 dup=4 conf=0 dir=/msg/net/ tag=2:200/60.5 hub=-1",
      "6 dup=5 conf=7 dir=/msg/six/ tag=SIXECHO hub=0",
      "7 dup=6 conf=8 dir=/msg/seven/ tag=1:100/50.0 hub=-1",
      "1026 dup=7 conf=9 dir= tag=KEEP hub=1",
      "3 dup=8 conf=10 dir= tag=BADMSG hub=-1",
      "2 dup=0 conf=-1 dir= tag=- hub=-1",
  };
  ASSERT_EQ(rt.cfg.areaCount, 9);
  // Tags are stored in upper case, and hub names match without regard to case: "hubTwo" finds
  // "hubtwo" at index 1.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(DescribeArea(rt.cfg.areas[i]), expected[i]) << i;
  EXPECT_EQ(Console(), "");

  // The hub keeps its name as written, unlike an area tag, so comparisons with it have to ignore
  // case.
  const HubEntry& hub = rt.cfg.hubs[1];
  EXPECT_EQ(hub.name, "hubtwo");
  EXPECT_EQ(FormatAddress(hub.HubAdd), "2:200/2.1");
  EXPECT_EQ(hub.ArcTyp, 'L');
  EXPECT_EQ(hub.MailTy, 'H');
  EXPECT_EQ(FormatAddress(hub.YourAdd), "2:200/60.5");
}

// A partial address is filled with zeros, so "1:2" becomes 1:2/0.0. The type letters stay blank,
// and a line with nothing but a name still takes a place in the table.
TEST_F(LoadConfigTest, HubLineWithMissingPartsKeepsTheirInitialValues) {
  EXPECT_EQ(Load(std::string(kHead) + "Hub Short 1:2\nHub Bare\n"), 0);
  ASSERT_EQ(rt.cfg.hubCount, 2);
  EXPECT_EQ(FormatAddress(rt.cfg.hubs[0].HubAdd), "1:2/0.0");
  EXPECT_EQ(rt.cfg.hubs[0].ArcTyp, ' ');
  EXPECT_EQ(rt.cfg.hubs[0].MailTy, ' ');
  EXPECT_EQ(FormatAddress(rt.cfg.hubs[1].YourAdd), "0:0/0.0");
}

// The lookup happens while the Area line is read, so a Hub line further down comes too late. Only
// kind 2 warns about an unknown name; kinds 4 and 6 leave the hub at -1 without a word. A kind 2
// tag that begins with "DUPLICATES" skips the lookup, even when the hub exists, and the tag need
// not end there: "DUPLICATESX" counts too.
TEST_F(LoadConfigTest, HubNamesAreLookedUpAmongHubsAlreadyRead) {
  // One unknown name gives two messages, a log line and a direct console line. Both appear on the
  // console here because no LOGFILE is set, and both show the name as typed.
  auto unknown = [](std::string_view name) {
    return Logged('-', std::string(name) + " may not be a valid hub!") + std::string(name) +
           " MAY BE AN INVALID HUB FOR AREA\r\n";
  };
  struct Case {
    std::string lines;
    std::string area;
    std::string console;
  } cases[] = {
      {"Hub HubOne 1:1/1 Z C 1:1/2\nArea 2 1 5 Echo hubone", "2 dup=1 conf=5 dir= tag=ECHO hub=0", ""},
      {"Hub A 1:1/1 Z C 1:1/2\nHub B 1:1/3 Z C 1:1/2\nArea 2 1 5 ECHO b", "2 dup=1 conf=5 dir= tag=ECHO hub=1", ""},
      {"Area 2 1 5 Echo HubOne\nHub HubOne 1:1/1 Z C 1:1/2", "2 dup=1 conf=5 dir= tag=ECHO hub=-1",
       unknown("HubOne")},
      {"Area 4 1 /m/ ECHO NoSuch", "4 dup=1 conf=-1 dir=/m/ tag=ECHO hub=-1", ""},
      {"Area 6 1 5 /m/ ECHO NoSuch", "6 dup=1 conf=5 dir=/m/ tag=ECHO hub=-1", ""},
      {"Area 3 1 5 1:1/1 NoSuch", "3 dup=1 conf=5 dir= tag=1:1/1 hub=-1", ""},
      {"Hub HubOne 1:1/1 Z C 1:1/2\nArea 2 1 5 DUPLICATES HubOne", "2 dup=1 conf=5 dir= tag=DUPLICATES hub=-1",
       ""},
      {"Area 2 1 5 DUPLICATESX NoSuch", "2 dup=1 conf=5 dir= tag=DUPLICATESX hub=-1", ""},
      // The duplicates test looks at the tag as written.
      {"Area 2 1 5 duplicates NoSuch", "2 dup=1 conf=5 dir= tag=DUPLICATES hub=-1", unknown("NoSuch")},
      {"Area 2 1 5 ECHO", "2 dup=1 conf=5 dir= tag=ECHO hub=-1", ""},
  };
  for (const Case& c : cases) {
    Console().clear();
    EXPECT_EQ(Load(std::string(kHead) + c.lines + "\n"), 0) << c.lines;
    EXPECT_EQ(DescribeArea(rt.cfg.areas[0]), c.area) << c.lines;
    EXPECT_EQ(Console(), c.console) << c.lines;
  }
}

// The area still takes its place in the table, so "TITLE 2" lands on it and the numbering of later
// areas does not shift. Its conference, directory, tag and hub fields are not read. "abc" counts
// as type 0.
TEST_F(LoadConfigTest, UnknownAreaKindKeepsNumberTypeAndDuptag) {
  for (std::string type : {"0", "1", "8", "9", "15", "abc"}) {
    Console().clear();
    EXPECT_EQ(Load(std::string(kHead) + "Area 2 1 1 FIRST\nArea " + type + " 3 5 /d/ TAG HUB\nTITLE 2 Kept\n"), 0);
    ASSERT_EQ(rt.cfg.areaCount, 2) << type;
    const AreaEntry& area = rt.cfg.areas[1];
    EXPECT_EQ(DescribeArea(area), Str(ParseUInt16(type)) + " dup=3 conf=-1 dir= tag=- hub=-1") << type;
    EXPECT_EQ(area.title, "Kept");
    // The direct console text has no line end, so the log line follows it at once. The blank at
    // the end of the logged text is part of the expectation.
    EXPECT_EQ(Console(), "Unknown mail type" + Logged('-', "Unknown mail type ")) << type;
  }
}

// Numbers count from 1 and may point at an area that has not been read yet: "TITLE 3" comes before
// the third Area line, which must not wipe the title. 65537 would be 1 if cut to 16 bits, so
// "First" surviving shows that the full number is checked. Numbers outside 1 to 256 are dropped
// silently, except that Origin 0 sets the default origin.
TEST_F(LoadConfigTest, TitleAndOriginNumbersArePositionsAmongAreaLines) {
  EXPECT_EQ(Load(std::string(kHead) +
                 "Area 2 1 1 ONE\n"
                 "TITLE 3 Third area title  \n"
                 "Origin 2   Two spaced   \n"
                 "Area 2 2 2 TWO\n"
                 "Area 2 3 3 THREE\n"
                 "TITLE 1 \n"
                 "TITLE 2\n"
                 "TITLE 1 First\n"
                 "TITLE 65537 Not the first\n"
                 "TITLE 257 Beyond the table\n"
                 "TITLE 0 Nowhere\n"
                 "Origin -1 Nowhere\n"
                 "Origin 0 Default origin\n"
                 "TITLE 256 Last place\n"),
            0);
  const Config& cfg = rt.cfg;
  EXPECT_EQ(cfg.areas[0].title, "First");
  EXPECT_FALSE(cfg.areas[0].origin.has_value());
  // A TITLE line without text leaves the title unset rather than storing an empty one.
  EXPECT_FALSE(cfg.areas[1].title.has_value());
  // One blank separates the number from the text. Of the three after "Origin 2" two therefore
  // remain, while blanks at the end are removed.
  EXPECT_EQ(cfg.areas[1].origin, "  Two spaced");
  EXPECT_EQ(cfg.areas[2].title, "Third area title");
  EXPECT_EQ(cfg.areas[255].title, "Last place");
  EXPECT_EQ(cfg.defaultOrigin, "Default origin");
  EXPECT_EQ(Console(), "");
}

// The version is judged only after the whole file has been read, so it may stand on the last line
// and the fields read before it stay filled even on -1. Only the major number counts: 4.12 passes,
// and a missing VERSION line fails like a wrong one.
TEST_F(LoadConfigTest, VersionOtherThanFourIsRejected) {
  const std::string rejected = "This is not a Version 4 Config File\r\n" + Logged('-', "Wrong version configuration file");
  struct Case {
    std::string version;
    int result;
  } cases[] = {
      {"", -1}, {"VERSION 3.9\n", -1}, {"VERSION 5.0\n", -1}, {"VERSION four\n", -1},
      {"VERSION 4\n", 0}, {"VERSION 4.12\n", 0}, {"version 4.0\n", 0},
  };
  for (const Case& c : cases) {
    Console().clear();
    EXPECT_EQ(Load("Primary 1:1/1\nTarnwick /msg/\nSysop Kept Name\n" + c.version, {"-V"}), c.result) << c.version;
    EXPECT_EQ(rt.cfg.sysopName, "Kept Name");
    if (c.result == -1) {
      // Nothing after the check: no dump, no appended primary.
      EXPECT_EQ(Console(), rejected) << c.version;
      // Zero shows that the return comes before the step that appends the primary address to the
      // others.
      EXPECT_EQ(rt.cfg.akaCount, 0);
    } else {
      EXPECT_NE(Console().find("Configuration Information"), std::string::npos) << c.version;
    }
  }
}

// A run on nothing configured would toss or scan mail into nowhere: a file
// that is not there ends the run as an unreadable one does. "-C" alone
// takes the next argument as the name; at the end of the line it names no
// file at all.
TEST_F(LoadConfigTest, MissingFileEndsTheRunWithExitCodeOne) {
  // -V and -D are given to show that neither the dump nor the logged command line comes out before
  // the exit: the error message is the entire console text.
  struct Case {
    std::vector<std::string> args;
    std::string named;
  } cases[] = {
      {{"twtoss", "-C" + (dir / "absent.cfg"), "-V", "-D"}, dir / "absent.cfg"},
      {{"twtoss", "-C", dir / "absent.cfg", "-D"}, dir / "absent.cfg"},
      {{"twtoss", "-V", "-C"}, ""},
  };
  for (const Case& c : cases) {
    Console().clear();
    try {
      RunArgs(c.args);
      // Reached only when LoadConfig returns instead of throwing; without it, a lost exit could
      // pass unnoticed.
      ADD_FAILURE() << "no exit for " << c.named;
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.code, 1);
    }
    EXPECT_EQ(Console(), "Unable to open configuration file " + c.named + ".\r\n");
    EXPECT_EQ(rt.cfg.configFileName, c.named);
  }
}

TEST_F(LoadConfigTest, SeparateFileNameAfterTheSwitchIsRead) {
  WriteFileBytes(CfgPath(), std::string(kHead) + "Sysop Read Apart\n");
  // Switches stand on both sides of the separate name to show that exactly one argument is
  // consumed and that parsing goes on behind it.
  EXPECT_EQ(RunArgs({"twtoss", "-D", "-c", CfgPath(), "-V"}), 0);
  EXPECT_EQ(rt.cfg.sysopName, "Read Apart");
  EXPECT_TRUE(rt.cfg.debugMode);
  EXPECT_TRUE(rt.cfg.verboseDump);
  // The name is taken, not reported as an unknown switch.
  EXPECT_EQ(Console().find("Invalid command line argument"), std::string::npos);
}

// The configuration editor starts a new file where there is none.
TEST_F(LoadConfigTest, MissingFileIsANewConfigurationWhenTheProgramMakesOne) {
  // This option has to survive the reset inside LoadConfig, whereas the leftover sysopName has to
  // be cleared by it even though there is no file to read.
  rt.cfg.missingConfigIsNew = true;
  rt.cfg.sysopName = "left over";
  EXPECT_EQ(RunArgs({"twconfig", "-C" + (dir / "absent.cfg"), "-V"}), 0);
  EXPECT_EQ(Console(), "");
  EXPECT_EQ(rt.cfg.sysopName, "");
  EXPECT_EQ(rt.cfg.akaCount, 0);
  // Zone -1 marks an address that was not set. A new configuration returns before the
  // missing-primary warning, so the console stays empty despite -V.
  EXPECT_EQ(rt.cfg.addresses[0].zone, -1);
}

// The file exists only under its upper-case name, so on a case-sensitive file system opening the
// given name directly would fail.
TEST_F(LoadConfigTest, FileNameIsFoundWithoutRegardToLetterCase) {
  WriteFileBytes(dir / "TWTS.CFG", std::string(kHead) + "Sysop Upper Case\n");
  EXPECT_EQ(RunArgs({"twtoss", "-C" + (dir / "twts.cfg")}), 0);
  EXPECT_EQ(rt.cfg.sysopName, "Upper Case");
}

TEST_F(LoadConfigTest, UnreadableFileEndsTheRunWithExitCodeOne) {
  // A directory is a case of its own: POSIX lets it be opened for reading and fails only at the
  // read, so a check of the open alone would not catch it.
  std::vector<std::string> names = {dir.path()};
  std::string locked = dir / "locked.cfg";
  WriteFileBytes(locked, kHead);
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  if (geteuid() != 0) names.push_back(locked);  // root reads it anyway
  for (const std::string& name : names) {
    Console().clear();
    try {
      RunArgs({"twtoss", "-C" + name});
      ADD_FAILURE() << "no exit for " << name;
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.code, 1);
    }
    EXPECT_EQ(Console(), "Unable to open configuration file " + name + ".\r\n");
  }
}

// Ctrl-Z ends the text, so "Sysop Hidden" behind it must not replace "Jo Sysop". Comparing the two
// complete dumps catches a stray CR in the printed values, beyond the few fields compared one by
// one.
TEST_F(LoadConfigTest, CrLfAndLfFilesGiveTheSameConfig) {
  std::string lf = std::string(kHead) +
                   "Sysop Jo Sysop\nHub H 1:1/2 Z C 1:1/1\nArea 2 1 5 ECHO H\nTITLE 1 Title\nOrigin 1 Origin\n"
                   "Origin 0 Default\n\x1aSysop Hidden\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(Load(lf, {"-V"}), 0);
  std::string dump = Console();
  // Moving the configuration out leaves rt.cfg in an unspecified state, which is fine only because
  // the next Load initialises it again.
  Config first = std::move(rt.cfg);
  Console().clear();
  EXPECT_EQ(Load(crlf, {"-V"}), 0);
  EXPECT_EQ(Console(), dump);
  EXPECT_EQ(rt.cfg.sysopName, "Jo Sysop");
  EXPECT_EQ(rt.cfg.sysopName, first.sysopName);
  EXPECT_EQ(rt.cfg.areas[0].title, first.areas[0].title);
  EXPECT_EQ(rt.cfg.areas[0].origin, "Origin");
  EXPECT_EQ(rt.cfg.defaultOrigin, "Default");
}

// Slot 0 holds the primary and the akas start at slot 1. After reading, the primary is copied to
// the slot behind the last aka and akaCount goes up by one, wherever the Primary line stood: two
// akas and a primary give a count of 3 with the copy in slot 3.
TEST_F(LoadConfigTest, PrimaryCopyIsAppendedBehindTheAkas) {
  EXPECT_EQ(Load("VERSION 4.0\nTarnwick /msg/\nPrimary 2:250/10\n"), 0);
  EXPECT_EQ(rt.cfg.akaCount, 1);
  EXPECT_EQ(FormatAddress(rt.cfg.addresses[1]), "2:250/10.0");

  EXPECT_EQ(Load("VERSION 4.0\nTarnwick /msg/\nAka 1:2/3.4\nPrimary 2:250/10.1@net\nAka 2:3\n"), 0);
  EXPECT_EQ(rt.cfg.akaCount, 3);
  EXPECT_EQ(FormatAddress(rt.cfg.addresses[1]), "1:2/3.4");
  EXPECT_EQ(FormatAddress(rt.cfg.addresses[2]), "2:3/0.0");
  EXPECT_EQ(FormatAddress(rt.cfg.addresses[3]), "2:250/10.1");
  EXPECT_EQ(Console(), "");
}

// The copy is made even when there is nothing to copy, so akaCount is 2 for one aka and the last
// entry has zone -1. Code that walks the addresses has to expect that.
TEST_F(LoadConfigTest, MissingPrimaryIsWarned) {
  EXPECT_EQ(Load("VERSION 4.0\nTarnwick /msg/\nAka 1:2/3\n"), 0);
  EXPECT_EQ(Console(), "\r\n*** Warning - no Primary Address defined! ***\r\n");
  EXPECT_EQ(rt.cfg.akaCount, 2);
  EXPECT_EQ(rt.cfg.addresses[2].zone, -1);
}

// Ten akas fill slots 1 to 10, and the primary's copy then takes slot 11, so the table needs
// twelve places with slot 0. The count of 11 includes the copy. Each skipped aka logs a line
// without the usual severity and time.
TEST_F(LoadConfigTest, AkasBeyondTenAreSkipped) {
  std::string text = std::string(kHead) + "LOGFILE " + LogPath() + "\n";
  for (int i = 1; i <= 12; ++i) text += "Aka 1:2/" + std::to_string(i) + "\n";
  EXPECT_EQ(Load(text), 0);
  EXPECT_EQ(rt.cfg.akaCount, 11);
  EXPECT_EQ(FormatAddress(rt.cfg.addresses[10]), "1:2/10.0");
  EXPECT_EQ(FormatAddress(rt.cfg.addresses[11]), "1:1/1.0");
  EXPECT_EQ(ReadFileBytes(LogPath()), "Maximum 11 Addresses, skipping\r\nMaximum 11 Addresses, skipping\r\n");
}

// -D has to match in full, so "-Dx" is refused, while "-hello" is accepted as the H option by its
// first letter. Letter case does not matter. Refused switches are printed during parsing, ahead of
// the logged command line, and do not stop the run.
TEST_F(LoadConfigTest, CommandLineSwitches) {
  EXPECT_EQ(Load(kHead, {"-X", "-Dx", "-hello", "-t", "-U", "-r", "-d", "-"}), 0);
  EXPECT_TRUE(rt.cfg.debugMode);
  EXPECT_FALSE(rt.cfg.verboseDump);
  EXPECT_TRUE(rt.cfg.optionH);
  EXPECT_TRUE(rt.cfg.optionT);
  EXPECT_TRUE(rt.cfg.optionU);
  EXPECT_TRUE(rt.cfg.optionR);
  EXPECT_EQ(Console(), "Invalid command line argument: -X\r\n"
                       "Invalid command line argument: -Dx\r\n"
                       "Invalid command line argument: -\r\n" +
                           Logged('@', "twtoss -C" + CfgPath() + " -X -Dx -hello -t -U -r -d -") +
                           Logged('@', "File sharing enabled."));
}

// The command line is logged only after the file has been read; that is why it reaches the LOGFILE
// named in that same file and the console stays empty.
TEST_F(LoadConfigTest, DebugModeLogsTheCommandLine) {
  std::string text = std::string(kHead) + "LOGFILE " + LogPath() + "\n";
  EXPECT_EQ(Load(text), 0);
  EXPECT_EQ(ReadFileBytes(LogPath()), "");
  EXPECT_EQ(Load(text, {"-D"}), 0);
  EXPECT_EQ(ReadFileBytes(LogPath()),
            Logged('@', "twtoss -C" + CfgPath() + " -D") + Logged('@', "File sharing enabled."));
  EXPECT_EQ(Console(), "");
}

// The caller sets configFileName itself, and LoadConfig must keep it through its reset. The
// arguments would choose another file, turn on debug mode and raise a complaint about -X if they
// were parsed.
TEST_F(LoadConfigTest, ProgramThatParsesItsOwnCommandLineKeepsItsOptions) {
  rt.cfg.skipCommandLine = true;
  rt.cfg.configFileName = CfgPath();
  WriteFileBytes(CfgPath(), std::string(kHead) + "Sysop Found\n");
  EXPECT_EQ(RunArgs({"twflags", "-X", "-Cother.cfg", "-D"}), 0);
  EXPECT_EQ(rt.cfg.sysopName, "Found");
  EXPECT_FALSE(rt.cfg.debugMode);
  EXPECT_EQ(Console(), "");
}

// LOGFILE takes effect at its own line: messages about earlier lines have already gone to the
// console and are not copied into the log.
TEST_F(LoadConfigTest, LogFileTakesTheLinesAfterIt) {
  EXPECT_EQ(Load(std::string(kHead) + "Before\nLOGFILE " + LogPath() + "\nAfter\n"), 0);
  EXPECT_EQ(rt.cfg.logFileName, LogPath());
  EXPECT_EQ(Console(), Invalid("Before"));
  EXPECT_EQ(ReadFileBytes(LogPath()), Invalid("After"));

  // A second run starts again on the console.
  Console().clear();
  // The name from the run before must be dropped, or "Again" would end up in the old log file.
  EXPECT_EQ(Load(std::string(kHead) + "Again\n"), 0);
  EXPECT_EQ(Console(), Invalid("Again"));
  EXPECT_EQ(rt.cfg.logFileName, "");

  Console().clear();
  // A directory cannot be opened as a log file, so messages fall back to the console instead of
  // being lost.
  EXPECT_EQ(Load(std::string(kHead) + "LOGFILE " + dir.path() + "\nAfter\n"), 0);
  EXPECT_EQ(Console(), Invalid("After"));
}

TEST_F(LoadConfigTest, SharingIsAlwaysEnabled) {
  struct Case {
    std::string messageDir;
    bool network;
    bool verbose;
    std::string console;
  } cases[] = {
      {"", false, true, Logged('-', "No message directory specified")},
      {"", true, true, Logged('-', "No message directory specified")},
      {"/msg/", true, true, "Message drive is remote, sharing enabled.\r\n"},
      {"/msg/", true, false, ""},
      {"/msg/", false, true, ""},
  };
  for (const Case& c : cases) {
    Console().clear();
    // Set to false first so that the check below proves CheckSharing turns it on in each case. An
    // empty message directory is reported with or without -V and takes the place of the network
    // note.
    rt.cfg.sharingEnabled = false;
    rt.cfg.messageDir = c.messageDir;
    rt.cfg.verboseDump = c.verbose;
    platform.networkFs = c.network;
    CheckSharing(rt);
    EXPECT_TRUE(rt.cfg.sharingEnabled);
    EXPECT_EQ(Console(), c.console) << c.messageDir << c.network << c.verbose;
  }
}

// Fixes the order of the three messages: the command line, then the complaint from CheckSharing,
// then the sharing state, which is logged last because CheckSharing sets it.
TEST_F(LoadConfigTest, LoadWithoutMessageDirectoryReportsIt) {
  EXPECT_EQ(Load("VERSION 4.0\nPrimary 1:1/1\n", {"-D"}), 0);
  EXPECT_TRUE(rt.cfg.sharingEnabled);
  EXPECT_EQ(Console(), Logged('@', "twtoss -C" + CfgPath() + " -D") +
                           Logged('-', "No message directory specified") + Logged('@', "File sharing enabled."));
}

// The line has 6 + 594 = 600 characters and is read as 255 + 255 + 90. Only the first piece starts
// with Sysop; the other two are treated as lines of their own and refused. The cut message quotes
// the first piece, not the whole line.
TEST_F(LoadConfigTest, OverLongLineIsReadInPiecesOf255) {
  std::string line = "Sysop " + std::string(594, 'x');
  EXPECT_EQ(Load(std::string(kHead) + line + "\n"), 0);
  EXPECT_EQ(rt.cfg.sysopName, std::string(35, 'x'));
  EXPECT_EQ(Console(), Logged('-', "Configuration text too long, cut to 35 characters: " + line.substr(0, 255)) +
                           Invalid(std::string(255, 'x')) + Invalid(std::string(90, 'x')));
}

// The 35-character sysop name fits exactly and gives no message, so the limits are inclusive. The
// other three are cut to 35, 24 and 79 characters, each with a message quoting its whole line.
TEST_F(LoadConfigTest, OverLongTextsAreCutToTheirFields) {
  std::string sysop = "Sysop " + std::string(35, 's');
  std::string alias = "Alias " + std::string(50, 'a');
  std::string hub = "Hub " + std::string(30, 'h') + " 1:1/1 Z C 1:1/2";
  std::string origin = "Origin 0 " + std::string(100, 'o');
  EXPECT_EQ(Load(std::string(kHead) + sysop + "\n" + alias + "\n" + hub + "\n" + origin + "\n"), 0);
  EXPECT_EQ(rt.cfg.sysopName, std::string(35, 's'));
  EXPECT_EQ(rt.cfg.aliasName, std::string(35, 'a'));
  EXPECT_EQ(rt.cfg.hubs[0].name, std::string(24, 'h'));
  EXPECT_EQ(rt.cfg.defaultOrigin, std::string(79, 'o'));
  EXPECT_EQ(Console(), Logged('-', "Configuration text too long, cut to 35 characters: " + alias) +
                           Logged('-', "Configuration text too long, cut to 24 characters: " + hub) +
                           Logged('-', "Configuration text too long, cut to 79 characters: " + origin));
}

// Areas 257 and 258 are dropped with one message each, and reading goes on, so the TITLE line
// after them still reaches the last place, index 255.
TEST_F(LoadConfigTest, AreasBeyond256AreSkipped) {
  std::string text(kHead);
  for (int i = 1; i <= 258; ++i) text += "Area 2 " + std::to_string(i) + " 1 A" + std::to_string(i) + "\n";
  text += "TITLE 256 Last\n";
  EXPECT_EQ(Load(text), 0);
  EXPECT_EQ(rt.cfg.areaCount, 256);
  EXPECT_EQ(rt.cfg.areas[255].tag, "A256");
  EXPECT_EQ(rt.cfg.areas[255].title, "Last");
  std::string exceeded = Logged('-', "Exceeded Maximum number of Areas allowed");
  EXPECT_EQ(Console(), exceeded + exceeded);
}

// H11 and H12 find no room. The area that names H11 is then warned about like one with an unknown
// hub, because a dropped hub leaves no trace for the lookup.
TEST_F(LoadConfigTest, HubsBeyondTenAreSkipped) {
  std::string text(kHead);
  for (int i = 1; i <= 12; ++i) text += "Hub H" + std::to_string(i) + " 1:1/" + std::to_string(i) + " Z C 1:1/1\n";
  text += "Area 2 1 5 ECHO H11\n";
  EXPECT_EQ(Load(text), 0);
  EXPECT_EQ(rt.cfg.hubCount, 10);
  EXPECT_EQ(rt.cfg.hubs[9].name, "H10");
  std::string exceeded = Logged('-', "Exceeded Maximum number of Hubs allowed");
  EXPECT_EQ(Console(), exceeded + exceeded + Logged('-', "H11 may not be a valid hub!") +
                           "H11 MAY BE AN INVALID HUB FOR AREA\r\n");
}

// Overlong digit strings are reduced modulo 2^16 instead of being clamped.
// 123456789012345678901234567890 ends in hexadecimal 0AD2, which is 2770, and the duptag is
// signed, so -3 stays -3.
TEST_F(LoadConfigTest, GarbageNumbersInAreaLines) {
  EXPECT_EQ(Load(std::string(kHead) + "Area 2 -3 123456789012345678901234567890 TAG\n"
                                      "Area 99999999999999999999999999 1 5 TAG\n"),
            0);
  EXPECT_EQ(DescribeArea(rt.cfg.areas[0]), "2 dup=-3 conf=2770 dir= tag=TAG hub=-1");
  // 99999999999999999999999999 modulo 2^16 is 65535: kind 15.
  EXPECT_EQ(rt.cfg.areas[1].areatype, 65535);
  EXPECT_EQ(Console(), "Unknown mail type" + Logged('-', "Unknown mail type "));
}

// A NUL cuts its line short without ending the file: "Sysop Jo" keeps "Jo", and a line that starts
// with NUL counts as empty and is skipped silently. Bytes from 0x80 up are ordinary text and are
// stored unchanged. The explicit lengths are needed because a plain literal would stop at the NUL.
TEST_F(LoadConfigTest, BinaryBytesAndNulsEndTheLine) {
  std::string text(kHead);
  text += std::string("Sysop Jo\0hn\n", 12);
  text += std::string("Area 2\0 1 5 TAG\n", 16);
  text += std::string("\0Area 2 1 5 HIDDEN\n", 19);
  text += "\xff\xfe\x01 junk\n";
  text += "Alias \x80\x81\x82\n";
  EXPECT_EQ(Load(text), 0);
  EXPECT_EQ(rt.cfg.sysopName, "Jo");
  EXPECT_EQ(rt.cfg.aliasName, "\x80\x81\x82");
  ASSERT_EQ(rt.cfg.areaCount, 1);
  EXPECT_EQ(DescribeArea(rt.cfg.areas[0]), "2 dup=0 conf=-1 dir= tag=- hub=-1");
  EXPECT_EQ(Console(), Invalid("\xff\xfe\x01 junk"));
}

// Random lines of keywords and hostile fields: the reader must neither crash
// nor leave its tables (the sanitizer run watches the writes).
TEST_F(LoadConfigTest, RandomDamageStaysWithinTheTables) {
  const char* keywords[] = {"Aka ",    "Primary ", "Sysop ",  "Alias ",  "Netmail ", "TITLE ",  "Origin ",
                            "Area ",   "Area 2 ",  "Area 6 ", "Hub ",    "MAILER ",  "VERSION ", "LOCKRETRIES ",
                            "BUFFERSIZE ", "Tarnwick ", "", "\t"};
  // The fixed seed gives the same texts on every run, so a failing round can be repeated.
  std::mt19937 random(20260307);
  // n must not be 0, since it is a divisor. The modulo is slightly uneven, which does not matter
  // here.
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  for (int round = 0; round < 300; ++round) {
    std::string text = "VERSION 4.0\n";
    size_t lines = pick(60);
    for (size_t l = 0; l < lines; ++l) {
      text += keywords[pick(std::size(keywords))];
      size_t fields = pick(8);
      for (size_t f = 0; f < fields; ++f) {
        switch (pick(4)) {
          // The cast turns the upper half of the unsigned range into negative numbers, so both
          // signs turn up as area types, positions and counts.
          case 0: text += std::to_string(static_cast<int>(random())); break;
          case 1: text += std::string(pick(40), '9'); break;
          case 2: text += "1:2/3.4@x"; break;
          default:
            // Any byte but Ctrl-Z, which would end the text right there.
            for (size_t b = pick(300); b > 0; --b) {
              char byte = static_cast<char>(random() & 0xFF);
              text += byte == 0x1A ? '\x1b' : byte;
            }
        }
        text += pick(2) ? " " : "\t";
      }
      text += "\n";
    }
    Console().clear();
    int result = Load(text);
    // Either result is legitimate, since a random VERSION line may replace the 4.0 at the top.
    EXPECT_TRUE(result == 0 || result == -1);
    const Config& cfg = rt.cfg;
    // The counts are asserted rather than expected because the loops below use them as bounds; a
    // wrong count has to stop the test before it indexes outside the tables.
    ASSERT_LE(cfg.areaCount, kMaxAreas);
    ASSERT_LE(cfg.hubCount, kMaxHubs);
    ASSERT_LE(cfg.akaCount, kMaxAddresses);
    EXPECT_LE(cfg.sysopName.size(), kNameWidth);
    EXPECT_LE(cfg.aliasName.size(), kNameWidth);
    EXPECT_LE(cfg.defaultOrigin.size(), kOriginWidth);
    for (int i = 0; i < cfg.hubCount; ++i) EXPECT_LE(cfg.hubs[i].name.size(), kHubNameWidth);
    for (int i = 0; i < cfg.areaCount; ++i) {
      // A stored hub has to be -1 or an index below hubCount, whatever the line contained, because
      // it serves as a position in the hub table.
      EXPECT_GE(cfg.areas[i].hubs[0], -1);
      EXPECT_LT(cfg.areas[i].hubs[0], cfg.hubCount);
    }
  }
}

TEST(TrimTrailingSpaces, RemovesOnlyTrailingBlanks) {
  struct Case {
    std::string text;
    std::string trimmed;
  } cases[] = {{"abc  ", "abc"}, {"   ", ""}, {"", ""}, {" a b ", " a b"}, {"tab\t", "tab\t"}, {"x \t ", "x \t"}};
  // Each case is copied because the function changes its argument in place. A tab stops the
  // trimming even with blanks in front of it: "x \t " loses only its last character.
  for (Case c : cases) {
    TrimTrailingSpaces(c.text);
    EXPECT_EQ(c.text, c.trimmed);
  }
}

}  // namespace
}  // namespace tw
