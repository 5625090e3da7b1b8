// The real build/bin/twscan in a scratch system: what it leaves on the
// disk, in the log and on its console, and its exit code.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>

#include "common/msgbase/base_files.h"
#include "common/msgfile/stored_message.h"
#include "common/platform/posix_platform.h"
#include "common/text/format.h"
#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

using testing::BoardMessage;
using testing::ParsePacket;
using testing::ReadPacket;
using testing::ScanSystem;

BoardMessage Net(const std::string& subject) {
  BoardMessage m;
  m.subject = subject;
  m.text = "Netmail text.\x01";
  return m;
}

StoredMessageHeader StoredHeader(const ScanSystem& sys, const std::string& name) {
  std::string bytes = sys.Bytes(name);
  EXPECT_GE(bytes.size(), kStoredHeaderSize) << name;
  bytes.resize(std::max(bytes.size(), kStoredHeaderSize));
  return DecodeStoredHeader(
      std::span<const uint8_t, kStoredHeaderSize>(reinterpret_cast<const uint8_t*>(bytes.data()), kStoredHeaderSize));
}

class ScanProgramTest : public ::testing::Test {
 protected:
  ScanSystem sys;
};

TEST_F(ScanProgramTest, EchomailAndNetmailLeaveAsTheMailerExpects) {
  sys.WriteConfig(sys.Config());
  sys.Add(1, BoardMessage{});
  BoardMessage done;
  done.sent = true;
  sys.Add(1, done);
  sys.Add(2, BoardMessage{});
  sys.Add(9, Net("<NM>C2:250/1 Meeting"));
  testing::RunResult r = sys.Run({"-Ctwts.cfg"});
  EXPECT_EQ(r.exitCode, 0) << r.out;

  EXPECT_EQ(sys.SentFlags(1), "11");
  EXPECT_EQ(sys.SentFlags(2), "1");
  EXPECT_EQ(sys.SentFlags(9), "1");
  ASSERT_EQ(sys.Names("out"), std::vector<std::string>{"00020003.OUT"});
  ReadPacket p = ParsePacket(sys.Bytes("out/00020003.OUT"));
  EXPECT_TRUE(p.ended);
  EXPECT_EQ(p.header.origNode, 4);
  EXPECT_EQ(p.header.destNode, 3);
  EXPECT_EQ(p.header.productLow, 0x70);
  EXPECT_EQ(p.header.capability, 1);
  ASSERT_EQ(p.messages.size(), 2u);
  std::regex shape(
      "AREA:TEST\r\n\r\n\x01MSGID: 1:2/4 [0-9a-f]+\r\nHello there\\.\rSecond line\\.\r\r\n--- TWScan v2\\.61\xE1\r\n"
      " \\* Origin: The Test Board \\(1:2/4\\.0\\)\r\nSEEN-BY: 2/4\r\n\x01PATH: 2/4\r\n");
  EXPECT_TRUE(std::regex_match(p.messages[0].text, shape)) << p.messages[0].text;
  EXPECT_EQ(p.messages[1].text.substr(0, 12), "AREA:OTHER\r\n");
  // Consecutive serials for consecutive copies.
  auto serial = [](const std::string& text) {
    size_t at = text.find("MSGID: 1:2/4 ") + 13;
    return std::stoul(text.substr(at, text.find('\r', at) - at), nullptr, 16);
  };
  EXPECT_EQ(serial(p.messages[1].text), serial(p.messages[0].text) + 1);

  ASSERT_EQ(sys.Names("net"), std::vector<std::string>{"1.MSG"});
  StoredMessageHeader h = StoredHeader(sys, "net/1.MSG");
  EXPECT_EQ(h.subject, "Meeting");
  EXPECT_EQ(h.attribute, MSGATTR_LOCAL | MSGATTR_CRASH);

  EXPECT_NE(r.out.find(" ends, 3 messages (2 echo, 1 net), "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Scanning echomail area 1 TEST... #1  1 messages sent"), std::string::npos);
  EXPECT_TRUE(sys.Logged("* Start, TWScan v2.61\xE1"));
  EXPECT_TRUE(sys.Logged("* Echomail area 1 (TEST) - 1 messages sent"));
  EXPECT_TRUE(sys.Logged("* Msg to 2:250/1 from 1:2/4"));
  EXPECT_TRUE(sys.Logged("* End, TWScan v2.61\xE1 rc=0"));
  EXPECT_TRUE(sys.Packets().empty());

  // A second run finds nothing more to send.
  r = sys.Run({"-Ctwts.cfg"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("ends, 0 messages (0 echo, 0 net), "), std::string::npos);
  EXPECT_EQ(ParsePacket(sys.Bytes("out/00020003.OUT")).messages.size(), 2u);
}

TEST_F(ScanProgramTest, Switches) {
  struct Case {
    std::vector<std::string> args;
    const char* sent;  // sent flags of the dual-style conference afterwards
    size_t copies;     // stored-message copies in its directory
  } cases[] = {
      {{}, "1111", 0},
      {{"-H"}, "0111", 0},  // behind the sent record: the first stays
      {{"-T"}, "1111", 0},
      {{"-U"}, "1111", 3},
  };
  for (const Case& c : cases) {
    ScanSystem s;
    s.WriteConfig(s.Config("Area 6 5 5 " + s.Path("dual/") + " DUALTEST HUB1\n"));
    BoardMessage sent;
    sent.sent = true;
    s.Add(5, BoardMessage{});
    s.Add(5, sent);
    s.Add(5, BoardMessage{});
    s.Add(5, BoardMessage{});
    BoardMessage toSysop;
    toSysop.netmail = false;
    toSysop.to = "joe sysop";
    s.Add(1, toSysop);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "-Ctwts.cfg");
    testing::RunResult r = s.Run(args);
    std::string what = c.args.empty() ? "plain" : c.args[0];
    EXPECT_EQ(r.exitCode, 0) << what << r.out;
    EXPECT_EQ(s.SentFlags(5), c.sent) << what;
    EXPECT_EQ(s.SentFlags(1), what == "-T" ? "1" : "0") << what;
    EXPECT_EQ(s.Names("dual").size(), c.copies) << what;
  }
}

TEST_F(ScanProgramTest, NetmailCases) {
  sys.WriteConfig(sys.Config());
  sys.Add(9, Net("<nm>h1:2/3 Test"));
  sys.Add(9, Net("I1:2/3 Quick"));
  sys.Add(9, Net("X1:2/3 bad"));
  sys.Add(9, Net("0:2/3 zone"));
  // Dated last year: it leaves with this year.
  const int year = PosixPlatform().Now().year % 100;
  BoardMessage old = Net("1:2/3 Old");
  old.date = Format("12-31-%.2d 23:59:59", (year + 99) % 100);
  sys.Add(9, old);
  testing::RunResult r = sys.Run({"-Ctwts.cfg"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(sys.SentFlags(9), "11111");
  ASSERT_EQ(sys.Names("net"), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG"}));
  EXPECT_EQ(StoredHeader(sys, "net/1.MSG").attribute, MSGATTR_LOCAL | MSGATTR_HOLD);
  EXPECT_EQ(sys.Bytes("net/2.MSG").substr(kStoredHeaderSize, 11), "\x01" "FLAGS IMM\r");
  EXPECT_EQ(StoredHeader(sys, "net/3.MSG").date, Format("31 Dec %.2d  23:59:59", year));
  EXPECT_TRUE(sys.Logged("- Invalid Address Message #3: X1:2/3 bad"));
  EXPECT_TRUE(sys.Logged("- Invalid address Message $3: X1:2/3 bad"));
  EXPECT_TRUE(sys.Logged("- Invalid address Message $4: 0:2/3 zone"));
  EXPECT_TRUE(sys.Logged("- Invalid year in date"));
}

TEST_F(ScanProgramTest, UnknownMailerExits255) {
  sys.WriteConfig(sys.Config() + "MAILER Fidolino\n");
  sys.Add(1, BoardMessage{});
  testing::RunResult r = sys.Run({"-Ctwts.cfg"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.out.find("*** UNKNOWN MAILER Fidolino\r\n"), std::string::npos) << r.out;
  EXPECT_TRUE(sys.Logged("- Unknown mailer Fidolino"));
  EXPECT_TRUE(sys.Logged("* End, TWScan v2.61\xE1 rc=-1"));
  EXPECT_EQ(sys.SentFlags(1), "0");
  EXPECT_TRUE(sys.Packets().empty());
}

TEST_F(ScanProgramTest, WrongVersionExits255WithoutAStartLine) {
  sys.WriteConfig("LOGFILE " + sys.Path("scan.log") + "\nVERSION 3.1\n");
  testing::RunResult r = sys.Run({"-Ctwts.cfg"});
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_EQ(sys.LoggedStarting("* Start"), "");
  EXPECT_TRUE(sys.Logged("* End, TWScan v2.61\xE1 rc=-1"));
}

TEST_F(ScanProgramTest, CtrlCWhileWaitingForALockedRecord) {
  sys.WriteConfig(sys.Config("Area 2 4 4 THIRD HUB1\n") + "LOCKRETRIES 100\nLOCKWAIT 100\n");
  sys.Add(1, BoardMessage{});
  sys.Add(2, BoardMessage{});
  sys.Add(4, BoardMessage{});
  // The test holds the first record of OTHER, so the scanner waits there.
  auto holder = sys.platform().Open(sys.PtrPath(2), OpenMode::kReadWrite);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(sys.platform().LockRange(*holder, 0, 256).ok());
  pid_t pid = sys.Start({"-Ctwts.cfg"});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(sys.ReadUntil(pid, "Scanning echomail area 2 OTHER... "));
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  ASSERT_TRUE(sys.platform().UnlockRange(*holder, 0, 256).ok());
  testing::RunResult r = sys.Wait(pid);
  EXPECT_EQ(r.exitCode, 254) << r.out;
  EXPECT_NE(r.out.find("\r\n*** Interrupted by user ***\r\n"), std::string::npos) << r.out;
  EXPECT_TRUE(sys.Logged("* Interrupted by user."));
  EXPECT_EQ(sys.SentFlags(1), "1");
  EXPECT_EQ(sys.SentFlags(2), "1");  // the area under way is finished
  EXPECT_EQ(sys.SentFlags(4), "0");  // the next is not started
  ASSERT_EQ(sys.Names("out"), std::vector<std::string>{"00020003.OUT"});
  EXPECT_EQ(ParsePacket(sys.Bytes("out/00020003.OUT")).messages.size(), 2u);
}

}  // namespace
}  // namespace tw::scan
