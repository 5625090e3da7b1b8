// Lock semantics of the real platform, which the fake cannot show: locks
// belong to the handle, conflict across handles and processes, and survive
// the closing of another descriptor of the same file.

#include <cerrno>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/platform/posix_platform.h"
#include "common/testing/fake_platform.h"
#include "common/testing/lock_child.h"

namespace tw {
namespace {

using testing::ScratchDir;
using Range = std::pair<uint32_t, uint32_t>;  // start, length

// What a child process with a handle of its own finds of each range:
// 'F' free, 'H' held by another handle, 'E' another failure.
std::string ProbeInChild(const std::string& path, const std::vector<Range>& ranges) {
  std::vector<testing::LockProbe> probes;
  for (auto [start, length] : ranges) probes.push_back({path, start, length});
  return testing::ProbeLocksInChild(probes);
}

class OfdLockTest : public ::testing::Test {
 protected:
  OfdLockTest() : path(dir / "TWMSG01.DAT") {
    testing::WriteFileBytes(path, std::string(1024, 'x'));
    a = Open();
  }
  File Open() {
    auto file = p.Open(path, OpenMode::kReadWrite);
    EXPECT_TRUE(file.ok());
    return file.ok() ? std::move(*file) : File();
  }

  ScratchDir dir;
  std::string path;
  PosixPlatform p;
  File a;
};

TEST_F(OfdLockTest, TwoHandlesInOneProcessConflict) {
  File b = Open();
  ASSERT_TRUE(p.LockRange(a, 0, 100).ok());
  Status refused = p.LockRange(b, 50, 10);
  EXPECT_EQ(refused.err(), EAGAIN);
  EXPECT_TRUE(refused.IsLockConflict());
  EXPECT_TRUE(p.LockRange(b, 100, 10).ok()) << "the byte behind the range is free";
  ASSERT_TRUE(p.UnlockRange(a, 0, 100).ok());
  EXPECT_TRUE(p.LockRange(b, 50, 10).ok());
}

TEST_F(OfdLockTest, LockOfAnotherProcessIsAConflictUntilItEnds) {
  testing::ChildLock child(path, 0, 100);
  ASSERT_TRUE(child.locked());
  EXPECT_EQ(p.LockRange(a, 99, 1).err(), EAGAIN);
  child.Release();  // the lock goes with the child's handle
  EXPECT_TRUE(p.LockRange(a, 0, 100).ok());
}

TEST_F(OfdLockTest, ClosingAnotherDescriptorOfTheFileKeepsTheLock) {
  ASSERT_TRUE(p.LockRange(a, 0, 100).ok());
  File b = Open();
  b.Close();
  EXPECT_EQ(ProbeInChild(path, {{0, 100}}), "H");
}

TEST_F(OfdLockTest, UnlockOfExactlyTheRangeFreesIt) {
  ASSERT_TRUE(p.LockRange(a, 0, 100).ok());
  ASSERT_TRUE(p.LockRange(a, 200, 50).ok());
  EXPECT_EQ(ProbeInChild(path, {{0, 100}, {200, 50}, {150, 50}}), "HHF");
  ASSERT_TRUE(p.UnlockRange(a, 0, 100).ok());
  EXPECT_EQ(ProbeInChild(path, {{0, 100}, {200, 50}}), "FH");
}

}  // namespace
}  // namespace tw
