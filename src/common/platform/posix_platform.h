#pragma once
// The real platform on Linux.

#include <memory>

#include "common/platform/platform.h"
#include "common/text/cp437.h"
#include "common/text/wildcard.h"

namespace tw {

class PosixConsole;

class PosixPlatform : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;

  Result<File> Open(const std::string& path, OpenMode mode) override;
  Result<File> OpenClaimed(const std::string& path, OpenMode mode) override;
  Result<size_t> ReadAt(File& file, uint64_t offset, std::span<uint8_t> buffer) override;
  Status WriteAt(File& file, uint64_t offset, std::span<const uint8_t> data) override;
  Status Write(File& file, std::span<const uint8_t> data) override;
  Result<uint64_t> Size(File& file) override;
  Result<uint64_t> End(File& file) override;
  Status Truncate(File& file, uint64_t size) override;
  Status Sync(File& file) override;
  void StartSync(File& file) override;
  Result<uint64_t> FileSystemOf(File& file) override;
  Status SyncFileSystem(File& file) override;

  Result<FileInfo> Stat(const std::string& path) override;
  bool CanReadWrite(const std::string& path) override;
  Status Remove(const std::string& path) override;
  Status RenameNoReplace(const std::string& from, const std::string& to) override;
  Status RenameReplace(const std::string& from, const std::string& to) override;
  Status Link(const std::string& from, const std::string& to) override;
  std::vector<std::string> FindFiles(const std::string& dir, std::string_view pattern) override;
  std::vector<DirEntry> ListDirectory(const std::string& dir) override;
  Result<std::string> MakeTempDirectory(const std::string& prefix) override;
  Status MakeDirectory(const std::string& path) override;
  Status RemoveTree(const std::string& path) override;
  std::string ResolveCase(const std::string& path) override;
  bool IsNetworkFileSystem(const std::string& path) override;

  Status LockRange(File& file, uint32_t start, uint32_t length) override;
  Status UnlockRange(File& file, uint32_t start, uint32_t length) override;

  LocalTime Now() override;
  double ElapsedSeconds() override;
  int64_t EpochSeconds() override;
  void Sleep(unsigned milliseconds) override;

  uint64_t MemAvailable() override;
  std::unique_ptr<uint8_t[]> Allocate(size_t bytes) override;

  Console& console() override;

  Result<int> Spawn(std::span<const std::string> argv) override;
  Result<int> Spawn(std::span<const std::string> argv, const SpawnOptions& options) override;
  void CatchInterrupts() override;
  bool Interrupted() override;

 private:
  std::unique_ptr<PosixConsole> console_;
  double start_;
  // /proc/meminfo, opened at the first MemAvailable and read again from its
  // start when the figure is older than a tenth of a second.
  File meminfo_;
  int64_t memTick_ = -1;  // the tenth of a second memAvailable_ was read in
  uint64_t memAvailable_ = 0;
};

// The terminal sequence that selects the colours of an 8-bit attribute.
std::string AttributeSequence(uint8_t attribute);

}  // namespace tw
