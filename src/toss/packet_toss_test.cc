#include <gtest/gtest.h>

#include <filesystem>

#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/msgfile/dupe_file.h"
#include "common/testing/conference.h"
#include "common/testing/packet_builder.h"
#include "toss/testing/toss_fixture.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

using tw::testing::EchoText;
using tw::testing::PacketBuilder;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;

// Areas: 0 netmail 1:2/4.0 (conference 9), 1 TEST (1, no duplicate check),
// 2 BADMSG (3).
class TossPacketTest : public testing::TossFixture {
 protected:
  TossPacketTest() {
    rt.cfg.addresses[0] = FtnAddress{1, 2, 4, 0};
    rt.cfg.sharingEnabled = true;
    rt.cfg.hubCount = 1;
    rt.cfg.hubs[0].HubAdd = FtnAddress{1, 2, 3, 0};
    AddArea(AREA_NETMAIL | AREA_STYLE_TW, 9, "1:2/4.0", 0);
    AddArea(AREA_STYLE_TW | AOPT_NO_DUPE_CHECK, 1, "TEST", 1);  // same texts recur on purpose
    run.badmsgPosition = AddArea(AREA_NETMAIL | AREA_STYLE_TW, 3, "BADMSG", 0);
    for (int c : {1, 3, 9}) MakeBase(c, 10, 0);
  }
  static PacketBuilder Hub() {
    PacketBuilder b;
    b.From("1:2/3").To("1:2/4");
    return b;
  }
  int Toss(const PacketBuilder& b) { return Toss(b.Bytes()); }
  int Toss(const std::string& bytes) {
    WriteFileBytes(Packet(), bytes);
    int rc = TossPacket(run, Packet());
    CommitBatch(run);
    CloseMessageBase(run);
    if (run.dupe.file.is_open()) FlushDupeFile(run);
    return rc;
  }
  // Tosses a packet that is there already, with its batch's round.
  int TossAgain(const std::string& path) {
    int rc = TossPacket(run, path);
    CommitBatch(run);
    CloseMessageBase(run);
    return rc;
  }
  std::string Packet() const { return dir / "x.pkt"; }
  tw::testing::Conference Base(int conference) const { return tw::testing::ReadConference(dir.path(), conference); }
  // Records the toss added behind the one MakeBase wrote.
  size_t Added(int conference) const { return Base(conference).records.size() - 1; }
  bool Renamed() { return !platform.Exists(Packet()) && platform.Exists(dir / "x.BA0"); }
  bool Deleted() { return !platform.Exists(Packet()) && !platform.Exists(dir / "x.BA0"); }
  void ExpectLogged(const std::string& line) { EXPECT_TRUE(Logged(line)) << line << "\n" << Console(); }
};

TEST_F(TossPacketTest, HeaderAndEndWordOnly) {
  EXPECT_EQ(Toss(Hub()), 0);
  const std::string report = "Packet from 1:2/3.0 to 1:2/4.0 (TWTS 2, Type = 2+)";
  EXPECT_EQ(Console(), "* 07 Mar 14:03:09 TTOS Tossing " + Packet() + " (60 bytes).\r\n" +
                           "* 07 Mar 14:03:09 TTOS " + report + "\r\n" + report + "\r\n" +
                           "* 07 Mar 14:03:09 TTOS " + Packet() + " deleted, 0 messages, 0 bad, 0 dupes.\r\n");
  EXPECT_TRUE(Deleted());
}

TEST_F(TossPacketTest, ShortHeaderIsRenamed) {
  EXPECT_EQ(Toss(Hub().Bytes().substr(0, 40)), 0);
  EXPECT_TRUE(Renamed());
  EXPECT_EQ(Console(), "* 07 Mar 14:03:09 TTOS Tossing " + Packet() + " (40 bytes).\r\n" +
                           "- 07 Mar 14:03:09 TTOS Renaming " + Packet() + " to " + dir / "x.BA0" + ".\r\n" +
                           "- 07 Mar 14:03:09 TTOS Grunged Packet Header\r\n");
}

TEST_F(TossPacketTest, UnopenablePacketIsLeftToTheCaller) {
  std::filesystem::create_symlink("loop.pkt", dir / "loop.pkt");
  EXPECT_EQ(TossPacket(run, dir / "loop.pkt"), 2);
  ExpectLogged("Problem opening " + dir / "loop.pkt" + ": Too many levels of symbolic links");
}

