// Damaged conferences and configurations: each is told in the log, the
// scanner never reads or writes outside its files, and the run goes on.

#include <gtest/gtest.h>

#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

using testing::BoardMessage;
using testing::ParsePacket;
using testing::ReadPacket;
using testing::ScanSystem;

const std::string kTear = "\r\n--- TWScan v2.61\xE1\r\n";

class HostileBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys.WriteConfig(sys.Config());
    // Area OTHER (conference 2) is sound: the run must reach it.
    sys.Add(2, BoardMessage{});
  }
  // The texts of the messages of the run's packet, by area tag.
  std::vector<std::string> Texts(const std::string& tag) {
    std::vector<std::string> texts;
    auto names = sys.Packets();
    if (names.empty()) return texts;
    for (const auto& m : ParsePacket(sys.Bytes("work/" + names[0])).messages) {
      if (m.text.compare(0, 5 + tag.size() + 2, "AREA:" + tag + "\r\n") == 0) {
        size_t from = m.text.find("\r\n", m.text.find("MSGID: "));
        size_t to = m.text.find(kTear);
        if (from != std::string::npos && to != std::string::npos) {
          from += 2;
          texts.push_back(m.text.substr(from, to - from));
        }
      }
    }
    return texts;
  }
  void ExpectOtherAreaExported() {
    EXPECT_EQ(sys.SentFlags(2), "1");
    EXPECT_EQ(Texts("OTHER").size(), 1u);
  }
  ScanSystem sys;
};

TEST_F(HostileBaseTest, PointerFileShorterThanOneRecord) {
  tw::testing::WriteFileBytes(sys.PtrPath(1), std::string(100, '\x01'));
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- " + sys.PtrPath(1) + " undersized."));
  EXPECT_TRUE(sys.Logged("- " + sys.PtrPath(1) + " ends in a partial record of 100 bytes, passed over."));
  EXPECT_EQ(sys.Bytes("base/TWMSG01.PTR"), std::string(100, '\x01'));
  ExpectOtherAreaExported();
}

TEST_F(HostileBaseTest, PointerFileWithAPartialLastRecord) {
  sys.Add(1, BoardMessage{});
  sys.Add(1, BoardMessage{});
  sys.Resize(sys.PtrPath(1), 256 + 100);
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_EQ(sys.SentFlags(1), "1");
  EXPECT_EQ(sys.Bytes("base/TWMSG01.PTR").size(), 356u);
  EXPECT_TRUE(sys.Logged("- " + sys.PtrPath(1) + " ends in a partial record of 100 bytes, passed over."));
  EXPECT_EQ(Texts("TEST").size(), 1u);
  ExpectOtherAreaExported();
}

TEST_F(HostileBaseTest, PartialLastRecordWithOptionH) {
  BoardMessage sent;
  sent.sent = true;
  sys.Add(1, BoardMessage{});
  sys.Add(1, sent);
  sys.Add(1, BoardMessage{});
  sys.Resize(sys.PtrPath(1), 2 * 256 + 17);
  ASSERT_EQ(sys.ScanHere({"-H"}), 0);
  // The last whole record is the sent one: nothing to scan.
  EXPECT_EQ(sys.SentFlags(1), "01");
  ExpectOtherAreaExported();
}

TEST_F(HostileBaseTest, BlocksBeyondTheDataFile) {
  sys.Add(1, BoardMessage{});
  sys.SetPtrWord(1, 0, ptr::kFirstBlock, 500);
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- EOF loading message"));
  EXPECT_EQ(sys.SentFlags(1), "1");
  EXPECT_EQ(Texts("TEST"), std::vector<std::string>{""});
  ExpectOtherAreaExported();
}

TEST_F(HostileBaseTest, TheLargestBlockNumberAndCount) {
  sys.Add(1, BoardMessage{});
  sys.SetPtrWord(1, 0, ptr::kFirstBlock, 0xFFFF);
  sys.SetPtrWord(1, 0, ptr::kBlockCount, 0xFFFF);
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- EOF loading message"));
  EXPECT_EQ(Texts("TEST"), std::vector<std::string>{""});
  EXPECT_EQ(sys.Bytes("base/TWMSG01.DAT").size(), 128u);
  ExpectOtherAreaExported();
}

TEST_F(HostileBaseTest, TextEndingInsideTheDataFile) {
  BoardMessage m;
  m.text = std::string(127, 'a') + std::string(127, 'b') + "c";
  sys.Add(1, m);
  sys.Resize(sys.DatPath(1), 128 + 60);  // the second block is cut
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- EOF loading message"));
  EXPECT_EQ(Texts("TEST"), std::vector<std::string>{std::string(127, 'a')});
}

TEST_F(HostileBaseTest, RecordsSharingTheirBlocks) {
  BoardMessage m;
  m.text = "shared\x01";
  sys.Add(1, m);
  sys.Add(1, m);
  sys.SetPtrWord(1, 1, ptr::kFirstBlock, 0);
  sys.SetPtrWord(1, 1, ptr::kBlockCount, 2);
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_EQ(Texts("TEST"), (std::vector<std::string>{"shared\r", "shared\rshared\r"}));
}

TEST_F(HostileBaseTest, CountByteAbove127) {
  BoardMessage m;
  m.text = std::string(127, 'x');
  sys.Add(1, m);
  sys.SetDatByte(1, 0, 200);
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- Block count above 127 in Message #1: 127 bytes taken from that block"));
  EXPECT_EQ(Texts("TEST"), std::vector<std::string>{std::string(127, 'x')});
}

