#pragma once
// A program of the suite run again and again over the same files and
// stopped dead with SIGKILL at moments drawn from a seeded generator, the
// way a mailer's timeout, the OOM killer or a power cut stops it: no
// handler runs, nothing is flushed, and the archiver it started dies with
// it. After the kills of a round it runs once more to its own end.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tw::interop {

// The size of a kill test: distinct messages of the input, kills to aim
// for and the seed of the moments. TW_KILL_MESSAGES, TW_KILL_COUNT and
// TW_KILL_SEED in the environment replace the defaults (make stress sets
// them).
struct KillPlan {
  int messages = 0;
  int kills = 0;
  uint32_t seed = 1;
};
KillPlan KillPlanFromEnvironment(int messages, int kills);

// When TW_KILL_KEEP names a directory, copies the scratch system at root
// there (for looking at after a failed run) and returns a line saying so;
// else returns "".
std::string KeepScratchSystem(const std::string& root);

// The kills of one round, spread over its rounds: the next round's share
// when kills of rounds roundsLeft (this one included) are still to come.
int KillsForRound(int killsLeft, int roundsLeft);

struct RoundResult {
  int kills = 0;        // runs ended by a kill
  int runs = 0;         // every run, the last one included
  int exitCode = -1;    // of the run that ended by itself; -1 when none did
  bool timedOut = false;  // the last run did not end in time and was killed
};

class KillRunner {
 public:
  // argv[0] is the program's path; it runs in dir with standard input on
  // the null device and its console output (standard output and error)
  // appended to consolePath.
  KillRunner(std::vector<std::string> argv, std::string dir, std::string consolePath, uint32_t seed);
  ~KillRunner();
  KillRunner(const KillRunner&) = delete;
  KillRunner& operator=(const KillRunner&) = delete;

  // One run to its end, not killed. The first one, on a system with
  // nothing to do, also measures what a start and an end cost.
  RoundResult RunToEnd();
  // Up to kills runs killed, at moments spread over the time the round's
  // work is expected to take, then one run to its end. A run that ends
  // before its moment ends the round with fewer kills.
  RoundResult Round(int kills);

  // Kills within the start of runs on what is there (a system whose work
  // is done), until `kills` kills have been made in all, then one run to
  // its end: for the kills a round could not place before its work ran out.
  RoundResult TopUp(int kills);

  int totalKills() const { return totalKills_; }

 private:
  enum class Ended { kByItself, kKilled, kTimedOut };
  // One run: killed after delay seconds (delay < 0: never, but after
  // kLongestRun), or ended by itself. seconds receives how long it ran.
  Ended RunOnce(double delay, int& exitCode, double& seconds);

  std::vector<std::string> argv_;
  std::string dir_;
  std::string consolePath_;
  std::mt19937 random_;
  double startSeconds_ = 0.002;  // a run with nothing to do
  double roundSeconds_ = 0;      // the work of a round, from the last one
  bool measuredStart_ = false;
  int totalKills_ = 0;
};

// A whole kill test of one program (named program in the lines): one run
// with nothing to do, then rounds of kills, kKillsPerRound each; before
// each round addInput is given that round's share of plan.messages; the
// kills the rounds could not place come in a last round (TopUp).
// afterRound hears every round's result. Returns a line for each run that
// ended by itself with another code than 0 ("round <n>: <program> ended
// with <code>", " (did not end, killed)" when it timed out).
inline constexpr int kKillsPerRound = 8;
std::vector<std::string> RunKillRounds(KillRunner& runner, const KillPlan& plan, const std::string& program,
                                       const std::function<void(int messages)>& addInput,
                                       const std::function<void(const RoundResult&)>& afterRound = {});

}  // namespace tw::interop
