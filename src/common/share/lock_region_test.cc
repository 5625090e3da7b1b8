#include "common/share/lock_region.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "common/log/log.h"
#include "common/text/format.h"
#include "common/testing/fake_platform.h"
#include "common/testing/lock_child.h"

namespace tw {
namespace {

using testing::ChildLock;
using testing::FakePlatform;
using testing::ReadFileBytes;
using testing::ScratchDir;

constexpr char kConflictLine[] = "Error = 33; Class = 10; Action = 2; Locus = 2\r\n";
constexpr char kKnocking[] = "\r\nSomeone's home, but they won't let me in, knocking";
constexpr char kLeaving[] = "\r\nThey won't let me in, leaving!\r\n";

class LockRegionTest : public ::testing::Test {
 protected:
  LockRegionTest() : rt(platform, "TTOS"), path(dir / "CHECK01.DUP") {
    testing::WriteFileBytes(path, std::string(512, '\0'));
    auto opened = platform.Open(path, OpenMode::kReadWrite);
    EXPECT_TRUE(opened.ok());
    if (opened.ok()) file = std::move(*opened);
    rt.cfg.sharingEnabled = true;
    OpenLogFile(rt, dir / "tw.log");
  }
  std::string Log() { return ReadFileBytes(dir / "tw.log"); }
  const std::string& Console() { return platform.fakeConsole.text; }

