#include "interop/testing/kill_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace tw::interop {

namespace {

using Clock = std::chrono::steady_clock;

// No run of a round is expected to take this long; one that does is
// killed and reported.
constexpr double kLongestRun = 300;

int EnvironmentNumber(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  long n = std::strtol(value, &end, 10);
  if (*end != '\0' || n < 0 || n > 100000000) return fallback;
  return static_cast<int>(n);
}

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Waits up to seconds for pid to end, leaving it unreaped (so its process
// group stays ours to kill). True when it ended.
bool EndedWithin(pid_t pid, int pidfd, double seconds) {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return true;
    }
    auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    if (pidfd >= 0) {
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
      pollfd p{pidfd, POLLIN, 0};
      ::ppoll(&p, 1, &wait, nullptr);
    } else {
      timespec step{0, 100000};
      ::nanosleep(&step, nullptr);
    }
  }
}

}  // namespace

KillPlan KillPlanFromEnvironment(int messages, int kills) {
  KillPlan plan;
  plan.messages = EnvironmentNumber("TW_KILL_MESSAGES", messages);
  plan.kills = EnvironmentNumber("TW_KILL_COUNT", kills);
  plan.seed = static_cast<uint32_t>(EnvironmentNumber("TW_KILL_SEED", 1));
  return plan;
}

std::string KeepScratchSystem(const std::string& root) {
  const char* keep = std::getenv("TW_KILL_KEEP");
  if (keep == nullptr || *keep == '\0') return "";
  std::error_code ec;
  std::filesystem::create_directories(keep, ec);
  namespace fs = std::filesystem;
  fs::copy(root, keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) return std::string("(copying the system to ") + keep + " failed: " + ec.message() + ")";
  return std::string("(the system is kept in ") + keep + ")";
}

int KillsForRound(int killsLeft, int roundsLeft) {
  if (killsLeft <= 0) return 0;
  if (roundsLeft <= 1) return killsLeft;
  return (killsLeft + roundsLeft - 1) / roundsLeft;
}

KillRunner::KillRunner(std::vector<std::string> argv, std::string dir, std::string consolePath, uint32_t seed)
    : argv_(std::move(argv)), dir_(std::move(dir)), consolePath_(std::move(consolePath)), random_(seed) {
  // Whatever a killed program started (an archiver) comes to this process
  // when the program dies, so that it can be collected here.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
}

KillRunner::~KillRunner() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

KillRunner::Ended KillRunner::RunOnce(double delay, int& exitCode, double& seconds) {
  std::vector<std::string> copy = argv_;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(consolePath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0) ::_exit(125);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (::chdir(dir_.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  exitCode = -1;
  seconds = 0;
  if (pid < 0) return Ended::kByItself;
  ::setpgid(pid, pid);
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const bool ended = EndedWithin(pid, pidfd, delay < 0 ? kLongestRun : delay);
  // The program (ended or not, it is not yet collected, so its group is
  // still its own) and everything it started go now.
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  seconds = Since(start);
  while (::waitpid(-pid, nullptr, 0) > 0 || errno == EINTR) {
  }
  if (pidfd >= 0) ::close(pidfd);
  if (WIFEXITED(status)) {
    exitCode = WEXITSTATUS(status);
    return Ended::kByItself;
  }
  exitCode = 128 + WTERMSIG(status);
  if (ended && WTERMSIG(status) != SIGKILL) return Ended::kByItself;
  return delay < 0 ? Ended::kTimedOut : Ended::kKilled;
}

RoundResult KillRunner::RunToEnd() { return Round(0); }

RoundResult KillRunner::Round(int kills) {
  RoundResult result;
  // Every run starts and ends (startSeconds_, measured on a system with
  // nothing to do); what lies between is the round's work, of which
  // `left` seconds are still to be done.
  double left = roundSeconds_ > 0 ? roundSeconds_ : 5 * startSeconds_;
  double work = 0;  // seconds of work done by this round's runs
  for (;;) {
    const int killsLeft = kills - result.kills;
    double delay = -1;
    if (killsLeft > 0) {
      // Late in the start, or in the next share of the work left: the
      // kills fall all over the round's work, and now and then into the
      // start of a run.
      std::uniform_real_distribution<double> inStart(0.5 * startSeconds_, startSeconds_);
      std::uniform_real_distribution<double> inWork(0, 2 * left / (killsLeft + 1));
      delay = inStart(random_) + inWork(random_);
    }
    int exitCode = -1;
    double seconds = 0;
    Ended ended = RunOnce(delay, exitCode, seconds);
    ++result.runs;
    if (ended == Ended::kKilled) {
      ++result.kills;
      ++totalKills_;
      const double done = std::max(delay - startSeconds_, 0.0);
      work += done;
      left = std::max(left - done, 0.0);
      continue;
    }
    result.exitCode = ended == Ended::kTimedOut ? -1 : exitCode;
    result.timedOut = ended == Ended::kTimedOut;
    if (!measuredStart_) {
      measuredStart_ = true;
      startSeconds_ = std::max(seconds, 0.0005);
    } else {
      work += std::max(seconds - startSeconds_, 0.0);
      roundSeconds_ = std::max(work, startSeconds_);
    }
    return result;
  }
}

RoundResult KillRunner::TopUp(int kills) {
  RoundResult result;
  std::uniform_real_distribution<double> inStart(0.2 * startSeconds_, 0.8 * startSeconds_);
  // A start that is quicker than the moment now and then: a bounded number of tries.
  for (int tries = 0; totalKills_ < kills && tries < 20 * kills; ++tries) {
    int exitCode = -1;
    double seconds = 0;
    ++result.runs;
    if (RunOnce(inStart(random_), exitCode, seconds) == Ended::kKilled) {
      ++result.kills;
      ++totalKills_;
    }
  }
  int exitCode = -1;
  double seconds = 0;
  Ended ended = RunOnce(-1, exitCode, seconds);
  ++result.runs;
  result.exitCode = ended == Ended::kTimedOut ? -1 : exitCode;
  result.timedOut = ended == Ended::kTimedOut;
  return result;
}

std::vector<std::string> RunKillRounds(KillRunner& runner, const KillPlan& plan, const std::string& program,
                                       const std::function<void(int messages)>& addInput,
                                       const std::function<void(const RoundResult&)>& afterRound) {
  std::vector<std::string> failedRuns;
  auto ended = [&](const RoundResult& r, int round) {
    if (r.exitCode != 0) {
      failedRuns.push_back("round " + std::to_string(round) + ": " + program + " ended with " +
                           std::to_string(r.exitCode) + (r.timedOut ? " (did not end, killed)" : ""));
    }
    if (round > 0 && afterRound) afterRound(r);
  };
  ended(runner.RunToEnd(), 0);  // nothing to do: what a start costs

  const int rounds = std::max(1, (plan.kills + kKillsPerRound - 1) / kKillsPerRound);
  for (int round = 0; round < rounds; ++round) {
    addInput(plan.messages / rounds + (round < plan.messages % rounds ? 1 : 0));
    ended(runner.Round(KillsForRound(plan.kills - runner.totalKills(), rounds - round)), round + 1);
  }
  if (runner.totalKills() < plan.kills) ended(runner.TopUp(plan.kills), rounds + 1);
  return failedRuns;
}

}  // namespace tw::interop
