#include "common/testing/fault_sweep.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <set>

namespace tw::testing {

namespace {

// The writing end of the pipe to the parent, in a child of RunInChild.
int g_toParent = -1;

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string Word(int value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>((static_cast<unsigned>(value) >> (8 * i)) & 0xFF);
  return bytes;
}

int WordAt(const std::string& bytes, size_t at) {
  unsigned value = 0;
  for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) value |= static_cast<unsigned>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return static_cast<int>(value);
}

}  // namespace

std::string ChildEnd::Describe() const {
  switch (how) {
    case How::kEnded: return "ended with " + std::to_string(code);
    case How::kCrashed: return "stopped by the crash plan";
    case How::kHung: return "hung: " + payload;
    case How::kDied:
      if (!payload.empty()) return "died: " + payload;
      return "died of signal " + std::to_string(code) + " (" + ::strsignal(code) + ")";
  }
  return "?";
}

void ChildRun::EndAtCrash(FakePlatform& platform) {
  platform.onCrash = [] {
    WriteAll(g_toParent, "C");
    ::_exit(0);
  };
}

void ChildRun::EndWhenSleepingPast(FakePlatform& platform, double seconds) {
  platform.onSleep = [&platform, seconds](int sleeps) {
    if (platform.elapsed <= seconds) return;
    // The console's last line says what it waits for.
    std::string console = platform.fakeConsole.text;
    while (!console.empty() && (console.back() == '\n' || console.back() == '\r')) console.pop_back();
    const size_t lineStart = console.find_last_of("\r\n");
    std::string last = lineStart == std::string::npos ? console : console.substr(lineStart + 1);
    if (last.size() > 100) last = last.substr(last.size() - 100);
    WriteAll(g_toParent, "H");
    WriteAll(g_toParent, std::to_string(sleeps));
    WriteAll(g_toParent, " sleeps, ");
    WriteAll(g_toParent, std::to_string(static_cast<long>(platform.elapsed)));
    WriteAll(g_toParent, " seconds of the test clock; the console says \"");
    WriteAll(g_toParent, last);
    WriteAll(g_toParent, "\"");
    ::_exit(0);
  };
}

ChildEnd RunInChild(const std::function<int(ChildRun&)>& body) {
  ChildEnd end;
  int fds[2];
  if (::pipe(fds) != 0) {
    end.payload = std::string("no pipe: ") + std::strerror(errno);
    return end;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    g_toParent = fds[1];
    ::alarm(60);
    ChildRun run;
    try {
      const int code = body(run);
      WriteAll(g_toParent, "E");
      WriteAll(g_toParent, Word(code));
      WriteAll(g_toParent, run.payload);
    } catch (const PlatformCrashed&) {
      WriteAll(g_toParent, "C");
    } catch (const std::exception& e) {
      WriteAll(g_toParent, "Xexception ");
      WriteAll(g_toParent, e.what());
    } catch (...) {
      WriteAll(g_toParent, "Xan exception of an unknown type");
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    end.payload = std::string("no fork: ") + std::strerror(errno);
    return end;
  }
  std::string got;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!got.empty() && got[0] == 'C') {
    end.how = ChildEnd::How::kCrashed;
  } else if (got.size() >= 5 && got[0] == 'E') {
    end.how = ChildEnd::How::kEnded;
    end.code = WordAt(got, 1);
    end.payload = got.substr(5);
  } else if (!got.empty() && got[0] == 'H') {
    end.how = ChildEnd::How::kHung;
    end.payload = got.substr(1);
  } else if (!got.empty() && got[0] == 'X') {
    end.payload = got.substr(1);
  } else if (WIFSIGNALED(status)) {
    end.code = WTERMSIG(status);
  } else {
    end.payload = "ended without a word, status " + std::to_string(status);
  }
  return end;
}

std::string EncodeCounts(const FaultCounts& counts) {
  std::string bytes;
  for (int n : counts.calls) bytes += Word(n);
  return bytes;
}

FaultCounts DecodeCounts(const std::string& payload) {
  FaultCounts counts;
  for (size_t i = 0; i < counts.calls.size(); ++i) counts.calls[i] = WordAt(payload, 4 * i);
  return counts;
}

std::string SweepPoint::Name() const {
  return std::string(FaultKindName(kind)) + "/" + std::to_string(at) + "/" + FaultModeName(mode);
}

namespace {
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}
}  // namespace

bool FullSweep() { return Set("TW_SWEEP_FULL"); }
bool SweepLogs() { return Set("TW_SWEEP_LOG"); }

std::vector<SweepPoint> SweepPoints(FaultKind kind, FaultMode mode, int count, int stride) {
  std::set<int> at;
  const int step = FullSweep() || mode == FaultMode::kCrash || stride < 1 ? 1 : stride;
  for (int n = 1; n <= count; n += step) at.insert(n);
  if (count >= 1) at.insert(count);
  std::vector<SweepPoint> points;
  for (int n : at) points.push_back(SweepPoint{kind, n, mode});
  return points;
}

void SweepFailures::Add(const SweepPoint& point, const std::string& invariant, const std::string& detail) {
  const std::string name = point.Name();
  lines_.push_back(name + ": " + invariant + ": " + detail);
  if (broken_.empty() || broken_.back() != name) broken_.push_back(name);
}

void SweepFailures::AddAll(const SweepPoint& point, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) {
      Add(point, line, "");
    } else {
      Add(point, line.substr(0, colon), line.substr(colon + 2));
    }
  }
}

std::string SweepFailures::Report() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  return text;
}

void PrintTo(const SweepCase& c, std::ostream* out) { *out << FaultKindName(c.kind) << " " << FaultModeName(c.mode); }

std::vector<SweepCase> AllSweepCases() {
  std::vector<SweepCase> cases;
  for (FaultKind kind : kAllFaultKinds) {
    for (FaultMode mode : kAllFaultModes) cases.push_back({kind, mode});
  }
  return cases;
}

std::string SweepCaseName(const SweepCase& c) {
  std::string name = std::string(FaultKindName(c.kind)) + "_" + FaultModeName(c.mode);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

SweepFailures RunSweep(const char* label, const SweepCase& c, int count,
                       const std::function<std::vector<std::string>(const SweepPoint&)>& sweepOne) {
  SweepFailures failures;
  int runs = 0;
  for (const SweepPoint& point : SweepPoints(c.kind, c.mode, count, 3)) {
    failures.AddAll(point, sweepOne(point));
    ++runs;
  }
  std::printf("%s %s/%s: %d calls, %d runs, %d broke something\n", label, FaultKindName(c.kind),
              FaultModeName(c.mode), count, runs, failures.pointsBroken());
  return failures;
}

std::string UncalledKinds(const FaultCounts& counts, FaultKind except) {
  std::string names;
  for (FaultKind kind : kAllFaultKinds) {
    if (kind != except && counts[kind] == 0) names += std::string(names.empty() ? "" : " ") + FaultKindName(kind);
  }
  return names;
}

std::string CallFigures(const FaultCounts& counts) {
  std::string figures;
  for (FaultKind kind : kAllFaultKinds) {
    figures += std::string(" ") + FaultKindName(kind) + " " + std::to_string(counts[kind]);
  }
  return figures;
}

}  // namespace tw::testing
