#include "common/share/lock_region.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "common/log/log.h"
#include "common/text/format.h"
#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::FakePlatform;
using testing::ReadFileBytes;
using testing::ScratchDir;

constexpr char kConflictLine[] = "Error = 33; Class = 10; Action = 2; Locus = 2\r\n";
constexpr char kKnocking[] = "\r\nSomeone's home, but they won't let me in, knocking";
constexpr char kLeaving[] = "\r\nThey won't let me in, leaving!\r\n";

// Another process holding [start, start + length) of path through its own
// handle until Release (or destruction).
class ChildLock {
 public:
  ChildLock(const std::string& path, uint32_t start, uint32_t length) {
    int toChild[2], toParent[2];
    if (::pipe(toChild) != 0) return;
    if (::pipe(toParent) != 0) {
      ::close(toChild[0]);
      ::close(toChild[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild[1]);
      ::close(toParent[0]);
      PosixPlatform p;
      auto file = p.Open(path, OpenMode::kReadWrite);
      char answer = file.ok() && p.LockRange(*file, start, length).ok() ? 'L' : 'E';
      (void)!::write(toParent[1], &answer, 1);
      char c;
      (void)!::read(toChild[0], &c, 1);  // "g", or the end when the parent is done
      if (file.ok()) (void)p.UnlockRange(*file, start, length);
      (void)!::write(toParent[1], "U", 1);
      ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    go_ = toChild[1];
    ack_ = toParent[0];
    char answer = 0;
    locked_ = ::read(ack_, &answer, 1) == 1 && answer == 'L';
  }
  ~ChildLock() {
    Release();
    ::close(go_);
    ::close(ack_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool locked() const { return locked_; }
  // Returns once the child has unlocked.
  void Release() {
    if (!locked_) return;
    char c;
    (void)!::write(go_, "g", 1);
    (void)!::read(ack_, &c, 1);
    locked_ = false;
  }

 private:
  int go_ = -1;
  int ack_ = -1;
  pid_t pid_ = -1;
  bool locked_ = false;
};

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
