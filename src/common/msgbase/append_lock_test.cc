#include <vector>

#include <gtest/gtest.h>

#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/testing/fake_platform.h"
#include "common/testing/lock_child.h"

namespace tw {
namespace {

using testing::FakePlatform;
using testing::LockProbe;
using testing::ProbeLocksInChild;
using testing::ReadFileBytes;
using testing::ScratchDir;

// A conference whose last record starts at 256, whose data file ends at
// 1280 and whose index file ends at 32.
class AppendLockTest : public ::testing::Test {
 protected:
  AppendLockTest() : rt(platform, "TTOS") {
    rt.cfg.sharingEnabled = true;
    rt.cfg.lockRetries = 0;
    testing::WriteFileBytes(Path("PTR"), std::string(512, 'p'));
    testing::WriteFileBytes(Path("DAT"), std::string(1280, 'd'));
    testing::WriteFileBytes(Path("IDX"), std::string(32, 'i'));
    ptr = Open("PTR");
    dat = Open("DAT");
    idx = Open("IDX");
    OpenLogFile(rt, dir / "tw.log");
  }
  std::string Path(const std::string& ext) { return dir / ("TWMSG05." + ext); }
  File Open(const std::string& ext) {
    auto opened = platform.Open(Path(ext), OpenMode::kReadWrite);
    EXPECT_TRUE(opened.ok());
    return opened.ok() ? std::move(*opened) : File();
  }
  // The byte before each range, its first and last byte and the byte
  // behind it, one byte each.
  std::vector<LockProbe> Edges() {
    std::vector<LockProbe> probes;
    for (auto [ext, start] : {std::pair<std::string, uint32_t>{"PTR", 256}, {"DAT", 1280}, {"IDX", 32}}) {
      for (uint32_t at : {start - 1, start, start + 32766, start + 32767}) probes.push_back({Path(ext), at, 1});
    }
    return probes;
  }
  std::string Log() { return ReadFileBytes(dir / "tw.log"); }

  ScratchDir dir;
  FakePlatform platform;
  Runtime rt;
  File ptr, dat, idx;
};

TEST_F(AppendLockTest, HoldsTheEndsOfTheThreeFilesUntilDestroyed) {
  {
    AppendLock lock(rt, 5, ptr, dat, idx);
    ASSERT_EQ(lock.Acquire(), 0);
    EXPECT_TRUE(lock.held());
    EXPECT_EQ(lock.ptrStart(), 256u);
    EXPECT_EQ(lock.datStart(), 1280u);
    EXPECT_EQ(lock.idxStart(), 32u);
    EXPECT_EQ(ProbeLocksInChild(Edges()), "FHHF" "FHHF" "FHHF");
  }
  EXPECT_EQ(ProbeLocksInChild(Edges()), "FFFF" "FFFF" "FFFF");
  EXPECT_EQ(Log(), "");
}

TEST_F(AppendLockTest, RefusedRangeReleasesTheOthers) {
  struct Case {
    std::string ext;
    uint32_t held;  // one byte held by another handle
    std::string log;
  } cases[] = {
      {"PTR", 300, "Unable to lock TWMsgPtr of conference 5 at 256, length 32767"},
      {"DAT", 1280 + 32766, "Unable to lock TWMsgDat of conference 5 at 1280, length 32767"},
      {"IDX", 40, "Unable to lock TWMsgIdx of conference 5 at 32, length 32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    testing::WriteFileBytes(dir / "tw.log", "");
    File other = Open(c.ext);
    ASSERT_TRUE(platform.PosixPlatform::LockRange(other, c.held, 1).ok());
    AppendLock lock(rt, 5, ptr, dat, idx);
    EXPECT_EQ(lock.Acquire(), -1);
    EXPECT_FALSE(lock.held());
    other.Close();
    EXPECT_EQ(ProbeLocksInChild(Edges()), "FFFF" "FFFF" "FFFF");
    EXPECT_EQ(Log(), "- 07 Mar 14:03:09 TTOS Unable to lock file\r\n"
                     "- 07 Mar 14:03:09 TTOS " + c.log + "\r\n");
  }
}

TEST_F(AppendLockTest, PointerFileWithoutARecordIsNotLocked) {
  testing::WriteFileBytes(Path("PTR"), std::string(255, 'p'));
  AppendLock lock(rt, 5, ptr, dat, idx);
  EXPECT_EQ(lock.Acquire(), -1);
  EXPECT_EQ(platform.lockCalls, 0);
  EXPECT_EQ(Log(), "");
}

TEST_F(AppendLockTest, SharingOffLocksNothing) {
  rt.cfg.sharingEnabled = false;
  {
    AppendLock lock(rt, 5, ptr, dat, idx);
    EXPECT_EQ(lock.Acquire(), 0);
    EXPECT_EQ(lock.datStart(), 1280u);
  }
  EXPECT_EQ(platform.lockCalls + platform.unlockCalls, 0);
}

TEST_F(AppendLockTest, FailedUnlockIsReported) {
  AppendLock lock(rt, 5, ptr, dat, idx);
  ASSERT_EQ(lock.Acquire(), 0);
  dat.Close();
  lock.Release();
  EXPECT_FALSE(lock.held());
  EXPECT_EQ(Log(), "- 07 Mar 14:03:09 TTOS Problem unlocking DAT file\r\n");
  EXPECT_EQ(ProbeLocksInChild(Edges()), "FFFF" "FFFF" "FFFF");
  EXPECT_EQ(platform.unlockCalls, 3);
}

}  // namespace
}  // namespace tw
