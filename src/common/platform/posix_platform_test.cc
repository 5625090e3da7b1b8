#include "common/platform/posix_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(PosixPlatform, LocalDiskIsNotANetworkFileSystem) {
  ScratchDir dir;
  PosixPlatform p;
  EXPECT_FALSE(p.IsNetworkFileSystem(dir.path()));
  EXPECT_FALSE(p.IsNetworkFileSystem(dir / "not-yet-there/"));
}

}  // namespace
}  // namespace tw
