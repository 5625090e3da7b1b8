#pragma once
// A tosser run in this process that stops dead at a chosen file-changing
// call, as a kill, the OOM killer or a crash of the program would stop
// it, for tests that then run it again over what the stop left.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/testing/archive_builder.h"
#include "common/testing/fake_platform.h"
#include "toss/testing/toss_system.h"
#include "toss/toss_steps.h"

namespace tw::toss::testing {

// Thrown where the process dies.
struct Stopped {};

// The platform of these tests. Every call that changes a file or starts a
// program is counted; the one numbered stopAt (or the first stopWhen says
// yes to) throws Stopped before it happens, and every such call after it
// fails without effect, as nothing happens after a kill. Syncs are counted
// but not waited for: a kill keeps what was written either way. Archivers
// are played: a bundle named in archives "extracts" its packets; others
// go to the real archiver. Removing a path of refuseRemove fails with
// EACCES (once for each time it is named there).
class StoppingPlatform : public tw::testing::FakePlatform {
 public:
  using FakePlatform::Spawn;
  int stopAt = 0;
  std::function<bool(const std::string& call, const std::string& path)> stopWhen;
  int calls = 0;
  bool dead = false;
  std::map<std::string, std::vector<tw::testing::ArchiveEntry>> archives;  // by bundle file name
  std::multiset<std::string> refuseRemove;

  Result<File> Open(const std::string& path, OpenMode mode) override {
    if (mode != OpenMode::kRead && mode != OpenMode::kReadWrite && Changing("open", path)) return Dead(path);
    return FakePlatform::Open(path, mode);
  }
  Status WriteAt(File& file, uint64_t offset, std::span<const uint8_t> data) override {
    if (Changing("write", file.path())) return Dead(file.path());
    return FakePlatform::WriteAt(file, offset, data);
  }
  Status Write(File& file, std::span<const uint8_t> data) override {
    if (Changing("write", file.path())) return Dead(file.path());
    return FakePlatform::Write(file, data);
  }
  Status Truncate(File& file, uint64_t size) override {
    if (Changing("truncate", file.path())) return Dead(file.path());
    return FakePlatform::Truncate(file, size);
  }
  Status Sync(File& file) override {
    if (Changing("sync", file.path())) return Dead(file.path());
    ++syncCalls;
    return Status();
  }
  // Refused (file by file) unless wholeSyncs is set.
  Status SyncFileSystem(File& file) override {
    if (!wholeSyncs) return FakePlatform::SyncFileSystem(file);
    if (Changing("syncfs", file.path())) return Dead(file.path());
    ++syncCalls;
    ++fileSystemSyncs;
    return Status();
  }
  void StartSync(File&) override {}
  Status Remove(const std::string& path) override {
    if (Changing("remove", path)) return Dead(path);
    if (auto refused = refuseRemove.find(path); refused != refuseRemove.end()) {
      refuseRemove.erase(refused);
      return Status::Error(EACCES, path);
    }
    return FakePlatform::Remove(path);
  }
  Status RemoveTree(const std::string& path) override {
    if (Changing("remove", path)) return Dead(path);
    return FakePlatform::RemoveTree(path);
  }
  Status RenameNoReplace(const std::string& from, const std::string& to) override {
    if (Changing("rename", from)) return Dead(from);
    return FakePlatform::RenameNoReplace(from, to);
  }
  Status RenameReplace(const std::string& from, const std::string& to) override {
    if (Changing("rename", from)) return Dead(from);
    return FakePlatform::RenameReplace(from, to);
  }
  Result<std::string> MakeTempDirectory(const std::string& prefix) override {
    if (Changing("mkdir", prefix)) return Dead(prefix);
    return FakePlatform::MakeTempDirectory(prefix);
  }
  Result<int> Spawn(std::span<const std::string> argv, const SpawnOptions& options) override {
    if (Changing("spawn", argv.back())) return Dead(argv.back());
    const std::string& bundle = argv.back();
    auto found = archives.find(bundle.substr(bundle.rfind('/') + 1));
    if (found == archives.end()) return FakePlatform::Spawn(argv, options);
    for (const auto& entry : found->second) {
      std::ofstream(options.directory + entry.name, std::ios::binary) << entry.data;
    }
    return 0;
  }

 private:
  bool Changing(const char* call, const std::string& path) {
    if (dead) return true;
    ++calls;
    if (calls == stopAt || (stopWhen && stopWhen(call, path))) {
      dead = true;
      throw Stopped{};
    }
    return false;
  }
  static Status Dead(const std::string& path) { return Status::Error(EIO, path); }
};

inline constexpr int kStoppedRun = -1000;

// RunToss in this process, in the system's working directory.
inline int RunIn(TossSystem& sys, StoppingPlatform& platform) {
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(sys.Path("work"));
  int rc;
  try {
    Runtime rt(platform, kLogTag);
    const char* argv[] = {"twtoss"};
    rc = RunToss(rt, 1, argv);
  } catch (const Stopped&) {
    rc = kStoppedRun;
  }
  std::filesystem::current_path(saved);
  return rc;
}

// The seeded message base of the usual system, made once.
inline const std::map<std::string, std::string>& SeededBase() {
  static const std::map<std::string, std::string> files = [] {
    TossSystem sys;
    sys.SeedStandardBases();
    std::map<std::string, std::string> bytes;
    for (const std::string& name : sys.Names("base")) bytes[name] = tw::testing::ReadFileBytes(sys.Path("base/" + name));
    return bytes;
  }();
  return files;
}

// A new scratch system: the usual configuration, the bases seeded.
inline std::unique_ptr<TossSystem> SeededSystem() {
  auto sys = std::make_unique<TossSystem>();
  sys->WriteConfig(sys->StandardConfig());
  for (const auto& [name, bytes] : SeededBase()) tw::testing::WriteFileBytes(sys->Path("base/" + name), bytes);
  return sys;
}

}  // namespace tw::toss::testing
