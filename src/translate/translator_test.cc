#include "translate/translator.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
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

// A platform whose rename or creation of the new file fails, as a full or
// read-only disk would make them fail.
class RefusingPlatform : public testing::FakePlatform {
 public:
  Status RenameNoReplace(const std::string& from, const std::string& to) override {
    if (refuseRename) return Status::Error(EXDEV, "rename " + from);
    return FakePlatform::RenameNoReplace(from, to);
  }
  Result<File> Open(const std::string& path, OpenMode mode) override {
    if (refuseCreate && mode == OpenMode::kCreate) return Status::Error(EACCES, "open " + path);
    return FakePlatform::Open(path, mode);
  }
  bool refuseRename = false;
  bool refuseCreate = false;
};

// Each failing step is named with its file and the system's text; where
// the old file has already moved, the message says where it is.
TEST(TranslatorFailures, TheFailedStepIsNamed) {
  const std::string old = "VERSION 1.0\r\nSYSOP Joe\r\n;\r\n";
  struct Case {
    const char* name;
    std::function<void(RefusingPlatform&, const ScratchDir&)> arrange;
    std::string err;        // behind the banner; DIR stands for the directory
    bool moved;             // the old file is in the backup
  } cases[] = {
      {"the old backup cannot be deleted",
       [](RefusingPlatform&, const ScratchDir& dir) { std::filesystem::create_directory(dir / "twts.BAK"); },
       "Unable to delete backup DIRtwts.BAK: Is a directory\n", false},
      {"the file cannot be moved to its backup", [](RefusingPlatform& p, const ScratchDir&) { p.refuseRename = true; },
       "Unable to rename DIRtwts.cfg to DIRtwts.BAK: Invalid cross-device link\n", false},
      {"the new file cannot be made", [](RefusingPlatform& p, const ScratchDir&) { p.refuseCreate = true; },
       "DIRtwts.cfg: Permission denied\nThe old file is kept as DIRtwts.BAK\n", true},
      {"the new file cannot be written", [](RefusingPlatform& p, const ScratchDir&) { p.failWriteAt = 1; },
       "Unable to write DIRtwts.cfg: No space left on device\nThe old file is kept as DIRtwts.BAK\n", true},
      {"the new file cannot be synced", [](RefusingPlatform& p, const ScratchDir&) { p.failSyncAt = 1; },
       "Unable to write DIRtwts.cfg: No space left on device\nThe old file is kept as DIRtwts.BAK\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    RefusingPlatform platform;
    WriteFileBytes(dir / "twts.cfg", old);
    c.arrange(platform, dir);
    std::ostringstream err;
    EXPECT_EQ(RunTranslator(platform, {dir / "twts.cfg"}, err), 1);
    std::string expected = c.err;
    for (size_t at; (at = expected.find("DIR")) != std::string::npos;) expected.replace(at, 3, dir.path());
    EXPECT_EQ(err.str(), "TWTS122 v1.0 Version 1 to 2 Configuration Translator\n" + expected);
    if (c.moved) {
      EXPECT_EQ(ReadFileBytes(dir / "twts.BAK"), old);
    } else {
      EXPECT_EQ(ReadFileBytes(dir / "twts.cfg"), old);
    }
  }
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

// A backup that cannot be deleted is named as such (not "File exists" from
// the rename behind it); the file stays as it was.
TEST(TranslatorProgram, RefusedDeleteOfTheBackupIsNamed) {
  ScratchDir dir;
  WriteFileBytes(dir / "twts.cfg", "VERSION 1.0\r\n;\r\n");
  std::filesystem::create_directory(dir / "twts.BAK");
  std::string cmd = std::string(TW_BIN_DIR) + "/twts122 " + dir / "twts.cfg" + " 2>" + dir / "err" +
                    " >" + dir / "out";
  EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 1);
  EXPECT_EQ(ReadFileBytes(dir / "err"), "TWTS122 v1.0 Version 1 to 2 Configuration Translator\n"
                                        "Unable to delete backup " + dir / "twts.BAK: Is a directory\n");
  EXPECT_EQ(ReadFileBytes(dir / "twts.cfg"), "VERSION 1.0\r\n;\r\n");
}

}  // namespace
}  // namespace tw::translate
