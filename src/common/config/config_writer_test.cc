#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/config/load_config.h"
#include "common/config/write_config.h"
#include "common/log/log.h"
#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::FakePlatform;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

const LocalTime kNow{2026, 3, 7, 14, 3, 9, 6};

// Joins lines with CR LF after each, as the file holds them.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> HeadLines(const std::string& logFile, const std::string& sysop) {
  return {";",
          ";Created by TWCONFIG  Version 2.00  on Sat Mar  7 14:03:09 2026",
          ";",
          ";",
          "; File to be used for logging",
          ";",
          "LOGFILE " + logFile,
          ";",
          "; Version compatibility # of this control file",
          ";",
          "VERSION 4.1",
          ";",
          "; Name of Sysop for translation purposes",
          ";",
          "SYSOP " + sysop};
}

std::vector<std::string> HubBlock() {
  return {";",
          "; Hub Definitions",
          "; ---------------",
          "; HUB name HubAdd ArcTyp MailTy YourAdd",
          ";",
          ";   name   - Name by which this Hub is referenced",
          ";   HubAdd - Network address of this hub",
          ";   ArcTyp - Compression : Z - ZIP",
          ";                          L - LZH",
          ";                          A - ARC (ARCA)",
          ";                          X - ARC (PKPAK)",
          ";                          P - PAK",
          ";                          R - ARJ",
          ";                          N - PKT",
          ";   MailTy - Flavour:      N - NORMAL",
          ";                          C - CRASH",
          ";                          I - IMMEDIATE",
          ";                          H - HOLD",
          ";"};
}

std::vector<std::string> AreaHead() {
  return {";", ";Area Definitions", ";----------------", ";AREA areatype duptag <type dependent information>",
          ";See manual for areatype definition."};
}

std::vector<std::string> Tail(int retries, unsigned wait, int buffer, int maxMessage, int lines, int lineLen,
                              int absLen) {
  return {";",
          "; Number of file handles available for TWTS use",
          ";",
          "LOCKRETRIES " + std::to_string(retries),
          "LOCKWAIT " + std::to_string(wait),
          ";",
          "; Size of file buffer (Kilobytes)",
          ";",
          "BUFFERSIZE " + std::to_string(buffer),
          ";",
          "; Maximum permissable message size (Kilobytes)",
          ";",
          "MAXMESSAGE " + std::to_string(maxMessage),
          ";",
          "; Maximum number of lines in input message",
          ";",
          "MAXLINES " + std::to_string(lines),
          "MAXLINELEN " + std::to_string(lineLen),
          "ABSLINELEN " + std::to_string(absLen),
          ";",
          ";*** END OF FILE ***"};
}

std::vector<std::string> Middle(const std::string& origin, const std::string& mailer, const std::string& netmail,
                                const std::string& message, const std::string& outbound, const std::string& inbound,
                                const std::string& tossStat) {
  return {";",
          "; Default *ORIGIN line",
          ";",
          "Origin 0 " + origin,
          ";",
          "; Type of Front-end mailer in use",
          ";",
          "MAILER " + mailer,
          ";",
          "; Mailer's netmail directory",
          ";",
          "NETMAIL " + netmail,
          ";",
          "; Location of Tarnwick Message files",
          ";",
          "TARNWICK " + message,
          ";",
          "; Root directory for Outbound Holding Area",
          ";",
          "OUTBOUND " + outbound,
          ";",
          "; Where mail files (*.MO? etc.) are received",
          ";",
          "INBOUND " + inbound,
          ";",
          "; File which contains toss statistics for TWFLAGS (optional)",
          ";",
          "TOSSSTAT " + tossStat};
}

template <typename... Parts>
std::string Concat(const Parts&... parts) {
  std::vector<std::string> all;
  (all.insert(all.end(), parts.begin(), parts.end()), ...);
  return Crlf(all);
}

const std::vector<std::string> kNoAddresses = {";", ";Addresses", ";---------",
                                               "; *** NO PRIMARY ADDRESS HAS BEEN SPECIFIED! ***"};

