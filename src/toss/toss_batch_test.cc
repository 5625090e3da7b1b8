// Packets tossed in batches with one sync round each: what the round
// syncs and in which order, where a batch ends, and what a failed or
// missed round leaves (every packet of the batch, tossed again without a
// double).

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/msgfile/stored_message.h"
#include "common/testing/packet_builder.h"
#include "toss/sync_round.h"
#include "toss/testing/stopping_platform.h"
#include "toss/testing/toss_system.h"

namespace tw::toss {
namespace {

using tw::testing::PacketBuilder;
using tw::testing::WriteFileBytes;
using testing::Echo;
using testing::Hub;
using testing::kStoppedRun;
using testing::RunIn;
using testing::StoppingPlatform;

// The run's syncs and removals in their order ("sync <path>", "syncfs
// <path>", "remove <path>"); a sync of a path in failSyncs fails with EIO,
// and so does every whole-file-system sync while failWholeSyncs is set.
class WatchedPlatform : public StoppingPlatform {
 public:
  WatchedPlatform() {
    stopWhen = [this](const std::string& call, const std::string& path) {
      const std::string c = call;
      if (c == "sync" || c == "syncfs" || c == "remove") events.push_back(c + " " + path);
      if (onCall) onCall(call, path);
      return false;
    };
  }
  Status Sync(File& file) override {
    if (failSyncs.contains(file.path())) {
      events.push_back("failed sync " + file.path());
      return Status::Error(EIO, file.path());
    }
    return StoppingPlatform::Sync(file);
  }
  Status SyncFileSystem(File& file) override {
    if (wholeSyncs && failWholeSyncs) {
      events.push_back("failed syncfs " + file.path());
      return Status::Error(EIO, file.path());
    }
    return StoppingPlatform::SyncFileSystem(file);
  }
  std::vector<std::string> events;
  std::set<std::string> failSyncs;
  bool failWholeSyncs = false;
  std::function<void(const std::string& call, const std::string& path)> onCall;
};

class TossBatchTest : public ::testing::Test {
 protected:
  TossBatchTest() { Fresh(); }

  void Fresh() { sys_ = testing::SeededSystem(); }
  testing::TossSystem& sys() { return *sys_; }
  const testing::TossSystem& sys() const { return *sys_; }

  static std::string Name(int packet) {
    char name[16];
    std::snprintf(name, sizeof name, "p%03d.pkt", packet);
    return name;
  }
  // count packets p000.pkt... of perPacket echomail messages each, taking
  // turns in TEST, OTHER, DUAL (conference and dual/) and MSGONLY (msg/);
  // text of textBytes bytes.
  void WritePackets(int count, int perPacket, size_t textBytes = 8) {
    for (int p = 0; p < count; ++p) {
      PacketBuilder b = Hub();
      for (int m = 0; m < perPacket; ++m) {
        const int n = p * perPacket + m;
        const char* const areas[] = {"TEST", "OTHER", "DUAL", "MSGONLY"};
        const char* area = areas[n % 4];
        b.Echo(area, Echo(std::string(textBytes, 'x') + "\r")).Subject("Message " + std::to_string(n));
      }
      b.WriteTo(sys().Work(Name(p)));
    }
  }
  int Run(WatchedPlatform& platform) { return RunIn(sys(), platform); }

  // For each packet, how many packets had been taken ("Tossing") when its
  // "deleted" line was written; -1 when there is none.
  std::vector<int> TakenBeforeDeleted(int count) const {
    std::vector<int> taken(static_cast<size_t>(count), -1);
    int tossing = 0;
    for (const std::string& line : sys().LogLines()) {
      if (line.starts_with("* Tossing ")) ++tossing;
      for (int p = 0; p < count; ++p) {
        if (line.starts_with("* " + Name(p) + " deleted,")) taken[static_cast<size_t>(p)] = tossing;
      }
    }
    return taken;
  }
  // Messages tossed, each counted once, in the conferences and msg/.
  void ExpectEachStoredOnce(int messages) {
    std::map<std::string, int> found;
    for (int c : {1, 2, 5}) {  // DUAL's *.MSG copies are not counted again
      tw::testing::Conference conference = sys().Read(c);
      tw::testing::ExpectSound(conference);
      for (const auto& record : conference.records) ++found[record.subject()];
    }
    for (const std::string& name : sys().Names("msg")) {
      const std::string bytes = tw::testing::ReadFileBytes(sys().Path("msg/" + name));
      ASSERT_GE(bytes.size(), kStoredHeaderSize) << name;
      ++found[DecodeStoredHeader(std::span<const uint8_t, kStoredHeaderSize>(
                                     reinterpret_cast<const uint8_t*>(bytes.data()), kStoredHeaderSize))
                   .subject];
    }
    for (int n = 0; n < messages; ++n) {
      EXPECT_EQ(found["Message " + std::to_string(n)], 1) << "Message " << n;
    }
    EXPECT_EQ(sys().Read(4).tossed(), 0u) << "nothing went to DUPLICATES";
  }

