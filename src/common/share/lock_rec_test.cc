#include <cstring>

#include <gtest/gtest.h>

#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::FakePlatform;
using testing::ReadFileBytes;
using testing::ScratchDir;

std::string Logged(char severity, const std::string& text) {
  return std::string(1, severity) + " 07 Mar 14:03:09 TSCN " + text + "\r\n";
}

class LockRecTest : public ::testing::Test {
 protected:
  LockRecTest() : rt(platform, "TSCN"), path(dir / "TWMSG01.PTR") {
    testing::WriteFileBytes(path, std::string(1024, '\0'));
    file = Open();
    rt.cfg.sharingEnabled = true;
    rt.cfg.lockWait = 250;
    OpenLogFile(rt, dir / "tw.log");
  }
  File Open() {
    auto opened = platform.Open(path, OpenMode::kReadWrite);
    EXPECT_TRUE(opened.ok());
    return opened.ok() ? std::move(*opened) : File();
  }
  // True when another handle can lock [offset, offset + length) now.
  bool FreeForOthers(uint32_t offset, uint32_t length) {
    File other = Open();
    return platform.PosixPlatform::LockRange(other, offset, length).ok();
  }
  std::string Log() { return ReadFileBytes(dir / "tw.log"); }
  std::string Unable(int handle, long offset, long length) {
    return Logged('-', "Unable to lock record: " + std::to_string(handle) + ":" + std::to_string(offset) + "/" +
                           std::to_string(length) + " " + std::strerror(EAGAIN));
  }

  ScratchDir dir;
  FakePlatform platform;
  Runtime rt;
  std::string path;
  File file;
};

TEST_F(LockRecTest, FirstAttemptLocksAndLogsNothing) {
  EXPECT_EQ(LockRec(rt, file, 256, 256), 0);
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(platform.sleeps.empty());
  EXPECT_TRUE(rt.heldLock.held);
  EXPECT_EQ(rt.heldLock.handle, file.handle());
  EXPECT_EQ(rt.heldLock.offset, 256);
  EXPECT_EQ(rt.heldLock.length, 256);
  EXPECT_FALSE(FreeForOthers(511, 1));
  EXPECT_TRUE(FreeForOthers(512, 1));
}

TEST_F(LockRecTest, LockAfterRetriesIsReported) {
  platform.refuseLocks = 2;
  EXPECT_EQ(LockRec(rt, file, 0, 256), 0);
  EXPECT_EQ(Log(), Logged('-', "Record was locked - 2 retries required"));
  EXPECT_EQ(platform.sleeps, (std::vector<unsigned>{250, 250}));
  EXPECT_EQ(platform.fakeConsole.beeps, 2);
}

// Keys pressed while the lock is refused, and where the attempts end.
TEST_F(LockRecTest, OperatorMayGiveUpBetweenAttempts) {
  struct Case {
    std::deque<int> keys;
    int attempts;
    std::string console;
  } cases[] = {
      {{}, 4, ""},
      {{'y'}, 1, "Abort lock attempt (Y/N)? y"},
      {{'Y'}, 1, "Abort lock attempt (Y/N)? Y"},
      {{'n', 'x', 'Y'}, 3, "Abort lock attempt (Y/N)? nAbort lock attempt (Y/N)? xAbort lock attempt (Y/N)? Y"},
      {{'n'}, 4, "Abort lock attempt (Y/N)? n"},
  };
  rt.cfg.lockRetries = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.console);
    testing::WriteFileBytes(dir / "tw.log", "");
    platform.fakeConsole.text.clear();
    platform.fakeConsole.keys = c.keys;
    platform.lockCalls = 0;
    platform.refuseLocks = 100;
    EXPECT_EQ(LockRec(rt, file, 512, 128), EAGAIN);
    EXPECT_EQ(platform.lockCalls, c.attempts);
    EXPECT_EQ(platform.fakeConsole.text, c.console);
    EXPECT_EQ(Log(), Unable(file.handle(), 512, 128));
    EXPECT_FALSE(rt.heldLock.held);
  }
}

