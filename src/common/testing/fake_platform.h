#pragma once
// The platform of the tests: real files (in a scratch directory of the
// test), but a clock that only moves when told or slept on, a console that
// keeps what was written and plays scripted keys, and failures on demand.

#include <array>
#include <cerrno>
#include <deque>
#include <functional>
#include <string>

#include "common/platform/posix_platform.h"

namespace tw::testing {

class FakeConsole : public Console {
 public:
  bool IsTerminal() override { return terminal; }
  void Write(std::string_view bytes) override { text.append(bytes); }
  bool Discards() override { return discards; }
  bool KeyWaiting() override { return !keys.empty(); }
  int ReadKey(bool echo) override;
  void Beep(int hertz, int milliseconds) override;
  void ClearScreen() override { text += "<clear>"; }
  void SetAttribute(uint8_t attribute) override;
  void SetWindow(int top, int bottom) override;
  void Reset() override { text += "<reset>"; }

  bool terminal = false;
  bool discards = false;  // said to show nothing; text still keeps what is written
  std::string text;      // everything written, with <markers> for screen control
  std::deque<int> keys;  // keys the operator will press, in order
  int beeps = 0;
};

// The kinds of platform call that can change what is on the disk (or what
// another process sees of it), as a fault plan counts them.
enum class FaultKind {
  kOpen,      // Open and OpenClaimed in a mode that writes; MakeDirectory, MakeTempDirectory
  kWrite,     // WriteAt, Write
  kSync,      // Sync
  kRename,    // RenameNoReplace, RenameReplace, Link
  kRemove,    // Remove, RemoveTree
  kTruncate,  // Truncate
  kLock,      // LockRange, and the claim of OpenClaimed
  kSpawn,     // Spawn
};
inline constexpr int kFaultKinds = 8;
inline constexpr std::array<FaultKind, kFaultKinds> kAllFaultKinds = {
    FaultKind::kOpen,   FaultKind::kWrite,    FaultKind::kSync, FaultKind::kRename,
    FaultKind::kRemove, FaultKind::kTruncate, FaultKind::kLock, FaultKind::kSpawn};
// "open", "write", "sync", "rename", "remove", "truncate", "lock", "spawn".
const char* FaultKindName(FaultKind kind);

enum class FaultMode {
  kOnce,        // the call fails without effect; later calls work
  kFromThenOn,  // the call and every later one of any kind fail without effect: the disk is gone
  kCrash,       // the call does not happen, and nothing after it: the process stops dead there
};
inline constexpr std::array<FaultMode, 3> kAllFaultModes = {FaultMode::kOnce, FaultMode::kFromThenOn,
                                                            FaultMode::kCrash};
// "once", "from-then-on", "crash".
const char* FaultModeName(FaultMode mode);

// Which call fails and how. Calls are counted by kind, from 1, in every
// run of the platform object.
struct FaultPlan {
  FaultKind kind = FaultKind::kWrite;
  int at = 0;  // the call of that kind that fails; 0: none
  FaultMode mode = FaultMode::kOnce;
  int err = EIO;  // the errno of the failures
};

// How many calls of each kind a platform object has seen, by FaultKind.
struct FaultCounts {
  std::array<int, kFaultKinds> calls{};
  int& operator[](FaultKind kind) { return calls[static_cast<size_t>(kind)]; }
  int operator[](FaultKind kind) const { return calls[static_cast<size_t>(kind)]; }
};

// Thrown by the call at which a crash plan stops the process, when onCrash
// did not end it. It derives from nothing, so no handler of the programs
// catches it: the stack unwinds up to the test, and whatever the
// destructors on the way try to change fails without effect, since the
// platform is dead by then.
struct PlatformCrashed {
  FaultKind kind;
  int at;
};

class FakePlatform : public PosixPlatform {
 public:
  LocalTime Now() override { return now; }
  double ElapsedSeconds() override { return elapsed; }
  // Advances the clock; runs onSleep (if set) with the number of this sleep.
  void Sleep(unsigned milliseconds) override;
  uint64_t MemAvailable() override { return memAvailable; }
  std::unique_ptr<uint8_t[]> Allocate(size_t bytes) override;
  Console& console() override { return fakeConsole; }
  bool IsNetworkFileSystem(const std::string&) override { return networkFs; }
  Result<File> Open(const std::string& path, OpenMode mode) override;
  Result<File> OpenClaimed(const std::string& path, OpenMode mode) override;
  void StartSync(File& file) override;
  Status Remove(const std::string& path) override;
  Status RenameNoReplace(const std::string& from, const std::string& to) override;
  Status RenameReplace(const std::string& from, const std::string& to) override;
  Status Link(const std::string& from, const std::string& to) override;
  Result<std::string> MakeTempDirectory(const std::string& prefix) override;
  Status MakeDirectory(const std::string& path) override;
  Status RemoveTree(const std::string& path) override;
  using PosixPlatform::Spawn;
  Result<int> Spawn(std::span<const std::string> argv, const SpawnOptions& options) override;
  Status LockRange(File& file, uint32_t start, uint32_t length) override;
  Status UnlockRange(File& file, uint32_t start, uint32_t length) override;
  // Count every write and sync; the one numbered failWriteAt (failSyncAt),
  // counting from 1, fails with failErr without touching the file.
  Status WriteAt(File& file, uint64_t offset, std::span<const uint8_t> data) override;
  Status Write(File& file, std::span<const uint8_t> data) override;
  // Counts every truncate; while failTruncates is above 0, each one fails
  // with failErr without touching the file (and counts it down).
  Status Truncate(File& file, uint64_t size) override;
  Status Sync(File& file) override;
  // Offered only while wholeSyncs is set (else ENOTSUP, and rounds sync
  // file by file). A whole-file-system sync counts, hooks and fails as a
  // Sync does (its fault gate names "syncfs <path>") and is counted in
  // fileSystemSyncs as well.
  Result<uint64_t> FileSystemOf(File& file) override;
  Status SyncFileSystem(File& file) override;
  bool Interrupted() override { return interrupted; }
  void CatchInterrupts() override {}