TEST(ConfigFileText, NewConfigurationFromTheDefaults) {
  Config cfg;
  InitConfig(cfg);
  TerminateDirectories(cfg);
  std::string expected = Concat(HeadLines("", ""), kNoAddresses, Middle("", "", "/", "/", "/", "/", ""), HubBlock(),
                                AreaHead(), Tail(10, 1000, 16, 16, 90, 73, 80));
  EXPECT_EQ(ConfigFileText(cfg, kNow), expected);
}

FtnAddress Addr(int16_t zone, int16_t net, int16_t node, int16_t point = 0) { return {zone, net, node, point}; }

TEST(ConfigFileText, FullSystemSettings) {
  Config cfg;
  InitConfig(cfg);
  cfg.addresses[0] = Addr(2, 250, 10);
  cfg.addresses[1] = Addr(21, 1, 100, 4);
  cfg.addresses[2] = Addr(2, 250, 10);  // the primary again: never an Aka line
  cfg.addresses[3] = Addr(99, 32767, 32767, 999);
  cfg.akaCount = 4;
  cfg.logFileName = "/var/log/tw.log";
  cfg.sysopName = "Jo Sysop";
  cfg.aliasName = "The Wiz";
  cfg.translateNames = true;
  cfg.defaultOrigin = "A board \x8e\x99 far away";
  cfg.mailerName = "BinkleyTerm";
  cfg.netmailDir = "/fido/netmail";
  cfg.messageDir = "/bbs/msg/";
  cfg.outboundDir = "/fido/out";
  cfg.inboundDir = "";
  cfg.tossStatFile = "/bbs/tossstat";
  cfg.lockRetries = 3;
  cfg.lockWait = 65535;
  cfg.bufferSize = 1000;        // below one kilobyte: 0
  cfg.maxMessageSize = 32767;   // 31 kilobytes and a remainder
  cfg.maxLines = 0;
  cfg.maxLineLen = 79;
  cfg.absLineLen = 81;
  TerminateDirectories(cfg);
  std::vector<std::string> head = HeadLines("/var/log/tw.log", "Jo Sysop");
  head.push_back("ALIAS The Wiz");
  head.push_back("TRANSLATE");
  std::vector<std::string> addresses = {";", ";Addresses", ";---------",
                                        "Primary 2:250/10.0                 ; Primary (default) address)",
                                        "Aka 21:1/100.4" + std::string(16, ' ') + " ; Address 1",
                                        "Aka 99:32767/32767.999" + std::string(8, ' ') + " ; Address 3"};
  std::string expected =
      Concat(head, addresses,
             Middle("A board \x8e\x99 far away", "BinkleyTerm", "/fido/netmail/", "/bbs/msg/", "/fido/out/", "/",
                    "/bbs/tossstat"),
             HubBlock(), AreaHead(), Tail(3, 65535, 0, 31, 0, 79, 81));
  EXPECT_EQ(ConfigFileText(cfg, kNow), expected);
}