TEST_F(TossPacketTest, PacketGoneSinceTheListingIsPassedByQuietly) {
  EXPECT_EQ(TossPacket(run, dir / "none.pkt"), 0);
  EXPECT_EQ(Console(), "");
  EXPECT_FALSE(platform.Exists(dir / "none.BA0"));
}

TEST_F(TossPacketTest, MessagesAreCountedOnTheConsoleAndInTheTotals) {
  run.messageTotal = 5;
  PacketBuilder b = Hub();
  b.Echo("TEST", EchoText("one\r", "1:2/3")).Echo("TEST", EchoText("two\r", "1:2/3"));
  EXPECT_EQ(Toss(b), 0);
  EXPECT_EQ(Added(1), 2u);
  EXPECT_NE(Console().find(Packet() + ": 1/6 TEST\r\n"), std::string::npos) << Console();
  EXPECT_NE(Console().find(Packet() + ": 2/7 TEST\r\n"), std::string::npos) << Console();
  ExpectLogged("ECHO: TEST                     - 002 msgs, 000 dupes.");
  ExpectLogged(Packet() + " deleted, 2 messages, 0 bad, 0 dupes.");
  EXPECT_EQ(run.messageTotal, 7);
  EXPECT_EQ(run.areaRunCounts[1], 2);
  EXPECT_TRUE(Deleted());
}

// The console's line per message. On a terminal each is written over the
// one before (a carriage return, then the old line erased), and the
// packet's last one stays; on a pipe, and on a terminal the log shares,
// each message has a line of its own. A message that could not be stored
// keeps its line, ended, on both. A console that shows nothing gets no
// message line (the area names that routing writes it drops itself).
TEST_F(TossPacketTest, MessageLinesAreRewrittenInPlaceOnlyOnATerminal) {
  AddArea(AREA_STYLE_TW | AOPT_NO_DUPE_CHECK, 2, "GONE", 1);  // its conference is not there
  const std::string report = "Packet from 1:2/3.0 to 1:2/4.0 (TWTS 2, Type = 2+)\r\n";
  const std::string p = Packet();
  struct Case {
    const char* name;
    bool terminal;
    const char* second;  // the second message's area
    std::string console;
    bool discards = false;
  } cases[] = {
      {"terminal", true, "TEST",
       report + p + ": 1/1 TEST\r" + "\x1b[K" + p + ": 2/2 TEST\r" + "\x1b[K" + p + ": 3/3 TEST\r\n"},
      {"pipe", false, "TEST", report + p + ": 1/1 TEST\r\n" + p + ": 2/2 TEST\r\n" + p + ": 3/3 TEST\r\n"},
      {"terminal, a store fails", true, "GONE", report + p + ": 1/1 TEST\r" + "\x1b[K" + p + ": 2/2 GONE(error)\r\n"},
      {"pipe, a store fails", false, "GONE", report + p + ": 1/1 TEST\r\n" + p + ": 2/2 GONE(error)\r\n"},
      {"shows nothing", false, "TEST", report + "TESTTESTTEST", true},
      {"shows nothing, a store fails", false, "GONE", report + "TESTGONE(error)", true},
  };
  auto packet = [](const char* second) {
    PacketBuilder b = Hub();
    b.Echo("TEST", EchoText("one\r", "1:2/3")).Echo(second, EchoText("two\r", "1:2/3"));
    return b.Echo("TEST", EchoText("three\r", "1:2/3"));
  };
  // The console shows only the tosser's own lines.
  OpenLogFile(rt, dir / "tw.log");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "x.BA0");
    run.messageTotal = 0;
    platform.fakeConsole.terminal = c.terminal;
    platform.fakeConsole.discards = c.discards;
    platform.fakeConsole.text.clear();
    EXPECT_EQ(Toss(packet(c.second)), 0);
    EXPECT_EQ(Console(), c.console);
  }
  platform.fakeConsole.discards = false;
  // A terminal whose console the log shares: the log's lines come between.
  rt.log.file.Close();
  platform.fakeConsole.terminal = true;
  platform.fakeConsole.text.clear();
  run.messageTotal = 0;
  EXPECT_EQ(Toss(packet("TEST")), 0);
  for (const char* line : {": 1/1 TEST\r\n", ": 2/2 TEST\r\n", ": 3/3 TEST\r\n"}) {
    EXPECT_NE(Console().find(p + line), std::string::npos) << Console();
  }
  EXPECT_EQ(Console().find('\x1b'), std::string::npos) << Console();
}

