#include "common/testing/fake_platform.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <exception>
#include <stdexcept>

#include "common/text/format.h"

namespace tw::testing {

int FakeConsole::ReadKey(bool echo) {
  if (keys.empty()) return -1;
  int key = keys.front();
  keys.pop_front();
  if (echo) text.push_back(static_cast<char>(key));
  return key;
}

void FakeConsole::Beep(int, int) { ++beeps; }

void FakeConsole::SetAttribute(uint8_t attribute) { text += Format("<attr %02X>", attribute); }

void FakeConsole::SetWindow(int top, int bottom) { text += Format("<window %d-%d>", top, bottom); }

namespace {

// What a write cut short puts into the file: half of its bytes, at least one.
std::span<const uint8_t> FirstHalf(std::span<const uint8_t> data) {
  return data.first(data.empty() ? 0 : std::max<size_t>(data.size() / 2, 1));
}

}  // namespace

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kOpen: return "open";
    case FaultKind::kWrite: return "write";
    case FaultKind::kSync: return "sync";
    case FaultKind::kRename: return "rename";
    case FaultKind::kRemove: return "remove";
    case FaultKind::kTruncate: return "truncate";
    case FaultKind::kLock: return "lock";
    case FaultKind::kSpawn: return "spawn";
  }
  return "?";
}

const char* FaultModeName(FaultMode mode) {
  switch (mode) {
    case FaultMode::kOnce: return "once";
    case FaultMode::kFromThenOn: return "from-then-on";
    case FaultMode::kCrash: return "crash";
  }
  return "?";
}

bool FakePlatform::NextFails(FaultKind kind) const {
  if (dead || diskGone) return true;
  return fault.at > 0 && !faultMet && fault.kind == kind && faultCalls[kind] + 1 == fault.at;
}

Status FakePlatform::Gate(FaultKind kind, const std::string& what) {
  const int n = ++faultCalls[kind];
  if (dead) return Status::Error(EIO, what + ": the process has stopped");
  if (diskGone) return Status::Error(fault.err, what + ": the disk is gone (test)");
  if (fault.at <= 0 || faultMet || fault.kind != kind || n != fault.at) return Status();
  faultMet = true;
  switch (fault.mode) {
    case FaultMode::kOnce:
      return Status::Error(fault.err, what + ": refused by the test");
    case FaultMode::kFromThenOn:
      diskGone = true;
      return Status::Error(fault.err, what + ": the disk is gone (test)");
    case FaultMode::kCrash:
      dead = true;
      if (onCrash) onCrash();
      if (std::uncaught_exceptions() == 0) throw PlatformCrashed{kind, n};
      return Status::Error(EIO, what + ": the process has stopped");
  }
  return Status();
}

Result<File> FakePlatform::Open(const std::string& path, OpenMode mode) {
  if (mode != OpenMode::kRead) {
    if (Status s = Gate(FaultKind::kOpen, "open " + path); !s.ok()) return s;
  }
  return PosixPlatform::Open(path, mode);
}

Result<File> FakePlatform::OpenClaimed(const std::string& path, OpenMode mode) {
  if (NextFails(FaultKind::kLock)) {
    // The open comes first and has its effects (a file created); the claim
    // that follows it is what fails.
    if (mode != OpenMode::kRead) (void)Open(path, mode);
    Status s = Gate(FaultKind::kLock, "claim " + path);
    return s.ok() ? Status::Error(EIO, "claim " + path + ": the process has stopped") : s;
  }
  (void)Gate(FaultKind::kLock, "claim " + path);  // let through: only counted
  return PosixPlatform::OpenClaimed(path, mode);
}

void FakePlatform::StartSync(File& file) {
  if (dead || diskGone || !diskSyncs) return;
  PosixPlatform::StartSync(file);
}

Status FakePlatform::Remove(const std::string& path) {
  if (Status s = Gate(FaultKind::kRemove, "remove " + path); !s.ok()) return s;
  return PosixPlatform::Remove(path);
}

Status FakePlatform::RenameNoReplace(const std::string& from, const std::string& to) {
  if (Status s = Gate(FaultKind::kRename, "rename " + from); !s.ok()) return s;
  return PosixPlatform::RenameNoReplace(from, to);
}

Status FakePlatform::RenameReplace(const std::string& from, const std::string& to) {
  if (Status s = Gate(FaultKind::kRename, "rename " + from); !s.ok()) return s;
  return PosixPlatform::RenameReplace(from, to);
}

Status FakePlatform::Link(const std::string& from, const std::string& to) {
  if (Status s = Gate(FaultKind::kRename, "link " + to); !s.ok()) return s;
  return PosixPlatform::Link(from, to);
}

Result<std::string> FakePlatform::MakeTempDirectory(const std::string& prefix) {
  if (Status s = Gate(FaultKind::kOpen, "mkdtemp " + prefix); !s.ok()) return s;
  return PosixPlatform::MakeTempDirectory(prefix);
}

