// The scan phase over conferences the board wrote: what is selected, what
// is marked sent, what the console and the log show, and what damaged
// conferences do.

#include <gtest/gtest.h>

#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

using testing::BoardMessage;
using testing::ParsePacket;
using testing::ReadPacket;
using testing::ScanSystem;

BoardMessage Msg(bool netmail, bool sent, const std::string& text = "text\x01") {
  BoardMessage m;
  m.netmail = netmail;
  m.sent = sent;
  m.text = text;
  return m;
}

size_t PacketMessages(const ScanSystem& sys) {
  auto names = sys.Packets();
  if (names.empty()) return 0;
  return ParsePacket(sys.Bytes("work/" + names[0])).messages.size();
}

class ScanPhaseTest : public ::testing::Test {
 protected:
  // Conference 1 (area TEST) holds records with these netmail and sent flags.
  void Fill(const std::string& netmailFlags, const std::string& sentFlags) {
    for (size_t i = 0; i < netmailFlags.size(); ++i) sys.Add(1, Msg(netmailFlags[i] == '1', sentFlags[i] == '1'));
  }
  ScanSystem sys;
};

TEST_F(ScanPhaseTest, ExportsUnsentNetmailFlaggedRecordsAndMarksThemSent) {
  sys.WriteConfig(sys.Config());
  Fill("11011", "01000");
  ScanSystem::Counters counters;
  ASSERT_EQ(sys.ScanHere({}, nullptr, &counters), 0);
  EXPECT_EQ(sys.SentFlags(1), "11011");
  EXPECT_EQ(PacketMessages(sys), 3u);
  EXPECT_EQ(counters.total, 3);
  EXPECT_EQ(counters.echo, 3);
  EXPECT_EQ(counters.net, 0);
  const std::string& console = sys.platform().fakeConsole.text;
  EXPECT_NE(console.find("\r\nScanning echomail area 1 TEST... #1 #4 #5  3 messages sent"), std::string::npos)
      << console;
  EXPECT_TRUE(sys.Logged("* Echomail area 1 (TEST) - 3 messages sent"));
  // An area without exports writes no log line.
  EXPECT_EQ(sys.LoggedStarting("* Echomail area 2"), "");
}

TEST_F(ScanPhaseTest, TheRestOfTheRecordIsKeptWhenMarkedSent) {
  sys.WriteConfig(sys.Config());
  sys.Add(1, Msg(true, false));
  std::string before = sys.Bytes("base/TWMSG01.PTR");
  ASSERT_EQ(sys.ScanHere(), 0);
  std::string after = sys.Bytes("base/TWMSG01.PTR");
  ASSERT_EQ(after.size(), 256u);
  before[153] = 1;
  EXPECT_EQ(after, before);
}

TEST_F(ScanPhaseTest, OptionHStartsBehindTheLastSentRecord) {
  struct Case {
    const char* sent;   // sent flags before, all records netmail-flagged
    const char* after;  // sent flags after a run with -H
    const char* shown;  // the area's line on the console
  } cases[] = {
      {"0100", "0111", "area 1 TEST... #3 #4  2 messages sent"},
      {"0000", "1111", "area 1 TEST... #1 #2 #3 #4  4 messages sent"},  // record 0 included
      {"0001", "0001", "area 1 TEST...  0 messages sent"},              // nothing to scan
      {"1000", "1111", "area 1 TEST... #2 #3 #4  3 messages sent"},
      {"1010", "1011", "area 1 TEST... #4  1 messages sent"},
      {"0", "1", "area 1 TEST... #1  1 messages sent"},
      {"1", "1", "area 1 TEST...  0 messages sent"},
  };
  for (const Case& c : cases) {
    ScanSystem s;
    s.WriteConfig(s.Config());
    for (const char* f = c.sent; *f; ++f) s.Add(1, Msg(true, *f == '1'));
    ASSERT_EQ(s.ScanHere({"-H"}), 0);
    EXPECT_EQ(s.SentFlags(1), c.after) << c.sent;
    const std::string& console = s.platform().fakeConsole.text;
    EXPECT_NE(console.find(c.shown), std::string::npos) << c.sent << ": " << console;
    if (std::string(c.sent) == c.after) {
      EXPECT_EQ(s.LoggedStarting("* Echomail area 1"), "") << c.sent;
    }
  }
}

