#include "translate/translator.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

#include "common/testing/fake_platform.h"

namespace tw::translate {
namespace {

using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

const std::string kAppended =
    "; Number of times to retry record lock\r\n"
    "LOCKRETRIES 10\r\n"
    "; Amount of time to wait between retries (milliseconds)\r\n"
    "LOCKWAIT 1000\r\n";

class TranslatorTest : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& args) { return RunTranslator(platform, args, err); }
  int RunOn(const std::string& content) {
    WriteFileBytes(dir / "twts.cfg", content);
    return Run({dir / "twts.cfg"});
  }
  std::string Output() { return ReadFileBytes(dir / "twts.cfg"); }

  ScratchDir dir;
  PosixPlatform platform;
  std::ostringstream err;
};

TEST_F(TranslatorTest, RewritesLinesByTheirKeyword) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"three lines, version first, the last a comment",
       "VERSION 1.0\r\nSYSOP Joe Bloggs\r\n; end\r\n", "VERSION 4.1\r\nSYSOP Joe Bloggs\r\n"},
      {"mixed-case version, LF lines", "Version 3.0\nAREA 2 1 5 TEST HUB1\n;\n",
       "VERSION 4.1\r\nAREA 2 1 5 TEST HUB1\r\n"},
      {"no version line gets none", "SYSOP Joe\r\n\r\n", "SYSOP Joe\r\n"},
      {"WORK and MAXHANDLES dropped, creation comment renewed",
       ";Created by TWCONFIG 1.0\r\nwork c:\\work\r\nMaxHandles 40\r\nSYSOP Joe\r\n\x1a",
       ";Created by TWTS122 v1.0\r\nSYSOP Joe\r\n"},
      {"percent signs copied unchanged", "ORIGIN 0 100% FTN %s %d\r\n ", "ORIGIN 0 100% FTN %s %d\r\n"},
      {"an existing LOCKRETRIES stays", "LOCKRETRIES 3\r\n;\r\n", "LOCKRETRIES 3\r\n"},
      {"a last line that is a setting is kept", "VERSION 1.0\r\nArea 2 1 7 LAST HUB1\r\n",
       "VERSION 4.1\r\nArea 2 1 7 LAST HUB1\r\n"},
      {"a last line without line end that is a setting is kept", "VERSION 1.0\r\nSYSOP Joe",
       "VERSION 4.1\r\nSYSOP Joe\r\n"},
      {"empty file", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunOn(c.in), 0) << err.str();
    EXPECT_EQ(Output(), c.out + kAppended);
    EXPECT_EQ(ReadFileBytes(dir / "twts.BAK"), c.in);
  }
}

TEST_F(TranslatorTest, RunningTwiceKeepsTheLockSettingsOfTheFirstRun) {
  ASSERT_EQ(RunOn("VERSION 1.0\r\n;Created by TWCONFIG\r\nSYSOP Joe\r\n;\r\n"), 0);
  ASSERT_EQ(Run({dir / "twts.cfg"}), 0);
  EXPECT_EQ(Output(), "VERSION 4.1\r\n;Created by TWTS122 v1.0\r\nSYSOP Joe\r\n" + kAppended + kAppended);
}

TEST_F(TranslatorTest, ReplacesAnExistingBackup) {
  WriteFileBytes(dir / "twts.BAK", "stale backup");
  ASSERT_EQ(RunOn("VERSION 1.0\r\n"), 0);
  EXPECT_EQ(ReadFileBytes(dir / "twts.BAK"), "VERSION 1.0\r\n");
}

TEST_F(TranslatorTest, LongLinesArePieces) {
  std::string longText(300, 'x');
  ASSERT_EQ(RunOn("SYSOP " + longText + "\r\n;\r\n"), 0);
  std::string first = "SYSOP " + longText.substr(0, 249);
  std::string second = longText.substr(249);
  EXPECT_EQ(Output(), first + "\r\n" + second + "\r\n" + kAppended);
}

TEST_F(TranslatorTest, MissingFileOrNoNameFailsWithoutTouchingAnything) {
  EXPECT_EQ(Run({dir / "none.cfg"}), 1);
  EXPECT_NE(err.str().find(dir / "none.cfg" + ": No such file or directory\n"), std::string::npos)
      << err.str();
  EXPECT_FALSE(platform.Exists(dir / "none.BAK"));
  std::ostringstream usage;
  EXPECT_EQ(RunTranslator(platform, {}, usage), 1);
  EXPECT_EQ(usage.str(), "TWTS122 v1.0 Version 1 to 2 Configuration Translator\n"
                         "Usage: TWTS122 <configuration file>\n");
}

TEST_F(TranslatorTest, ABackupNameEqualToTheFileIsRefused) {
  WriteFileBytes(dir / "twts.BAK", "VERSION 1.0\r\n");
  EXPECT_EQ(Run({dir / "twts.BAK"}), 1);
  EXPECT_EQ(ReadFileBytes(dir / "twts.BAK"), "VERSION 1.0\r\n");
}

TEST(BackupName, ReplacesOnlyTheLastComponentsExtension) {
  EXPECT_EQ(BackupName("twts.cfg"), "twts.BAK");
  EXPECT_EQ(BackupName("/bbs/ftn.d/twts.cfg"), "/bbs/ftn.d/twts.BAK");
  EXPECT_EQ(BackupName("/bbs/ftn.d/twtscfg"), "/bbs/ftn.d/twtscfg.BAK");
  EXPECT_EQ(BackupName("a.b.cfg"), "a.b.BAK");
}

TEST(TranslatorProgram, BannerOnStandardErrorAndExitCodes) {
  ScratchDir dir;
  WriteFileBytes(dir / "twts.cfg", "VERSION 1.0\r\n;\r\n");
  std::string cmd = std::string(TW_BIN_DIR) + "/twts122 " + dir / "twts.cfg" + " 2>" + dir / "err" +
                    " >" + dir / "out";
  int status = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(dir / "err"), "TWTS122 v1.0 Version 1 to 2 Configuration Translator\n");
  EXPECT_EQ(ReadFileBytes(dir / "out"), "");
  EXPECT_EQ(ReadFileBytes(dir / "twts.cfg"), "VERSION 4.1\r\n" + kAppended);
  std::string missing = std::string(TW_BIN_DIR) + "/twts122 " + dir / "nope.cfg" + " 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(missing.c_str())), 1);
}

}  // namespace
}  // namespace tw::translate
