#include "common/platform/posix_platform.h"
#include "common/platform/posix_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

std::span<const uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(PosixPlatform, FindFilesMatchesOrdinaryFilesIgnoringCase) {
  ScratchDir dir;
  PosixPlatform p;
  WriteFileBytes(dir / "A.PKT", "x");
  WriteFileBytes(dir / "b.pkt", "x");
  WriteFileBytes(dir / "c.txt", "x");
  ASSERT_TRUE(std::filesystem::create_directory(dir / "d.pkt"));  // a directory is not a packet
  auto names = p.FindFiles(dir.path(), "*.pkt");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.PKT", "b.pkt"}));
  EXPECT_TRUE(p.FindFiles(dir / "missing/", "*").empty());
}

TEST(PosixPlatform, ResolveCasePrefersTheExactName) {
  ScratchDir dir;
  PosixPlatform p;
  WriteFileBytes(dir / "TWMSG05.PTR", "x");
  EXPECT_EQ(p.ResolveCase(dir / "twmsg05.ptr"), dir / "TWMSG05.PTR");
  EXPECT_EQ(p.ResolveCase(dir / "TWMSG05.PTR"), dir / "TWMSG05.PTR");
  EXPECT_EQ(p.ResolveCase(dir / "TWMSG06.PTR"), dir / "TWMSG06.PTR");
  WriteFileBytes(dir / "twmsg05.ptr", "y");
  EXPECT_EQ(p.ResolveCase(dir / "twmsg05.ptr"), dir / "twmsg05.ptr");
}

TEST(PosixPlatform, ReadWriteAppendAndSize) {
  ScratchDir dir;
  PosixPlatform p;
  auto f = p.Open(dir / "data", OpenMode::kCreate);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(p.WriteAt(*f, 4, Bytes("tail")).ok());
  EXPECT_EQ(*p.Size(*f), 8u);
  std::array<uint8_t, 16> buffer{};
  auto n = p.ReadAt(*f, 2, buffer);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 6u);  // short only at the end
  auto log = p.Open(dir / "data", OpenMode::kAppend);
  ASSERT_TRUE(log.ok());
  ASSERT_TRUE(p.Write(*log, Bytes("++")).ok());
  EXPECT_EQ(ReadFileBytes(dir / "data"), std::string("\0\0\0\0tail++", 10));
}

// The size counts what every handle wrote, and asking it moves no file
// position: the next plain write still goes where the last one ended.
// The end that appenders ask for (End, through a handle only written at
// given offsets) counts the same bytes.
TEST(PosixPlatform, SizeSeesOtherHandlesAndKeepsThePosition) {
  ScratchDir dir;
  PosixPlatform p;
  auto writer = p.Open(dir / "data", OpenMode::kCreate);
  ASSERT_TRUE(writer.ok());
  auto other = p.Open(dir / "data", OpenMode::kReadWrite);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(*p.Size(*writer), 0u);
  ASSERT_TRUE(p.Write(*writer, Bytes("abc")).ok());
  ASSERT_TRUE(p.WriteAt(*other, 10, Bytes("z")).ok());
  EXPECT_EQ(*p.Size(*writer), 11u);
  EXPECT_EQ(*p.Size(*other), 11u);
  EXPECT_EQ(*p.End(*other), 11u);
  ASSERT_TRUE(p.Write(*writer, Bytes("de")).ok());
  EXPECT_EQ(ReadFileBytes(dir / "data"), std::string("abcde\0\0\0\0\0z", 11));
  ASSERT_TRUE(p.Truncate(*other, 2).ok());
  EXPECT_EQ(*p.Size(*writer), 2u);
  EXPECT_EQ(*p.End(*other), 2u);
  writer->Close();
  auto closed = p.Size(*writer);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.err(), EBADF);
  EXPECT_EQ(p.End(*writer).err(), EBADF);
}

// Two files of one directory share their file system, and syncing it
// whole succeeds here or is refused as not offered (an older kernel).
TEST(PosixPlatform, FilesOfOneDirectoryShareTheFileSystemSyncedWhole) {
  ScratchDir dir;
  PosixPlatform p;
  auto a = p.Open(dir / "a", OpenMode::kCreate);
  auto b = p.Open(dir / "b", OpenMode::kCreate);
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_TRUE(p.WriteAt(*a, 0, Bytes("data")).ok());
  auto fa = p.FileSystemOf(*a);
  auto fb = p.FileSystemOf(*b);
  ASSERT_TRUE(fa.ok() && fb.ok());
  EXPECT_EQ(*fa, *fb);
  Status whole = p.SyncFileSystem(*a);
  EXPECT_TRUE(whole.ok() || whole.err() == ENOTSUP) << whole.what();
  b->Close();
  EXPECT_EQ(p.SyncFileSystem(*b).err(), whole.ok() ? EBADF : ENOTSUP);
}