TEST(ConfigFileText, HubAndAreaLines) {
  Config cfg;
  InitConfig(cfg);
  cfg.addresses[0] = Addr(1, 2, 3);
  cfg.akaCount = 1;
  cfg.hubs[0].name = "HUBA";
  cfg.hubs[0].HubAdd = Addr(1, 2, 4);
  cfg.hubs[0].YourAdd = Addr(1, 2, 3);
  cfg.hubs[0].ArcTyp = 'Z';
  cfg.hubs[0].MailTy = 'F';
  cfg.hubs[1].name = "AVERYLONGHUBNAME";
  cfg.hubs[1].HubAdd = Addr(21, 3, 5, 1);
  cfg.hubs[1].YourAdd = Addr(1, 2, 3);
  cfg.hubs[1].ArcTyp = 'O';
  cfg.hubs[1].MailTy = 'H';
  cfg.hubCount = 2;
  auto area = [&](int n, uint16_t type, int16_t dup, int16_t conf, const char* dir, const char* tag, int16_t hub) {
    AreaEntry& a = cfg.areas[static_cast<size_t>(n)];
    a.areatype = type;
    a.duptag = dup;
    a.conference = conf;
    a.msgDirectory = dir;
    a.tag = tag;
    a.hubs[0] = hub;
    return &a;
  };
  area(0, 2, 3, 5, "", "FIDO.ECHO", 0);
  area(1, 2 | AOPT_KEEP_CONTROL | AOPT_NO_SENT_ON_TOSS, 12, 6, "", "DUPLICATES", 0)->title = "Dupes";
  area(2, 3, 0, 1, "", "1:2/3.0", -1)->origin = "Netmail here";
  area(3, 5, 1, 0, "/fido/net/", "BADMSG", -1);
  area(4, 7, 2, 9, "/fido/dual/", "21:3/5.1", -1);
  area(5, 4, 4, -1, "/fido/m/", "MSG.ECHO", 1);
  area(6, 6, 5, 7, "/fido/d/", "DUAL.ECHO", 1);
  area(7, 6, 6, 8, "/fido/e/", "NOHUB.ECHO", -1);
  area(8, 0x10, 7, -1, "", "", -1);  // no style bit
  cfg.areaCount = 9;
  std::vector<std::string> addresses = {";", ";Addresses", ";---------",
                                        "Primary 1:2/3.0                    ; Primary (default) address)"};
  std::vector<std::string> hubs = HubBlock();
  hubs.push_back("HUB HUBA       1:2/4.0              Z F 1:2/3.0    ");
  hubs.push_back("HUB AVERYLONGHUBNAME 21:3/5.1             O H 1:2/3.0    ");
  std::string pad(47, ' ');
  std::vector<std::string> areas = AreaHead();
  for (std::string line : {";" + pad + "TWMSG Echomail Area", std::string("AREA 2  3  5 FIDO.ECHO HUBA"),
                           ";" + pad + "TWMSG Echomail Area", std::string("AREA 33794 12  6 DUPLICATES"),
                           std::string("TITLE 2 Dupes"), ";" + pad + "TWMSG Netmail Area",
                           std::string("AREA 3  0  1 1:2/3.0"),
                           std::string("ORIGIN 3 Netmail here                            "),
                           ";" + pad + "*.MSG Netmail Area", std::string("AREA 5  1 /fido/net/ BADMSG"),
                           ";" + pad + "Dual TWMSG/*.MSG Netmail Area",
                           std::string("AREA 7  2  9 /fido/dual/ 21:3/5.1"), ";" + pad + "*.MSG Echomail Area",
                           std::string("AREA 4  4 /fido/m/ MSG.ECHO AVERYLONGHUBNAME"),
                           ";" + pad + "Dual TWMSG/*.MSG Echomail",
                           std::string("AREA 6  5  7 /fido/d/ DUAL.ECHO AVERYLONGHUBNAME"),
                           ";" + pad + "Dual TWMSG/*.MSG Echomail", std::string("AREA 6  6  8 /fido/e/ NOHUB.ECHO"),
                           ";" + pad + "Undefined mail type", std::string("AREA 16  7")}) {
    areas.push_back(line);
  }
  TerminateDirectories(cfg);
  std::string expected = Concat(HeadLines("", ""), addresses, Middle("", "", "/", "/", "/", "/", ""), hubs, areas,
                                Tail(10, 1000, 16, 16, 90, 73, 80));
  EXPECT_EQ(ConfigFileText(cfg, kNow), expected);
}

TEST(BackupFileName, SameDirectoryAndBaseName) {
  struct Case {
    const char* path;
    const char* backup;
  } cases[] = {{"twts.cfg", "twts.bak"},        {"/etc/tw/TWTS.CFG", "/etc/tw/TWTS.bak"},
               {"conf", "conf.bak"},            {"/a.b/conf", "/a.b/conf.bak"},
               {"twts.bak", "twts.bak.bak"},    {"x.y.z", "x.y.bak"}};
  for (const Case& c : cases) EXPECT_EQ(BackupFileName(c.path), c.backup) << c.path;
}

// ---- the round trip through the reader

class RoundTrip : public ::testing::Test {
 protected:
  RoundTrip() : rt(platform, "TCFG") {}

  // Writes the model that fill makes, reads the file back, and compares.
  void ExpectRoundTrip(const std::function<void(Config&)>& fill) {
    Config want;
    InitConfig(want);
    fill(want);
    TerminateDirectories(want);
    WriteFileBytes(dir / "twts.cfg", ConfigFileText(want, kNow));
    Runtime reader(platform, "TCFG");
    std::string arg = "-C" + (dir / "twts.cfg");
    const char* argv[] = {"twconfig", arg.c_str()};
    EXPECT_EQ(LoadConfig(reader, 2, argv), 0);
    platform.fakeConsole.text.clear();
    reader.cfg.akaCount = OwnAddressCount(reader.cfg);
    ExpectSameModel(want, reader.cfg);
  }

