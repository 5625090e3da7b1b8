#pragma once
// The platform of the tests: real files (in a scratch directory of the
// test), but a clock that only moves when told or slept on, a console that
// keeps what was written and plays scripted keys, and failures on demand.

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
  bool KeyWaiting() override { return !keys.empty(); }
  int ReadKey(bool echo) override;
  void Beep(int hertz, int milliseconds) override;
  void ClearScreen() override { text += "<clear>"; }
  void SetAttribute(uint8_t attribute) override;
  void SetWindow(int top, int bottom) override;
  void Reset() override { text += "<reset>"; }

  bool terminal = false;
  std::string text;      // everything written, with <markers> for screen control
  std::deque<int> keys;  // keys the operator will press, in order
  int beeps = 0;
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
  int syncCalls = 0;
  int failSyncAt = 0;
  int failErr = ENOSPC;
  std::vector<unsigned> sleeps;  // milliseconds of every Sleep, in order
  std::function<void(int sleepNumber)> onSleep;
  // Runs (if set) before every Sync, with the file being synced: a test
  // looks at what else is on the disk at that moment.
  std::function<void(const File& file)> onSync;
  FakeConsole fakeConsole;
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
