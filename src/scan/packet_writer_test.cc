// The echomail packets of a scan, read back byte by byte.

#include <gtest/gtest.h>

#include "common/packet/packet_header.h"
#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

using testing::BoardMessage;
using testing::ParsePacket;
using testing::ReadPacket;
using testing::ScanSystem;

const std::string kTear = "\r\n--- TWScan v2.61\xE1\r\n";

class PacketWriterTest : public ::testing::Test {
 protected:
  BoardMessage Echo(const std::string& text = "Hello there.\x01") {
    BoardMessage m;
    m.text = text;
    return m;
  }
  ReadPacket Packet(const std::string& name) {
    return ParsePacket(sys.Bytes("work/" + name));
  }
  ScanSystem sys;
};

TEST_F(PacketWriterTest, OneEchoMessageGivesHeaderFixedPartAndEveryControlLine) {
  sys.WriteConfig(sys.Config());
  sys.Add(1, Echo("Hello there.\x01Second line.\x01"));
  ASSERT_EQ(sys.ScanHere(), 0);

  ASSERT_EQ(sys.Packets(), std::vector<std::string>{"14030900.PKT"});
  std::string bytes = sys.Bytes("work/14030900.PKT");
  ReadPacket p = ParsePacket(bytes);
  const PacketHeader& h = p.header;
  EXPECT_EQ(h.origNode, 4);
  EXPECT_EQ(h.destNode, 3);
  EXPECT_EQ(h.year, 2026);
  EXPECT_EQ(h.month, 2);
  EXPECT_EQ(h.day, 7);
  EXPECT_EQ(h.hour, 14);
  EXPECT_EQ(h.minute, 3);
  EXPECT_EQ(h.second, 9);
  EXPECT_EQ(h.baud, 0);
  EXPECT_EQ(h.packetType, 2);
  EXPECT_EQ(h.origNet, 2);
  EXPECT_EQ(h.destNet, 2);
  EXPECT_EQ(h.productLow, 0x70);
  EXPECT_EQ(h.revisionMajor, 2);
  EXPECT_EQ(h.password, (std::array<uint8_t, 8>{}));
  EXPECT_EQ(h.origZone1, 1);
  EXPECT_EQ(h.destZone1, 1);
  EXPECT_EQ(h.auxNet, 0);
  EXPECT_EQ(h.productHigh, 0);
  EXPECT_EQ(h.revisionMinor, 0);
  EXPECT_EQ(h.origZone, 1);
  EXPECT_EQ(h.destZone, 1);
  EXPECT_EQ(h.origPoint, 0);
  EXPECT_EQ(h.destPoint, 0);
  EXPECT_EQ(h.productData, (std::array<uint8_t, 4>{}));
  // The capability word and its byte-swapped copy, as bytes.
  EXPECT_EQ(bytes.substr(40, 2), std::string("\x00\x01", 2));
  EXPECT_EQ(bytes.substr(44, 2), std::string("\x01\x00", 2));
  EXPECT_EQ(DecodePacketAddresses(h, 1).type, PacketType::kTwoPlus);

  ASSERT_EQ(p.messages.size(), 1u);
  const auto& m = p.messages[0];
  EXPECT_EQ(m.fixed, (std::array<uint16_t, 7>{2, 4, 3, 2, 2, 0, 0}));
  EXPECT_EQ(m.date, "07 Mar 26  13:58:00");
  EXPECT_EQ(m.to, "All");
  EXPECT_EQ(m.from, "Jane Doe");
  EXPECT_EQ(m.subject, "Hello");
  EXPECT_EQ(m.text, "AREA:TEST\r\n"
                    "\r\n\x01MSGID: 1:2/4 12345678\r\n"
                    "Hello there.\rSecond line.\r" + kTear +
                    " * Origin: The Test Board (1:2/4.0)\r\n"
                    "SEEN-BY: 2/4\r\n"
                    "\x01PATH: 2/4\r\n");
  EXPECT_TRUE(p.ended);
  EXPECT_EQ(sys.SentFlags(1), "1");
}