Status FakePlatform::MakeDirectory(const std::string& path) {
  if (Status s = Gate(FaultKind::kOpen, "mkdir " + path); !s.ok()) return s;
  return PosixPlatform::MakeDirectory(path);
}

Status FakePlatform::RemoveTree(const std::string& path) {
  if (Status s = Gate(FaultKind::kRemove, "remove " + path); !s.ok()) return s;
  return PosixPlatform::RemoveTree(path);
}

Result<int> FakePlatform::Spawn(std::span<const std::string> argv, const SpawnOptions& options) {
  if (Status s = Gate(FaultKind::kSpawn, "spawn " + (argv.empty() ? std::string() : argv[0])); !s.ok()) return s;
  return PosixPlatform::Spawn(argv, options);
}

void FakePlatform::Sleep(unsigned milliseconds) {
  sleeps.push_back(milliseconds);
  elapsed += milliseconds / 1000.0;
  if (onSleep) onSleep(static_cast<int>(sleeps.size()));
}

std::unique_ptr<uint8_t[]> FakePlatform::Allocate(size_t bytes) {
  if (failAllocations) return nullptr;
  return PosixPlatform::Allocate(bytes);
}

Status FakePlatform::LockRange(File& file, uint32_t start, uint32_t length) {
  ++lockCalls;
  if (Status s = Gate(FaultKind::kLock, "lock " + file.path()); !s.ok()) return s;
  if (refuseLocks > 0) {
    --refuseLocks;
    return Status::Error(EAGAIN, "lock refused by the test");
  }
  return PosixPlatform::LockRange(file, start, length);
}

Status FakePlatform::UnlockRange(File& file, uint32_t start, uint32_t length) {
  ++unlockCalls;
  // Releasing changes nothing on the disk; only a dead process cannot.
  if (dead) return Status::Error(EIO, "unlock " + file.path() + ": the process has stopped");
  return PosixPlatform::UnlockRange(file, start, length);
}

Status FakePlatform::WriteAt(File& file, uint64_t offset, std::span<const uint8_t> data) {
  ++writeCalls;
  if (Status s = Gate(FaultKind::kWrite, "write " + file.path()); !s.ok()) return s;
  if (writeCalls == failWriteAt) return Status::Error(failErr, "write refused by the test");
  if (writeCalls == shortWriteAt) {
    Status part = PosixPlatform::WriteAt(file, offset, FirstHalf(data));
    if (!part.ok()) return part;
    return Status::Error(failErr, "write cut short by the test");
  }
  return PosixPlatform::WriteAt(file, offset, data);
}

Status FakePlatform::Write(File& file, std::span<const uint8_t> data) {
  ++writeCalls;
  if (Status s = Gate(FaultKind::kWrite, "write " + file.path()); !s.ok()) return s;
  if (writeCalls == failWriteAt) return Status::Error(failErr, "write refused by the test");
  if (writeCalls == shortWriteAt) {
    Status part = PosixPlatform::Write(file, FirstHalf(data));
    if (!part.ok()) return part;
    return Status::Error(failErr, "write cut short by the test");
  }
  return PosixPlatform::Write(file, data);
}

Status FakePlatform::Truncate(File& file, uint64_t size) {
  ++truncateCalls;
  if (Status s = Gate(FaultKind::kTruncate, "truncate " + file.path()); !s.ok()) return s;
  if (failTruncates > 0) {
    --failTruncates;
    return Status::Error(failErr, "truncate refused by the test");
  }
  return PosixPlatform::Truncate(file, size);
}

Status FakePlatform::Sync(File& file) {
  ++syncCalls;
  if (Status s = Gate(FaultKind::kSync, "fsync " + file.path()); !s.ok()) return s;
  if (onSync) onSync(file);
  if (syncCalls == failSyncAt) return Status::Error(failErr, "sync refused by the test");
  if (!diskSyncs) return Status();
  return PosixPlatform::Sync(file);
}

Result<uint64_t> FakePlatform::FileSystemOf(File& file) {
  if (!wholeSyncs) return Status::Error(ENOTSUP, "file system of " + file.path());
  return PosixPlatform::FileSystemOf(file);
}

Status FakePlatform::SyncFileSystem(File& file) {
  if (!wholeSyncs) return Status::Error(ENOTSUP, "syncfs " + file.path());
  ++syncCalls;
  ++fileSystemSyncs;
  if (Status s = Gate(FaultKind::kSync, "syncfs " + file.path()); !s.ok()) return s;
  if (onSync) onSync(file);
  if (syncCalls == failSyncAt) return Status::Error(failErr, "sync refused by the test");
  if (!diskSyncs) return Status();
  if (::syncfs(file.handle()) != 0) return Status::Error(errno, "syncfs " + file.path());
  return Status();
}

ScratchDir::ScratchDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/twtest-XXXXXX";
  if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = base + "/";
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tw::testing
