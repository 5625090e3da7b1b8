// The twbase program itself, as a person runs it: the base found through
// the configuration, a text piped in, and the conferences of a new system
// made in one go.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/base_check.h"
#include "base/testing/base_builder.h"
#include "common/msgbase/base_files.h"
#include "common/testing/fake_platform.h"
#include "common/testing/program_run.h"

namespace tw::base {
namespace {

using tw::testing::ReadFileBytes;
using tw::testing::RunResult;
using tw::testing::WriteFileBytes;

class BaseProgram : public ::testing::Test {
 protected:
  BaseProgram() {
    std::filesystem::create_directory(dir / "msgs");
    WriteFileBytes(dir / "twts.cfg", "VERSION 4.1\nPrimary 1:100/1\nSysop Joe Sysop\nTarnwick " + (dir / "msgs") +
                                         "\nLOGFILE " + (dir / "tw.log") +
                                         "\nArea 3 0 9 1:100/1.0\nArea 2 1 1 DEMO.CHAT\n");
  }

  // twbase with args in the scratch directory; with input, its standard
  // input is a pipe that gives those bytes (else the null device).
  RunResult Run(const std::vector<std::string>& args, const std::string* input = nullptr) {
    const std::string twbase = std::string(TW_BIN_DIR) + "/twbase";
    tw::testing::StartedProgram started;
    if (input == nullptr) {
      started = tw::testing::StartProgram(twbase, args, dir.path(), "", tw::testing::ErrStream::kPipe);
    } else {
      WriteFileBytes(dir / "input", *input);
      std::vector<std::string> shell = {"-c", "cat -- \"$0\" | \"$@\"", dir / "input", twbase};
      shell.insert(shell.end(), args.begin(), args.end());
      started = tw::testing::StartProgram("/bin/sh", shell, dir.path(), "", tw::testing::ErrStream::kPipe);
    }
    EXPECT_GT(started.pid, 0);
    return tw::testing::FinishProgram(started);
  }
  std::string File(int conference, BaseFile which) {
    return ReadFileBytes(BaseFileName(dir / "msgs/", conference, which));
  }

  tw::testing::ScratchDir dir;
};

TEST_F(BaseProgram, ConferencesOfANewSystemThenAPostPipedInThenTheList) {
  RunResult created = Run({"-C", "twts.cfg", "create", "--all"});
  EXPECT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(created.out,
            "Conference 9 created with its seed message.\nConference 1 created with its seed message.\n");
  EXPECT_EQ(created.err, "");
  for (int conference : {1, 9}) {
    EXPECT_EQ(File(conference, BaseFile::kPtr).size(), 256u);
    EXPECT_EQ(File(conference, BaseFile::kDat).size(), 128u);
    EXPECT_EQ(File(conference, BaseFile::kIdx), "");
  }

  const std::string text = "First line\nsecond line\n";
  RunResult posted = Run({"-C", "twts.cfg", "post", "1", "--from", "Jane Doe", "--to", "All", "--subject",
                          "Piped", "--echo"},
                         &text);
  EXPECT_EQ(posted.exitCode, 0) << posted.err;
  EXPECT_EQ(posted.out, "Message #2 posted in conference 1.\n");
  const std::string block = "\x16" "First line\x01second line\x01";
  EXPECT_EQ(File(1, BaseFile::kDat).substr(128, block.size()), block);

  const std::string more = "Dash\n";
  RunResult dashed = Run({"-Ctwts.cfg", "post", "1", "--from", "Joe Sysop", "--to", "Jane Doe", "--subject",
                          "Re: Piped", "--file", "-", "--echo", "--private"},
                         &more);
  EXPECT_EQ(dashed.exitCode, 0) << dashed.err;
  EXPECT_EQ(File(1, BaseFile::kDat).substr(256, 6), "\x04" "Dash\x01");

  RunResult listed = Run({"-C", "twts.cfg", "list", "1"});
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  const std::string date = ReadFileBytes(BaseFileName(dir / "msgs/", 1, BaseFile::kPtr)).substr(257, 8);
  EXPECT_EQ(listed.out,
            "Conference 1: echomail DEMO.CHAT\n"
            "   Msg Date     From           To           Subject                  Flags\n"
            "     1 07-21-92  Version 2.00  Joe Sysop    Seed Message             sent\n"
            "     2 " + date + " Jane Doe       All          Piped                    unsent\n"
            "     3 " + date + " Joe Sysop      Jane Doe     Re: Piped                unsent P\n");
  EXPECT_EQ(listed.err, "");
  ConferenceImage image{File(1, BaseFile::kPtr), File(1, BaseFile::kDat), File(1, BaseFile::kIdx)};
  EXPECT_TRUE(FindFaults(1, image).empty());
}

TEST_F(BaseProgram, PostsThatAreRefusedTouchNothing) {
  const std::string text = "Hello\n";
  struct Case {
    std::vector<std::string> args;
    bool piped;
    std::string err;
  } cases[] = {
      // From cron: no text given, and the input is the null device.
      {{"-C", "twts.cfg", "post", "1", "--from", "A", "--to", "B", "--subject", "Hi", "--echo"}, false,
       "twbase: no text on the standard input; give --text or --file (--text \"\" for an empty message)\n"},
      {{"-C", "twts.cfg", "post", "5", "--from", "A", "--to", "B", "--subject", "Hi", "--echo"}, true,
       "twbase: no area of twts.cfg is conference 5; nothing posted\n"
       "        (--create posts there all the same, making the conference when it is missing)\n"},
  };
  for (const Case& c : cases) {
    RunResult ran = Run(c.args, c.piped ? &text : nullptr);
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_EQ(ran.err, c.err);
    EXPECT_EQ(ran.out, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "msgs"));
  EXPECT_EQ(ReadFileBytes(dir / "tw.log"), "");  // opened by the configuration's reader, nothing logged
}

}  // namespace
}  // namespace tw::base