  // What the editor holds: the reader's copy of the primary is not in the list.
  static void ExpectSameModel(const Config& want, const Config& got) {
    ASSERT_EQ(got.akaCount, want.akaCount);
    for (int i = 0; i < want.akaCount; ++i) {
      const FtnAddress& a = want.addresses[static_cast<size_t>(i)];
      const FtnAddress& b = got.addresses[static_cast<size_t>(i)];
      EXPECT_TRUE(a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point)
          << i << ": " << FormatAddress(a) << " vs " << FormatAddress(b);
    }
    EXPECT_EQ(got.sysopName, want.sysopName);
    EXPECT_EQ(got.aliasName, want.aliasName);
    EXPECT_EQ(got.translateNames, want.translateNames);
    EXPECT_EQ(got.defaultOrigin, want.defaultOrigin);
    EXPECT_EQ(got.mailerName, want.mailerName);
    EXPECT_EQ(got.netmailDir, want.netmailDir);
    EXPECT_EQ(got.messageDir, want.messageDir);
    EXPECT_EQ(got.outboundDir, want.outboundDir);
    EXPECT_EQ(got.inboundDir, want.inboundDir);
    EXPECT_EQ(got.tossStatFile, want.tossStatFile);
    EXPECT_EQ(got.logFileName, want.logFileName);
    EXPECT_EQ(got.lockRetries, want.lockRetries);
    EXPECT_EQ(got.lockWait, want.lockWait);
    EXPECT_EQ(got.bufferSize, want.bufferSize);
    EXPECT_EQ(got.maxMessageSize, want.maxMessageSize);
    EXPECT_EQ(got.maxLines, want.maxLines);
    EXPECT_EQ(got.maxLineLen, want.maxLineLen);
    EXPECT_EQ(got.absLineLen, want.absLineLen);
    ASSERT_EQ(got.hubCount, want.hubCount);
    for (int i = 0; i < want.hubCount; ++i) {
      const HubEntry& a = want.hubs[static_cast<size_t>(i)];
      const HubEntry& b = got.hubs[static_cast<size_t>(i)];
      EXPECT_EQ(b.name, a.name);
      EXPECT_EQ(FormatAddress(b.HubAdd), FormatAddress(a.HubAdd));
      EXPECT_EQ(FormatAddress(b.YourAdd), FormatAddress(a.YourAdd));
      EXPECT_EQ(b.ArcTyp, a.ArcTyp);
      EXPECT_EQ(b.MailTy, a.MailTy);
    }
    ASSERT_EQ(got.areaCount, want.areaCount);
    for (int i = 0; i < want.areaCount; ++i) {
      const AreaEntry& a = want.areas[static_cast<size_t>(i)];
      const AreaEntry& b = got.areas[static_cast<size_t>(i)];
      EXPECT_EQ(b.areatype, a.areatype) << i;
      EXPECT_EQ(b.duptag, a.duptag) << i;
      EXPECT_EQ(b.conference, a.conference) << i;
      EXPECT_EQ(b.tag, a.tag) << i;
      EXPECT_EQ(b.msgDirectory, a.msgDirectory) << i;
      EXPECT_EQ(b.hubs[0], a.hubs[0]) << i;
      EXPECT_EQ(b.title, a.title) << i;
      EXPECT_EQ(b.origin, a.origin) << i;
    }
  }

  FakePlatform platform;
  Runtime rt;
  ScratchDir dir;
};

