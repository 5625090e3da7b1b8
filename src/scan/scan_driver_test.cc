// The whole run in this process: banner, start and end lines, exit codes,
// the operator's interrupt and the hand-over of the packets.

#include <gtest/gtest.h>

#include <filesystem>

#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

using testing::BoardMessage;
using testing::ParsePacket;
using testing::ScanSystem;

const std::string kEnds = "\r\nTWScan v2.61\xE1 ends, ";

class ScanDriverTest : public ::testing::Test {
 protected:
  const std::string& console() { return sys.platform().fakeConsole.text; }
  ScanSystem sys;
};

TEST_F(ScanDriverTest, BannerThenWindow) {
  sys.WriteConfig("VERSION 4.0\nLOGFILE " + sys.Path("scan.log") + "\n");
  ASSERT_EQ(sys.RunHere(), 0);
  const std::string banner =
      "<clear><attr 1F> TWScan v2.61\xE1 - <attr 1E>TARNWICK<attr 17>(tm)<attr 1F> FTN-Compatible Message "
      "Scanner \r\n<attr 8C> Released Beta Version \xFE USE AT OWN RISK! \xFE Please report errors\r\n<attr 03>" +
      std::string(35, '\xC4') + "[ Compiled: <attr 0B>";
  EXPECT_EQ(console().substr(0, banner.size()), banner);
  const std::string tail = "<attr 03>]" + std::string(8, '\xC4') + "\r\n<window 6-23><attr 07>";
  EXPECT_NE(console().find(tail), std::string::npos) << console();
  EXPECT_NE(console().find("<attr 03>at <attr 0B>"), std::string::npos);
}

TEST_F(ScanDriverTest, NothingConfigured) {
  sys.WriteConfig("VERSION 4.0\nTarnwick " + sys.Path("base/") + "\nLOGFILE " + sys.Path("scan.log") + "\n");
  sys.platform().elapsed = 2.6;
  sys.platform().memAvailable = 5000;
  ASSERT_EQ(sys.RunHere(), 0);
  EXPECT_EQ(sys.LogLines(), (std::vector<std::string>{"* Start, TWScan v2.61\xE1",
                                                      "* Minimum core remaining = 5000 bytes.",
                                                      "* End, TWScan v2.61\xE1 rc=0"}));
  EXPECT_NE(console().find(kEnds + "0 messages (0 echo, 0 net), 3 seconds, rc = 0.\r\n"), std::string::npos)
      << console();
}

TEST_F(ScanDriverTest, NoConfigurationFileEndsWithOneBeforeTheScan) {
  ASSERT_EQ(sys.RunHere(), 1);
  EXPECT_NE(console().find("Unable to open configuration file " + sys.Work("twts.cfg") + ".\r\n"), std::string::npos)
      << console();
  EXPECT_EQ(console().find("Start, "), std::string::npos);
  EXPECT_NE(console().find(kEnds + "0 messages (0 echo, 0 net), 0 seconds, rc = 1.\r\n"), std::string::npos);
}

TEST_F(ScanDriverTest, NothingConfiguredRunsWithNothing) {
  // The log goes to the console then.
  sys.WriteConfig("VERSION 4.0\n");
  ASSERT_EQ(sys.RunHere(), 0);
  EXPECT_NE(console().find("TSCN Start, TWScan v2.61\xE1\r\n"), std::string::npos);
  EXPECT_NE(console().find(kEnds + "0 messages (0 echo, 0 net), 0 seconds, rc = 0.\r\n"), std::string::npos);
}

TEST_F(ScanDriverTest, AConfigurationOfAnotherVersionEndsWithMinusOne) {
  sys.WriteConfig("LOGFILE " + sys.Path("scan.log") + "\nVERSION 3.0\n");
  EXPECT_EQ(sys.RunHere(), -1);
  EXPECT_EQ(sys.LogLines(), (std::vector<std::string>{"- Wrong version configuration file",
                                                      "* Minimum core remaining = 4294967295 bytes.",
                                                      "* End, TWScan v2.61\xE1 rc=-1"}));
  EXPECT_NE(console().find("rc = -1.\r\n"), std::string::npos);
}

TEST_F(ScanDriverTest, AnUnreadableConfigurationEndsWithOne) {
  std::filesystem::create_directory(sys.Work("twts.cfg"));
  EXPECT_EQ(sys.RunHere(), 1);
  EXPECT_NE(console().find("Unable to open configuration file "), std::string::npos);
  EXPECT_NE(console().find("rc = 1.\r\n"), std::string::npos);
  EXPECT_EQ(console().find("Start, "), std::string::npos);
}

TEST_F(ScanDriverTest, NoTextBufferEndsWithTwo) {
  sys.WriteConfig(sys.Config());
  sys.Add(1, BoardMessage{});
  sys.platform().failAllocations = true;
  EXPECT_EQ(sys.RunHere(), 2);
  EXPECT_TRUE(sys.Logged("- Unable to allocate text buffer."));
  EXPECT_TRUE(sys.Logged("* End, TWScan v2.61\xE1 rc=2"));
  EXPECT_EQ(sys.SentFlags(1), "0");
}