TEST_F(PacketWriterTest, TwoHubsOfOneAreaGetTheirOwnCopiesWithConsecutiveSerials) {
  sys.WriteConfig(sys.Config("", "HUB HUB2 2:5/6.7 N C 2:5/8\n"));
  sys.Add(1, Echo());
  sys.Add(1, Echo());
  ScanSystem::Counters counters;
  ASSERT_EQ(sys.ScanHere({}, [](ScanRun& run) { run.cfg().areas[1].hubs[1] = 1; }, &counters), 0);

  ASSERT_EQ(sys.Packets(), (std::vector<std::string>{"14030900.PKT", "14030901.PKT"}));
  ReadPacket first = Packet("14030900.PKT"), second = Packet("14030901.PKT");
  EXPECT_EQ(second.header.destZone, 2);
  EXPECT_EQ(second.header.destNet, 5);
  EXPECT_EQ(second.header.destNode, 6);
  EXPECT_EQ(second.header.origNode, 8);
  ASSERT_EQ(first.messages.size(), 2u);
  ASSERT_EQ(second.messages.size(), 2u);
  // Message by message, hub by hub, in the order of the area's list.
  EXPECT_NE(first.messages[0].text.find("MSGID: 1:2/4 12345678\r"), std::string::npos);
  EXPECT_NE(second.messages[0].text.find("MSGID: 2:5/8 12345679\r"), std::string::npos);
  EXPECT_NE(first.messages[1].text.find("MSGID: 1:2/4 1234567a\r"), std::string::npos);
  EXPECT_NE(second.messages[1].text.find("MSGID: 2:5/8 1234567b\r"), std::string::npos);
  EXPECT_NE(second.messages[0].text.find(" * Origin: The Test Board (2:5/8.0)\r\nSEEN-BY: 5/8\r\n\x01PATH: 5/8\r\n"),
            std::string::npos);
  EXPECT_EQ(second.messages[0].fixed, (std::array<uint16_t, 7>{2, 8, 6, 5, 5, 0, 0}));
  EXPECT_EQ(counters.serialAfter, 0x1234567Cu);
}

TEST_F(PacketWriterTest, TwoAreasOfOneHubShareItsPacketInScanOrder) {
  sys.WriteConfig(sys.Config());
  sys.Add(1, Echo("first area\x01"));
  sys.Add(2, Echo("second area\x01"));
  ASSERT_EQ(sys.ScanHere(), 0);
  ASSERT_EQ(sys.Packets(), std::vector<std::string>{"14030900.PKT"});
  ReadPacket p = Packet("14030900.PKT");
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_EQ(p.messages[0].text.substr(0, 11), "AREA:TEST\r\n");
  EXPECT_NE(p.messages[0].text.find("first area\r"), std::string::npos);
  EXPECT_EQ(p.messages[1].text.substr(0, 12), "AREA:OTHER\r\n");
  EXPECT_NE(p.messages[1].text.find("second area\r"), std::string::npos);
}

TEST_F(PacketWriterTest, OriginsDatesNamesAndPrivacy) {
  sys.WriteConfig(sys.Config("Origin 3 " + std::string(45, 'x') + "\nTranslate\n"));
  BoardMessage m = Echo();
  m.date = "12-31-94 23:59:59";
  m.from = "the wizard";
  m.to = "THE WIZARD";
  m.isPrivate = true;
  sys.Add(2, m);
  BoardMessage odd = Echo();
  odd.date = "13-40-99 25:00:00";
  sys.Add(1, odd);
  ASSERT_EQ(sys.ScanHere(), 0);
  ReadPacket p = Packet("14030900.PKT");
  ASSERT_EQ(p.messages.size(), 2u);
  // Area TEST (conference 1) comes first in the configuration.
  EXPECT_EQ(p.messages[0].date, "01 Jan 99  00:00:00");
  EXPECT_NE(p.messages[0].text.find(" * Origin: The Test Board (1:2/4.0)\r\n"), std::string::npos);
  EXPECT_EQ(p.messages[1].date, "31 Dec 94  23:59:59");
  EXPECT_EQ(p.messages[1].from, "Joe Sysop");
  EXPECT_EQ(p.messages[1].to, "Joe Sysop");
  EXPECT_EQ(p.messages[1].fixed[5], 1);  // private
  EXPECT_NE(p.messages[1].text.find(" * Origin: " + std::string(40, 'x') + " (1:2/4.0)\r\n"),
            std::string::npos);
  EXPECT_TRUE(sys.Logged("- Invalid month in date (Message #1)"));
  EXPECT_TRUE(sys.Logged("- Invalid day in date (Message #1)"));
  EXPECT_TRUE(sys.Logged("- Invalid hour in date (Message #1)"));
}

