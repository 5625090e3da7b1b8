// Taking up a packet where a stopped run left it: what the progress record
// names and the conference (or *.MSG directory) confirms is passed over,
// what it names and the disk lost is stored again, a record that cannot
// be trusted is ignored with a log line, and a bundle stopped around its
// deletion is tossed once.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/msgbase/base_files.h"
#include "common/testing/archive_builder.h"
#include "common/testing/packet_builder.h"
#include "toss/progress_record.h"
#include "toss/testing/stopping_platform.h"
#include "toss/testing/toss_system.h"

namespace tw::toss {
namespace {

namespace fs = std::filesystem;
using tw::testing::PacketBuilder;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;
using testing::Echo;
using testing::Hub;
using testing::kStoppedRun;
using testing::RunIn;
using testing::StoppingPlatform;

class TossResumeTest : public ::testing::Test {
 protected:
  TossResumeTest() { Fresh(); }

  void Fresh() { sys_ = testing::SeededSystem(); }
  testing::TossSystem& sys() { return *sys_; }

  // a.pkt: two echomail messages, two netmail messages, one *.MSG area message.
  void WritePacket() {
    PacketBuilder a = Hub();
    a.Echo("TEST", Echo("Echomail one\r")).Subject("One");
    a.Netmail("Netmail one\r").Subject("Two");
    a.Echo("MSGONLY", Echo("Kept as a file\r")).Subject("Three");
    a.Netmail("Netmail two\r").Subject("Four");
    a.Echo("TEST", Echo("Echomail two\r")).Subject("Five");
    a.WriteTo(sys().Work("a.pkt"));
  }

  // Stops a run at the first call that stop says yes to.
  void StopAt(std::function<bool(const std::string& call, const std::string& path)> stop) {
    StoppingPlatform platform;
    platform.stopWhen = std::move(stop);
    ASSERT_EQ(RunIn(sys(), platform), kStoppedRun);
  }
  int RunAgain() {
    StoppingPlatform platform;
    return RunIn(sys(), platform);
  }

  void ExpectPacketTossedOnce() {
    tw::testing::Conference test = sys().Read(1);
    tw::testing::ExpectSound(test);
    EXPECT_EQ(test.tossed(), 2u);
    EXPECT_EQ(test.Count("Echomail one"), 1);
    EXPECT_EQ(test.Count("Echomail two"), 1);
    tw::testing::Conference netmail = sys().Read(9);
    tw::testing::ExpectSound(netmail);
    EXPECT_EQ(netmail.tossed(), 2u);
    EXPECT_EQ(netmail.Count("Netmail one"), 1);
    EXPECT_EQ(netmail.Count("Netmail two"), 1);
    EXPECT_EQ(sys().Read(4).tossed(), 0u);
    ASSERT_EQ(sys().Names("msg"), (std::vector<std::string>{"1.MSG"}));
    EXPECT_NE(ReadFileBytes(sys().Path("msg/1.MSG")).find("Kept as a file"), std::string::npos);
    EXPECT_EQ(sys().Names("work"), (std::vector<std::string>{"twts.cfg"}));
  }
  void ExpectLogged(const std::string& line) { EXPECT_TRUE(sys().Logged(line)) << line << "\n" << sys().Log(); }