TEST_F(ScanDriverTest, APacketThatCannotBeCreatedEndsWithOneBeforeTheSendPhase) {
  sys.WriteConfig(sys.Config());
  sys.Add(1, BoardMessage{});
  EXPECT_EQ(sys.RunHere({}, sys.Path("missing/")), 1);
  EXPECT_TRUE(sys.Logged("* End, TWScan v2.61\xE1 rc=1"));
  EXPECT_EQ(sys.LoggedStarting("! Packet "), "");
  EXPECT_EQ(sys.SentFlags(1), "0");
}

TEST_F(ScanDriverTest, ARunHandsTheHubsPacketToTheMailer) {
  sys.WriteConfig(sys.Config());
  sys.Add(1, BoardMessage{});
  sys.Add(9, [] {
    BoardMessage m;
    m.subject = "1:2/3 Hi";
    return m;
  }());
  ASSERT_EQ(sys.RunHere(), 0);
  EXPECT_NE(console().find(kEnds + "2 messages (1 echo, 1 net), 0 seconds, rc = 0.\r\n"), std::string::npos)
      << console();
  EXPECT_TRUE(sys.Logged("! Packet 14030900.PKT to 1:2/3.0"));
  EXPECT_TRUE(sys.Packets().empty());
  ASSERT_EQ(sys.Names("out"), std::vector<std::string>{"00020003.OUT"});
  auto p = ParsePacket(sys.Bytes("out/00020003.OUT"));
  ASSERT_EQ(p.messages.size(), 1u);
  // The serial starts at the clock's seconds since 1970: 2026-03-07 14:03:09.
  EXPECT_NE(p.messages[0].text.find("\x01MSGID: 1:2/4 69ac301d\r\n"), std::string::npos);
  EXPECT_EQ(sys.Names("net"), std::vector<std::string>{"1.MSG"});
}

TEST_F(ScanDriverTest, AnInterruptedRunHandsOverWhatItWroteAndEndsWith254) {
  sys.WriteConfig(sys.Config("Area 2 4 4 THIRD HUB1\n"));
  sys.Add(1, BoardMessage{});
  sys.Add(2, BoardMessage{});
  sys.Add(4, BoardMessage{});
  auto holder = sys.platform().Open(sys.PtrPath(2), OpenMode::kReadWrite);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(sys.platform().LockRange(*holder, 0, 256).ok());
  sys.platform().onSleep = [&](int) {
    sys.platform().interrupted = true;
    ASSERT_TRUE(sys.platform().UnlockRange(*holder, 0, 256).ok());
  };
  EXPECT_EQ(sys.RunHere(), 254);
  EXPECT_EQ(sys.SentFlags(4), "0");
  ASSERT_EQ(sys.Names("out"), std::vector<std::string>{"00020003.OUT"});
  EXPECT_EQ(ParsePacket(sys.Bytes("out/00020003.OUT")).messages.size(), 2u);
  // The end lines show the result before the interrupt counts.
  EXPECT_TRUE(sys.Logged("* End, TWScan v2.61\xE1 rc=0"));
  EXPECT_NE(console().find("rc = 0.\r\n"), std::string::npos);
  EXPECT_TRUE(sys.Logged("* Interrupted by user."));
}

TEST_F(ScanDriverTest, AnUnknownMailerEndsWithMinusOneBeforeAnythingIsMarked) {
  sys.WriteConfig(sys.Config() + "MAILER Fidolino\n");
  sys.Add(1, BoardMessage{});
  EXPECT_EQ(sys.RunHere(), -1);
  EXPECT_TRUE(sys.Logged("- Unknown mailer Fidolino"));
  EXPECT_TRUE(sys.Logged("* End, TWScan v2.61\xE1 rc=-1"));
  EXPECT_NE(console().find("*** UNKNOWN MAILER Fidolino\r\n"), std::string::npos);
  // Found before the scan phase: nothing marked, no packet, no send phase.
  EXPECT_EQ(sys.SentFlags(1), "0");
  EXPECT_TRUE(sys.Packets().empty());
  EXPECT_FALSE(sys.Logged("- Non-zero return from Send"));
  EXPECT_EQ(sys.LoggedStarting("* Echomail area"), "");
}

TEST_F(ScanDriverTest, WithoutHubsNoMailerIsNeeded) {
  sys.WriteConfig(
      "VERSION 4.0\nPrimary 1:2/4\nTarnwick " + sys.Path("base/") + "\nNetmail " + sys.Path("net/") +
      "\nLOGFILE " + sys.Path("scan.log") + "\nMAILER Fidolino\nArea 3 0 9 1:2/4.0\n");
  BoardMessage m;
  m.subject = "1:2/3";
  sys.Add(9, m);
  EXPECT_EQ(sys.RunHere(), 0);
  EXPECT_EQ(sys.SentFlags(9), "1");
  EXPECT_TRUE(std::filesystem::exists(sys.Path("net/1.MSG")));
  EXPECT_FALSE(sys.Logged("- Unknown mailer Fidolino"));
}

}  // namespace
}  // namespace tw::scan