TEST_F(PacketWriterTest, NamesStayWithoutTranslateEvenWhenTheAreaForcesTheAlias) {
  sys.WriteConfig(sys.Config("Area " + std::to_string(2 | 0x0100) + " 4 4 FORCED HUB1\n"));
  BoardMessage m = Echo();
  m.from = "The Wizard";
  sys.Add(4, m);
  ASSERT_EQ(sys.ScanHere(), 0);
  ReadPacket p = Packet("14030900.PKT");
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].from, "The Wizard");
}

TEST_F(PacketWriterTest, CleanedTextLeavesWithoutTagLineAndHighBytes) {
  sys.WriteConfig(sys.Config());
  sys.Add(1, Echo("Caf\xE9 ok\x01---\x01Via TARNWICK Bulletin Board System - 1:2/4\x01"));
  ASSERT_EQ(sys.ScanHere(), 0);
  ReadPacket p = Packet("14030900.PKT");
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_NE(p.messages[0].text.find("MSGID: 1:2/4 12345678\r\nCaf  ok\r---\r" + kTear), std::string::npos);
}

TEST_F(PacketWriterTest, AnExistingPacketNameTakesTheNextCounterAndStaysUntouched) {
  sys.WriteConfig(sys.Config("", "HUB HUB2 1:2/9 N F 1:2/4\n"));
  tw::testing::WriteFileBytes(sys.Work("14030900.PKT"), "someone else's");
  sys.Add(1, Echo());
  sys.Add(1, Echo());
  ASSERT_EQ(sys.ScanHere({}, [](ScanRun& run) { run.cfg().areas[1].hubs[1] = 1; }), 0);
  EXPECT_EQ(sys.Bytes("work/14030900.PKT"), "someone else's");
  ASSERT_EQ(sys.Packets(), (std::vector<std::string>{"14030900.PKT", "14030901.PKT", "14030902.PKT"}));
  EXPECT_EQ(Packet("14030901.PKT").header.destNode, 3);
  EXPECT_EQ(Packet("14030902.PKT").header.destNode, 9);
  EXPECT_EQ(Packet("14030902.PKT").messages.size(), 2u);
}

TEST_F(PacketWriterTest, APacketThatCannotBeCreatedEndsTheRunAndLeavesTheMessageUnsent) {
  sys.WriteConfig(sys.Config());
  sys.Add(1, Echo());
  sys.Add(1, Echo());
  int result = sys.ScanHere({}, [&](ScanRun& run) { run.workDir = sys.Path("missing/"); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(sys.SentFlags(1), "00");
  EXPECT_EQ(sys.LoggedStarting("- Problem opening 14030900.PKT: "),
            "- Problem opening 14030900.PKT: No such file or directory");
  EXPECT_TRUE(sys.Logged("- Echomail export of Message #1 failed, left unsent for the next run"));
}

TEST_F(PacketWriterTest, AFailedWriteLeavesTheMessageUnsentAndThePacketWhole) {
  sys.WriteConfig(sys.Config());
  BoardMessage done;
  done.sent = true;
  sys.Add(9, done);  // the netmail area scans quietly
  sys.Add(1, Echo("one\x01"));
  sys.Add(1, Echo("two\x01"));
  sys.Add(1, Echo("three\x01"));
  ASSERT_EQ(sys.ScanHere({}, [&](ScanRun&) {
              // Writes from here: packet header, message 1, rewrite of
              // record 1, message 2.
              sys.platform().failWriteAt = sys.platform().writeCalls + 4;
            }),
            0);
  ReadPacket p = Packet("14030900.PKT");
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_NE(p.messages[0].text.find("one\r"), std::string::npos);
  EXPECT_NE(p.messages[1].text.find("three\r"), std::string::npos);
  EXPECT_TRUE(p.ended);
  EXPECT_EQ(sys.SentFlags(1), "101");
  EXPECT_EQ(sys.LoggedStarting("- Problem writing 14030900.PKT: "),
            "- Problem writing 14030900.PKT: No space left on device");
  EXPECT_TRUE(sys.Logged("- Echomail export of Message #2 failed, left unsent for the next run"));
}

}  // namespace
}  // namespace tw::scan
