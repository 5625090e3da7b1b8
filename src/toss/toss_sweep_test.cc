// A small but complete toss under every fault the test platform can give:
// for each kind of call that changes a file and each call number N of that
// kind, the call fails once, or fails with every call after it (the disk
// is gone), or the run stops dead there (a crash). Then a clean run takes
// what was left, and the mail must be whole: every message of the input in
// its conference exactly once, none in DUPLICATES but the input's own
// duplicate, every conference sound, every duplicate file readable, and
// nothing left behind that no run would take.
//
// In make test every N of the crash sweeps is run, and every third N of
// the others; TW_SWEEP_FULL=1 (make stress) runs every N of every mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/base_check.h"
#include "common/msgbase/base_files.h"
#include "common/msgfile/dupe_file.h"
#include "common/msgfile/stored_message.h"
#include "common/program_main.h"
#include "common/testing/archive_builder.h"
#include "common/testing/fault_sweep.h"
#include "toss/testing/toss_system.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

namespace fs = std::filesystem;
using tw::testing::ChildEnd;
using tw::testing::ChildRun;
using tw::testing::FakePlatform;
using tw::testing::FaultCounts;
using tw::testing::FaultKind;
using tw::testing::FaultMode;
using tw::testing::FaultPlan;
using tw::testing::PacketBuilder;
using tw::testing::ReadFileBytes;
using tw::testing::SweepFailures;
using tw::testing::SweepPoint;
using tw::testing::WriteFileBytes;
using testing::Echo;
using testing::Hub;
using testing::TossSystem;

// Where a message of the input belongs: a conference, or (kStored) a
// *.MSG file of the stored-message area's directory msg/.
constexpr int kStored = -1;
constexpr int kDuplicates = 4;
const int kConferences[] = {1, 2, 3, 4, 5, 9};

struct InputMessage {
  const char* id;
  int home;
};

// The input, by packet. T1 comes twice: the second copy, in the second
// bundle, is the input's duplicate.
const InputMessage kLooseWork[] = {{"T1", 1}, {"O1", 2}, {"N1", 9}, {"M1", kStored}};
const InputMessage kLooseInbound[] = {{"T2", 1}, {"N2", 9}};
const InputMessage kBundleOneA[] = {{"T3", 1}, {"O2", 2}};
const InputMessage kBundleOneB[] = {{"M2", kStored}, {"N3", 9}};
const InputMessage kBundleTwo[] = {{"T4", 1}, {"T1", 1}, {"O3", 2}};

std::string Marker(const std::string& id) { return "Sweep message " + id + "."; }

std::string PacketOf(std::span<const InputMessage> messages) {
  PacketBuilder b = Hub();
  for (const InputMessage& m : messages) {
    const std::string text = Marker(m.id) + "\r";
    switch (m.home) {
      case 1: b.Echo("TEST", Echo(text)); break;
      case 2: b.Echo("OTHER", Echo(text)); break;
      case 9: b.Netmail(text); break;
      default: b.Echo("MSGONLY", Echo(text)); break;
    }
    b.Subject(m.id);
  }
  return b.Bytes();
}

// Every message of the input once, and how many copies the input holds.
std::map<std::string, std::pair<int, int>> ExpectedHomes() {
  std::map<std::string, std::pair<int, int>> homes;  // id: home, copies
  for (auto list : {std::span<const InputMessage>(kLooseWork), std::span<const InputMessage>(kLooseInbound),
                    std::span<const InputMessage>(kBundleOneA), std::span<const InputMessage>(kBundleOneB),
                    std::span<const InputMessage>(kBundleTwo)}) {
    for (const InputMessage& m : list) {
      auto& entry = homes[m.id];
      entry.first = m.home;
      ++entry.second;
    }
  }
  return homes;
}