TEST_F(TossPacketTest, EmptyToNameIsStoredForAll) {
  EXPECT_EQ(Toss(Hub().Netmail("Hi\r").ToName("")), 0);
  tw::testing::Conference net = Base(9);
  ASSERT_EQ(net.records.size(), 2u);
  EXPECT_EQ(net.records[1].toName(), "ALL");
  ExpectLogged("Null-length TO - changed to ALL");
}

TEST_F(TossPacketTest, MessageOriginZoneFromTheFirstCopyOrThePrimary) {
  rt.cfg.addresses[0].zone = 7;
  PacketBuilder b = Hub();
  b.Netmail("Zone?\r").SetWord(34, 0).SetWord(36, 0);
  EXPECT_EQ(Toss(b), 0);
  ExpectLogged("Netmail message from 7:2/3.0");
}

TEST_F(TossPacketTest, DamageAfterGoodMessagesKeepsThem) {
  struct Case {
    const char* name;
    PacketBuilder packet;
    std::vector<std::string> lines;
  };
  const std::string z(1, '\0');
  std::vector<Case> cases;
  {
    PacketBuilder b = Hub();
    b.Echo("TEST", "one\r").Echo("TEST", "two\r").Echo("TEST", "three\r");
    b.SetWord(b.MessageOffset(2), 1);
    cases.push_back({"type 1 after two", b, {"Grunged bundle reading header"}});
  }
  {
    PacketBuilder b = Hub();
    b.Echo("TEST", "one\r").Echo("TEST", "two\r");
    b.Raw(std::string("\x02\x00\x03\x00\x04\x00\x02\x00\x02\x00\x00\x00\x00\x00", 14) + "07 Mar 26  14:03:09" + z +
          "to" + z + "fr" + z + std::string(72, 's') + z + "text" + z);
    cases.push_back({"subject of 72", b, {"Grunged bundle reading SUBJECT"}});
  }
  {
    PacketBuilder b = Hub();
    b.Echo("TEST", "one\r").Echo("TEST", "two\r").NoEnd();
    cases.push_back({"no end word", b, {}});
  }
  {
    PacketBuilder b = Hub();
    b.Echo("TEST", "one\r").Echo("TEST", "two\r").Echo("TEST", "never ends").NoEnd();
    b.Truncate(b.Bytes().size() - 1);
    cases.push_back({"text cut off", b, {"Unable to load message, terminating"}});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.fakeConsole.text.clear();
    for (int conf : {1, 3, 9}) MakeBase(conf, 10, 0);
    std::filesystem::remove(dir / "x.BA0");
    EXPECT_EQ(Toss(c.packet), 0);
    EXPECT_EQ(Added(1), 2u);
    for (const std::string& line : c.lines) ExpectLogged(line);
    ExpectLogged("Error reading packet.");
    ExpectLogged("ECHO: TEST                     - 002 msgs, 000 dupes.");
    ExpectLogged("Renaming " + Packet() + " to " + dir / "x.BA0" + ".");
    EXPECT_TRUE(Renamed());
    EXPECT_EQ(Console().find(" deleted,"), std::string::npos);
  }
}

TEST_F(TossPacketTest, LongTextIsTruncatedAndTheNextMessageStored) {
  std::string big = "AREA:TEST\r";
  while (big.size() < 20000) big += "0123456789 abcdefghij klmnopqrst uvwxyz\r";
  PacketBuilder b = Hub();
  b.Netmail(big).Subject("Big").Echo("TEST", "After the big one\r").Subject("Small");
  EXPECT_EQ(Toss(b), 0);
  ExpectLogged("Message too large, truncating");
  tw::testing::Conference test = Base(1);
  ASSERT_GE(test.records.size(), 3u);
  EXPECT_EQ(test.records.back().subject(), "Small");
  EXPECT_NE(test.Text(test.records.back()).find("After the big one"), std::string::npos);
  EXPECT_TRUE(Deleted());
}

