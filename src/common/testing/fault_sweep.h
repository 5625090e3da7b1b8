#pragma once
// The frame of a fault sweep: a program run in this process on the fault
// plan of the test platform (fake_platform.h), once for every call number
// N of every kind and every mode, each run in a child process of its own,
// so that a crash plan stops it dead (no destructor, no handler runs) and
// a run that really crashes is reported instead of ending the test.
//
//   for (const SweepPoint& point : SweepPoints(counts, mode)) ...
//
// After each faulty run the test hands the files to a clean run and checks
// what it promises; Failures gathers what broke, by point.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/testing/fake_platform.h"

namespace tw::testing {

// How a run in a child process ended.
struct ChildEnd {
  enum class How {
    kEnded,    // the run returned: code is its result
    kCrashed,  // a crash plan stopped it at its call
    kHung,     // it would not end: payload says why
    kDied,     // anything else: a signal (code) or a lost child
  };
  How how = How::kDied;
  int code = 0;
  std::string payload;  // what the run handed back (ChildRun::payload)
  // "ended with 3", "stopped by the crash plan", "hung: <why>",
  // "died of signal 11 (Segmentation fault)".
  std::string Describe() const;
};

// What the body of a child run gets.
struct ChildRun {
  std::string payload;  // handed back to the parent when the body returns
  // Makes the platform's crash call end the child there and then.
  void EndAtCrash(FakePlatform& platform);
  // Ends the child as hung once the run has slept more than seconds on the
  // platform's clock (which only moves when slept on): a run that waits
  // that long for a lock on a disk that is gone waits for ever.
  void EndWhenSleepingPast(FakePlatform& platform, double seconds);
};

// Runs body in a child process and waits for it. The child ends when the
// body returns (its result is the code), or at the crash call of a
// platform given to EndAtCrash, or after 60 seconds of a run that hangs
// (then it dies of SIGALRM). Nothing of the test framework runs in the
// child: the body must not use assertions.
ChildEnd RunInChild(const std::function<int(ChildRun&)>& body);

// The platform's counts, as a payload, and back.
std::string EncodeCounts(const FaultCounts& counts);
FaultCounts DecodeCounts(const std::string& payload);

// One faulty run: the call numbered at of kind fails in mode.
struct SweepPoint {
  FaultKind kind = FaultKind::kWrite;
  int at = 0;
  FaultMode mode = FaultMode::kOnce;
  // "write/17/crash".
  std::string Name() const;
};

// True when TW_SWEEP_FULL is set (and not "0"): every N of every mode.
bool FullSweep();
// True when TW_SWEEP_LOG is set (and not "0"): a point that broke
// something reports the log of its runs too.
bool SweepLogs();

// The points of a sweep of kind in mode, given how many calls of that kind
// a clean run made, N = 1 .. count: a crash sweep, and every sweep when
// FullSweep(), takes every N; otherwise every stride-th N from 1, and the
// last.
std::vector<SweepPoint> SweepPoints(FaultKind kind, FaultMode mode, int count, int stride);

// What broke in a sweep: one line per point and invariant.
class SweepFailures {
 public:
  void Add(const SweepPoint& point, const std::string& invariant, const std::string& detail);
  void AddAll(const SweepPoint& point, const std::vector<std::string>& lines);
  bool empty() const { return lines_.empty(); }
  // The points that broke something, of how many were run.
  int pointsBroken() const { return static_cast<int>(broken_.size()); }
  // Every line, "write/17/crash: exactly once: ...", in the order found.
  std::string Report() const;

 private:
  std::vector<std::string> lines_;
  std::vector<std::string> broken_;
};

// One parameter of a sweep test: a kind of call and a mode.
struct SweepCase {
  FaultKind kind;
  FaultMode mode;
};
void PrintTo(const SweepCase& c, std::ostream* out);

// Every kind in every mode, and the test name of each ("write_crash").
std::vector<SweepCase> AllSweepCases();
std::string SweepCaseName(const SweepCase& c);

// The kinds of call a clean run made none of, but except, by name ("" when
// it made every kind the sweeps fail): a sweep of a kind never called
// would test nothing.
std::string UncalledKinds(const FaultCounts& counts, FaultKind except);
// The clean run's calls of every kind: " open 12 write 40 ...".
std::string CallFigures(const FaultCounts& counts);

// Runs sweepOne at every point of the case for count calls (stride 3 in
// the modes that are not swept in full), prints one line "<label>
// kind/mode: ..." and returns what broke.
SweepFailures RunSweep(const char* label, const SweepCase& c, int count,
                       const std::function<std::vector<std::string>(const SweepPoint&)>& sweepOne);

}  // namespace tw::testing
