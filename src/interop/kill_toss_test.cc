// The real build/bin/twtoss killed with SIGKILL at random moments while it
// tosses loose packets and ZIP bundles of echomail for several areas,
// duplicates among them, and netmail; restarted each time, until it ends by
// itself. Afterwards every message of the input is in its conference
// exactly once, DUPLICATES holds only the copies that were duplicates in
// the input, nothing is left in the working or inbound directory, every
// conference passes `twbase check` and every duplicate file reads.
//
// The short version runs in make test; make stress runs it at length
// (KILL_MESSAGES, KILL_COUNT, KILL_SEED) and prints its figures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>

#include "common/msgfile/dupe_file.h"
#include "common/testing/fake_platform.h"
#include "common/testing/packet_builder.h"
#include "common/text/format.h"
#include "interop/testing/kill_runs.h"
#include "interop/testing/kill_tally.h"
#include "interop/testing/our_system.h"

namespace tw::interop {
namespace {

namespace fs = std::filesystem;

struct EchoArea {
  const char* tag;
  int conference;  // also its duptag
};
constexpr EchoArea kEchoAreas[] = {{"KILL.ONE", 1}, {"KILL.TWO", 2}, {"KILL.THREE", 5}, {"KILL.FOUR", 6}};
constexpr int kNetmail = 9;
constexpr int kBadmsg = 3;
constexpr int kDuplicates = 4;
constexpr int kConferences[] = {1, 2, 5, 6, kNetmail, kBadmsg, kDuplicates};
constexpr const char* kDays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// A system 1:2/4 that gets its mail from hub 1:2/3, and the input it was
// given: each message's conference and how many copies of it came.
class TossKillSystem {
 public:
  explicit TossKillSystem(uint32_t seed) : sys_(scratch_.path(), "1:2/4"), random_(seed) {
    std::string lines = "HUB HUB1 1:2/3 Z F 1:2/4\n"
                        "Area 3 0 9 1:2/4.0\n"
                        "Area 3 0 3 BADMSG\n"
                        "Area 2 4 4 DUPLICATES\n";
    for (const EchoArea& a : kEchoAreas) lines += Format("Area 2 %d %d %s HUB1\n", a.conference, a.conference, a.tag);
    sys_.WriteConfig(lines);
    for (int c : kConferences) sys_.Seed(c);
    fs::create_directories(sys_.Dir("staging"));
  }

  std::string Dir(const std::string& name) const { return sys_.Dir(name); }

  // Puts `messages` new messages into the inbound, as loose packets and as
  // bundles of two or three packets; about one echomail message in
  // sixteen comes a second time, in the same packet or a later one.
  void AddInput(int messages) {
    struct Entry {
      double order;
      int id;
    };
    std::vector<Entry> entries;
    for (int k = 0; k < messages; ++k) {
      const int id = nextId_++;
      const bool netmail = Chance(0.12);
      home_[id] = netmail ? kNetmail : kEchoAreas[Below(std::size(kEchoAreas))].conference;
      copies_[id] = 1;
      entries.push_back({double(k), id});
      if (!netmail && Chance(1.0 / 16)) {
        copies_[id] = 2;
        entries.push_back({k + 0.5 + Below(60), id});
      }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });

    std::vector<std::string> bundled;  // packets waiting in staging/ for their bundle
    size_t at = 0;
    while (at < entries.size()) {
      tw::testing::PacketBuilder packet;
      packet.From("1:2/3").To("1:2/4");
      const size_t size = 10 + Below(31);
      for (size_t n = 0; n < size && at < entries.size(); ++n, ++at) packet.Message(MessageOf(entries[at].id));
      const std::string name = Format("%08x.pkt", nextFile_++);
      if (Chance(1.0 / 3)) {
        packet.WriteTo(Dir("in/") + name);
        continue;
      }
      packet.WriteTo(Dir("staging/") + name);
      bundled.push_back(name);
      if (bundled.size() >= 2 + Below(2)) Bundle(bundled);
    }
    if (!bundled.empty()) Bundle(bundled);
  }

  // What the conferences, the working and inbound directories and the
  // duplicate files hold now.
  KillTally Count() const {
    KillTally t;
    t.program = "twtoss";
    t.messages = nextId_;
    std::map<int, std::map<int, int>> stored;  // id -> conference -> copies
    for (int c : kConferences) {
      tw::testing::Conference conf = sys_.Read(c);
      for (size_t r = 1; r < conf.records.size(); ++r) {
        std::vector<int> marks = KillMarksIn(conf.Text(conf.records[r]));
        if (!marks.empty()) ++stored[marks.front()][c];
      }
      ProgramResult check = RunProgram({std::string(TW_BIN_DIR) + "/twbase", "check", Dir("base/"), std::to_string(c)},
                                       Dir(""), 60);
      if (check.exitCode != 0) t.faults.push_back(Format("twbase check of conference %d: %s", c, check.output.c_str()));
    }
    for (const EchoArea& a : kEchoAreas) {
      const std::string name = DupeFileName(Dir("base/"), a.conference);
      if (!fs::exists(name)) continue;
      std::string bytes = tw::testing::ReadFileBytes(name);
      DupeFileDamage damage;
      DecodeDupeFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &damage);
      if (damage.shortFile || damage.badRingPosition || bytes.size() != kDupeFileSize) {
        t.faults.push_back(Format("%s does not read: %zu bytes, ring position %d", name.c_str(), bytes.size(),
                                  damage.ringPosition));
      }
    }