  ScratchDir dir;
  FakePlatform platform;
  Runtime rt;
  std::string path;
  File file;
};

TEST_F(LockRegionTest, FreeRegionLocksAtOnceWithNothingPrinted) {
  EXPECT_EQ(LockRegion(rt, file, 100, 200), 0);
  EXPECT_EQ(Console(), "");
  EXPECT_TRUE(platform.sleeps.empty());
  ChildLock other(path, 299, 1);
  EXPECT_FALSE(other.locked()) << "the region is really held";
}

TEST_F(LockRegionTest, RegionFreedOnTheThirdRetry) {
  ChildLock other(path, 0, 512);
  ASSERT_TRUE(other.locked());
  platform.onSleep = [&](int n) {
    if (n == 3) other.Release();
  };
  EXPECT_EQ(LockRegion(rt, file, 128, 128), 0);
  EXPECT_EQ(Console(), std::string(kConflictLine) + kKnocking + "." + "\r\n");
  EXPECT_EQ(platform.sleeps, (std::vector<unsigned>{1000, 1000, 1000}));
  EXPECT_EQ(Log(), "");
}

TEST_F(LockRegionTest, RegionThatNeverFreesGivesUp) {
  rt.cfg.lockRetries = 2;
  ChildLock other(path, 128, 1);
  ASSERT_TRUE(other.locked());
  EXPECT_EQ(LockRegion(rt, file, 0, 256), -1);
  EXPECT_EQ(Console(), std::string(kConflictLine) + kKnocking + ".." + kLeaving);
  EXPECT_EQ(platform.sleeps.size(), 3u);
  EXPECT_EQ(Log(), "- 07 Mar 14:03:09 TTOS Unable to lock file\r\n");
}

// lockRetries counts the retries after the first failed one, plus one.
TEST_F(LockRegionTest, RetriesFollowLockRetries) {
  struct Case {
    int16_t lockRetries;
    size_t sleeps;
  } cases[] = {{0, 1}, {1, 2}, {10, 11}, {32767, 32768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lockRetries);
    platform.sleeps.clear();
    platform.fakeConsole.text.clear();
    rt.cfg.lockRetries = c.lockRetries;
    platform.refuseLocks = 1 << 20;
    EXPECT_EQ(LockRegion(rt, file, 0, 10), -1);
    EXPECT_EQ(platform.sleeps.size(), c.sleeps);
    EXPECT_EQ(Console(), std::string(kConflictLine) + kKnocking + std::string(c.sleeps - 1, '.') + kLeaving);
  }
}

TEST_F(LockRegionTest, LockedOnTheFirstRetryEndsTheLineOnly) {
  platform.refuseLocks = 1;
  EXPECT_EQ(LockRegion(rt, file, 0, 10), 0);
  EXPECT_EQ(Console(), std::string(kConflictLine) + "\r\n");
}

TEST_F(LockRegionTest, FailureOtherThanAConflictShowsTheSystemError) {
  rt.cfg.lockRetries = 0;
  File closed;
  EXPECT_EQ(LockRegion(rt, closed, 0, 10), -1);
  EXPECT_TRUE(Console().starts_with(Format("Error = %d; Class = 13; Action = 4; Locus = 1\r\n", EBADF)))
      << Console();
}

// A failure that is no conflict (the disk or the file system refusing) does
// not go away by waiting: it is reported and given up at once, also by
// LockRegionOrAbort, and also when it comes on a retry.
TEST_F(LockRegionTest, FailureOtherThanAConflictIsNotWaitedOn) {
  using testing::FaultKind;
  using testing::FaultMode;
  const std::string error = Format("Error = %d; Class = 13; Action = 4; Locus = 1\r\n", EIO);
  const std::string logged = "- 07 Mar 14:03:09 TTOS Unable to lock file " + path + ": Input/output error\r\n";
  struct Case {
    const char* name;
    bool orAbort;
    int conflictsFirst;  // refused by another program's lock before the failure
    std::string console;
    size_t sleeps;
  } cases[] = {
      {"at once", false, 0, error, 0},
      {"at once, or abort", true, 0, error, 0},
      {"on the first retry", false, 1, std::string(kConflictLine) + "\r\n", 1},
      {"on the second retry, or abort", true, 2, std::string(kConflictLine) + kKnocking + "\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform.fakeConsole.text.clear();
    platform.sleeps.clear();
    testing::WriteFileBytes(dir / "tw.log", "");
    platform.refuseLocks = c.conflictsFirst;
    platform.fault = testing::FaultPlan{FaultKind::kLock, platform.faultCalls[FaultKind::kLock] + c.conflictsFirst + 1,
                                        FaultMode::kOnce, EIO};
    platform.faultMet = false;
    EXPECT_EQ(c.orAbort ? LockRegionOrAbort(rt, file, 0, 10) : LockRegion(rt, file, 0, 10), -1);
    EXPECT_EQ(Console(), c.console);
    EXPECT_EQ(platform.sleeps.size(), c.sleeps);
    EXPECT_EQ(Log(), logged);
  }
}

TEST_F(LockRegionTest, SharingOffNeverLocks) {
  rt.cfg.sharingEnabled = false;
  platform.refuseLocks = 5;
  EXPECT_EQ(LockRegion(rt, file, 0, 10), 0);
  EXPECT_EQ(LockRegionOrAbort(rt, file, 0, 10), 0);
  EXPECT_EQ(UnlockRegion(rt, file, 0, 10), 0);
  EXPECT_EQ(platform.lockCalls, 0);
  EXPECT_EQ(platform.unlockCalls, 0);
  EXPECT_EQ(Console(), "");
}

TEST_F(LockRegionTest, UnlockRegionFreesTheRange) {
  ASSERT_EQ(LockRegion(rt, file, 10, 20), 0);
  EXPECT_EQ(UnlockRegion(rt, file, 10, 20), 0);
  ChildLock other(path, 10, 20);
  EXPECT_TRUE(other.locked());
}

TEST_F(LockRegionTest, OrAbortKeepsTryingUntilLocked) {
  rt.cfg.lockRetries = 0;
  platform.refuseLocks = 3;  // first round: both attempts; second: the first
  EXPECT_EQ(LockRegionOrAbort(rt, file, 0, 10), 0);
  EXPECT_EQ(Console(), std::string(kConflictLine) + kKnocking + kLeaving +
                           "\r\nTrying again... press ! to terminate program.\r\n" + kConflictLine + "\r\n");
}

TEST_F(LockRegionTest, OrAbortEndsTheProgramOnExclamationMark) {
  rt.cfg.lockRetries = 0;
  platform.refuseLocks = 1 << 20;
  platform.fakeConsole.keys = {'x', '!'};
  try {
    LockRegionOrAbort(rt, file, 0, 10);
    ADD_FAILURE() << "returned";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 3);
  }
  EXPECT_EQ(platform.lockCalls, 4) << "two rounds of two attempts";
  EXPECT_EQ(Log(), "- 07 Mar 14:03:09 TTOS Unable to lock file\r\n"
                   "- 07 Mar 14:03:09 TTOS Unable to lock file\r\n"
                   "- 07 Mar 14:03:09 TTOS Sticky Lock cancelled\r\n");
}

}  // namespace
}  // namespace tw
