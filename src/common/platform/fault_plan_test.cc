// The test platform's fault plan: which call of a kind fails, how the three
// modes treat the calls after it, and the counts a clean run leaves.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::FakePlatform;
using testing::FaultCounts;
using testing::FaultKind;
using testing::FaultMode;
using testing::FaultPlan;
using testing::PlatformCrashed;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

namespace fs = std::filesystem;

std::span<const uint8_t> Bytes(const std::string& s) {
  return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// One call of a kind, numbered i, on files of its own in dir, and how to
// see from the files whether it took effect.
struct KindCase {
  FaultKind kind;
  std::function<Status(FakePlatform&, const ScratchDir&, int i)> call;
  std::function<bool(const ScratchDir&, int i)> tookEffect;
};

std::string Name(const char* stem, int i) { return std::string(stem) + std::to_string(i); }

std::vector<KindCase> KindCases() {
  return {
      {FaultKind::kOpen,
       [](FakePlatform& p, const ScratchDir& d, int i) {
         auto f = p.Open(d / Name("new", i), OpenMode::kCreateNew);
         return f.ok() ? Status() : f.status();
       },
       [](const ScratchDir& d, int i) { return fs::exists(d / Name("new", i)); }},
      {FaultKind::kWrite,
       [](FakePlatform& p, const ScratchDir& d, int i) {
         auto f = p.Open(d / "w", OpenMode::kAppend);
         return f.ok() ? p.Write(*f, Bytes(std::to_string(i % 10))) : f.status();
       },
       [](const ScratchDir& d, int i) {
         return ReadFileBytes(d / "w").find(std::to_string(i % 10)) != std::string::npos;
       }},
      {FaultKind::kSync,
       [](FakePlatform& p, const ScratchDir& d, int) {
         auto f = p.Open(d / "s", OpenMode::kAppend);
         return f.ok() ? p.Sync(*f) : f.status();
       },
       nullptr},
      {FaultKind::kRename,
       [](FakePlatform& p, const ScratchDir& d, int i) {
         WriteFileBytes(d / Name("from", i), "x");
         return p.RenameNoReplace(d / Name("from", i), d / Name("to", i));
       },
       [](const ScratchDir& d, int i) { return fs::exists(d / Name("to", i)); }},
      {FaultKind::kRemove,
       [](FakePlatform& p, const ScratchDir& d, int i) {
         WriteFileBytes(d / Name("gone", i), "x");
         return p.Remove(d / Name("gone", i));
       },
       [](const ScratchDir& d, int i) { return !fs::exists(d / Name("gone", i)); }},
      {FaultKind::kTruncate,
       [](FakePlatform& p, const ScratchDir& d, int i) {
         WriteFileBytes(d / Name("t", i), "xyz");
         auto f = p.Open(d / Name("t", i), OpenMode::kReadWrite);
         return f.ok() ? p.Truncate(*f, 1) : f.status();
       },
       [](const ScratchDir& d, int i) { return ReadFileBytes(d / Name("t", i)) == "x"; }},
      {FaultKind::kLock,
       [](FakePlatform& p, const ScratchDir& d, int i) {
         WriteFileBytes(d / Name("l", i), "x");
         auto f = p.OpenClaimed(d / Name("l", i), OpenMode::kRead);
         return f.ok() ? Status() : f.status();
       },
       nullptr},
      {FaultKind::kSpawn,
       [](FakePlatform& p, const ScratchDir& d, int i) {
         std::vector<std::string> argv = {"touch", d / Name("spawned", i)};
         auto rc = p.Spawn(argv);
         return rc.ok() ? Status() : rc.status();
       },
       [](const ScratchDir& d, int i) { return fs::exists(d / Name("spawned", i)); }},
  };
}

TEST(FaultPlanTest, OnceFailsOnlyTheNamedCallOfItsKindWithoutEffect) {
  for (const KindCase& c : KindCases()) {
    SCOPED_TRACE(testing::FaultKindName(c.kind));
    ScratchDir dir;
    FakePlatform p;
    p.fault = FaultPlan{c.kind, 2, FaultMode::kOnce, ENOSPC};
    for (int i = 1; i <= 3; ++i) {
      Status s = c.call(p, dir, i);
      EXPECT_EQ(s.ok(), i != 2) << "call " << i;
      if (i == 2) {
        EXPECT_EQ(s.err(), ENOSPC);
      }
      if (c.tookEffect) {
        EXPECT_EQ(c.tookEffect(dir, i), i != 2) << "call " << i;
      }
    }
    EXPECT_TRUE(p.faultMet);
    EXPECT_FALSE(p.diskGone);
    EXPECT_FALSE(p.dead);
    EXPECT_EQ(p.faultCalls[c.kind], 3);
  }
}

TEST(FaultPlanTest, FromThenOnFailsEveryLaterCallOfEveryKindButReads) {
  for (const KindCase& c : KindCases()) {
    SCOPED_TRACE(testing::FaultKindName(c.kind));
    ScratchDir dir;
    WriteFileBytes(dir / "kept", "kept");
    FakePlatform p;
    p.fault = FaultPlan{c.kind, 1, FaultMode::kFromThenOn, EIO};
    EXPECT_EQ(c.call(p, dir, 1).err(), EIO);
    EXPECT_TRUE(p.diskGone);
    for (const KindCase& later : KindCases()) {
      SCOPED_TRACE(std::string("then ") + testing::FaultKindName(later.kind));
      EXPECT_FALSE(later.call(p, dir, 7).ok());
      if (later.tookEffect) {
        EXPECT_FALSE(later.tookEffect(dir, 7));
      }
    }
    auto kept = p.Open(dir / "kept", OpenMode::kRead);
    ASSERT_TRUE(kept.ok());
    std::vector<uint8_t> buffer(4);
    auto n = p.ReadAt(*kept, 0, buffer);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(*n, 4u);
    EXPECT_FALSE(p.dead);
  }
}

// A crash stops the run at the call: it throws, the call has no effect,
// and neither has anything afterwards, including the destructors that
// run while the exception is on its way up.
TEST(FaultPlanTest, CrashStopsAtTheCallAndTheDeadPlatformChangesNothing) {
  struct RemovesOnTheWayOut {
    FakePlatform& p;
    std::string path;
    ~RemovesOnTheWayOut() {
      (void)p.Remove(path);
      auto f = p.Open(path + ".new", OpenMode::kCreate);
    }
  };
  for (const KindCase& c : KindCases()) {
    SCOPED_TRACE(testing::FaultKindName(c.kind));
    ScratchDir dir;
    WriteFileBytes(dir / "busy", "held");
    FakePlatform p;
    p.fault = FaultPlan{c.kind, 2, FaultMode::kCrash, EIO};
    int crashes = 0;
    p.onCrash = [&] { ++crashes; };
    try {
      RemovesOnTheWayOut guard{p, dir / "busy"};
      EXPECT_TRUE(c.call(p, dir, 1).ok());
      (void)c.call(p, dir, 2);
      ADD_FAILURE() << "no crash";
    } catch (const PlatformCrashed& crash) {
      EXPECT_EQ(crash.kind, c.kind);
      EXPECT_EQ(crash.at, 2);
    }
    EXPECT_EQ(crashes, 1);
    EXPECT_TRUE(p.dead);
    if (c.tookEffect) {
      EXPECT_TRUE(c.tookEffect(dir, 1));
      EXPECT_FALSE(c.tookEffect(dir, 2));
    }
    EXPECT_EQ(ReadFileBytes(dir / "busy"), "held");
    EXPECT_FALSE(fs::exists(dir / "busy.new"));
    for (const KindCase& later : KindCases()) {
      SCOPED_TRACE(std::string("then ") + testing::FaultKindName(later.kind));
      EXPECT_EQ(later.call(p, dir, 7).err(), EIO);
      if (later.tookEffect) {
        EXPECT_FALSE(later.tookEffect(dir, 7));
      }
    }
  }
}

// A claim that fails comes after its open: a file the open creates is there.
TEST(FaultPlanTest, FailedClaimAfterItsOpen) {
  ScratchDir dir;
  FakePlatform p;
  p.fault = FaultPlan{FaultKind::kLock, 1, FaultMode::kOnce, EWOULDBLOCK};
  auto claimed = p.OpenClaimed(dir / "made", OpenMode::kCreateNew);
  EXPECT_EQ(claimed.err(), EWOULDBLOCK);
  EXPECT_TRUE(fs::exists(dir / "made"));
  EXPECT_EQ(p.faultCalls[FaultKind::kOpen], 1);
  EXPECT_EQ(p.faultCalls[FaultKind::kLock], 1);
}

TEST(FaultPlanTest, CleanRunCountsEveryKind) {
  ScratchDir dir;
  FakePlatform p;
  for (const KindCase& c : KindCases()) {
    for (int i = 1; i <= 2; ++i) ASSERT_TRUE(c.call(p, dir, i).ok()) << testing::FaultKindName(c.kind);
  }
  FaultCounts expected;
  // The write, sync and truncate cases open their files for writing too;
  // the claim's open only reads.
  expected[FaultKind::kOpen] = 2 + 2 + 2 + 2;
  expected[FaultKind::kWrite] = 2;
  expected[FaultKind::kSync] = 2;
  expected[FaultKind::kRename] = 2;
  expected[FaultKind::kRemove] = 2;
  expected[FaultKind::kTruncate] = 2;
  expected[FaultKind::kLock] = 2;
  expected[FaultKind::kSpawn] = 2;
  EXPECT_EQ(p.faultCalls.calls, expected.calls);
  EXPECT_FALSE(p.faultMet);
}

// Without disk syncs a sync still counts and fails on plan.
TEST(FaultPlanTest, SyncsWithoutTheDisk) {
  ScratchDir dir;
  FakePlatform p;
  p.diskSyncs = false;
  p.fault = FaultPlan{FaultKind::kSync, 2, FaultMode::kOnce, EIO};
  int hooked = 0;
  p.onSync = [&](const File&) { ++hooked; };
  auto f = p.Open(dir / "f", OpenMode::kAppend);
  ASSERT_TRUE(f.ok());
  p.StartSync(*f);
  EXPECT_TRUE(p.Sync(*f).ok());
  EXPECT_EQ(p.Sync(*f).err(), EIO);
  EXPECT_TRUE(p.Sync(*f).ok());
  EXPECT_EQ(p.faultCalls[FaultKind::kSync], 3);
  EXPECT_EQ(hooked, 2);
}

// The older hooks still act, on the calls the plan lets through.
TEST(FaultPlanTest, OlderHooksBesideThePlan) {
  ScratchDir dir;
  FakePlatform p;
  p.fault = FaultPlan{FaultKind::kWrite, 1, FaultMode::kOnce, EIO};
  p.failWriteAt = 2;
  p.shortWriteAt = 3;
  auto f = p.Open(dir / "f", OpenMode::kAppend);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(p.Write(*f, Bytes("a")).err(), EIO);
  EXPECT_EQ(p.Write(*f, Bytes("b")).err(), ENOSPC);
  EXPECT_EQ(p.Write(*f, Bytes("cd")).err(), ENOSPC);
  EXPECT_TRUE(p.Write(*f, Bytes("e")).ok());
  EXPECT_EQ(ReadFileBytes(dir / "f"), "ce");
  EXPECT_EQ(p.writeCalls, 4);
}

}  // namespace
}  // namespace tw