    // Whatever the runs left where no later run takes it.
    std::map<int, int> left;
    for (const char* dir : {"work", "in"}) {
      for (const auto& e : fs::directory_iterator(Dir(dir))) {
        const std::string name = e.path().filename().string();
        if (std::string(dir) == "work" && name == "TWTS.CFG") continue;
        std::vector<int> marks = KillMarksInTree(e.path().string(), Dir("unpacked"));
        for (int id : marks) ++left[id];
        t.Example(KillTally::kLeft, Format("%s/%s (%zu messages in it)", dir, name.c_str(), marks.size()));
      }
    }

    int extraEcho = 0, extraNetmail = 0, extraDupes = 0, extraElsewhere = 0;
    for (const auto& [id, home] : home_) {
      const std::map<int, int>& where = stored.contains(id) ? stored.at(id) : std::map<int, int>{};
      auto in = [&](int c) { return where.contains(c) ? where.at(c) : 0; };
      const int copies = copies_.at(id);
      const int target = in(home);
      const int dupes = in(kDuplicates);
      int total = 0;
      for (const auto& [c, k] : where) total += k;
      const int elsewhere = total - target - dupes;
      const int stranded = left.contains(id) ? left.at(id) : 0;
      const int extra = std::max(0, target - 1) + std::max(0, dupes - (copies - 1)) + elsewhere;
      t.stranded += stranded;
      t.doubled += extra;
      (home == kNetmail ? extraNetmail : extraEcho) += std::max(0, target - 1);
      extraDupes += std::max(0, dupes - (copies - 1));
      extraElsewhere += elsewhere;
      if (target == 0 && stranded == 0) ++t.lost;
      if (target != 1 || extra > 0 || stranded > 0) {
        const KillTally::Kind kind = stranded > 0 ? KillTally::kStranded
                                     : target == 0 ? KillTally::kLost
                                                   : KillTally::kDoubled;
        t.Example(kind, Format("message %06d (conference %d, %d in the input): %d in its conference, %d in "
                               "DUPLICATES, %d elsewhere, %d left in a file",
                               id, home, copies, target, dupes, elsewhere, stranded));
      }
    }
    if (t.doubled > 0) {
      t.examples[KillTally::kDoubled].insert(
          t.examples[KillTally::kDoubled].begin(),
          Format("extra copies: %d of echomail in its area, %d of netmail, %d in DUPLICATES, %d in other conferences",
                 extraEcho, extraNetmail, extraDupes, extraElsewhere));
    }
    return t;
  }

 private:
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  PackedMessage MessageOf(int id) const {
    PackedMessage m;
    m.origNet = 2;
    m.origNode = 3;
    m.destNet = 2;
    m.destNode = 4;
    m.date = "07 Mar 26  14:03:09";
    m.from = Format("Sender %d", id % 97);
    m.subject = Format("Kill test %06d", id);
    const std::string body = KillMark(id) + "\rA line of the message.\r";
    if (home_.at(id) == kNetmail) {
      m.to = "Joe Sysop";
      m.text = body;
      return m;
    }
    const char* tag = "";
    for (const EchoArea& a : kEchoAreas) {
      if (a.conference == home_.at(id)) tag = a.tag;
    }
    m.to = "All";
    // Each message from a system of its own, as in an echo of many
    // systems: the 16-bit check values of header and origin address
    // together then tell distinct messages apart even where the wide
    // values are not known.
    m.text = std::string("AREA:") + tag + "\r" + body + "--- \r * Origin: Board " + std::to_string(id) +
             Format(" (1:%d/%d)\rSEEN-BY: 2/3\r\x01PATH: 2/3\r", 100 + id / 1000, id % 1000);
    return m;
  }

  // Zips the staged packets into a bundle of the inbound and removes them.
  void Bundle(std::vector<std::string>& packets) {
    const std::string bundle =
        Dir("in/") + Format("%08x.%s%d", nextFile_, kDays[nextFile_ % std::size(kDays)], 0);
    ++nextFile_;
    std::vector<std::string> argv = {"zip", "-q", "-j", bundle};
    for (const std::string& p : packets) argv.push_back(Dir("staging/") + p);
    ProgramResult zipped = RunProgram(argv, Dir("staging"), 60);
    ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
    for (const std::string& p : packets) fs::remove(Dir("staging/") + p);
    packets.clear();
  }

  tw::testing::ScratchDir scratch_;
  OurSystem sys_;
  std::mt19937 random_;
  int nextId_ = 0;
  int nextFile_ = 0;
  std::map<int, int> home_;    // id -> the conference it belongs in
  std::map<int, int> copies_;  // id -> copies in the input
};

TEST(KillTest, TosserKilledAtRandomMomentsStoresEveryMessageOnce) {
  if (RequireTool("zip").empty() || RequireTool("unzip").empty()) return;
  const KillPlan plan = KillPlanFromEnvironment(800, 30);
  TossKillSystem sys(plan.seed);
  KillRunner runner({std::string(TW_BIN_DIR) + "/twtoss"}, sys.Dir("work"), sys.Dir("console.txt"), plan.seed);
  const std::vector<std::string> failedRuns =
      RunKillRounds(runner, plan, "twtoss", [&](int messages) { sys.AddInput(messages); });

  KillTally t = sys.Count();
  t.kills = runner.totalKills();
  t.faults.insert(t.faults.begin(), failedRuns.begin(), failedRuns.end());
  std::printf("%s\n", t.Line().c_str());
  std::fflush(stdout);
  EXPECT_TRUE(t.Clean()) << t.Report() << (t.Clean() ? "" : KeepScratchSystem(sys.Dir("")));
}

}  // namespace
}  // namespace tw::interop
