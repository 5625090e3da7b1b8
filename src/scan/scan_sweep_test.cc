// A small scan under every fault the test platform can give: two hubs (one
// takes plain packets, one ZIP bundles) and netmail, and for each kind of
// call that changes a file and each call number N of that kind, the call
// fails once, or fails with every call after it (the disk is gone), or the
// run stops dead there (a crash). Then a clean run takes what was left,
// and the mail must be out: every message marked sent, each in what the
// mailer is told of (its hub's plain packet or a bundle its routing file
// names, or a *.MSG of the netmail directory) and only once, but for at
// most the one message the stop caught between its write and its mark;
// every conference sound, and nothing left behind that no run would take.
//
// In make test every N of the crash sweeps is run, and every third N of
// the others; TW_SWEEP_FULL=1 (make stress) runs every N of every mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/base_check.h"
#include "common/msgbase/base_files.h"
#include "common/msgfile/stored_message.h"
#include "common/packet/packet_header.h"
#include "common/program_main.h"
#include "common/testing/fault_sweep.h"
#include "scan/scan_steps.h"
#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

namespace fs = std::filesystem;
using testing::BoardMessage;
using testing::ScanSystem;
using tw::testing::ChildEnd;
using tw::testing::ChildRun;
using tw::testing::FakePlatform;
using tw::testing::FaultCounts;
using tw::testing::FaultKind;
using tw::testing::FaultMode;
using tw::testing::FaultPlan;
using tw::testing::ReadFileBytes;
using tw::testing::SweepFailures;
using tw::testing::SweepPoint;

// The board's messages: echomail of TEST (to HUB1, plain packets) and of
// OTHER (to HUB2, ZIP bundles), and netmail.
struct BoardInput {
  const char* id;
  int conference;
  const char* subject;  // of a netmail: its address
};
const BoardInput kBoard[] = {
    {"E1", 1, "First"},  {"E2", 1, "Second"}, {"E3", 1, "Third"},
    {"Z1", 2, "First"},  {"Z2", 2, "Second"}, {"Z3", 2, "Third"},
    {"N1", 9, "<NM>C2:250/1 Meeting"},        {"N2", 9, "1:2/3 Hub"},
};
const int kConferences[] = {1, 2, 9};

std::string Marker(const std::string& id) { return "Sweep message " + id + "."; }

// The system: HUB1 1:2/3 takes plain packets, HUB2 1:2/5 ZIP bundles,
// both by BinkleyTerm's outbound; the board's messages are in place.
void MakeInput(ScanSystem& sys) {
  std::string cfg = sys.Config("", "HUB HUB2 1:2/5 Z F 1:2/4\n");
  cfg.replace(cfg.find("OTHER HUB1"), 10, "OTHER HUB2");
  sys.WriteConfig(cfg);
  for (const BoardInput& in : kBoard) {
    BoardMessage m;
    m.subject = in.subject;
    m.text = Marker(in.id) + "\x01";
    tw::testing::PostAsTheBoard(sys.Path("base/"), in.conference, m, tw::testing::BoardIndex::kAppended);
  }
}

// twscan in a child process on a platform with the plan (none for a clean
// run, which comes ten minutes later). counts, when given, receives the
// calls the run made.
ChildEnd Scan(ScanSystem& sys, const FaultPlan* plan, FaultCounts* counts = nullptr) {
  ChildEnd end = tw::testing::RunInChild([&](ChildRun& child) {
    fs::current_path(sys.Work(""));
    FakePlatform platform;
    platform.diskSyncs = false;  // a stop here is a killed process: the page cache stays
    child.EndWhenSleepingPast(platform, 3600);
    if (plan != nullptr) {
      platform.fault = *plan;
      child.EndAtCrash(platform);
    } else {
      platform.now.minute += 10;
    }
    const std::string config = "-C" + sys.Work("twts.cfg");
    const char* argv[] = {"twscan", config.c_str()};
    const std::string work = sys.Work("");
    const int rc = RunMain(platform, kLogTag, 2, [&](Runtime& rt) { return RunScan(rt, 2, argv, work); });
    child.payload = tw::testing::EncodeCounts(platform.faultCalls);
    return rc;
  });
  if (counts != nullptr) *counts = tw::testing::DecodeCounts(end.payload);
  return end;
}

