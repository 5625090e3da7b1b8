/*
 * Checks the statistics file that WriteResendFile leaves behind, which holds a line of conference
 * and message count for an area that got mail. The fixture sets up five areas, and the tests put
 * counts into run_.areaRunCounts before comparing the file's bytes or the console text.
 */
#include <gtest/gtest.h>

#include "common/testing/fake_platform.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

class ResendTest : public ::testing::Test {
 protected:
  ResendTest() : rt_(platform_, "TTOS"), run_(rt_) {
    Config& cfg = rt_.cfg;
    cfg.tossStatFile = dir_ / "tossstat";
    cfg.areaCount = 5;
    // The -1 and 0 areas get counts 4 and 2 below and still have no line.
    const int16_t conferences[] = {5, -1, 7, 0, 9};
    for (int i = 0; i < 5; ++i) cfg.areas[i].conference = conferences[i];
  }

  testing::ScratchDir dir_;
  testing::FakePlatform platform_;
  Runtime rt_;
  TossRun run_;
};

TEST_F(ResendTest, LinesForConferencesThatGotMessages) {
  run_.areaRunCounts = {3, 4, 1, 2, 0};
  WriteResendFile(run_);
  EXPECT_EQ(ReadFileBytes(dir_ / "tossstat"), "5 3\r\n7 1\r\n");
  // The first call's lines stay in front, so the second call appends.
  run_.areaRunCounts = {0, 0, 0, 0, 12};
  WriteResendFile(run_);
  EXPECT_EQ(ReadFileBytes(dir_ / "tossstat"), "5 3\r\n7 1\r\n9 12\r\n");
  EXPECT_EQ(platform_.fakeConsole.text, "");
}

TEST_F(ResendTest, NothingTossedStillCreatesTheFile) {
  WriteResendFile(run_);
  EXPECT_TRUE(platform_.Exists(dir_ / "tossstat"));
  EXPECT_EQ(ReadFileBytes(dir_ / "tossstat"), "");
}

TEST_F(ResendTest, UnopenableFileIsReported) {
  rt_.cfg.tossStatFile = "";
  run_.areaRunCounts[0] = 1;
  WriteResendFile(run_);
  EXPECT_EQ(platform_.fakeConsole.text,
            "- 07 Mar 14:03:09 TTOS Problem opening : No such file or directory\r\n(error)");
}

}  // namespace
}  // namespace tw::toss