TEST_F(TossPacketTest, SecureModeTakesOnlyHubPackets) {
  rt.cfg.secureMode = true;
  PacketBuilder stranger;
  stranger.From("1:9/9").To("1:2/4").Echo("TEST", "Not wanted\r");
  EXPECT_EQ(Toss(stranger), 0);
  EXPECT_EQ(Added(1), 0u);
  EXPECT_TRUE(Renamed());
  ExpectLogged("Packet " + Packet() + " from 1:9/9.0 is from no known hub, refused (secure mode)");
  std::filesystem::remove(dir / "x.BA0");
  PacketBuilder point;  // a point of the hub is not the hub
  point.From("1:2/3.1").To("1:2/4").Echo("TEST", "From a point\r");
  EXPECT_EQ(Toss(point), 0);
  EXPECT_TRUE(Renamed());
  std::filesystem::remove(dir / "x.BA0");
  EXPECT_EQ(Toss(Hub().Echo("TEST", "From the hub\r")), 0);
  EXPECT_EQ(Added(1), 1u);
  EXPECT_TRUE(Deleted());
}

TEST_F(TossPacketTest, FailedStoreEndsThePacketAndKeepsIt) {
  std::filesystem::remove(BasePath(1, "IDX"));
  PacketBuilder b = Hub();
  b.Netmail("Stored first\r").Echo("TEST", "Cannot be stored\r").Netmail("Never reached\r");
  EXPECT_EQ(Toss(b), 0);
  EXPECT_EQ(Added(9), 1u);
  ExpectLogged("Error reading packet.");
  EXPECT_TRUE(Renamed());
}

// A sync that fails is the disk's fault, not the packet's: the packet
// stays as it is, with its progress record, and the next toss passes over
// what this one stored.
TEST_F(TossPacketTest, FailedCommitKeepsThePacketForTheNextRun) {
  platform.failSyncAt = 1;
  const std::string packet = Hub().Echo("TEST", "Not yet safe\r").Bytes();
  EXPECT_EQ(Toss(packet), 0);
  ExpectLogged("Packet " + Packet() + " kept for the next run: what it delivered could not be put on the disk");
  EXPECT_FALSE(Logged("Error reading packet."));
  EXPECT_EQ(ReadFileBytes(Packet()), packet);
  EXPECT_TRUE(platform.Exists(Packet() + ".tossing"));
  EXPECT_FALSE(platform.Exists(dir / "x.BA0"));
  EXPECT_EQ(Added(1), 1u);

  EXPECT_EQ(TossAgain(Packet()), 0);
  EXPECT_TRUE(Deleted());
  EXPECT_FALSE(platform.Exists(Packet() + ".tossing"));
  EXPECT_EQ(Added(1), 1u);
  ExpectLogged("Passed over 1 messages of " + Packet() + " that a stopped run stored");
}

// A claim the file system refuses is no fault of the packet: it stays for
// the next run, which this one does not take it again for.
TEST_F(TossPacketTest, PacketThatCannotBeClaimedIsKeptForTheNextRun) {
  using tw::testing::FaultKind;
  const std::string packet = Hub().Echo("TEST", "Waits\r").Bytes();
  WriteFileBytes(Packet(), packet);
  platform.fault = tw::testing::FaultPlan{FaultKind::kLock, platform.faultCalls[FaultKind::kLock] + 1,
                                          tw::testing::FaultMode::kOnce, EIO};
  EXPECT_EQ(TossPacket(run, Packet()), 0);
  EXPECT_EQ(Console(), "- 07 Mar 14:03:09 TTOS Packet " + Packet() +
                           " kept for the next run: it could not be opened: Input/output error\r\n");
  EXPECT_EQ(ReadFileBytes(Packet()), packet);
  EXPECT_TRUE(run.keptPackets.contains(Packet()));
  EXPECT_EQ(TossAgain(Packet()), 0);
  EXPECT_TRUE(Deleted());
  EXPECT_EQ(Added(1), 1u);
}