TEST_F(LockRecTest, SharingOffSkipsTheScannersLocksOnly) {
  rt.cfg.sharingEnabled = false;
  EXPECT_EQ(LockRec(rt, file, 0, 256), 0);
  EXPECT_EQ(UnlockRec(rt, file, 0, 256), 0);
  EXPECT_EQ(platform.lockCalls + platform.unlockCalls, 0);
  EXPECT_FALSE(rt.heldLock.held);

  EXPECT_EQ(LockRec(rt, file, 0, 256, LockPolicy::kAlways), 0);
  EXPECT_FALSE(FreeForOthers(0, 256));
  EXPECT_EQ(UnlockRec(rt, file, 0, 256, LockPolicy::kAlways), 0);
  EXPECT_TRUE(FreeForOthers(0, 256));
  EXPECT_EQ(Log(), "");
}

TEST_F(LockRecTest, SecondLockWhileOneIsHeldWarnsInDebugMode) {
  rt.cfg.debugMode = true;
  ASSERT_EQ(LockRec(rt, file, 0, 256), 0);
  EXPECT_EQ(LockRec(rt, file, 256, 256), 0);
  EXPECT_EQ(Log(), Logged('@', "A record is already locked!") + Logged('@', "Record already locked?"));
  EXPECT_EQ(rt.heldLock.offset, 256);
}

TEST_F(LockRecTest, UnlockFreesTheRangeAndClearsTheHeldLock) {
  ASSERT_EQ(LockRec(rt, file, 256, 256), 0);
  EXPECT_EQ(UnlockRec(rt, file, 256, 256), 0);
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(FreeForOthers(256, 256));
  EXPECT_FALSE(rt.heldLock.held);
  EXPECT_EQ(rt.heldLock.handle, -1);
  EXPECT_EQ(rt.heldLock.length, -1);
  EXPECT_EQ(rt.heldLock.offset, 256) << "the offset is kept";
}

TEST_F(LockRecTest, SecondUnlockIsReportedAndStillUnlocks) {
  ASSERT_EQ(LockRec(rt, file, 0, 256), 0);
  ASSERT_EQ(UnlockRec(rt, file, 0, 256), 0);
  EXPECT_EQ(UnlockRec(rt, file, 0, 256), 0);
  EXPECT_EQ(Log(), Logged('-', "(UnlockRec) Nothing locked?") + Logged('-', "Unlocking but record not locked?"));
  EXPECT_EQ(platform.unlockCalls, 2);
}

TEST_F(LockRecTest, MismatchedUnlocksAreReportedAndDone) {
  File other = Open();
  struct Case {
    HeldLock held;
    File* file;
    int32_t offset, length;
    std::string log;
  } cases[] = {
      {{true, file.handle(), 256, 256}, &file, 512, 256, Logged('-', "Unlocking different offset?")},
      {{true, file.handle(), 256, 256}, &file, 256, 128, Logged('-', "Unlocking different length?")},
      {{true, file.handle(), 256, 256}, &other, 256, 256, Logged('-', "Unlocking different file?")},
      {{true, file.handle(), 256, 256}, &other, 0, 1,
       Logged('-', "Unlocking different offset?") + Logged('-', "Unlocking different length?") +
           Logged('-', "Unlocking different file?")},
      {{true, -1, 256, 256}, &file, 256, 256, Logged('-', "Unlocking unopened file?")},
      {{false, -1, 256, 256}, &file, 256, 256,
       Logged('-', "(UnlockRec) Nothing locked?") + Logged('-', "Unlocking unopened file?")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    testing::WriteFileBytes(dir / "tw.log", "");
    ASSERT_TRUE(platform.LockRange(*c.file, static_cast<uint32_t>(c.offset), static_cast<uint32_t>(c.length)).ok());
    rt.heldLock = c.held;
    EXPECT_EQ(UnlockRec(rt, *c.file, c.offset, c.length), 0);
    EXPECT_EQ(Log(), c.log);
    EXPECT_TRUE(FreeForOthers(static_cast<uint32_t>(c.offset), static_cast<uint32_t>(c.length)));
  }
}

}  // namespace
}  // namespace tw
