#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "common/platform/posix_platform.h"
#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

TEST(PosixDirectories, ListDirectoryTellsFilesDirectoriesAndLinks) {
  ScratchDir dir;
  PosixPlatform p;
  WriteFileBytes(dir / "file", "x");
  fs::create_directory(dir / "sub");
  fs::create_symlink(dir / "file", dir / "link");
  auto entries = p.ListDirectory(dir.path());
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "file");
  EXPECT_TRUE(entries[0].regular);
  EXPECT_EQ(entries[1].name, "link");
  EXPECT_FALSE(entries[1].regular);
  EXPECT_FALSE(entries[1].directory);
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_TRUE(entries[2].directory);
  EXPECT_TRUE(p.ListDirectory(dir / "missing").empty());
}

TEST(PosixDirectories, TempDirectoriesAreNewAndPrivate) {
  ScratchDir dir;
  PosixPlatform p;
  auto a = p.MakeTempDirectory(dir / "unpack-");
  auto b = p.MakeTempDirectory(dir / "unpack-");
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->back(), '/');
  EXPECT_EQ(a->rfind(dir / "unpack-", 0), 0u);
  struct stat st;
  ASSERT_EQ(::stat(a->c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(p.MakeTempDirectory(dir / "missing/x-").ok());
}

TEST(PosixDirectories, MakeDirectoryCreatesOneLevelAndNeverOverAName) {
  ScratchDir dir;
  PosixPlatform p;
  ASSERT_TRUE(p.MakeDirectory(dir / "out.002").ok());
  EXPECT_TRUE(fs::is_directory(dir / "out.002"));
  EXPECT_EQ(p.MakeDirectory(dir / "out.002").err(), EEXIST);
  WriteFileBytes(dir / "file", "x");
  EXPECT_EQ(p.MakeDirectory(dir / "file").err(), EEXIST);
  EXPECT_EQ(ReadFileBytes(dir / "file"), "x");
  EXPECT_EQ(p.MakeDirectory(dir / "missing/out.003").err(), ENOENT);
}

TEST(PosixDirectories, RemoveTreeRemovesLinksNotTheirTargets) {
  ScratchDir dir;
  PosixPlatform p;
  WriteFileBytes(dir / "outside", "keep");
  fs::create_directories(dir / "tree/deep/er");
  WriteFileBytes(dir / "tree/deep/er/f", "x");
  fs::create_symlink(dir / "outside", dir / "tree/link");
  fs::create_directory_symlink(dir.path(), dir / "tree/deep/up");
  ASSERT_TRUE(p.RemoveTree(dir / "tree").ok());
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_EQ(ReadFileBytes(dir / "outside"), "keep");
}

TEST(PosixSpawn, RunsInTheDirectoryWithQuietStreams) {
  ScratchDir dir;
  PosixPlatform p;
  fs::create_directory(dir / "work");
  std::vector<std::string> argv = {
      "sh", "-c",
      "pwd > where; [ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] || exit 10;"
      "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] || exit 11; exit 4"};
  auto rc = p.Spawn(argv, SpawnOptions{dir / "work", true});
  ASSERT_TRUE(rc.ok());
  EXPECT_EQ(*rc, 4);
  EXPECT_EQ(ReadFileBytes(dir / "work/where"), fs::canonical(dir / "work").string() + "\n");
}

TEST(PosixSpawn, StandardOutputIntoAFileOverWhatWasThere) {
  ScratchDir dir;
  PosixPlatform p;
  WriteFileBytes(dir / "listing", "an older and longer listing\n");
  std::vector<std::string> argv = {
      "sh", "-c", "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] || exit 10; echo one; echo two"};
  SpawnOptions options;
  options.output = dir / "listing";
  auto rc = p.Spawn(argv, options);
  ASSERT_TRUE(rc.ok());
  EXPECT_EQ(*rc, 0);
  EXPECT_EQ(ReadFileBytes(dir / "listing"), "one\ntwo\n");
}

TEST(PosixSpawn, MissingProgramOrDirectoryFailsToStart) {
  ScratchDir dir;
  PosixPlatform p;
  std::vector<std::string> none = {"no-such-program-here"};
  EXPECT_FALSE(p.Spawn(none, SpawnOptions{"", true}).ok());
  std::vector<std::string> sh = {"sh", "-c", "exit 0"};
  EXPECT_FALSE(p.Spawn(sh, SpawnOptions{dir / "missing", true}).ok());
}

}  // namespace
}  // namespace tw