TEST_F(HostileBaseTest, TextLongerThanTheBuffer) {
  BoardMessage m;
  m.text = std::string(200 * 127, 'y');
  sys.Add(1, m);
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- Message #1 too large, cut to 16383 characters"));
  EXPECT_EQ(Texts("TEST"), std::vector<std::string>{std::string(16383, 'y')});
  ExpectOtherAreaExported();
}

TEST_F(HostileBaseTest, MissingDataFile) {
  sys.Add(1, BoardMessage{});
  std::filesystem::remove(sys.DatPath(1));
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- Problem opening " + sys.DatPath(1) + ": No such file or directory"));
  EXPECT_TRUE(sys.Logged("- Problem opening TWMsgDat: No such file or directory"));
  EXPECT_EQ(sys.SentFlags(1), "0");
  EXPECT_NE(sys.platform().fakeConsole.text.find("area 1 TEST... (error)(error) 0 messages sent"),
            std::string::npos)
      << sys.platform().fakeConsole.text;
  ExpectOtherAreaExported();
}

TEST_F(HostileBaseTest, ShortDataFile) {
  sys.Add(1, BoardMessage{});
  sys.Resize(sys.DatPath(1), 50);
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- " + sys.DatPath(1) + " undersized."));
  EXPECT_TRUE(sys.Logged("- EOF loading message"));
  EXPECT_EQ(sys.SentFlags(1), "1");
}

TEST_F(HostileBaseTest, MissingPointerFile) {
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- Problem opening " + sys.PtrPath(1) + ": No such file or directory"));
  EXPECT_TRUE(sys.Logged("- Problem opening TWMsgPtr: No such file or directory"));
  // No end-of-area line for it.
  EXPECT_NE(sys.platform().fakeConsole.text.find("area 1 TEST... (error)(error)\r\nScanning"), std::string::npos);
  ExpectOtherAreaExported();
}

TEST_F(HostileBaseTest, LengthBytesBeyondTheirFields) {
  sys.Add(1, BoardMessage{});
  // Length bytes of 255 in the date, names and subject.
  for (size_t offset : {ptr::kDate, ptr::kFrom, ptr::kTo, ptr::kSubject})
    sys.SetPtrWord(1, 0, offset, 0xFF | (sys.Records(1)[0].Byte(offset + 1) << 8));
  ASSERT_EQ(sys.ScanHere(), 0);
  auto names = sys.Packets();
  ASSERT_EQ(names.size(), 1u);
  ReadPacket p = ParsePacket(sys.Bytes("work/" + names[0]));
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_LE(p.messages[0].to.size(), 35u);
  EXPECT_LE(p.messages[0].from.size(), 35u);
  EXPECT_LE(p.messages[0].subject.size(), 71u);
  EXPECT_LE(p.messages[0].date.size(), 19u);
}

TEST_F(HostileBaseTest, AreasOfUndefinedKindOrWithoutConference) {
  sys.WriteConfig(sys.Config("Area 10 4 4 ODD HUB1\nArea 2 5 0 NOCONF HUB1\nArea 2 6 300 BIG HUB1\n"));
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- Area 4 has the undefined kind 10, not scanned"));
  EXPECT_TRUE(sys.Logged("- Area 5 has no valid conference number (0), not scanned"));
  EXPECT_TRUE(sys.Logged("- Area 6 has no valid conference number (300), not scanned"));
  ExpectOtherAreaExported();
}

TEST_F(HostileBaseTest, EchomailAreaWithoutAHubKeepsItsMessages) {
  sys.WriteConfig(sys.Config("Area 2 4 4 NOHUB NOSUCHHUB\n"));
  sys.Add(4, BoardMessage{});
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- Echomail area 4 (NOHUB) has no hub, not scanned"));
  EXPECT_EQ(sys.SentFlags(4), "0");
  ExpectOtherAreaExported();
}

TEST_F(HostileBaseTest, ADamagedConfigurationNeverStopsTheRun) {
  std::string junk = "Area 2 1\nArea 3 0 7\nHUB BROKEN\nArea 2 5 5 BROKENHUB BROKEN\nArea 2 6 6 " +
                     std::string(200, 'T') + " HUB1\n\x01\xFF\x80 garbage \x00 bytes\nOrigin 2 " +
                     std::string(300, 'o') + "\nMAXLINES 99999999999999999999\n";
  sys.WriteConfig(sys.Config(junk));
  sys.Add(5, BoardMessage{});
  sys.Add(6, BoardMessage{});
  BoardMessage net;
  net.subject = "1:2/3 hi";
  sys.Add(7, net);
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- Echomail area 4 () has no hub, not scanned"));
  // The netmail area without an address text exports from 0:-1/-1.
  EXPECT_TRUE(sys.Logged("* Msg to 1:2/3 from 0:-1/-1"));
  // A hub line without addresses still gets its packet; the long tag leaves whole.
  EXPECT_EQ(sys.SentFlags(5), "1");
  EXPECT_EQ(sys.SentFlags(6), "1");
  bool longTag = false;
  for (const std::string& name : sys.Packets()) {
    for (const auto& m : ParsePacket(sys.Bytes("work/" + name)).messages)
      longTag |= m.text.compare(0, 5 + 200 + 2, "AREA:" + std::string(200, 'T') + "\r\n") == 0;
  }
  EXPECT_TRUE(longTag);
  ExpectOtherAreaExported();
}

}  // namespace
}  // namespace tw::scan