// The scratch system with the input in place: a loose packet in the
// working directory and one in the inbound, and two ZIP bundles in the
// inbound (two packets, and one packet with the duplicate). Every input
// file has the same fixed time, so the order of the toss is that of the
// names in every run.
void MakeInput(TossSystem& sys) {
  sys.WriteConfig(sys.StandardConfig());
  sys.SeedStandardBases();
  WriteFileBytes(sys.Work("loose.pkt"), PacketOf(kLooseWork));
  WriteFileBytes(sys.Path("in/inbound.pkt"), PacketOf(kLooseInbound));
  WriteFileBytes(sys.Path("in/0000FFFF.MO0"),
                 tw::testing::StoredZip({{"one_a.pkt", PacketOf(kBundleOneA)}, {"one_b.pkt", PacketOf(kBundleOneB)}}));
  WriteFileBytes(sys.Path("in/0000FFFF.TU0"), tw::testing::StoredZip({{"two.pkt", PacketOf(kBundleTwo)}}));
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* name : {"work/loose.pkt", "in/inbound.pkt", "in/0000FFFF.MO0", "in/0000FFFF.TU0"}) {
    fs::last_write_time(sys.Path(name), when);
  }
}

// twtoss in a child process, in the working directory, on a platform with
// the plan (none for a clean run). counts, when given, receives the calls
// the run made.
ChildEnd Toss(TossSystem& sys, const FaultPlan* plan, FaultCounts* counts = nullptr) {
  ChildEnd end = tw::testing::RunInChild([&](ChildRun& child) {
    fs::current_path(sys.Path("work"));
    FakePlatform platform;
    platform.diskSyncs = false;  // a stop here is a killed process: the page cache stays
    child.EndWhenSleepingPast(platform, 3600);
    if (plan != nullptr) {
      platform.fault = *plan;
      child.EndAtCrash(platform);
    } else {
      platform.now.minute += 10;  // a later run
    }
    const std::string config = "-C" + sys.Work("twts.cfg");
    const char* argv[] = {"twtoss", config.c_str()};
    const int rc = RunMain(platform, kLogTag, 2, [&](Runtime& rt) { return RunToss(rt, 2, argv); });
    child.payload = tw::testing::EncodeCounts(platform.faultCalls);
    return rc;
  });
  if (counts != nullptr) *counts = tw::testing::DecodeCounts(end.payload);
  return end;
}

// The ids of the input messages whose marker text holds.
std::vector<std::string> IdsIn(const std::string& text) {
  std::vector<std::string> ids;
  for (const auto& [id, home] : ExpectedHomes()) {
    if (text.find(Marker(id)) != std::string::npos) ids.push_back(id);
  }
  return ids;
}