TEST_F(RoundTrip, TableOfModels) {
  std::vector<std::function<void(Config&)>> models;
  models.push_back([](Config&) {});  // new: no address, empty texts
  models.push_back([](Config& cfg) {
    cfg.addresses[0] = Addr(1, 234, 5);
    cfg.akaCount = 1;
    cfg.sysopName = std::string(35, 'S');
    cfg.aliasName = " lead and trail ";
    cfg.defaultOrigin = std::string(79, 'o');
    cfg.mailerName = "D'Bridge";
    cfg.translateNames = true;
  });
  models.push_back([](Config& cfg) {
    for (int i = 0; i < kMaxAddresses; ++i) cfg.addresses[static_cast<size_t>(i)] = Addr(1, 2, int16_t(i), int16_t(i));
    cfg.akaCount = kMaxAddresses;
    cfg.netmailDir = "/n/";
    cfg.messageDir = "/m/";
    cfg.outboundDir = "/o/";
    cfg.inboundDir = "/i/";
    cfg.tossStatFile = "/t/stat";
    cfg.logFileName = "/l/tw.log";
    cfg.lockRetries = 32767;
    cfg.lockWait = 0;
    cfg.bufferSize = 63 * 1024;
    cfg.maxMessageSize = 1024;
    cfg.maxLines = 32767;
  });
  models.push_back([](Config& cfg) {
    cfg.addresses[0] = Addr(2, 2, 2);
    cfg.akaCount = 1;
    cfg.hubs[0] = HubEntry{"UPLINK", Addr(2, 2, 1), Addr(2, 2, 2), 'Z', 'C'};
    cfg.hubs[1] = HubEntry{"OTHER", Addr(3, 3, 3, 3), Addr(2, 2, 2), 'N', 'F'};
    cfg.hubCount = 2;
    cfg.areas[0].areatype = 2;
    cfg.areas[0].conference = 1;
    cfg.areas[0].tag = "ONE";
    cfg.areas[0].hubs[0] = 1;
    cfg.areas[0].origin = "custom origin";
    cfg.areas[1].areatype = 5 | AOPT_FORCE_ALIAS;
    cfg.areas[1].conference = 0;
    cfg.areas[1].msgDirectory = "/net/";
    cfg.areas[1].tag = "2:2/2.0";
    cfg.areas[1].title = "Netmail";
    cfg.areas[2].areatype = 6;
    cfg.areas[2].conference = 3;
    cfg.areas[2].msgDirectory = "/d/";
    cfg.areas[2].tag = "DUPLICATES";
    cfg.areaCount = 3;
  });
  for (size_t i = 0; i < models.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectRoundTrip(models[i]);
  }
}