TEST(PosixPlatform, OpenFailuresCarryTheSystemError) {
  ScratchDir dir;
  PosixPlatform p;
  auto missing = p.Open(dir / "none", OpenMode::kReadWrite);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.err(), ENOENT);
  WriteFileBytes(dir / "taken", "x");
  auto exclusive = p.Open(dir / "taken", OpenMode::kCreateNew);
  EXPECT_EQ(exclusive.err(), EEXIST);
}

// A claim is the handle's own: a second claim of the same file (here by
// the same process, as a second run would through its own open) is
// refused until the first handle closes, and a claim of a name that was
// removed or replaced while it was held gives ENOENT.
TEST(PosixPlatform, ClaimsExcludeEachOtherAndNoticeAReplacedName) {
  ScratchDir dir;
  PosixPlatform p;
  WriteFileBytes(dir / "a.pkt", "x");
  {
    auto first = p.OpenClaimed(dir / "a.pkt", OpenMode::kRead);
    ASSERT_TRUE(first.ok());
    auto second = p.OpenClaimed(dir / "a.pkt", OpenMode::kRead);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.err(), EWOULDBLOCK);
    // A claim is not a byte-range lock: the ranges stay free.
    auto rw = p.Open(dir / "a.pkt", OpenMode::kReadWrite);
    ASSERT_TRUE(rw.ok());
    EXPECT_TRUE(p.LockRange(*rw, 0, 10).ok());
  }
  EXPECT_TRUE(p.OpenClaimed(dir / "a.pkt", OpenMode::kRead).ok());

  auto removed = p.OpenClaimed(dir / "missing.pkt", OpenMode::kRead);
  EXPECT_EQ(removed.err(), ENOENT);
  // The directory itself can be claimed, as the scanner claims its outbound.
  auto claimedDir = p.OpenClaimed(dir.path(), OpenMode::kRead);
  ASSERT_TRUE(claimedDir.ok());
  EXPECT_EQ(p.OpenClaimed(dir.path(), OpenMode::kRead).err(), EWOULDBLOCK);
}

// Errors about an open file name it by the path it was opened by.
TEST(PosixPlatform, ErrorsOfAnOpenFileNameItsPath) {
  ScratchDir dir;
  PosixPlatform p;
  WriteFileBytes(dir / "TWMSG01.PTR", "x");
  auto file = p.Open(dir / "TWMSG01.PTR", OpenMode::kRead);
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->path(), dir / "TWMSG01.PTR");
  Status written = p.WriteAt(*file, 0, Bytes("y"));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.err(), EBADF);
  EXPECT_EQ(written.what(), "write " + (dir / "TWMSG01.PTR") + ": " + std::strerror(EBADF));
  File moved = std::move(*file);
  EXPECT_EQ(moved.path(), dir / "TWMSG01.PTR");
  Status truncated = p.Truncate(moved, 0);
  ASSERT_FALSE(truncated.ok());
  EXPECT_EQ(truncated.what().rfind("truncate " + (dir / "TWMSG01.PTR") + ": ", 0), 0u) << truncated.what();
}

TEST(PosixPlatform, RenameReplaceAndLinkAsTheConfigurationSaveUsesThem) {
  ScratchDir dir;
  PosixPlatform p;
  WriteFileBytes(dir / "twts.cfg", "old");
  WriteFileBytes(dir / "twts.cfg.tmp", "new");
  ASSERT_TRUE(p.Link(dir / "twts.cfg", dir / "twts.bak").ok());
  EXPECT_EQ(p.Link(dir / "twts.cfg", dir / "twts.bak").err(), EEXIST);
  ASSERT_TRUE(p.RenameReplace(dir / "twts.cfg.tmp", dir / "twts.cfg").ok());
  EXPECT_EQ(ReadFileBytes(dir / "twts.cfg"), "new");
  EXPECT_EQ(ReadFileBytes(dir / "twts.bak"), "old");
  EXPECT_FALSE(p.Exists(dir / "twts.cfg.tmp"));
  EXPECT_EQ(p.RenameReplace(dir / "missing", dir / "twts.cfg").err(), ENOENT);
}

TEST(PosixPlatform, RenameNeverReplaces) {
  ScratchDir dir;
  PosixPlatform p;
  WriteFileBytes(dir / "a.pkt", "new");
  WriteFileBytes(dir / "a.BA0", "old");
  Status s = p.RenameNoReplace(dir / "a.pkt", dir / "a.BA0");
  EXPECT_EQ(s.err(), EEXIST);
  EXPECT_EQ(ReadFileBytes(dir / "a.BA0"), "old");
  ASSERT_TRUE(p.RenameNoReplace(dir / "a.pkt", dir / "a.BA1").ok());
  EXPECT_EQ(ReadFileBytes(dir / "a.BA1"), "new");
  EXPECT_FALSE(p.Exists(dir / "a.pkt"));
}

