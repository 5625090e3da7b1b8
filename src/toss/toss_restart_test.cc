// A toss stopped dead at a file-changing call (as a kill, the OOM killer
// or a crash of the program would stop it) and then run again: every
// message of the input ends up in its conference (or *.MSG directory)
// exactly once, none in DUPLICATES but the input's own duplicate, netmail
// once, and nothing is left behind: no packet, progress record, bundle or
// unpack directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/msgbase/base_files.h"
#include "common/msgfile/dupe_file.h"
#include "common/testing/archive_builder.h"
#include "common/testing/packet_builder.h"
#include "toss/progress_record.h"
#include "toss/testing/stopping_platform.h"
#include "toss/testing/toss_system.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

namespace fs = std::filesystem;
using tw::testing::Conference;
using tw::testing::ExpectSound;
using tw::testing::PacketBuilder;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;
using testing::Echo;
using testing::Hub;
using testing::kStoppedRun;
using testing::RunIn;
using testing::SeededBase;
using testing::StoppingPlatform;

// One message of the input: where it must end up, and the text that finds it.
struct Expected {
  int conference;  // 0: none
  const char* dir;  // *.MSG directory, or null
  const char* text;
};

// The input: a loose packet of the working directory (two areas, a long
// message in parts, netmail), a packet of the inbound directory (a
// duplicate of the first message, a dual-style and a *.MSG area) and two
// bundles (netmail in one).
const std::vector<Expected>& Messages() {
  static const std::vector<Expected> all = {
      {1, nullptr, "First of the loose packet"},   {1, nullptr, "Second of the loose packet"},
      {2, nullptr, "Third, in another area"},      {9, nullptr, "Netmail of the loose packet"},
      {1, nullptr, "Long message, line 1\x01"},    {1, nullptr, "Of the inbound packet"},
      {5, "dual/", "Kept twice"},                  {0, "msg/", "Kept as a file"},
      {1, nullptr, "Carried in the first bundle"}, {9, nullptr, "Netmail of the first bundle"},
      {2, nullptr, "Carried in the second bundle"},
  };
  return all;
}

std::string LongText() {
  std::string text = "Long message, line 1\r";
  for (int i = 2; i <= 200; ++i) text += "Line " + std::to_string(i) + " of the long message\r";
  return text;
}

void MakeInput(testing::TossSystem& sys, StoppingPlatform& platform) {
  sys.WriteConfig(sys.StandardConfig());
  for (const auto& [name, bytes] : SeededBase()) WriteFileBytes(sys.Path("base/" + name), bytes);
  PacketBuilder a = Hub();
  a.Echo("TEST", Echo("First of the loose packet\r")).Subject("One");
  a.Echo("TEST", Echo("Second of the loose packet\r")).Subject("Two");
  a.Echo("OTHER", Echo("Third, in another area\r")).Subject("Three");
  a.Netmail("Netmail of the loose packet\r").Subject("Four");
  a.Echo("TEST", Echo(LongText())).Subject("Long");
  a.WriteTo(sys.Work("a.pkt"));
  PacketBuilder b = Hub();
  b.Echo("TEST", Echo("Of the inbound packet\r")).Subject("Five");
  b.Echo("TEST", Echo("First of the loose packet\r")).Subject("One");  // the duplicate
  b.Echo("DUAL", Echo("Kept twice\r")).Subject("Six");
  b.Echo("MSGONLY", Echo("Kept as a file\r")).Subject("Seven");
  b.WriteTo(sys.Path("in/b.pkt"));
  PacketBuilder c = Hub();
  c.Echo("TEST", Echo("Carried in the first bundle\r")).Subject("Eight");
  c.Netmail("Netmail of the first bundle\r").Subject("Nine");
  PacketBuilder d = Hub();
  d.Echo("OTHER", Echo("Carried in the second bundle\r")).Subject("Ten");
  // Bundles by their first bytes; the played archiver extracts them.
  WriteFileBytes(sys.Path("in/0000FFFF.MO0"), "PK\x03\x04 the first bundle");
  WriteFileBytes(sys.Path("in/0000FFFF.TU0"), "PK\x03\x04 the second bundle");
  platform.archives["0000FFFF.MO0"] = {{"c.pkt", c.Bytes()}};
  platform.archives["0000FFFF.TU0"] = {{"d.pkt", d.Bytes()}};
}

// Used slots of the ring of duptag.
int RingSlots(const testing::TossSystem& sys, int duptag) {
  const std::string bytes = ReadFileBytes(DupeFileName(sys.Path("base/"), duptag));
  DupeFileImage image = DecodeDupeFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  int used = 0;
  for (const DupeSlot& slot : image.ring) used += !(slot == DupeSlot{});
  return used;
}

