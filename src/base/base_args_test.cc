// twbase's command line: what it accepts, and bad arguments refused with
// the usage text and exit code 2, before any file is touched.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/testing/base_builder.h"
#include "base/testing/base_fixture.h"
#include "common/testing/program_run.h"

namespace tw::base {
namespace {

using testing::Ran;

class ArgsTest : public testing::BaseFixture {};

TEST_F(ArgsTest, BadArgumentsGetTheUsageAndExitTwo) {
  const std::string longName(31, 'n');
  const std::string longSubject(41, 's');
  struct Case {
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {{}, "no command given"},
      {{"-C"}, "-C needs a file name"},
      {{"-C", "tw.cfg"}, "no command given"},
      {{"remove", "DIR", "5"}, "unknown command remove"},
      {{"list"}, "the message directory and the conference are needed"},
      {{"list", "DIR"}, "the conference is needed"},
      {{"list", "5"}, "no message directory: give DIR, or -C with the configuration whose Tarnwick line names it"},
      {{"list", "DIR", "5", "--narrow"}, "unexpected argument --narrow"},
      {{"list", "-C", "tw.cfg", "5"}, "-C goes before the command"},
      {{"list", "DIR", "0"}, "the conference is a number from 1 to 255: 0"},
      {{"list", "DIR", "256"}, "the conference is a number from 1 to 255: 256"},
      {{"list", "DIR", "5x"}, "the conference is a number from 1 to 255: 5x"},
      {{"list", "DIR", "-5"}, "the conference is a number from 1 to 255: -5"},
      {{"list", "DIR", "99999999999999999999"}, "the conference is a number from 1 to 255: 99999999999999999999"},
      {{"list", "DIR", "5", "6"}, "unexpected argument 6"},
      {{"check", "DIR", "5", "--echo"}, "unexpected argument --echo"},
      {{"show", "DIR", "5"}, "show needs one message number"},
      {{"show", "DIR", "5", "1", "2"}, "show needs one message number"},
      {{"show", "DIR", "5", "one"}, "not a message number: one"},
      {{"show", "DIR", "5", "2147483648"}, "not a message number: 2147483648"},
      {{"show", "DIR", "5", "1", "--wide"}, "unexpected argument --wide"},
      {{"create", "DIR", "--all"}, "create --all needs -C with the configuration"},
      {{"-Ctw.cfg", "create", "5", "--all"}, "create --all takes no conference: 5"},
      {{"-Ctw.cfg", "create", "DIR", "5", "--all"}, "unexpected argument 5"},
      {{"-Ctw.cfg", "create", "--every"}, "unexpected argument --every"},
      {{"post", "DIR", "5", "--to", "All", "--subject", "Hi", "--text", "x", "--echo"},
       "post needs --from, --to and --subject"},
      {{"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", "Hi", "--echo"},
       "post needs one of --text and --file, or the text piped in"},
      {{"post", "DIR", "5", "6", "--from", "A", "--to", "B", "--subject", "Hi", "--text", "x"},
       "unexpected argument 6"},
      {{"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", "Hi", "--text", "x", "--file", "f"},
       "post needs one of --text and --file"},
      {{"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", "Hi", "--text"}, "--text needs a value"},
      {{"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", "Hi", "--text", "x", "--crash"},
       "unknown option --crash"},
      {{"post", "DIR", "5", "--from", "", "--to", "B", "--subject", "Hi", "--text", "x"},
       "the from and to names must not be empty"},
      {{"post", "DIR", "5", "--from", longName, "--to", "B", "--subject", "Hi", "--text", "x"},
       "names hold at most 30 characters"},
      {{"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", longSubject, "--text", "x", "--echo"},
       "the subject holds at most 40 characters"},
  };
  for (const Case& c : cases) {
    Ran ran = Run(c.args);
    EXPECT_EQ(ran.code, 2) << c.why;
    EXPECT_EQ(ran.err.substr(0, ran.err.find('\n') + 1), "twbase: " + c.why + "\n");
    EXPECT_NE(ran.err.find("Usage: twbase [-C FILE] list   [DIR] CONF [--wide]\n"), std::string::npos) << c.why;
    EXPECT_EQ(ran.out, "") << c.why;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(ArgsTest, WhatIsAccepted) {
  std::ostringstream err;
  auto post = ParseBaseArguments({"-Ctw.cfg", "post", "/base", "255", "--kill-sent", "--subject", "", "--to",
                                  "B", "--from", std::string(30, 'f'), "--file", "t.txt", "--echo", "--private"},
                                 err);
  ASSERT_TRUE(post.has_value()) << err.str();
  EXPECT_EQ(post->configFile, "tw.cfg");
  EXPECT_EQ(post->command, Command::kPost);
  EXPECT_EQ(post->dir, "/base/");
  EXPECT_EQ(post->conference, 255);
  EXPECT_EQ(post->from, std::string(30, 'f'));
  EXPECT_EQ(post->to, "B");
  EXPECT_EQ(post->subject, "");
  EXPECT_EQ(post->file, "t.txt");
  EXPECT_FALSE(post->text.has_value());
  EXPECT_TRUE(post->echo && post->isPrivate && post->killSent);

  auto show = ParseBaseArguments({"show", "base/", "1", "2147483647"}, err);
  ASSERT_TRUE(show.has_value());
  EXPECT_EQ(show->dir, "base/");
  EXPECT_EQ(show->number, 2147483647);
}

// DIR may be left out when -C names the configuration: the first plain
// argument is DIR when all are given or when it is not a number.
TEST_F(ArgsTest, DirectoryFromTheArgumentsOrTheConfiguration) {
  struct Case {
    std::vector<std::string> args;
    bool inputIsTerminal;
    std::string configFile, dir;
    int conference;
    int32_t number;
    bool wide, all;
  } cases[] = {
      {{"-C", "tw.cfg", "list", "5"}, true, "tw.cfg", "", 5, 0, false, false},
      {{"-Ctw.cfg", "list", "5", "--wide"}, true, "tw.cfg", "", 5, 0, true, false},
      {{"list", "--wide", "base", "5"}, true, "", "base/", 5, 0, true, false},
      {{"-c", "tw.cfg", "check", "base", "5"}, true, "tw.cfg", "base/", 5, 0, false, false},
      {{"-C", "tw.cfg", "show", "5", "7"}, true, "tw.cfg", "", 5, 7, false, false},
      {{"-C", "tw.cfg", "show", "base", "5", "7"}, true, "tw.cfg", "base/", 5, 7, false, false},
      {{"-C", "tw.cfg", "show", "12", "5", "7"}, true, "tw.cfg", "12/", 5, 7, false, false},
      {{"-C", "tw.cfg", "create", "9"}, true, "tw.cfg", "", 9, 0, false, false},
      {{"-C", "tw.cfg", "create", "--all"}, true, "tw.cfg", "", 0, 0, false, true},
      {{"-C", "tw.cfg", "create", "/base", "--all"}, true, "tw.cfg", "/base/", 0, 0, false, true},
      {{"-C", "tw.cfg", "post", "5", "--from", "A", "--to", "B", "--subject", "S", "--text", "x"}, true, "tw.cfg",
       "", 5, 0, false, false},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    auto r = ParseBaseArguments(c.args, err, c.inputIsTerminal);
    ASSERT_TRUE(r.has_value()) << c.args[2] << ": " << err.str();
    EXPECT_EQ(r->configFile, c.configFile);
    EXPECT_EQ(r->dir, c.dir) << c.args[2];
    EXPECT_EQ(r->conference, c.conference) << c.args[2];
    EXPECT_EQ(r->number, c.number);
    EXPECT_EQ(r->wide, c.wide);
    EXPECT_EQ(r->all, c.all);
  }
}

TEST_F(ArgsTest, WhereAPostTakesItsText) {
  const std::vector<std::string> head = {"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", "Hi"};
  struct Case {
    std::vector<std::string> more;
    bool inputIsTerminal;
    std::optional<std::string> text, file;
    bool pipedIn, create;
  } cases[] = {
      {{"--text", "x"}, false, "x", std::nullopt, false, false},
      {{"--file", "t.txt"}, false, std::nullopt, "t.txt", false, false},
      {{"--file", "-"}, true, std::nullopt, "-", false, false},
      {{"--create"}, false, std::nullopt, "-", true, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = head;
    args.insert(args.end(), c.more.begin(), c.more.end());
    std::ostringstream err;
    auto r = ParseBaseArguments(args, err, c.inputIsTerminal);
    ASSERT_TRUE(r.has_value()) << c.more[0] << ": " << err.str();
    EXPECT_EQ(r->text, c.text);
    EXPECT_EQ(r->file, c.file);
    EXPECT_EQ(r->textPipedIn, c.pipedIn);
    EXPECT_EQ(r->create, c.create);
  }
}

TEST_F(ArgsTest, ConfigurationThatIsNotThere) {
  Ran ran = Run({"-C" + dir.path() + "none.cfg", "list", "DIR", "5"});
  EXPECT_EQ(ran.code, 2);
  EXPECT_EQ(ran.err, "twbase: no configuration file " + dir.path() + "none.cfg\n");
}

// The program itself: its exit codes and where its texts go.
TEST_F(ArgsTest, TheProgram) {
  testing::BaseBuilder(5).Seed().WriteTo(dir.path());
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string outStart, errStart;
  } cases[] = {
      {{}, 2, "", "twbase: no command given\nUsage: "},
      {{"check", dir.path(), "5"}, 0, "Conference 5 is sound: 1 message, 1 block, 0 index entries.\n", ""},
      {{"list", dir.path(), "6"}, 1, "There is no conference 6", ""},
  };
  for (const Case& c : cases) {
    tw::testing::StartedProgram started = tw::testing::StartProgram(std::string(TW_BIN_DIR) + "/twbase", c.args, "",
                                                                    "", tw::testing::ErrStream::kPipe);
    ASSERT_GT(started.pid, 0);
    tw::testing::RunResult r = tw::testing::FinishProgram(started);
    ASSERT_LT(r.exitCode, 128) << "ended by a signal";
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart);
    EXPECT_EQ(r.err.substr(0, c.errStart.size()), c.errStart);
  }
}

}  // namespace
}  // namespace tw::base