  std::unique_ptr<testing::TossSystem> sys_;
};

// Thirty small packets: one round for all of them. Each file is synced
// once, the new *.MSG files' directory after them, and no packet is
// deleted before the last sync; the "deleted" lines follow the last
// packet's lines.
TEST_F(TossBatchTest, SmallPacketsShareOneSyncRound) {
  WritePackets(30, 4);
  WatchedPlatform platform;
  ASSERT_EQ(Run(platform), 0);
  ExpectEachStoredOnce(120);
  EXPECT_EQ(TakenBeforeDeleted(30), std::vector<int>(30, 30));
  EXPECT_TRUE(sys().Logged("* " + Name(0) + " deleted, 4 messages, 0 bad, 0 dupes.")) << sys().Log();
  for (int p = 0; p < 30; ++p) EXPECT_FALSE(std::filesystem::exists(sys().Work(Name(p))));
  EXPECT_TRUE(sys().Names("work") == (std::vector<std::string>{"twts.cfg"})) << "no progress record stays";

  std::map<std::string, int> syncs;
  size_t lastSync = 0, firstPacketRemoval = platform.events.size(), msgFile = 0, msgDir = 0;
  for (size_t i = 0; i < platform.events.size(); ++i) {
    const std::string& e = platform.events[i];
    if (e.starts_with("sync ")) {
      ++syncs[e.substr(5)];
      lastSync = i;
      if (e.ends_with(".MSG") && msgFile == 0) msgFile = i;
      if (e == "sync " + sys().Path("msg/")) msgDir = i;
    }
    if (e.ends_with(".pkt") && i < firstPacketRemoval) firstPacketRemoval = i;
  }
  for (const auto& [path, n] : syncs) EXPECT_EQ(n, 1) << path;
  // Three conferences of three files, four duplicate files, 30 *.MSG files
  // in msg/ and 30 in dual/, and the directories they and the duplicate
  // files were made in.
  EXPECT_EQ(syncs.size(), 9u + 4u + 60u + 3u);
  EXPECT_GT(msgDir, msgFile);
  EXPECT_LT(lastSync, firstPacketRemoval);
}

// Where the system offers it, a round of many files syncs their file
// system whole, once, instead of each file. The first round of a run syncs
// file by file and leaves a handle on the file system behind it; the next
// round syncs through that handle, then the directories one by one, and
// no packet goes before its round is over. When the whole sync fails,
// each file is synced by itself, so that the one that failed is named and
// its batch kept.
TEST_F(TossBatchTest, RoundOfManyFilesSyncsTheirFileSystemOnce) {
  // 400 packets: two batches of 200, each with over 200 files to sync
  // (three conferences, four duplicate files, 200 stored messages, ...).
  WritePackets(400, 2);
  WatchedPlatform platform;
  platform.wholeSyncs = true;
  ASSERT_EQ(Run(platform), 0);
  ExpectEachStoredOnce(800);
  EXPECT_EQ(platform.fileSystemSyncs, 1);
  std::vector<std::string> after;  // the syncs and removals after the whole sync
  bool removedBefore = false;
  for (const std::string& e : platform.events) {
    if (!after.empty() || e.starts_with("syncfs ")) {
      after.push_back(e);
    } else {
      removedBefore = removedBefore || e.starts_with("remove");
    }
  }
  ASSERT_FALSE(after.empty());
  EXPECT_TRUE(removedBefore) << "the first batch went before the second round";
  EXPECT_TRUE(after[0].starts_with("syncfs " + sys().Path(""))) << after[0];
  size_t i = 1;
  for (; i < after.size() && after[i].starts_with("sync "); ++i) EXPECT_TRUE(after[i].ends_with("/")) << after[i];
  EXPECT_GT(i, 1u) << "then the directories of the new files";
  for (; i < after.size(); ++i) EXPECT_TRUE(after[i].starts_with("remove")) << after[i];
  for (int p = 0; p < 400; ++p) EXPECT_FALSE(std::filesystem::exists(sys().Work(Name(p))));

  Fresh();
  WritePackets(400, 2);
  WatchedPlatform failing;
  failing.wholeSyncs = true;
  failing.failWholeSyncs = true;
  ASSERT_EQ(Run(failing), 0);
  ExpectEachStoredOnce(800);
  std::vector<std::string> synced;  // the second round's file syncs, after the failed whole one
  bool failed = false;
  for (const std::string& e : failing.events) {
    if (e.starts_with("failed syncfs ")) failed = true;
    if (failed && e.starts_with("sync ") && !e.ends_with("/")) synced.push_back(e);
  }
  EXPECT_TRUE(failed);
  EXPECT_GE(synced.size(), SyncRound::kFilesForWholeSync);
  EXPECT_TRUE(std::find(synced.begin(), synced.end(), "sync " + sys().Path("base/") + "TWMSG02.PTR") != synced.end());
  for (int p = 0; p < 400; ++p) EXPECT_FALSE(std::filesystem::exists(sys().Work(Name(p))));
}

// Where a batch ends: after 5000 messages, 16 MB of packets, 200 packets
// or 10 seconds, whichever comes first, the rest in a batch of their own.
TEST_F(TossBatchTest, BatchEndsAtTheFirstOfItsLimits) {
  struct Case {
    const char* name;
    int packets;
    int perPacket;
    size_t textBytes;
    double secondsPerPacket;
    std::vector<int> takenBeforeDeleted;
  } cases[] = {
      {"messages", 3, 2500, 8, 0, {2, 2, 3}},
      {"bytes", 3, 1500, 6000, 0, {2, 2, 3}},
      {"time", 4, 2, 8, 5.0, {3, 3, 3, 4}},
      {"packets", 201, 1, 8, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    WritePackets(c.packets, c.perPacket, c.textBytes);
    WatchedPlatform platform;
    // The clock moves on as each packet's progress record is made.
    platform.onCall = [&](const std::string& call, const std::string& path) {
      if (call == "open" && path.ends_with(".tossing")) platform.elapsed += c.secondsPerPacket;
    };
    ASSERT_EQ(Run(platform), 0);
    std::vector<int> want = c.takenBeforeDeleted;
    if (want.empty()) {
      want.assign(200, 200);
      want.push_back(201);
    }
    EXPECT_EQ(TakenBeforeDeleted(c.packets), want);
    ExpectEachStoredOnce(c.packets * c.perPacket);
  }
}

// A round that fails keeps every packet of its batch, with its record;
// the next run passes over what they stored.
TEST_F(TossBatchTest, FailedRoundKeepsEveryPacketOfTheBatch) {
  WritePackets(3, 3);
  WatchedPlatform platform;
  platform.failSyncs.insert(sys().Path("base/") + "TWMSG02.PTR");
  ASSERT_EQ(Run(platform), 0);
  for (int p = 0; p < 3; ++p) {
    EXPECT_TRUE(sys().Logged("- Packet " + Name(p) + " kept for the next run: what it delivered could not be put on "
                            "the disk"))
        << sys().Log();
    EXPECT_TRUE(std::filesystem::exists(sys().Work(Name(p))));
    EXPECT_TRUE(std::filesystem::exists(sys().Work(Name(p) + ".tossing")));
  }
  EXPECT_EQ(TakenBeforeDeleted(3), std::vector<int>(3, -1));

  WatchedPlatform again;
  ASSERT_EQ(Run(again), 0);
  ExpectEachStoredOnce(9);
  for (int p = 0; p < 3; ++p) {
    EXPECT_TRUE(sys().Logged("* Passed over 3 messages of " + Name(p) + " that a stopped run stored")) << sys().Log();
  }
}

// A run stopped before its round (killed) leaves every packet of the
// batch; the next run tosses them without a double.
TEST_F(TossBatchTest, StopBeforeTheRoundTossesTheBatchAgainWithoutDoubles) {
  WritePackets(5, 3);
  StoppingPlatform stopped;
  stopped.stopWhen = [](const std::string& call, const std::string&) { return call == std::string("sync"); };
  ASSERT_EQ(RunIn(sys(), stopped), kStoppedRun);
  for (int p = 0; p < 5; ++p) EXPECT_TRUE(std::filesystem::exists(sys().Work(Name(p))));

  WatchedPlatform again;
  ASSERT_EQ(Run(again), 0);
  ExpectEachStoredOnce(15);
  EXPECT_EQ(TakenBeforeDeleted(5), std::vector<int>(5, 10));
}

// An interrupt ends the run after the packet under way, and the packets
// tossed until then still have their round.
TEST_F(TossBatchTest, InterruptedRunDeletesWhatItTossed) {
  WritePackets(4, 2);
  WatchedPlatform platform;
  platform.onCall = [&](const std::string& call, const std::string& path) {
    if (call == "open" && path == Name(1) + ".tossing") platform.interrupted = true;
  };
  EXPECT_EQ(Run(platform), 254);
  EXPECT_EQ(TakenBeforeDeleted(4), (std::vector<int>{2, 2, -1, -1}));
  EXPECT_FALSE(std::filesystem::exists(sys().Work(Name(1))));
  EXPECT_TRUE(std::filesystem::exists(sys().Work(Name(2))));
}

}  // namespace
}  // namespace tw::toss
