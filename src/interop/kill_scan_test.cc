// The real build/bin/twscan killed with SIGKILL at random moments while it
// exports messages posted on the board to three hubs (two that take ZIP
// bundles, one of them in another zone, and one that takes plain packets)
// and netmail; restarted each time, until it ends by itself. Between rounds
// a mailer takes what the routing lines name and the plain packets, as
// binkd does, and the *.MSG files of the netmail directory, as the netmail
// packer does. Afterwards every message is marked sent and was handed on,
// a second time for at most one message per kill of its round, nothing is
// left in the working directory, and every conference passes `twbase
// check`.
//
// The short version runs in make test; make stress runs it at length
// (KILL_MESSAGES, KILL_COUNT, KILL_SEED) and prints its figures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "common/msgfile/stored_message.h"
#include "common/testing/fake_platform.h"
#include "common/text/format.h"
#include "interop/testing/kill_runs.h"
#include "interop/testing/kill_tally.h"
#include "interop/testing/our_system.h"

namespace tw::interop {
namespace {

namespace fs = std::filesystem;

struct EchoArea {
  const char* tag;
  int conference;
};
constexpr EchoArea kEchoAreas[] = {{"KILL.ONE", 1}, {"KILL.TWO", 2}, {"KILL.FAR", 3}, {"KILL.MORE", 5}};
constexpr int kNetmail = 9;
constexpr int kConferences[] = {1, 2, 3, 5, kNetmail};
constexpr const char* kNetmailTo[] = {"1:2/3", "1:2/5", "2:250/1", "1:2/7"};

std::string Extension(const std::string& name) {
  size_t dot = name.rfind('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

std::vector<fs::path> Entries(const std::string& dir) {
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(dir)) entries.push_back(e.path());
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A system 1:2/4 whose users post on the board, and what they posted.
class ScanKillSystem {
 public:
  explicit ScanKillSystem(uint32_t seed) : sys_(scratch_.path(), "1:2/4"), random_(seed) {
    std::string lines = "HUB HUB1 1:2/3 Z F 1:2/4\n"
                        "HUB HUB2 1:2/5 N C 1:2/4\n"
                        "HUB HUB3 2:250/1 Z H 1:2/4\n"
                        "Area 3 0 9 1:2/4.0\n"
                        "Area 2 1 1 KILL.ONE HUB1\n"
                        "Area 2 2 2 KILL.TWO HUB2\n"
                        "Area 2 3 3 KILL.FAR HUB3\n"
                        "Area 2 5 5 KILL.MORE HUB1\n";
    sys_.WriteConfig(lines);
    for (int c : kConferences) sys_.Seed(c);
  }

  std::string Dir(const std::string& name) const { return sys_.Dir(name); }

  // Posts `messages` new messages, about one in seven a netmail.
  void AddInput(int messages) {
    for (int k = 0; k < messages; ++k) {
      const int id = nextId_++;
      BoardPost m;
      m.from = Format("User %d", id % 89);
      m.text = KillMark(id) + "\x01" "A line of the message.\x01";
      if (Chance(1.0 / 7)) {
        m.to = "Bob Bee";
        m.subject = std::string(kNetmailTo[Below(std::size(kNetmailTo))]) + Format(" Kill test %06d", id);
        home_[id] = kNetmail;
      } else {
        m.to = "All";
        m.subject = Format("Kill test %06d", id);
        home_[id] = kEchoAreas[Below(std::size(kEchoAreas))].conference;
      }
      sys_.Post(home_[id], m);
    }
  }

  // The mailer's session after a round of `kills` kills: every file a
  // routing line names and every plain packet of the outbound and its
  // zone directories is read and taken away, and the routing files with
  // them; so is every *.MSG of the netmail directory that holds a
  // message. Nothing else is touched. Copies of a message the mailer took
  // before are counted against the round's kills: a kill between a
  // message's write and its mark may send it once more, no more.
  void Collect(int kills) {
    for (const fs::path& dir : OutboundDirs()) {
      std::set<std::string> taken;
      for (const fs::path& file : Entries(dir.string())) {
        const std::string ext = Extension(file.filename().string());
        if (ext == "FLO" || ext == "CLO" || ext == "HLO" || ext == "ILO" || ext == "DLO") {
          std::string text = tw::testing::ReadFileBytes(file.string());
          size_t start = 0;
          while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (!line.empty() && std::string("^#~-!@").find(line[0]) != std::string::npos) line.erase(0, 1);
            if (line.empty() || !taken.insert(line).second) continue;
            if (!fs::exists(line)) {
              missing_.push_back(file.filename().string() + " names " + line + ", which is not there");
              continue;
            }
            Deliver(line);
          }
          fs::remove(file);
        } else if (ext == "OUT" || ext == "CUT" || ext == "HUT" || ext == "IUT" || ext == "DUT") {
          Deliver(file.string());
        }
      }
    }
    for (const fs::path& file : Entries(Dir("net"))) {
      std::string bytes = tw::testing::ReadFileBytes(file.string());
      if (Extension(file.filename().string()) != "MSG" || bytes.size() <= kStoredHeaderSize) continue;
      std::vector<int> marks = KillMarksIn(bytes.substr(kStoredHeaderSize));
      if (marks.empty()) continue;
      Delivered(marks.front());
      fs::remove(file);
    }
    extra_ += roundExtra_;
    beyond_ += std::max(0, roundExtra_ - kills);
    roundExtra_ = 0;
  }

  // What was delivered, what the base says and what was left behind.
  KillTally Count(int kills) const {
    KillTally t;
    t.program = "twscan";
    t.messages = nextId_;
    t.kills = kills;
    t.faults = deliveryFaults_;

    std::map<int, bool> sent;
    for (int c : kConferences) {
      tw::testing::Conference conf = sys_.Read(c);
      for (size_t r = 1; r < conf.records.size(); ++r) {
        std::vector<int> marks = KillMarksIn(conf.Text(conf.records[r]));
        if (!marks.empty()) sent[marks.front()] = conf.records[r].sent();
      }
      ProgramResult check = RunProgram({std::string(TW_BIN_DIR) + "/twbase", "check", Dir("base/"), std::to_string(c)},
                                       Dir(""), 60);
      if (check.exitCode != 0) t.faults.push_back(Format("twbase check of conference %d: %s", c, check.output.c_str()));
    }

    // Left where no later run takes them: in the working directory, and in
    // the outbound under names no routing line gives the mailer.
    std::map<int, int> left, unannounced;
    for (const fs::path& file : Entries(Dir("work"))) {
      const std::string name = file.filename().string();
      if (name == "TWTS.CFG") continue;
      std::vector<int> marks = KillMarksInTree(file.string(), Dir("unpacked"));
      for (int id : marks) ++left[id];
      const bool whole = ReadMailFile(file.string(), Dir("unpacked")).faults.empty();
      t.Example(KillTally::kLeft, Format("work/%s (%zu messages in it, %s)", name.c_str(), marks.size(),
                                         whole ? "a whole packet" : "does not read to its end"));
    }
    for (const fs::path& dir : OutboundDirs()) {
      for (const fs::path& file : Entries(dir.string())) {
        const std::string name = dir.filename().string() + "/" + file.filename().string();
        if (Extension(name) == "BSY") {
          t.Example(KillTally::kLeft, name + " (a busy file: the node's files are left alone while it is there)");
          continue;
        }
        std::vector<int> marks = KillMarksInTree(file.string(), Dir("unpacked"));
        for (int id : marks) ++unannounced[id];
        t.Example(KillTally::kLeft,
                  Format("%s (%zu messages in it, named by no routing line)", name.c_str(), marks.size()));
      }
    }
    for (const std::string& m : missing_) t.Example(KillTally::kLeft, m);

    std::vector<std::string> shortFiles;
    for (const fs::path& file : Entries(Dir("net"))) {
      shortFiles.push_back(Format("%s (%ju bytes)", file.filename().c_str(), uintmax_t{fs::file_size(file)}));
    }
    if (!shortFiles.empty()) {
      std::string line = Format("net/: %zu files without a message:", shortFiles.size());
      for (size_t i = 0; i < shortFiles.size() && i < 8; ++i) line += " " + shortFiles[i];
      if (shortFiles.size() > 8) line += " ...";
      t.Example(KillTally::kLeft, line);
    }

    int unsent = 0;
    for (const auto& [id, home] : home_) {
      auto count = [id](const std::map<int, int>& m) { return m.contains(id) ? m.at(id) : 0; };
      const int copies = count(delivered_);
      const int stranded = count(left);
      const bool marked = sent.contains(id) && sent.at(id);
      unsent += !marked;
      const std::string where =
          Format("message %06d (conference %d, %s): %d handed to the mailer, %d left in the working directory, %d in "
                 "outbound files no routing line names",
                 id, home, marked ? "marked sent" : "not marked sent", copies, stranded, count(unannounced));
      if (copies == 0 && stranded == 0) {
        ++t.lost;
        t.Example(KillTally::kLost, where);
      }
      if (stranded > 0) {
        t.stranded += stranded;
        t.Example(KillTally::kStranded, where);
      }
      if (copies > 1) t.Example(KillTally::kDoubled, where);
    }
    t.doubled = beyond_;
    if (extra_ > 0) {
      t.examples[KillTally::kDoubled].insert(
          t.examples[KillTally::kDoubled].begin(),
          Format("%d copies beyond the first, %d of them beyond one for each kill of their round", extra_, beyond_));
    }
    if (unsent > 0) t.faults.push_back(Format("%d messages are not marked sent after the last run", unsent));
    return t;
  }

 private:
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  // The outbound directory and the zone directories beside it.
  std::vector<fs::path> OutboundDirs() const {
    std::vector<fs::path> dirs;
    for (const fs::path& e : Entries(Dir(""))) {
      const std::string name = e.filename().string();
      if (fs::is_directory(e) && (name == "out" || name.rfind("out.", 0) == 0)) dirs.push_back(e);
    }
    return dirs;
  }

  void Delivered(int id) {
    if (delivered_[id]++ > 0) ++roundExtra_;
  }
  void Deliver(const std::string& path) {
    MailFileContents c = ReadMailFile(path, Dir("unpacked"));
    for (int id : c.ids) Delivered(id);
    deliveryFaults_.insert(deliveryFaults_.end(), c.faults.begin(), c.faults.end());
    fs::remove(path);
  }

  tw::testing::ScratchDir scratch_;
  OurSystem sys_;
  std::mt19937 random_;
  int nextId_ = 0;
  std::map<int, int> home_;       // id -> the conference it was posted in
  std::map<int, int> delivered_;  // id -> copies the mailer took
  std::vector<std::string> deliveryFaults_;
  std::vector<std::string> missing_;  // routing lines naming no file
  int roundExtra_ = 0;                // copies taken again in this round
  int extra_ = 0;                     // copies taken again in all
  int beyond_ = 0;                    // of those, beyond one for each kill of their round
};

TEST(KillTest, ScannerKilledAtRandomMomentsSendsEveryMessage) {
  if (RequireTool("zip").empty() || RequireTool("unzip").empty()) return;
  const KillPlan plan = KillPlanFromEnvironment(800, 30);
  ScanKillSystem sys(plan.seed);
  KillRunner runner({std::string(TW_BIN_DIR) + "/twscan"}, sys.Dir("work"), sys.Dir("console.txt"), plan.seed);
  const std::vector<std::string> failedRuns = RunKillRounds(
      runner, plan, "twscan", [&](int messages) { sys.AddInput(messages); },
      [&](const RoundResult& r) { sys.Collect(r.kills); });

  KillTally t = sys.Count(runner.totalKills());
  t.faults.insert(t.faults.begin(), failedRuns.begin(), failedRuns.end());
  std::printf("%s\n", t.Line().c_str());
  std::fflush(stdout);
  EXPECT_TRUE(t.Clean()) << t.Report() << (t.Clean() ? "" : KeepScratchSystem(sys.Dir("")));
}

}  // namespace
}  // namespace tw::interop