  LocalTime now{2026, 3, 7, 14, 3, 9, 6};
  double elapsed = 0;
  uint64_t memAvailable = 123456;
  bool networkFs = false;
  bool interrupted = false;
  bool failAllocations = false;
  // The next this many LockRange calls fail with EAGAIN without locking.
  int refuseLocks = 0;
  int lockCalls = 0;
  int unlockCalls = 0;
  int writeCalls = 0;  // WriteAt and Write
  int failWriteAt = 0;
  // The write numbered shortWriteAt (counted with the others) puts only
  // the first half of its bytes into the file (at least one), then fails
  // with failErr, as a write does when the disk fills up during it.
  int shortWriteAt = 0;
  int truncateCalls = 0;
  int failTruncates = 0;
  int syncCalls = 0;  // Sync and SyncFileSystem
  int failSyncAt = 0;
  bool wholeSyncs = false;
  int fileSystemSyncs = 0;
  int failErr = ENOSPC;
  std::vector<unsigned> sleeps;  // milliseconds of every Sleep, in order
  std::function<void(int sleepNumber)> onSleep;
  // Runs (if set) before every Sync, with the file being synced: a test
  // looks at what else is on the disk at that moment.
  std::function<void(const File& file)> onSync;
  // False: Sync and StartSync succeed without waiting for the disk (counted,
  // hooked and failed on plan as ever). For tests that run many times over
  // files they throw away, where a stop models a killed process: what was
  // written stays visible either way.
  bool diskSyncs = true;
  FakeConsole fakeConsole;

  // ---- the fault plan. Every call of a FaultKind is counted in faultCalls
  // (also when it fails); the one the plan names fails as its mode says.
  // Once the platform is dead (a crash plan met its call) every call that
  // could change anything fails with EIO without effect (reads, Stat and
  // the console still work), so nothing the stopped run does afterwards,
  // in destructors or handlers, reaches the disk. The hooks above act only
  // on calls the plan let through.
  FaultPlan fault;
  FaultCounts faultCalls;
  bool faultMet = false;    // the plan's call came
  bool diskGone = false;    // a from-then-on plan met its call
  bool dead = false;        // a crash plan met its call
  // Runs at the crash call, once the platform is dead; a test that runs the
  // program in a child process of its own ends it here (_exit), so that
  // not even a destructor runs. When it returns, PlatformCrashed is thrown
  // (unless an exception is already on its way up; a crash call made in a
  // destructor outside of unwinding cannot throw and ends the process).
  std::function<void()> onCrash;

 private:
  // True when the next call of kind fails (the planned one, or any call once
  // the disk is gone or the platform dead). Counts nothing.
  bool NextFails(FaultKind kind) const;
  // Counts a call of kind; returns the failure the call must give without
  // doing anything (or throws for a crash), or success when it may happen.
  Status Gate(FaultKind kind, const std::string& what);
};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away. path() ends with '/'.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + std::string(name); }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);

}  // namespace tw::testing