// What the system holds against what the tosser promises; one line per
// broken invariant, "<invariant>: <detail>".
std::vector<std::string> CheckToss(const TossSystem& sys) {
  std::vector<std::string> broken;
  const std::string base = sys.Path("base/");
  // Copies of each message by where they lie: a conference, or kStored.
  std::map<std::string, std::map<int, int>> found;
  for (int c : kConferences) {
    tw::base::ConferenceImage image;
    for (BaseFile f : {BaseFile::kPtr, BaseFile::kDat, BaseFile::kIdx}) {
      const std::string path = BaseFileName(base, c, f);
      if (!fs::exists(path)) continue;
      std::string bytes = ReadFileBytes(path);
      (f == BaseFile::kPtr ? image.ptr : f == BaseFile::kDat ? image.dat : image.idx) = std::move(bytes);
    }
    for (const std::string& fault : tw::base::FindFaults(c, image)) {
      broken.push_back("base check: conference " + std::to_string(c) + ": " + fault);
    }
    tw::testing::Conference conference = sys.Read(c);
    for (size_t k = 1; k < conference.records.size(); ++k) {
      std::vector<std::string> ids = IdsIn(conference.Text(conference.records[k]));
      if (ids.empty()) broken.push_back("exactly once: record " + std::to_string(k) + " of conference " + std::to_string(c) + " holds no input message");
      for (const std::string& id : ids) ++found[id][c];
    }
  }
  for (const std::string& name : sys.Names("msg")) {
    const std::string bytes = ReadFileBytes(sys.Path("msg/" + name));
    std::vector<std::string> ids = IdsIn(bytes);
    if (bytes.size() <= kStoredHeaderSize || ids.empty()) {
      broken.push_back("stored messages: msg/" + name + " is damaged (" + std::to_string(bytes.size()) + " bytes)");
    }
    for (const std::string& id : ids) ++found[id][kStored];
  }
  // The files left in the working and inbound directories, and the input
  // messages each still holds (packets, and bundles of stored entries,
  // show their texts as they are).
  std::vector<std::string> left;
  for (const std::string& name : sys.Names("work")) {
    if (name != "twts.cfg") left.push_back("work/" + name);
  }
  for (const std::string& name : sys.Names("in")) left.push_back("in/" + name);
  std::map<std::string, std::string> heldIn;
  for (const std::string& name : left) {
    if (!fs::is_regular_file(sys.Path(name))) continue;
    for (const std::string& id : IdsIn(ReadFileBytes(sys.Path(name)))) heldIn.emplace(id, name);
  }
  for (const auto& [id, expected] : ExpectedHomes()) {
    const auto [home, copies] = expected;
    const std::string where = home == kStored ? "msg/" : "conference " + std::to_string(home);
    const int atHome = found[id][home];
    if (atHome != 1) {
      std::string why = atHome > 1 ? " (doubled)" : " (lost)";
      if (atHome == 0 && heldIn.count(id) != 0) why = " (lost; still in " + heldIn[id] + ")";
      broken.push_back("exactly once: " + id + " is in " + where + " " + std::to_string(atHome) + " times" + why);
    }
    for (const auto& [place, n] : found[id]) {
      if (place == home) continue;
      if (place == kDuplicates) {
        if (n > copies - 1) {
          broken.push_back("duplicates: " + id + " is in DUPLICATES " + std::to_string(n) + " times; the input holds " +
                           std::to_string(copies - 1) + " duplicate" + (copies == 2 ? "" : "s") + " of it");
        }
        continue;
      }
      broken.push_back("exactly once: " + id + " is also in conference " + std::to_string(place) + " " +
                       std::to_string(n) + " times");
    }
  }
  for (const std::string& name : sys.Names("base")) {
    if (name.size() != 11 || name.compare(0, 5, "CHECK") != 0 || name.compare(7, 4, ".DUP") != 0) continue;
    const std::string bytes = ReadFileBytes(sys.Path("base/" + name));
    DupeFileDamage damage;
    (void)DecodeDupeFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &damage);
    if (damage.shortFile || bytes.size() != kDupeFileSize) {
      broken.push_back("dupe file: " + name + " has " + std::to_string(bytes.size()) + " bytes");
    }
    if (damage.badRingPosition) {
      broken.push_back("dupe file: " + name + " has ring position " + std::to_string(damage.ringPosition));
    }
  }
  for (const std::string& name : left) broken.push_back("stranded: " + name + " is left");
  return broken;
}

// The faulty run at point, the clean run after it, and what broke.
std::vector<std::string> SweepOne(const SweepPoint& point) {
  TossSystem sys;
  MakeInput(sys);
  const FaultPlan plan{point.kind, point.at, point.mode, point.kind == FaultKind::kWrite ? ENOSPC : EIO};
  std::vector<std::string> broken;
  const ChildEnd faulty = Toss(sys, &plan);
  if (faulty.how == ChildEnd::How::kDied || faulty.how == ChildEnd::How::kHung) {
    broken.push_back("faulty run ends: it " + faulty.Describe());
  }
  if (point.mode == FaultMode::kCrash && faulty.how != ChildEnd::How::kCrashed) {
    broken.push_back("harness: the crash plan did not stop the run; it " + faulty.Describe());
  }
  const ChildEnd clean = Toss(sys, nullptr);
  if (clean.how != ChildEnd::How::kEnded || clean.code != 0) {
    broken.push_back("clean run ends: it " + clean.Describe());
  }
  for (std::string& line : CheckToss(sys)) broken.push_back(std::move(line));
  if (!broken.empty() && tw::testing::SweepLogs()) broken.push_back("log: both runs\n" + sys.Log());
  return broken;
}

FaultCounts CleanCounts() {
  TossSystem sys;
  MakeInput(sys);
  const FaultPlan none{};
  FaultCounts counts;
  ChildEnd end = Toss(sys, &none, &counts);
  EXPECT_EQ(end.how, ChildEnd::How::kEnded) << end.Describe();
  EXPECT_EQ(end.code, 0);
  return counts;
}