// Taking up a kept packet, a store its record names that cannot be looked
// at (the conference fails to open) may well be there: the message is not
// stored a second time, and the packet waits again.
TEST_F(TossPacketTest, StoreThatCannotBeLookedForIsNotStoredAgain) {
  using tw::testing::FaultKind;
  platform.failSyncAt = 1;
  const std::string packet = Hub().Echo("TEST", "Stored once\r").Bytes();
  EXPECT_EQ(Toss(packet), 0);
  ASSERT_TRUE(platform.Exists(Packet() + ".tossing"));
  ASSERT_EQ(Added(1), 1u);

  platform.fault = tw::testing::FaultPlan{FaultKind::kOpen, platform.faultCalls[FaultKind::kOpen] + 1,
                                          tw::testing::FaultMode::kOnce, EIO};
  platform.fakeConsole.text.clear();
  EXPECT_EQ(TossAgain(Packet()), 0);
  ExpectLogged("Packet " + Packet() + " kept for the next run: " + BasePath(1, "DAT") +
               " could not be opened: Input/output error");
  EXPECT_FALSE(Logged("Message 1 of " + Packet() + " not found as record 2 of conference 1: stored again"));
  EXPECT_EQ(ReadFileBytes(Packet()), packet);
  EXPECT_EQ(Added(1), 1u);

  EXPECT_EQ(TossAgain(Packet()), 0);
  EXPECT_TRUE(Deleted());
  EXPECT_EQ(Added(1), 1u);
  ExpectLogged("Passed over 1 messages of " + Packet() + " that a stopped run stored");
}

// A store that failed and was taken back is withdrawn from the record: when
// a copy of the message came in while its packet waited, the message is
// checked afresh and found to be the duplicate, not stored a second time
// on the word of the verdict it had before.
TEST_F(TossPacketTest, FailedStoreIsCheckedAfreshWhenItsPacketIsTakenUp) {
  AddArea(AREA_STYLE_TW, 2, "CHECKED", 2);
  MakeBase(2, 10, 0);
  PacketBuilder b = Hub();
  b.Echo("CHECKED", EchoText("Came twice\r", "1:2/3")).Subject("Twice");
  const std::string packet = b.Bytes();
  platform.failWriteAt = platform.writeCalls + 2;  // the progress entry, then the data block
  EXPECT_EQ(Toss(packet), 0);
  ExpectLogged("Packet " + Packet() + " kept for the next run: message 1 could not be stored in conference 2");
  EXPECT_EQ(Added(2), 0u);

  platform.failWriteAt = 0;
  WriteFileBytes(dir / "y.pkt", packet);  // the copy, by another way
  EXPECT_EQ(TossAgain(dir / "y.pkt"), 0);
  FlushDupeFile(run);
  EXPECT_EQ(Added(2), 1u);

  EXPECT_EQ(TossAgain(Packet()), 0);
  EXPECT_TRUE(Deleted());
  EXPECT_EQ(Base(2).Count("Came twice"), 1);
  EXPECT_EQ(run.packetDupes, 1);
  ExpectLogged(Packet() + " deleted, 1 messages, 0 bad, 1 dupes.");
}

TEST_F(TossPacketTest, FailedWriteLeavesTheRingAsIfTheMessageWasNeverRead) {
  AddArea(AREA_STYLE_TW, 2, "CHECKED", 2);
  MakeBase(2, 10, 0);
  PacketBuilder b = Hub();
  b.Echo("CHECKED", EchoText("Stored before the failure\r", "1:2/3")).Subject("One");
  b.Echo("CHECKED", EchoText("Its write fails\r", "1:2/3")).Subject("Two");
  const std::string packet = b.Bytes();
  // The first message's progress entry (with the record's header), block,
  // record and index entry; the second's progress entry, then its block fails.
  platform.failWriteAt = 6;
  EXPECT_EQ(Toss(packet), 0);
  ExpectLogged("Problem writing " + BasePath(2, "DAT") + ": No space left on device");
  ExpectLogged("Packet " + Packet() + " kept for the next run: message 2 could not be stored in conference 2");
  EXPECT_EQ(ReadFileBytes(Packet()), packet);
  EXPECT_EQ(Added(2), 1u);
  std::string bytes = ReadFileBytes(DupeFileName(dir.path(), 2));
  DupeFileImage image = DecodeDupeFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(image.ringPosition, 0);  // one slot: the stored message's
  EXPECT_EQ(image.ring[1], (DupeSlot{0, 0}));

  // The cause mended, the kept packet tossed again: the message stored the
  // first time is passed over, the one that failed is new.
  platform.failWriteAt = 0;
  EXPECT_EQ(TossAgain(Packet()), 0);
  EXPECT_TRUE(Deleted());
  tw::testing::Conference base = Base(2);
  EXPECT_EQ(base.Count("Its write fails"), 1);
  EXPECT_EQ(base.Count("Stored before the failure"), 1);
  EXPECT_EQ(run.packetDupes, 0);
  ExpectLogged("Passed over 1 messages of " + Packet() + " that a stopped run stored");
}

}  // namespace
}  // namespace tw::toss