// Printable code page 437 text without trailing blanks and, for words,
// without blanks at all: what the editor's fields can give.
std::string RandomText(std::mt19937& rng, size_t maxLength, bool word) {
  std::uniform_int_distribution<int> length(0, static_cast<int>(maxLength));
  std::uniform_int_distribution<int> byte(0x20, 0xFE);
  std::string text;
  int n = length(rng);
  for (int i = 0; i < n; ++i) {
    char c = static_cast<char>(byte(rng));
    if (c == 0x7F || (word && c == ' ')) c = 'x';
    text.push_back(c);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST_F(RoundTrip, GeneratedModels) {
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    // The reader opens the log file it names: inside the scratch directory.
    ExpectRoundTrip([round, logDir = dir.path()](Config& cfg) {
    std::mt19937 rng(1234 + round);
    auto number = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int addresses = number(0, kMaxAddresses);
    for (int i = 0; i < addresses; ++i) {
      // Distinct from the primary, as an Aka equal to it is not written.
      cfg.addresses[static_cast<size_t>(i)] =
          Addr(int16_t(number(0, 999)), int16_t(number(0, 32767)), int16_t(i == 0 ? 0 : number(1, 32767)),
               int16_t(number(0, 999)));
    }
    cfg.akaCount = addresses;
    cfg.sysopName = RandomText(rng, kNameWidth, false);
    cfg.aliasName = RandomText(rng, kNameWidth, false);
    // A leading blank would make "SYSOP  x" read as it was written anyway.
    cfg.defaultOrigin = RandomText(rng, kOriginWidth, false);
    cfg.translateNames = number(0, 1) == 1;
    const char* mailers[] = {"", "BinkleyTerm", "FrontDoor", "D'Bridge"};
    cfg.mailerName = mailers[number(0, 3)];
    cfg.netmailDir = RandomText(rng, 63, true);
    cfg.messageDir = RandomText(rng, 63, true);
    cfg.outboundDir = RandomText(rng, 63, true);
    cfg.inboundDir = RandomText(rng, 63, true);
    cfg.tossStatFile = RandomText(rng, 63, true);
    cfg.logFileName = logDir + RandomText(rng, 63, true);
    cfg.lockRetries = int16_t(number(1, 32767));
    cfg.lockWait = uint16_t(number(0, 65535));
    cfg.bufferSize = uint16_t(number(1, 63) * 1024);
    cfg.maxMessageSize = uint16_t(number(1, 63) * 1024);
    cfg.maxLines = int16_t(number(0, 32767));
    cfg.maxLineLen = int16_t(number(0, 32767));
    cfg.absLineLen = int16_t(number(0, 32767));
    });
  }
}

// ---- the save path

class FaultySteps : public SaveSteps {
 public:
  using SaveSteps::SaveSteps;
  Status BeforeStep(SaveStep, const std::string&) override {
    ++steps;
    if (steps == failAt) return Status::Error(EIO, "refused by the test");
    if (steps == dieAt) throw Died{};
    return Status();
  }
  struct Died {};
  int steps = 0;
  int failAt = 0;
  int dieAt = 0;
};

class SaveTest : public ::testing::Test {
 protected:
  SaveTest() : rt(platform, "TCFG") { Fill(rt.cfg); }
  void Fill(Config& cfg) {
    InitConfig(cfg);
    cfg.messageDir = dir.path();
    cfg.sysopName = "New";
  }
  std::string Path() const { return dir / "twts.cfg"; }
  std::string Bak() const { return dir / "twts.bak"; }

  FakePlatform platform;
  Runtime rt;
  ScratchDir dir;
};

TEST_F(SaveTest, SecondSaveKeepsTheFirstAsBackup) {
  SaveSteps steps(platform);
  rt.cfg.sysopName = "First";
  ASSERT_TRUE(SaveConfigFile(rt, steps, Path(), {}).ok());
  std::string first = ReadFileBytes(Path());
  EXPECT_FALSE(platform.Exists(Bak()));
  rt.cfg.sysopName = "Second";
  ASSERT_TRUE(SaveConfigFile(rt, steps, Path(), {}).ok());
  EXPECT_EQ(ReadFileBytes(Bak()), first);
  EXPECT_EQ(ReadFileBytes(Path()), ConfigFileText(rt.cfg, platform.now));
  EXPECT_FALSE(platform.Exists(TemporaryFileName(Path())));
  rt.cfg.sysopName = "Third";
  ASSERT_TRUE(SaveConfigFile(rt, steps, Path(), {}).ok());
  EXPECT_NE(ReadFileBytes(Bak()).find("SYSOP Second\r\n"), std::string::npos);
}

TEST_F(SaveTest, TheNewFileAndItsNameAreCommitted) {
  SaveSteps steps(platform);
  WriteFileBytes(Path(), "old\r\n");
  ASSERT_TRUE(SaveConfigFile(rt, steps, Path(), {}).ok());
  EXPECT_EQ(platform.syncCalls, 2);  // the file's bytes, then the directory's names
  platform.failSyncAt = 4;           // a directory that cannot be committed does not fail the save
  ASSERT_TRUE(SaveConfigFile(rt, steps, Path(), {}).ok());
  EXPECT_EQ(platform.syncCalls, 4);
}

TEST_F(SaveTest, LogLinesGoOnlyIntoAnOpenLogFile) {
  SaveSteps steps(platform);
  rt.cfg.debugMode = true;
  WriteFileBytes(Path(), "old\r\n");
  ASSERT_TRUE(SaveConfigFile(rt, steps, Path(), {}).ok());
  EXPECT_EQ(platform.fakeConsole.text, "");  // no log file: nothing reaches the screen
  OpenLogFile(rt, dir / "tw.log");
  ASSERT_TRUE(SaveConfigFile(rt, steps, Path(), {}).ok());
  std::string log = ReadFileBytes(dir / "tw.log");
  EXPECT_EQ(log, "* 07 Mar 14:03:09 TCFG Updating configuration file " + Path() + ".\r\n" +
                     "@ 07 Mar 14:03:09 TCFG " + Path() + " renamed as " + Bak() + "\r\n");
}

TEST_F(SaveTest, WriteOrSyncFailureLeavesTheOldFileWhole) {
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    WriteFileBytes(Path(), "old file\r\n");
    WriteFileBytes(Bak(), "old backup\r\n");
    FakePlatform faulty;
    faulty.failWriteAt = which == 0 ? 1 : 0;
    faulty.failSyncAt = which == 1 ? 1 : 0;
    Runtime frt(faulty, "TCFG");
    InitConfig(frt.cfg);
    SaveSteps steps(faulty);
    Status saved = SaveConfigFile(frt, steps, Path(), {});
    EXPECT_FALSE(saved.ok());
    EXPECT_EQ(saved.err(), ENOSPC);
    EXPECT_EQ(ReadFileBytes(Path()), "old file\r\n");
    EXPECT_EQ(ReadFileBytes(Bak()), "old backup\r\n");
    EXPECT_FALSE(faulty.Exists(TemporaryFileName(Path())));
  }
}

