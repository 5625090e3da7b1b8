// A node's busy file: made with our mark and held under a claim, released
// by removing it; a busy file of a mailer (or one we cannot tell) is waited
// for; one of ours that an ended run left, and nobody holds, is taken over.

#include "common/outbound/busy_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/log/log.h"
#include "common/testing/fake_platform.h"
#include "common/testing/log_lines.h"

namespace tw {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

class BusyFileTest : public ::testing::Test {
 protected:
  BusyFileTest() { OpenLogFile(rt, dir / "twts.log"); }
  bool Logged(const std::string& line) { return testing::HasLogLine(ReadFileBytes(dir / "twts.log"), line); }
  bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  testing::FakePlatform platform;
  testing::ScratchDir dir;
  Runtime rt{platform, "TSCN"};
  std::string path = dir / "00640005.bsy";
};

TEST_F(BusyFileTest, MadeWithOurMarkAndGoneWhenReleased) {
  {
    BusyFile busy(rt, path);
    EXPECT_EQ(busy.Take(), "");
    EXPECT_TRUE(busy.held());
    EXPECT_EQ(ReadFileBytes(path), kBusyMark);
    EXPECT_FALSE(Exists(path + ".new"));
    // Another program of the suite meanwhile: the node is busy.
    BusyFile other(rt, path);
    EXPECT_EQ(other.Take(), "its node is busy (" + path + ")");
    EXPECT_TRUE(other.found());
  }
  EXPECT_FALSE(Exists(path));
}

TEST_F(BusyFileTest, WhatIsNotOursIsWaitedFor) {
  struct Case {
    const char* what;
    std::string name, bytes;
  } cases[] = {
      {"the mailer's, with its process number", "00640005.bsy", "4711\n"},
      {"an empty one", "00640005.bsy", ""},
      {"in capitals", "00640005.BSY", "4711\n"},
      {"our mark and more", "00640005.bsy", std::string(kBusyMark) + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir / c.name, c.bytes);
    BusyFile busy(rt, path);
    EXPECT_EQ(busy.Take(), "its node is busy (" + (dir / c.name) + ")");
    EXPECT_TRUE(busy.found());
    EXPECT_FALSE(busy.held());
    busy.Release();
    EXPECT_EQ(ReadFileBytes(dir / c.name), c.bytes);
    std::filesystem::remove(dir / c.name);
  }
}

// A run killed while it held the node leaves its busy file: nobody claims
// it any more, so the next program takes it over rather than wait for
// ever.
TEST_F(BusyFileTest, OursLeftByAnEndedRunIsTakenOver) {
  WriteFileBytes(path, kBusyMark);
  {
    BusyFile busy(rt, path);
    EXPECT_EQ(busy.Take(), "");
    EXPECT_TRUE(busy.held());
    EXPECT_TRUE(Logged("* Busy file " + path + " was left by an ended run; taken over"));
    BusyFile other(rt, path);
    EXPECT_EQ(other.Take(), "its node is busy (" + path + ")");
  }
  EXPECT_FALSE(Exists(path));
}

// A run killed while making the busy file leaves the file it writes first;
// nobody holds it, and the next program makes the busy file anew. While a
// run holds it, the node is busy.
TEST_F(BusyFileTest, AMakingLeftBehindIsReplacedOneInUseMeansBusy) {
  WriteFileBytes(path + ".new", "");
  {
    BusyFile busy(rt, path);
    EXPECT_EQ(busy.Take(), "");
    EXPECT_EQ(ReadFileBytes(path), kBusyMark);
    EXPECT_FALSE(Exists(path + ".new"));
  }
  WriteFileBytes(path + ".new", "");
  auto making = platform.OpenClaimed(path + ".new", OpenMode::kRead);
  ASSERT_TRUE(making.ok());
  BusyFile busy(rt, path);
  EXPECT_EQ(busy.Take(), "its node is busy (" + path + ")");
  EXPECT_FALSE(Exists(path));
}

// Both names of ours, nobody holding them: the making goes, the busy file
// is taken over, and nothing is left once it is released.
TEST_F(BusyFileTest, AMakingLeftBesideTheBusyFileGoesToo) {
  WriteFileBytes(path, kBusyMark);
  WriteFileBytes(path + ".new", kBusyMark);
  EXPECT_TRUE(BusyFile::LeftBehind(platform, path));
  {
    BusyFile busy(rt, path);
    EXPECT_EQ(busy.Take(), "");
    EXPECT_FALSE(Exists(path + ".new"));
    EXPECT_TRUE(Logged("* Busy file " + path + ".new was left by an ended run; removed"));
    EXPECT_TRUE(Logged("* Busy file " + path + " was left by an ended run; taken over"));
  }
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(BusyFile::LeftBehind(platform, path));
}

// The making takes the busy file's name by a rename; where the file system
// refuses it, the busy file is made under its own name, and no making is
// left either way.
TEST_F(BusyFileTest, ARefusedRenameMakesTheBusyFileDirectly) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "rename refused" : "renamed");
    platform.faultCalls = {};
    platform.faultMet = false;
    platform.fault = refused ? testing::FaultPlan{testing::FaultKind::kRename, 1, testing::FaultMode::kOnce, EXDEV}
                             : testing::FaultPlan{};
    {
      BusyFile busy(rt, path);
      EXPECT_EQ(busy.Take(), "");
      EXPECT_TRUE(busy.held());
      EXPECT_EQ(ReadFileBytes(path), kBusyMark);
      EXPECT_FALSE(Exists(path + ".new"));
      EXPECT_EQ(platform.faultCalls[testing::FaultKind::kRename], 1);
      EXPECT_EQ(platform.faultCalls[testing::FaultKind::kRemove], refused ? 1 : 0);  // the making
    }
    EXPECT_FALSE(Exists(path));
  }
}

TEST_F(BusyFileTest, ADirectoryThatIsNotThereSaysWhy) {
  BusyFile busy(rt, dir / "missing/00640005.bsy");
  EXPECT_EQ(busy.Take(), "its busy file " + (dir / "missing/00640005.bsy") +
                             " cannot be made: No such file or directory");
  EXPECT_FALSE(busy.found());
}

}  // namespace
}  // namespace tw