// The texts of a packet's messages; none when the bytes are not a whole
// packet (a header, whole messages, the terminating word at the very end).
std::optional<std::vector<std::string>> PacketTexts(const std::string& bytes) {
  if (bytes.size() < kPacketHeaderSize) return std::nullopt;
  std::vector<std::string> texts;
  size_t at = kPacketHeaderSize;
  auto word = [&](size_t i) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
  };
  auto skipText = [&](std::string* out) {
    const size_t end = bytes.find('\0', at);
    if (end == std::string::npos) return false;
    if (out != nullptr) *out = bytes.substr(at, end - at);
    at = end + 1;
    return true;
  };
  while (at + 2 <= bytes.size()) {
    if (word(at) == 0) {
      if (at + 2 != bytes.size()) return std::nullopt;
      return texts;
    }
    if (word(at) != 2 || at + 14 > bytes.size()) return std::nullopt;
    at += 14;
    std::string text;
    if (!skipText(nullptr) || !skipText(nullptr) || !skipText(nullptr) || !skipText(nullptr) || !skipText(&text)) {
      return std::nullopt;
    }
    texts.push_back(text);
  }
  return std::nullopt;
}

bool EndsWith(const std::string& name, const std::string& tail) {
  if (name.size() < tail.size()) return false;
  std::string end = name.substr(name.size() - tail.size());
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::toupper(c); });
  return end == tail;
}

// What the system holds against what the scanner promises; one line per
// broken invariant, "<invariant>: <detail>". scratch is a directory for
// unpacking bundles.
std::vector<std::string> CheckScan(const ScanSystem& sys, const std::string& scratch) {
  std::vector<std::string> broken;
  const std::string base = sys.Path("base/");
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
  }
  // The sent flags, by message.
  std::map<std::string, bool> sent;
  for (int c : kConferences) {
    tw::testing::Conference conference = tw::testing::ReadConference(base, c);
    for (const PointerRecord& r : conference.records) {
      const std::string text = conference.Text(r);
      for (const BoardInput& in : kBoard) {
        if (text.find(Marker(in.id)) != std::string::npos) sent[in.id] = r.sent();
      }
    }
  }
  // What the mailer is told of: the plain packets, the bundles the routing
  // files name, the netmail files. Copies by message.
  std::map<std::string, int> copies;
  auto count = [&](const std::string& text) {
    for (const BoardInput& in : kBoard) copies[in.id] += text.find(Marker(in.id)) != std::string::npos;
  };
  auto countPacket = [&](const std::string& what, const std::string& bytes) {
    auto texts = PacketTexts(bytes);
    if (!texts) {
      broken.push_back("outbound: " + what + " is not a whole packet (" + std::to_string(bytes.size()) + " bytes)");
      return;
    }
    for (const std::string& t : *texts) count(t);
  };
  std::vector<std::string> routed;
  const std::vector<std::string> outNames = sys.Names("out");
  for (const std::string& name : outNames) {
    if (!EndsWith(name, "LO")) continue;
    const std::string lines = ReadFileBytes(sys.Path("out/" + name));
    for (size_t at = 0; at < lines.size();) {
      size_t end = lines.find_first_of("\r\n", at);
      if (end == std::string::npos) end = lines.size();
      std::string line = lines.substr(at, end - at);
      at = lines.find_first_not_of("\r\n", end);
      if (at == std::string::npos) at = lines.size();
      if (line.empty()) continue;
      if (line[0] == '^' || line[0] == '#' || line[0] == '~') line = line.substr(1);
      routed.push_back(line);
    }
  }
  // The packets of a bundle; none when it does not unpack.
  PosixPlatform posix;
  int unpacked = 0;
  auto unpack = [&](const std::string& path) -> std::optional<std::vector<std::pair<std::string, std::string>>> {
    const std::string dir = scratch + "bundle" + std::to_string(unpacked++) + "/";
    fs::create_directories(dir);
    const std::vector<std::string> argv = {"unzip", "-qq", "-o", path, "-d", dir};
    auto rc = posix.Spawn(argv, SpawnOptions{"", true});
    if (!rc.ok() || *rc != 0) return std::nullopt;
    std::vector<std::pair<std::string, std::string>> packets;
    for (const auto& entry : fs::directory_iterator(dir)) {
      packets.emplace_back(entry.path().filename().string(), ReadFileBytes(entry.path()));
    }
    return packets;
  };
  for (const std::string& path : routed) {
    if (!fs::exists(path)) continue;  // sent and gone, or never there: the counts tell
    auto packets = unpack(path);
    if (!packets) {
      broken.push_back("outbound: bundle " + path + " does not unpack");
      continue;
    }
    for (const auto& [name, bytes] : *packets) countPacket("packet " + name + " of bundle " + path, bytes);
  }
  // Where a message that is in no file the mailer is told of still lies.
  std::map<std::string, std::string> heldIn;
  auto hold = [&](const std::string& where, const std::string& bytes) {
    for (const BoardInput& in : kBoard) {
      if (bytes.find(Marker(in.id)) != std::string::npos) heldIn.emplace(in.id, where);
    }
  };
  for (const std::string& name : outNames) {
    const std::string path = sys.Path("out/" + name);
    if (EndsWith(name, "LO")) continue;
    if (EndsWith(name, "UT")) {
      countPacket("out/" + name, ReadFileBytes(path));
    } else if (EndsWith(name, ".BSY")) {
      broken.push_back("stranded: out/" + name + " is left; the mailer takes its node for busy");
    } else if (std::find(routed.begin(), routed.end(), path) == routed.end()) {
      broken.push_back("stranded: out/" + name + " is in no routing file");
      if (auto packets = unpack(path)) {
        for (const auto& [packet, bytes] : *packets) hold("out/" + name + ", which no routing file names", bytes);
      }
    }
  }
  for (const std::string& name : sys.Names("net")) {
    const std::string bytes = ReadFileBytes(sys.Path("net/" + name));
    if (bytes.size() <= kStoredHeaderSize) {
      broken.push_back("netmail: net/" + name + " is damaged (" + std::to_string(bytes.size()) + " bytes)");
    }
    count(bytes);
  }
  for (const std::string& name : sys.Names("work")) {
    if (name == "twts.cfg") continue;
    broken.push_back("stranded: work/" + name + " is left");
    if (fs::is_regular_file(sys.Work(name))) hold("work/" + name, ReadFileBytes(sys.Work(name)));
  }
  std::vector<std::string> doubled;
  for (const BoardInput& in : kBoard) {
    const int n = copies[in.id];
    if (!sent[in.id]) broken.push_back("stranded: " + std::string(in.id) + " is not marked sent");
    if (sent[in.id] && n == 0) {
      const auto held = heldIn.find(in.id);
      broken.push_back("marked sent: " + std::string(in.id) + " is marked sent and in no file" +
                       (held == heldIn.end() ? " (lost)" : " the mailer is told of (still in " + held->second + ")"));
    }
    if (n > 2) broken.push_back("out twice: " + std::string(in.id) + " is out " + std::to_string(n) + " times");
    if (n == 2) doubled.push_back(in.id);
  }
  if (doubled.size() > 1) {
    std::string list;
    for (const std::string& id : doubled) list += (list.empty() ? "" : ", ") + id;
    broken.push_back("out twice: " + list + " are out twice; one stop may double one message");
  }
  return broken;
}