// Without a fault, one run does it all, and the checks see it.
TEST(TossSweepTest, CleanRunKeepsEveryPromise) {
  TossSystem sys;
  MakeInput(sys);
  const FaultPlan none{};
  FaultCounts counts;
  ChildEnd end = Toss(sys, &none, &counts);
  EXPECT_EQ(end.how, ChildEnd::How::kEnded) << end.Describe();
  EXPECT_EQ(end.code, 0);
  const std::vector<std::string> broken = CheckToss(sys);
  std::string report;
  for (const std::string& line : broken) report += line + "\n";
  EXPECT_TRUE(broken.empty()) << report << sys.Log();
  EXPECT_EQ(sys.Read(1).tossed(), 4u);
  EXPECT_EQ(sys.Read(2).tossed(), 3u);
  EXPECT_EQ(sys.Read(9).tossed(), 3u);
  EXPECT_EQ(sys.Read(kDuplicates).tossed(), 1u);
  EXPECT_EQ(sys.Names("msg").size(), 2u);
  // The toss makes every kind of call the sweeps fail, but truncates.
  EXPECT_EQ(tw::testing::UncalledKinds(counts, FaultKind::kTruncate), "");
  std::printf("calls of a clean toss:%s\n", tw::testing::CallFigures(counts).c_str());
}

// The checks see what they look for: packets left behind, a damaged dupe
// file, then a packet tossed a second time (its netmail doubled, its
// echomail in DUPLICATES) and a stored message gone.
TEST(TossSweepTest, ChecksSeeWhatBreaks) {
  TossSystem sys;
  MakeInput(sys);
  ASSERT_EQ(Toss(sys, nullptr).code, 0);
  WriteFileBytes(sys.Work("again.pkt"), PacketOf(kLooseInbound));
  WriteFileBytes(sys.Path("in/left.pkt"), "x");
  const std::string dupe = ReadFileBytes(sys.Path("base/CHECK01.DUP"));
  WriteFileBytes(sys.Path("base/CHECK01.DUP"), dupe.substr(0, 100));
  auto report = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  };
  const std::string before = report(CheckToss(sys));
  EXPECT_EQ(before,
            "dupe file: CHECK01.DUP has 100 bytes\n"
            "stranded: work/again.pkt is left\n"
            "stranded: in/left.pkt is left\n");
  WriteFileBytes(sys.Path("base/CHECK01.DUP"), dupe);
  ASSERT_EQ(Toss(sys, nullptr).code, 0);
  fs::remove(sys.Path("msg/1.MSG"));
  EXPECT_EQ(report(CheckToss(sys)),
            "exactly once: M1 is in msg/ 0 times (lost)\n"
            "exactly once: N2 is in conference 9 2 times (doubled)\n"
            "duplicates: T2 is in DUPLICATES 1 times; the input holds 0 duplicates of it\n"
            "stranded: in/left.BA0 is left\n");
  // A message missing from its conference but still in a file left behind
  // is named with the file.
  WriteFileBytes(sys.Path("in/kept.BA0"), PacketOf(kLooseWork));
  EXPECT_NE(report(CheckToss(sys)).find("exactly once: M1 is in msg/ 0 times (lost; still in in/kept.BA0)\n"),
            std::string::npos);
}

using tw::testing::SweepCase;

class TossSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(TossSweep, EveryCallNumber) {
  const FaultCounts counts = CleanCounts();
  const int count = counts[GetParam().kind];
  if (count == 0) GTEST_SKIP() << "a clean toss makes no call of this kind";
  const SweepFailures failures = tw::testing::RunSweep("toss", GetParam(), count, SweepOne);
  EXPECT_TRUE(failures.empty()) << failures.Report();
}

INSTANTIATE_TEST_SUITE_P(Calls, TossSweep, ::testing::ValuesIn(tw::testing::AllSweepCases()),
                         [](const auto& info) { return tw::testing::SweepCaseName(info.param); });

}  // namespace
}  // namespace tw::toss