TEST(PosixPlatform, SpawnRunsWithoutShellAndReturnsExitCode) {
  PosixPlatform p;
  std::vector<std::string> ok = {"sh", "-c", "exit 7"};
  EXPECT_EQ(*p.Spawn(ok), 7);
  // One argument with blanks and a semicolon reaches the program unchanged.
  ScratchDir dir;
  std::vector<std::string> touch = {"touch", dir / "a b;c"};
  EXPECT_EQ(*p.Spawn(touch), 0);
  EXPECT_TRUE(p.Exists(dir / "a b;c"));
  std::vector<std::string> none = {"no-such-program-here"};
  EXPECT_FALSE(p.Spawn(none).ok());
}

TEST(PosixPlatform, MemAvailableIsTheSystemsFigure) {
  auto system = [] {
    std::string text = ReadFileBytes("/proc/meminfo");
    size_t at = text.find("MemAvailable:");
    return at == std::string::npos ? 0.0 : std::strtod(text.c_str() + at + 13, nullptr) * 1024;
  };
  PosixPlatform p;
  // Read again through the one handle once the figure is old: each read
  // starts anew.
  for (int i = 0; i < 3; ++i) {
    if (i > 0) p.Sleep(120);
    double expected = system();
    double got = static_cast<double>(p.MemAvailable());
    ASSERT_GT(expected, 0);
    EXPECT_NEAR(got, expected, expected * 0.05) << i;
  }
}

TEST(PosixPlatform, LocalDiskIsNotANetworkFileSystem) {
  ScratchDir dir;
  PosixPlatform p;
  EXPECT_FALSE(p.IsNetworkFileSystem(dir.path()));
  EXPECT_FALSE(p.IsNetworkFileSystem(dir / "not-yet-there/"));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Runs body in a child whose standard output is a file, and returns what
// the child wrote there.
template <typename Body>
std::string ChildStdout(const std::string& path, const char* locale, Body body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, STDOUT_FILENO);
    ::setenv("LC_ALL", locale, 1);
    {
      PosixConsole console;
      body(console);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return testing::ReadFileBytes(path);
}

TEST(PosixConsole, NotATerminalGetsTheTextsOnly) {
  testing::ScratchDir dir;
  auto draw = [](Console& c) {
    c.ClearScreen();
    c.SetAttribute(0x1F);
    c.SetWindow(6, 23);
    c.Write(" TWToss v2.61\xE1 \r\n");
    c.Beep(1760, 5);
    c.Reset();
  };
  EXPECT_EQ(ChildStdout(dir / "utf8", "C.UTF-8", draw), " TWToss v2.61\xC3\x9F \r\n");
  EXPECT_EQ(ChildStdout(dir / "plain", "C", draw), " TWToss v2.61\xE1 \r\n");
}

// Standard output that goes nowhere (the null device, closed) is told
// apart from a file, which shows what is written.
TEST(PosixConsole, DiscardsOnlyWhatGoesNowhere) {
  testing::ScratchDir dir;
  struct Case {
    const char* name;
    int out;  // what standard output becomes, -1 closed
    bool discards;
  } cases[] = {
      {"null device", ::open("/dev/null", O_WRONLY), true},
      {"closed", -1, true},
      {"file", ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), false},
  };
  for (const Case& c : cases) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (c.out >= 0) {
        ::dup2(c.out, STDOUT_FILENO);
      } else {
        ::close(STDOUT_FILENO);
      }
      PosixConsole console;
      ::_exit(console.Discards() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), c.discards ? 1 : 0) << c.name;
    if (c.out >= 0) ::close(c.out);
  }
}

TEST(PosixConsole, NoKeyIsWaitingWithoutATerminal) {
  testing::ScratchDir dir;
  std::string out = ChildStdout(dir / "keys", "C", [&](Console& c) {
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, STDIN_FILENO);
    PosixConsole fresh;  // looks at standard input as it is now
    fresh.Write(fresh.KeyWaiting() ? "waiting" : "none");
    fresh.Write(fresh.ReadKey(false) == -1 ? " -1" : " key");
    (void)c;
  });
  EXPECT_EQ(out, "none -1\n");  // the last line ended
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

TEST(PosixPlatform, AnEmptyRangeLocksNothing) {
  testing::ScratchDir dir;
  PosixPlatform p;
  testing::WriteFileBytes(dir / "f", std::string(512, 'x'));
  auto a = p.Open(dir / "f", OpenMode::kReadWrite);
  auto b = p.Open(dir / "f", OpenMode::kReadWrite);
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_TRUE(p.LockRange(*a, 0, 0).ok());
  EXPECT_TRUE(p.LockRange(*b, 100, 10).ok());  // a second handle would conflict with a real range
  EXPECT_TRUE(p.UnlockRange(*a, 0, 0).ok());
  EXPECT_FALSE(p.LockRange(*a, 105, 1).ok());
}

}  // namespace
}  // namespace tw