// The clean run comes ten minutes after the faulty one: its clock says so,
// and so must the times of the files the stopped run left, since a file
// that a killed run made and left empty is told from one that a live
// writer is filling by its age alone. Each file grows older by as much, so
// their order by time stays.
void TenMinutesPass(const ScanSystem& sys) {
  for (const auto& entry : fs::recursive_directory_iterator(sys.Path(""))) {
    if (!entry.is_regular_file()) continue;
    fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) - std::chrono::minutes(10));
  }
}

// The faulty run at point, the clean run after it, and what broke.
std::vector<std::string> SweepOne(const SweepPoint& point) {
  ScanSystem sys;
  MakeInput(sys);
  const FaultPlan plan{point.kind, point.at, point.mode, point.kind == FaultKind::kWrite ? ENOSPC : EIO};
  std::vector<std::string> broken;
  const ChildEnd faulty = Scan(sys, &plan);
  if (faulty.how == ChildEnd::How::kDied || faulty.how == ChildEnd::How::kHung) {
    broken.push_back("faulty run ends: it " + faulty.Describe());
  }
  if (point.mode == FaultMode::kCrash && faulty.how != ChildEnd::How::kCrashed) {
    broken.push_back("harness: the crash plan did not stop the run; it " + faulty.Describe());
  }
  TenMinutesPass(sys);
  const ChildEnd clean = Scan(sys, nullptr);
  if (clean.how != ChildEnd::How::kEnded || clean.code != 0) {
    broken.push_back("clean run ends: it " + clean.Describe());
  }
  for (std::string& line : CheckScan(sys, sys.Path("check/"))) broken.push_back(std::move(line));
  if (!broken.empty() && tw::testing::SweepLogs()) broken.push_back("log: both runs\n" + sys.Log());
  return broken;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Without a fault, one run sends it all, and the checks see it.
TEST(ScanSweepTest, CleanRunKeepsEveryPromise) {
  ScanSystem sys;
  MakeInput(sys);
  const FaultPlan none{};
  FaultCounts counts;
  ChildEnd end = Scan(sys, &none, &counts);
  EXPECT_EQ(end.how, ChildEnd::How::kEnded) << end.Describe();
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(Lines(CheckScan(sys, sys.Path("check/"))), "") << sys.Log();
  EXPECT_EQ(sys.SentFlags(1), "111");
  EXPECT_EQ(sys.SentFlags(2), "111");
  EXPECT_EQ(sys.SentFlags(9), "11");
  EXPECT_TRUE(fs::exists(sys.Path("out/00020003.OUT")));
  EXPECT_TRUE(fs::exists(sys.Path("out/00020005.FLO")));
  EXPECT_EQ(sys.Names("net").size(), 2u);
  // The scan makes every kind of call the sweeps fail; its bundles are
  // made by the archiver, which moves the packet in itself.
  EXPECT_EQ(tw::testing::UncalledKinds(counts, FaultKind::kRename), "");
  std::printf("calls of a clean scan:%s\n", tw::testing::CallFigures(counts).c_str());
}

// The checks see what they look for: a packet left in the working
// directory with its messages marked sent, a bundle without its routing
// line, a busy file, an empty netmail file, and a message out twice.
TEST(ScanSweepTest, ChecksSeeWhatBreaks) {
  ScanSystem sys;
  MakeInput(sys);
  ASSERT_EQ(Scan(sys, nullptr).code, 0);
  // The plain packet's messages go into a left-over packet of the working
  // directory: marked sent, in no file the mailer is told of.
  const std::string out = ReadFileBytes(sys.Path("out/00020003.OUT"));
  fs::rename(sys.Path("out/00020003.OUT"), sys.Work("10000000.PKT"));
  // The bundle is no longer announced.
  std::string routing = ReadFileBytes(sys.Path("out/00020005.FLO"));
  tw::testing::WriteFileBytes(sys.Path("out/00020005.FLO"), "");
  tw::testing::WriteFileBytes(sys.Path("out/00020005.bsy"), "");
  tw::testing::WriteFileBytes(sys.Path("net/7.MSG"), "");
  const std::string bundleName = fs::path(routing.substr(1, routing.find('\r') - 1)).filename().string();
  EXPECT_EQ(Lines(CheckScan(sys, sys.Path("check1/"))),
            "stranded: out/" + bundleName + " is in no routing file\n"
            "stranded: out/00020005.bsy is left; the mailer takes its node for busy\n"
            "netmail: net/7.MSG is damaged (0 bytes)\n"
            "stranded: work/10000000.PKT is left\n"
            "marked sent: E1 is marked sent and in no file the mailer is told of (still in work/10000000.PKT)\n"
            "marked sent: E2 is marked sent and in no file the mailer is told of (still in work/10000000.PKT)\n"
            "marked sent: E3 is marked sent and in no file the mailer is told of (still in work/10000000.PKT)\n"
            "marked sent: Z1 is marked sent and in no file the mailer is told of (still in out/" + bundleName + ", which no routing file names)\n"
            "marked sent: Z2 is marked sent and in no file the mailer is told of (still in out/" + bundleName + ", which no routing file names)\n"
            "marked sent: Z3 is marked sent and in no file the mailer is told of (still in out/" + bundleName + ", which no routing file names)\n");
  // A message gone from every file is lost.
  fs::remove(sys.Work("10000000.PKT"));
  EXPECT_NE(Lines(CheckScan(sys, sys.Path("check2/"))).find("marked sent: E1 is marked sent and in no file (lost)\n"),
            std::string::npos);
  // Back in place, and the netmail files twice.
  tw::testing::WriteFileBytes(sys.Path("out/00020003.OUT"), out);
  tw::testing::WriteFileBytes(sys.Path("out/00020005.FLO"), routing);
  fs::remove(sys.Path("out/00020005.bsy"));
  fs::remove(sys.Path("net/7.MSG"));
  for (const std::string& name : sys.Names("net")) fs::copy_file(sys.Path("net/" + name), sys.Path("net/copy-" + name));
  EXPECT_EQ(Lines(CheckScan(sys, sys.Path("check3/"))), "out twice: N1, N2 are out twice; one stop may double one message\n");
}

using tw::testing::SweepCase;

class ScanSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(ScanSweep, EveryCallNumber) {
  ScanSystem sys;
  MakeInput(sys);
  const FaultPlan none{};
  FaultCounts counts;
  ChildEnd end = Scan(sys, &none, &counts);
  ASSERT_EQ(end.how, ChildEnd::How::kEnded) << end.Describe();
  const int count = counts[GetParam().kind];
  if (count == 0) GTEST_SKIP() << "a clean scan makes no call of this kind";
  const SweepFailures failures = tw::testing::RunSweep("scan", GetParam(), count, SweepOne);
  EXPECT_TRUE(failures.empty()) << failures.Report();
}

INSTANTIATE_TEST_SUITE_P(Calls, ScanSweep, ::testing::ValuesIn(tw::testing::AllSweepCases()),
                         [](const auto& info) { return tw::testing::SweepCaseName(info.param); });

}  // namespace
}  // namespace tw::scan
