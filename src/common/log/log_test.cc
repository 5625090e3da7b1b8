#include "common/log/log.h"

#include <gtest/gtest.h>

#include "common/log/memory.h"
#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::FakePlatform;
using testing::ReadFileBytes;
using testing::ScratchDir;

class LogTest : public ::testing::Test {
 protected:
  LogTest() : rt(platform, "TTOS") {}
  void OpenLog() { OpenLogFile(rt, dir / "tw.log"); }
  std::string Log() { return ReadFileBytes(dir / "tw.log"); }

  ScratchDir dir;
  FakePlatform platform;
  Runtime rt;
};

TEST_F(LogTest, LinePrefixCarriesSeverityDateTimeAndTag) {
  platform.now = LocalTime{2026, 3, 5, 9, 4, 7, 4};
  OpenLog();
  LogLine(rt, '-', {"Problem opening ", "X.PKT", ": ", "gone"});
  LogLine(rt, '*', {});
  EXPECT_EQ(Log(), "- 05 Mar 09:04:07 TTOS Problem opening X.PKT: gone\r\n"
                   "* 05 Mar 09:04:07 TTOS \r\n");
}

TEST_F(LogTest, MonthNamesFollowTheCalendar) {
  OpenLog();
  const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string expected;
  for (int m = 1; m <= 12; ++m) {
    platform.now = LocalTime{2026, m, 28, 23, 59, 58, 0};
    LogLine(rt, '!', {"x"});
    expected += std::string("! 28 ") + names[m - 1] + " 23:59:58 TTOS x\r\n";
  }
  EXPECT_EQ(Log(), expected);
}

TEST_F(LogTest, DebugLinesOnlyInDebugMode) {
  OpenLog();
  LogLine(rt, '@', {"hidden"});
  rt.cfg.debugMode = true;
  LogLine(rt, '@', {"shown"});
  EXPECT_EQ(Log(), "@ 07 Mar 14:03:09 TTOS shown\r\n");
}

TEST_F(LogTest, WithoutLogFileLinesGoToTheConsole) {
  LogLine(rt, '*', {"Invalid configuration option: ", "FOO"});
  EXPECT_EQ(platform.fakeConsole.text, "* 07 Mar 14:03:09 TTOS Invalid configuration option: FOO\r\n");
}

TEST_F(LogTest, RawTextWidensLineFeeds) {
  OpenLog();
  LogRaw(rt, "Maximum 11 Addresses, skipping\n");
  EXPECT_EQ(Log(), "Maximum 11 Addresses, skipping\r\n");
}

TEST_F(LogTest, LogFileIsAppendedNotReplaced) {
  testing::WriteFileBytes(dir / "tw.log", "earlier line\r\n");
  OpenLog();
  LogLine(rt, '!', {"Start, ", "TWToss"});
  EXPECT_EQ(Log(), "earlier line\r\n! 07 Mar 14:03:09 TTOS Start, TWToss\r\n");
}

TEST_F(LogTest, LogNameThatIsADirectoryFallsBackToConsole) {
  OpenLogFile(rt, dir.path());
  LogLine(rt, '-', {"still seen"});
  EXPECT_EQ(platform.fakeConsole.text, "- 07 Mar 14:03:09 TTOS still seen\r\n");
}

TEST_F(LogTest, ReportOpenProblemNamesFileAndSystemText) {
  OpenLog();
  ReportOpenProblem(rt, "/bbs/TWMSG05.IDX", ENOENT);
  EXPECT_EQ(Log(), "- 07 Mar 14:03:09 TTOS Problem opening /bbs/TWMSG05.IDX: No such file or directory\r\n");
  EXPECT_EQ(platform.fakeConsole.text, "(error)");
}

TEST_F(LogTest, FailedMallocReportsMemoryEvenWithoutDebugAndRestoresMode) {
  OpenLog();
  platform.failAllocations = true;
  platform.memAvailable = 4096;
  EXPECT_EQ(SafeMalloc(rt, 1024), nullptr);
  EXPECT_FALSE(rt.cfg.debugMode);
  EXPECT_EQ(Log(), "- 07 Mar 14:03:09 TTOS Error in malloc()\r\n"
                   "@ 07 Mar 14:03:09 TTOS Core remaining = 4096 bytes.\r\n"
                   "@ 07 Mar 14:03:09 TTOS Far Core remaining = 4096 bytes.\r\n");
  EXPECT_EQ(platform.fakeConsole.text, "\a\r\nError in malloc()");
  // Afterwards debug lines are hidden again.
  LogLine(rt, '@', {"hidden"});
  EXPECT_EQ(Log().find("hidden"), std::string::npos);
}

TEST_F(LogTest, SafeMallocAndStrdupSucceedQuietly) {
  OpenLog();
  auto block = SafeMalloc(rt, 16384);
  ASSERT_NE(block, nullptr);
  block[16383] = 1;  // the whole block is usable
  EXPECT_EQ(SafeStrdup(rt, "AREA:TEST"), "AREA:TEST");
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(platform.fakeConsole.text, "");
}

}  // namespace
}  // namespace tw
