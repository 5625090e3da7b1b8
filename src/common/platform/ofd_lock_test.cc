// Lock semantics of the real platform, which the fake cannot show: locks
// belong to the handle, conflict across handles and processes, and survive
// the closing of another descriptor of the same file.

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/platform/posix_platform.h"
#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::ScratchDir;
using Range = std::pair<uint32_t, uint32_t>;  // start, length

// In a child process with a handle of its own, tries each range and
// answers 'F' (free: it could lock it), 'H' (held by another handle) or
// 'E' (another failure) per range.
std::string ProbeInChild(const std::string& path, const std::vector<Range>& ranges) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    PosixPlatform p;
    auto file = p.Open(path, OpenMode::kReadWrite);
    for (auto [start, length] : ranges) {
      char answer = 'E';
      if (file.ok()) {
        Status s = p.LockRange(*file, start, length);
        answer = s.ok() ? 'F' : s.err() == EAGAIN ? 'H' : 'E';
        if (s.ok()) (void)p.UnlockRange(*file, start, length);
      }
      (void)!::write(fds[1], &answer, 1);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answers;
  char c;
  while (::read(fds[0], &c, 1) == 1) answers.push_back(c);
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return answers;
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
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    PosixPlatform child;
    auto file = child.Open(path, OpenMode::kReadWrite);
    char answer = file.ok() && child.LockRange(*file, 0, 100).ok() ? 'L' : 'E';
    (void)!::write(ready[1], &answer, 1);
    char c;
    (void)!::read(go[0], &c, 1);
    ::_exit(0);  // the lock goes with the child's handle
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'L');
  EXPECT_EQ(p.LockRange(a, 99, 1).err(), EAGAIN);
  (void)!::write(go[1], "g", 1);
  ::waitpid(pid, nullptr, 0);
  EXPECT_TRUE(p.LockRange(a, 0, 100).ok());
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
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