TEST_F(SaveTest, UnwritableNameFailsAndTouchesNothing) {
  // A directory where the new file would be written: no user, root
  // included, can create a file there.
  WriteFileBytes(Path(), "old\r\n");
  ASSERT_TRUE(platform.MakeDirectory(TemporaryFileName(Path())).ok());
  SaveSteps steps(platform);
  Status saved = SaveConfigFile(rt, steps, Path(), {});
  EXPECT_EQ(saved.err(), EISDIR);
  EXPECT_EQ(ReadFileBytes(Path()), "old\r\n");
  EXPECT_FALSE(platform.Exists(Bak()));
}

// A save stopped dead at any one of its steps (a kill, a power cut) leaves
// a whole old or new file under the configured name; a step that fails
// leaves the old one.
TEST_F(SaveTest, StoppedOrFailedAtEveryStep) {
  const std::string oldText = "old file\r\n";
  TerminateDirectories(rt.cfg);
  const std::string newText = ConfigFileText(rt.cfg, platform.now);
  WriteFileBytes(dir / "CHECK07.DUP", "dupes");
  const int16_t removals[] = {7, -1};
  int total = 0;
  {
    WriteFileBytes(Path(), oldText);
    WriteFileBytes(Bak(), "older\r\n");
    FaultySteps counting(platform);
    Runtime crt(platform, "TCFG");
    Fill(crt.cfg);
    ASSERT_TRUE(SaveConfigFile(crt, counting, Path(), removals).ok());
    total = counting.steps;
    EXPECT_FALSE(platform.Exists(dir / "CHECK07.DUP"));
  }
  ASSERT_GE(total, 6);
  for (int mode = 0; mode < 2; ++mode) {
    for (int at = 1; at <= total; ++at) {
      SCOPED_TRACE(std::string(mode == 0 ? "stopped" : "failed") + " at step " + std::to_string(at));
      // A stop between the backup and the rename leaves two names of one
      // file: new files for both.
      (void)platform.Remove(Path());
      (void)platform.Remove(Bak());
      WriteFileBytes(Path(), oldText);
      WriteFileBytes(Bak(), "older\r\n");
      WriteFileBytes(dir / "CHECK07.DUP", "dupes");
      (void)platform.Remove(TemporaryFileName(Path()));
      FaultySteps steps(platform);
      (mode == 0 ? steps.dieAt : steps.failAt) = at;
      Runtime srt(platform, "TCFG");
      Fill(srt.cfg);
      bool ok = false;
      try {
        ok = SaveConfigFile(srt, steps, Path(), removals).ok();
      } catch (const FaultySteps::Died&) {
      }
      std::string now = ReadFileBytes(Path());
      EXPECT_TRUE(now == oldText || now == newText);
      if (now == newText) {
        EXPECT_EQ(ReadFileBytes(Bak()), oldText);
      } else if (now == oldText) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(platform.Exists(dir / "CHECK07.DUP"));  // no dupe file goes before the new file stands
        std::string bak = ReadFileBytes(Bak());
        EXPECT_TRUE(bak == oldText || bak == "older\r\n" || !platform.Exists(Bak()));
      }
      if (mode == 1) {
        EXPECT_EQ(ok, now == newText);
      }
    }
  }
}

}  // namespace
}  // namespace tw