TEST_F(ScanPhaseTest, OptionHOnAnEmptyPointerFileSaysSo) {
  sys.WriteConfig(sys.Config());
  tw::testing::WriteFileBytes(sys.PtrPath(1), "");
  ASSERT_EQ(sys.ScanHere({"-H"}), 0);
  EXPECT_TRUE(sys.Logged("- " + sys.PtrPath(1) + " undersized."));
  EXPECT_TRUE(sys.Logged("- (LocateFirstRec) Can't seek to last record."));
  EXPECT_NE(sys.platform().fakeConsole.text.find("area 1 TEST...  0 messages sent"), std::string::npos);
}

TEST_F(ScanPhaseTest, OptionHWhenTheLastRecordStaysLocked) {
  sys.WriteConfig(sys.Config("LOCKRETRIES 1\nLOCKWAIT 0\n"));
  sys.Add(1, Msg(true, false));
  sys.Add(1, Msg(true, false));
  sys.Add(2, Msg(true, false));
  auto holder = sys.platform().Open(sys.PtrPath(1), OpenMode::kReadWrite);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(sys.platform().LockRange(*holder, 256, 256).ok());
  ASSERT_EQ(sys.ScanHere({"-H"}), 0);
  EXPECT_TRUE(sys.Logged("- (LocateFirstRec) Unsuccesful lock."));
  EXPECT_EQ(sys.SentFlags(1), "00");
  EXPECT_EQ(sys.SentFlags(2), "1");
}

TEST_F(ScanPhaseTest, OptionTTakesMessagesToTheSysopOrAlias) {
  sys.WriteConfig(sys.Config());
  for (const char* to : {"Joe Sysop", "the wizard", "Jane"}) {
    BoardMessage m = Msg(false, false);
    m.to = to;
    sys.Add(1, m);
  }
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_EQ(sys.SentFlags(1), "000");
  ASSERT_EQ(sys.ScanHere({"-T"}), 0);
  EXPECT_EQ(sys.SentFlags(1), "110");
}

TEST_F(ScanPhaseTest, AreaOptionsForTheSentFlag) {
  // 4098: ignore the sent flag on scan; 8194: don't set it.
  sys.WriteConfig(sys.Config("Area 4098 4 4 IGNORE HUB1\nArea 8194 5 5 NOSET HUB1\n"));
  sys.Add(4, Msg(false, false));
  sys.Add(4, Msg(false, true));
  sys.Add(5, Msg(true, false));
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_EQ(sys.SentFlags(4), "11");
  EXPECT_EQ(sys.SentFlags(5), "0");
  EXPECT_EQ(PacketMessages(sys), 2u);
  // Every run exports it again.
  for (const std::string& p : sys.Packets()) std::filesystem::remove(sys.Work(p));
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_EQ(PacketMessages(sys), 1u);
}

TEST_F(ScanPhaseTest, Byte158KeepsARecordHome) {
  sys.WriteConfig(sys.Config());
  BoardMessage m = Msg(true, false);
  m.noExport = 1;
  sys.Add(1, m);
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_EQ(sys.SentFlags(1), "0");
  EXPECT_TRUE(sys.Packets().empty());
}

TEST_F(ScanPhaseTest, SpecialAreasAreSkippedByTheirTags) {
  sys.WriteConfig(sys.Config(
      "Area 3 4 4 BADMSG\nArea 3 5 5 BADMSGX\nArea 2 6 6 DUPLICATES\nArea 2 7 7 BADMSG HUB1\n"));
  for (int c : {4, 5, 6, 7}) sys.Add(c, Msg(true, false));
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_EQ(sys.SentFlags(4), "0");
  EXPECT_EQ(sys.SentFlags(5), "0");
  EXPECT_EQ(sys.SentFlags(6), "0");
  EXPECT_EQ(sys.SentFlags(7), "1");  // an echomail area may be called BADMSG
  const std::string& console = sys.platform().fakeConsole.text;
  EXPECT_EQ(console.find("area 4 "), std::string::npos);
  EXPECT_NE(console.find("Scanning echomail area 7 BADMSG... #1 "), std::string::npos);
}