  std::unique_ptr<testing::TossSystem> sys_;
};

// The packet's commit: the first sync of a file that is no stored
// message (each of those is synced as it is written).
bool FirstSync(const std::string& call, const std::string& path) { return call == "sync" && !path.ends_with(".MSG"); }

// Netmail has no duplicate check: only the record keeps it from a second copy.
TEST_F(TossResumeTest, NetmailOfAPacketStoppedAtItsCommitIsStoredOnce) {
  WritePacket();
  StopAt(FirstSync);
  // Everything is written, nothing committed: the packet and its record stay.
  EXPECT_EQ(sys().Names("work"), (std::vector<std::string>{"a.pkt", "a.pkt.tossing", "twts.cfg"}));
  EXPECT_EQ(sys().Read(9).tossed(), 2u);

  EXPECT_EQ(RunAgain(), 0);
  ExpectPacketTossedOnce();
  ExpectLogged("* Taking up a.pkt where a stopped run left it (5 stores to confirm)");
  ExpectLogged("* Passed over 5 messages of a.pkt that a stopped run stored");
  ExpectLogged("* a.pkt deleted, 5 messages, 0 bad, 0 dupes.");
  ExpectLogged("* ECHO: TEST                     - 002 msgs, 000 dupes.");
}

// After a power cut the record may be on the disk and a store not: what
// the conference or the directory lacks is stored again, never passed over.
TEST_F(TossResumeTest, StoresTheRecordNamesButTheDiskLostAreStoredAgain) {
  WritePacket();
  const std::string ptr = BaseFileName(sys().Path("base/"), 9, BaseFile::kPtr);
  const std::string idx = BaseFileName(sys().Path("base/"), 9, BaseFile::kIdx);
  StopAt(FirstSync);
  // The second netmail message's record and index entry, and the stored
  // message, never reached the disk.
  const std::string records = ReadFileBytes(ptr);
  const std::string entries = ReadFileBytes(idx);
  ASSERT_EQ(records.size(), 3 * kPointerRecordSize);
  WriteFileBytes(ptr, records.substr(0, 2 * kPointerRecordSize));
  WriteFileBytes(idx, entries.substr(0, entries.size() - 16));
  fs::remove(sys().Path("msg/1.MSG"));

  EXPECT_EQ(RunAgain(), 0);
  ExpectPacketTossedOnce();
  ExpectLogged("* Message 4 of a.pkt not found as record 3 of conference 9: stored again");
  ExpectLogged("* Message 3 of a.pkt not found as " + sys().Path("msg/") + "1.MSG: stored again");
  ExpectLogged("* Passed over 3 messages of a.pkt that a stopped run stored");
}

// A stop in the middle of a stored message: the file that holds only its
// start is the stopped run's own, and goes.
TEST_F(TossResumeTest, StoredMessageCutShortIsRemovedAndStoredAgain) {
  WritePacket();
  int writes = 0;
  StopAt([&](const std::string& call, const std::string& path) {
    return call == "write" && path.ends_with("msg/1.MSG") && ++writes == 1;  // header and text, in one write
  });
  ASSERT_EQ(ReadFileBytes(sys().Path("msg/1.MSG")).size(), 0u);

  EXPECT_EQ(RunAgain(), 0);
  ExpectPacketTossedOnce();
  ExpectLogged("- Removed " + sys().Path("msg/") + "1.MSG, a stored message that a stopped run left unfinished");
  ExpectLogged("* Message 3 of a.pkt not found as " + sys().Path("msg/") + "1.MSG: stored again");
}

// A record that is damaged, or that belongs to another packet, is never
// believed: here each would pass over every message if it were.
TEST_F(TossResumeTest, DamagedOrForeignProgressRecordIsIgnoredWithALogLine) {
  PacketBuilder a = Hub();
  a.Echo("TEST", Echo("Echomail one\r")).Subject("One");
  const std::string packet = a.Bytes();
  const PacketIdentity ours{packet.size(), PacketCheck(std::span(reinterpret_cast<const uint8_t*>(packet.data()),
                                                                 packet.size()))};
  const uint32_t one = MessageHeaderCheck("Sender", "All", "One", "07 Mar 26  14:03:09");
  // Names the conference's seed record, which carries another header.
  auto record = [](const PacketIdentity& identity, uint32_t headerCheck) {
    auto header = EncodeProgressHeader(identity);
    std::string bytes(header.begin(), header.end());
    auto entry = EncodeProgressEntry(header, ProgressEntry{0, StoreKind::kBase, false, 1, 1, 0, headerCheck});
    return bytes + std::string(entry.begin(), entry.end());
  };
  std::string damaged = record(ours, one);
  damaged[32 + 12] = 5;
  struct Case {
    const char* name;
    std::string bytes;
    std::string line;
  } cases[] = {
      {"another file's bytes", "PK\x03\x04 not a record at all, but long enough for a header",
       "- Progress record a.pkt.tossing is damaged (not a progress record), ignored"},
      {"an entry damaged", damaged, "- Progress record a.pkt.tossing is damaged (entry 1 is damaged), ignored"},
      {"another packet's", record(PacketIdentity{ours.size + 1, ours.check}, one),
       "- Progress record a.pkt.tossing belongs to another packet, ignored"},
      {"another message's entries", record(ours, one ^ 1),
       "- Progress record a.pkt.tossing does not fit message 1 of a.pkt, ignored"},
      {"a record of this packet naming the wrong record", record(ours, one),
       "* Message 1 of a.pkt not found as record 1 of conference 1: stored again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    WriteFileBytes(sys().Work("a.pkt"), packet);
    WriteFileBytes(sys().Work("a.pkt.tossing"), c.bytes);
    EXPECT_EQ(RunAgain(), 0);
    EXPECT_EQ(sys().Read(1).Count("Echomail one"), 1);
    EXPECT_EQ(sys().Read(1).tossed(), 1u);
    ExpectLogged(c.line);
    EXPECT_FALSE(sys().Logged("* Passed over 1 messages of a.pkt that a stopped run stored"));
    EXPECT_EQ(sys().Names("work"), (std::vector<std::string>{"twts.cfg"}));
  }
}

// A packet that could not be deleted keeps its record, so the next run
// passes over everything; a record whose packet is gone is removed.
TEST_F(TossResumeTest, PacketThatCouldNotBeDeletedIsNotTossedTwice) {
  WritePacket();
  WriteFileBytes(sys().Work("gone.pkt.tossing"), "left by a run stopped between the packet's removal and its own");
  StoppingPlatform refusing;
  refusing.refuseRemove.insert("a.pkt");
  EXPECT_EQ(RunIn(sys(), refusing), 0);
  ExpectLogged("- a.pkt not deleted: Permission denied");
  EXPECT_EQ(sys().Names("work"), (std::vector<std::string>{"a.pkt", "a.pkt.tossing", "twts.cfg"}));

  EXPECT_EQ(RunAgain(), 0);
  ExpectPacketTossedOnce();
  ExpectLogged("* Passed over 5 messages of a.pkt that a stopped run stored");
}

// Real bundles, real unzip: stopped before the bundle's deletion its
// packets are of no use (the bundle is unpacked again); stopped after it,
// they are the only copy and are tossed; never both.
TEST_F(TossResumeTest, BundleStoppedAroundItsDeletionIsTossedOnce) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&, const std::string&)> stop;
    bool taken;  // the restart tosses the directory's packets (else the bundle's)
  } cases[] = {
      {"while the note is written",
       [](const std::string& c, const std::string& p) { return c == "write" && p.ends_with("/.bundle"); }, false},
      {"at the bundle's deletion",
       [](const std::string& c, const std::string& p) { return c == "remove" && p.ends_with("in/0000FFFF.MO0"); },
       false},
      {"as the first packet moves out",
       [](const std::string& c, const std::string& p) { return c == "rename" && p.starts_with(".unpack-"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    const std::string bundle = sys().Path("in/0000FFFF.MO0");
    PacketBuilder one = Hub();
    one.Echo("TEST", Echo("First packet of the bundle\r")).Subject("One");
    one.Netmail("Netmail of the bundle\r").Subject("Two");
    PacketBuilder two = Hub();
    two.Echo("TEST", Echo("Second packet of the bundle\r")).Subject("Three");
    WriteFileBytes(bundle, tw::testing::StoredZip({{"one.pkt", one.Bytes()}, {"two.pkt", two.Bytes()}}));
    StopAt(c.stop);
    EXPECT_EQ(sys().Names("in").size(), c.taken ? 0u : 1u);

    EXPECT_EQ(RunAgain(), 0);
    EXPECT_EQ(sys().Read(1).tossed(), 2u);
    EXPECT_EQ(sys().Read(1).Count("First packet of the bundle"), 1);
    EXPECT_EQ(sys().Read(1).Count("Second packet of the bundle"), 1);
    EXPECT_EQ(sys().Read(9).Count("Netmail of the bundle"), 1);
    EXPECT_EQ(sys().Read(9).tossed(), 1u);
    EXPECT_EQ(sys().Read(4).tossed(), 0u);
    const std::string line = c.taken ? "* Took 2 packets of bundle " + bundle + " from .unpack-" : "* Removed .unpack-";
    const std::string tail = ", left behind by a run that was stopped";
    int found = 0;
    for (const std::string& l : sys().LogLines()) found += l.starts_with(line) && l.ends_with(tail);
    EXPECT_EQ(found, 1) << sys().Log();
    EXPECT_EQ(sys().Names("work"), (std::vector<std::string>{"twts.cfg"}));
    EXPECT_TRUE(sys().Names("in").empty());
  }
}

// A bundle that cannot be deleted is not tossed: the next run takes it
// whole, and its mail comes once.
TEST_F(TossResumeTest, BundleThatCouldNotBeDeletedWaitsWhole) {
  const std::string bundle = sys().Path("in/0000FFFF.MO0");
  PacketBuilder one = Hub();
  one.Netmail("Netmail of the bundle\r").Subject("One");
  WriteFileBytes(bundle, tw::testing::StoredZip({{"one.pkt", one.Bytes()}}));
  StoppingPlatform refusing;
  refusing.refuseRemove.insert(bundle);
  EXPECT_EQ(RunIn(sys(), refusing), 0);
  ExpectLogged("- Bundle " + bundle + " not deleted: Permission denied");
  EXPECT_EQ(sys().Read(9).tossed(), 0u);
  EXPECT_EQ(sys().Names("work"), (std::vector<std::string>{"twts.cfg"}));
  EXPECT_EQ(sys().Names("in"), (std::vector<std::string>{"0000FFFF.MO0"}));

  EXPECT_EQ(RunAgain(), 0);
  EXPECT_EQ(sys().Read(9).Count("Netmail of the bundle"), 1);
  EXPECT_TRUE(sys().Names("in").empty());
}

// The program itself takes up what a stopped run left.
TEST_F(TossResumeTest, TheProgramTakesUpWhatAStoppedRunLeft) {
  WritePacket();
  int writes = 0;
  // Stopped inside the packet: three messages stored, the fourth's record
  // entry written, nothing of the fourth itself.
  StopAt([&](const std::string& call, const std::string& path) {
    return call == "write" && path.ends_with("TWMSG09.DAT") && ++writes == 2;
  });
  EXPECT_EQ(sys().Read(9).tossed(), 1u);

  testing::RunResult r = sys().Run();
  EXPECT_EQ(r.exitCode, 0) << r.out;
  ExpectPacketTossedOnce();
  ExpectLogged("* Taking up a.pkt where a stopped run left it (4 stores to confirm)");
  ExpectLogged("* Passed over 3 messages of a.pkt that a stopped run stored");
  EXPECT_NE(r.out.find("(ALREADY STORED)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tw::toss