// Stored messages of dir holding text.
int StoredCount(const testing::TossSystem& sys, const std::string& dir, const std::string& text) {
  int n = 0;
  for (const std::string& name : sys.Names(dir)) n += ReadFileBytes(sys.Path(dir + name)).find(text) != std::string::npos;
  return n;
}

void ExpectEachMessageOnce(const testing::TossSystem& sys) {
  std::map<int, size_t> perConference;
  for (const Expected& m : Messages()) {
    if (m.conference != 0) {
      EXPECT_EQ(sys.Read(m.conference).Count(m.text), 1) << m.text;
      ++perConference[m.conference];
    }
    if (m.dir != nullptr) {
      EXPECT_EQ(StoredCount(sys, m.dir, m.text), 1) << m.text;
    }
  }
  // The long message in its parts, the rest one record each.
  EXPECT_EQ(sys.Read(1).tossed(), perConference[1] + 2);
  EXPECT_EQ(sys.Read(2).tossed(), perConference[2]);
  EXPECT_EQ(sys.Read(9).tossed(), perConference[9]);
  EXPECT_EQ(sys.Read(5).tossed(), 1u);
  EXPECT_EQ(sys.Read(3).tossed(), 0u);
  Conference dupes = sys.Read(4);
  EXPECT_EQ(dupes.tossed(), 1u);
  EXPECT_EQ(dupes.Count("First of the loose packet"), 1);
  for (int c : {1, 2, 3, 4, 5, 9}) {
    SCOPED_TRACE(c);
    ExpectSound(sys.Read(c));
  }
  EXPECT_EQ(sys.Names("dual").size(), 1u);
  EXPECT_EQ(sys.Names("msg").size(), 1u);
  // Each new echomail message took one slot of its ring, however often
  // its packet was taken up.
  EXPECT_EQ(RingSlots(sys, 1), 5);
  EXPECT_EQ(RingSlots(sys, 2), 2);
  EXPECT_EQ(RingSlots(sys, 5), 1);
  EXPECT_EQ(RingSlots(sys, 6), 1);
  EXPECT_EQ(sys.Names("work"), (std::vector<std::string>{"twts.cfg"}));
  EXPECT_TRUE(sys.Names("in").empty());
}

void ExpectNothingMistrusted(const testing::TossSystem& sys) {
  for (const std::string& line : sys.LogLines()) {
    for (const char* text : {"Renaming", "damaged", "belongs to another", "does not fit", "Unable"}) {
      EXPECT_EQ(line.find(text), std::string::npos) << line;
    }
  }
}

TEST(TossRestartTest, StoppedAtEachFileChangeThenRunAgainStoresEveryMessageOnce) {
  int total = 0;
  {
    testing::TossSystem sys;
    StoppingPlatform platform;
    MakeInput(sys, platform);
    ASSERT_EQ(RunIn(sys, platform), 0);
    ExpectEachMessageOnce(sys);
    total = platform.calls;
  }
  ASSERT_GT(total, 100);
  for (int n = 1; n <= total; ++n) {
    SCOPED_TRACE("stopped at file change " + std::to_string(n) + " of " + std::to_string(total));
    testing::TossSystem sys;
    StoppingPlatform stopped;
    MakeInput(sys, stopped);
    stopped.stopAt = n;
    ASSERT_EQ(RunIn(sys, stopped), kStoppedRun);
    StoppingPlatform again;
    again.archives = stopped.archives;
    EXPECT_EQ(RunIn(sys, again), 0);
    ExpectEachMessageOnce(sys);
    ExpectNothingMistrusted(sys);
    if (::testing::Test::HasFailure()) break;  // the first stop that breaks it tells enough
  }
}

// Stopped again while taking up what the first stop left: the record of
// the second run is taken up in its turn.
TEST(TossRestartTest, StoppedTwiceThenRunAgainStoresEveryMessageOnce) {
  for (int n = 3; n <= 240; n += 23) {
    for (int m = 2; m <= 200; m += 19) {
      SCOPED_TRACE("stopped at file change " + std::to_string(n) + ", then at " + std::to_string(m));
      testing::TossSystem sys;
      StoppingPlatform first;
      MakeInput(sys, first);
      first.stopAt = n;
      if (RunIn(sys, first) != kStoppedRun) return;
      StoppingPlatform second;
      second.archives = first.archives;
      second.stopAt = m;
      if (RunIn(sys, second) != kStoppedRun) continue;
      StoppingPlatform again;
      again.archives = first.archives;
      EXPECT_EQ(RunIn(sys, again), 0);
      ExpectEachMessageOnce(sys);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tw::toss