TEST_F(ScanPhaseTest, AreasOutsideTheMessageBaseAreNotScanned) {
  sys.WriteConfig(sys.Config("Area 4 8 " + sys.Path("dual/") + " MSGONLY HUB1\n"));
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_EQ(sys.platform().fakeConsole.text.find("MSGONLY"), std::string::npos);
}

TEST_F(ScanPhaseTest, AnOperatorInterruptEndsTheScanAfterTheCurrentArea) {
  sys.WriteConfig(sys.Config("Area 2 4 4 THIRD HUB1\n"));
  sys.Add(1, Msg(true, false));
  sys.Add(2, Msg(true, false));
  sys.Add(2, Msg(true, false));
  sys.Add(4, Msg(true, false));
  // Area OTHER's first record is held by someone else for one attempt;
  // the operator presses Ctrl-C while the scanner waits for it.
  auto holder = sys.platform().Open(sys.PtrPath(2), OpenMode::kReadWrite);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(sys.platform().LockRange(*holder, 0, 256).ok());
  sys.platform().onSleep = [&](int) {
    sys.platform().interrupted = true;
    ASSERT_TRUE(sys.platform().UnlockRange(*holder, 0, 256).ok());
  };
  ScanSystem::Counters counters;
  ASSERT_EQ(sys.ScanHere({}, nullptr, &counters), 0);
  EXPECT_EQ(sys.SentFlags(1), "1");
  EXPECT_EQ(sys.SentFlags(2), "11");  // the area is finished
  EXPECT_EQ(sys.SentFlags(4), "0");   // the next is not scanned
  EXPECT_EQ(counters.total, 3);
  const std::string& console = sys.platform().fakeConsole.text;
  EXPECT_NE(console.find(" 2 messages sent\r\n*** Interrupted by user ***\r\n"), std::string::npos) << console;
  EXPECT_EQ(console.find("THIRD"), std::string::npos);
  EXPECT_TRUE(sys.Logged("* Interrupted by user."));
  EXPECT_TRUE(sys.Logged("- Record was locked - 1 retries required"));
}

TEST_F(ScanPhaseTest, ARecordThatStaysLockedEndsTheArea) {
  sys.WriteConfig(sys.Config("LOCKRETRIES 2\nLOCKWAIT 10\n"));
  sys.Add(1, Msg(true, false));
  sys.Add(1, Msg(true, false));
  sys.Add(2, Msg(true, false));
  auto holder = sys.platform().Open(sys.PtrPath(1), OpenMode::kReadWrite);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(sys.platform().LockRange(*holder, 256, 256).ok());
  ASSERT_EQ(sys.ScanHere({"-D"}), 0);
  EXPECT_EQ(sys.SentFlags(1), "10");
  EXPECT_EQ(sys.SentFlags(2), "1");  // the next area goes on
  EXPECT_TRUE(sys.Logged("@ (GetPtrRec)"));
  EXPECT_EQ(sys.LoggedStarting("- Unable to lock record: ").substr(0, 25), "- Unable to lock record: ");
  EXPECT_EQ(sys.platform().sleeps, (std::vector<unsigned>{10, 10}));
}

TEST_F(ScanPhaseTest, ARecordThatCannotBeMarkedSentSkipsTheRestOfTheFile) {
  sys.WriteConfig(sys.Config());
  sys.Add(9, Msg(false, true));  // the netmail area scans quietly
  sys.Add(1, Msg(true, false));
  sys.Add(1, Msg(true, false));
  sys.Add(2, Msg(true, false));
  ASSERT_EQ(sys.ScanHere({}, [&](ScanRun&) {
              // The scan's first writes: the packet's header, the message,
              // then record 0 of conference 1 marked sent.
              sys.platform().failWriteAt = sys.platform().writeCalls + 3;
            }),
            0);
  EXPECT_EQ(sys.SentFlags(1), "00");  // left for the next run, taken out of the packet
  EXPECT_EQ(sys.SentFlags(2), "1");
  EXPECT_TRUE(sys.Logged("- Skipping remainder of file"));
  ASSERT_EQ(PacketMessages(sys), 1u);
  EXPECT_NE(sys.platform().fakeConsole.text.find("area 1 TEST...  0 messages sent"), std::string::npos);
}

}  // namespace
}  // namespace tw::scan
