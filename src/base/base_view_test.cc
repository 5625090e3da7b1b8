// twbase list and show on a scratch base.

#include <gtest/gtest.h>

#include <string>

#include "base/testing/base_builder.h"
#include "base/testing/base_fixture.h"

namespace tw::base {
namespace {

using testing::BaseBuilder;
using testing::BaseMessage;
using testing::Ran;

class ViewTest : public testing::BaseFixture {
 protected:
  ViewTest() {
    BaseBuilder(5)
        .Seed()
        .Add({.from = "Jane Doe", .to = "All", .subject = "Hello"})
        .Add({.date = "12-31-94 23:59:59", .from = "Joe Sysop", .to = "Jane Doe", .subject = "<NM>C2:250/1 Re",
              .text = "Dear Jane,\1\1tab\there, escape \x1B[2J here.\1-- \x82t\xE9\1",
              .sent = true, .isPrivate = true, .killSent = true})
        .Add({.subject = "", .netmail = false})
        .WriteTo(dir.path());
  }
};

TEST_F(ViewTest, ListShowsOneLinePerRecord) {
  Ran ran = Run({"list", "DIR", "5"});
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out,
            "   Msg  Date               From                            To                              "
            "Subject                                   Flags\n"
            "     1  07-21-92 22:22:22   Version 2.00                   Joe Sysop                       "
            "Seed Message                              sent\n"
            "     2  03-07-26 13:58:00  Jane Doe                        All                             "
            "Hello                                     netmail\n"
            "     3  12-31-94 23:59:59  Joe Sysop                       Jane Doe                        "
            "<NM>C2:250/1 Re                           netmail sent private kill-sent\n"
            "     4  03-07-26 13:58:00  Jane Doe                        All                             "
            "                                          -\n");
}

TEST_F(ViewTest, ListTellsOfBytesBehindTheLastRecord) {
  std::string ptr = File(5, BaseFile::kPtr) + std::string(10, 'z');
  tw::testing::WriteFileBytes(BaseFileName(dir.path(), 5, BaseFile::kPtr), ptr);
  Ran ran = Run({"list", "DIR", "5"});
  EXPECT_EQ(ran.code, 0);
  EXPECT_NE(ran.out.find("\n     4  "), std::string::npos);
  EXPECT_NE(ran.out.find("(10 bytes behind the last whole record; twbase check tells more)\n"),
            std::string::npos);
}

TEST_F(ViewTest, ShowGivesTheTextWithItsLineEnds) {
  Ran ran = Run({"show", "DIR", "5", "3"});
  EXPECT_EQ(ran.code, 0);
  // Control bytes are shown, not sent to the terminal.
  EXPECT_EQ(ran.out,
            "Message #3 of conference 5\n"
            "Date:    12-31-94 23:59:59\n"
            "From:    Joe Sysop\n"
            "To:      Jane Doe\n"
            "Subject: <NM>C2:250/1 Re\n"
            "Flags:   netmail sent private kill-sent\n"
            "Blocks:  1 from block 2\n"
            "\n"
            "Dear Jane,\n"
            "\n"
            "tab\there, escape ^[[2J here.\n"
            "-- \x82t\xE9\n");
}

TEST_F(ViewTest, ShowFindsNumbersThatDoNotStartAtOne) {
  BaseBuilder builder(7);
  for (int i = 0; i < 3; ++i) builder.Add({.subject = "Message " + std::to_string(i)});
  ConferenceImage image = builder.Image();
  for (size_t k = 0; k < 3; ++k) {
    testing::SetU32(*image.ptr, k * kPointerRecordSize + ptr::kNumber, static_cast<uint32_t>(100 + 10 * k));
  }
  builder.WriteTo(dir.path(), image);
  Ran ran = Run({"show", "DIR", "7", "120"});
  EXPECT_EQ(ran.code, 0);
  EXPECT_NE(ran.out.find("Subject: Message 2\n"), std::string::npos);
}

TEST_F(ViewTest, WhatIsNotThere) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"show", "DIR", "5", "9"}, "There is no message #9 in conference 5.\n"},
      {{"list", "DIR", "6"}, "There is no conference 6 in " + dir.path() + " (no TWMSG06.PTR).\n"},
      {{"show", "DIR", "6", "1"}, "There is no conference 6 in " + dir.path() + " (no TWMSG06.PTR).\n"},
  };
  for (const Case& c : cases) {
    Ran ran = Run(c.args);
    EXPECT_EQ(ran.code, 1) << c.args[1];
    EXPECT_EQ(ran.out, c.out);
  }
}

TEST_F(ViewTest, ShowTellsOfATextCutShortByTheDataFile) {
  std::string dat = File(5, BaseFile::kDat);
  tw::testing::WriteFileBytes(BaseFileName(dir.path(), 5, BaseFile::kDat), dat.substr(0, 2 * kBlockSize));
  Ran ran = Run({"show", "DIR", "5", "3"});
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.out.find("(the data file ends inside this message's blocks)\n"), std::string::npos);
}

TEST_F(ViewTest, RecordLockedByAnotherProgramIsTold) {
  platform.refuseLocks = 1000;
  Ran ran = Run({"list", "DIR", "5"});
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.out.find("Record 0 could not be read.\n"), std::string::npos);
  EXPECT_NE(ran.out.find("Unable to lock record: "), std::string::npos);
}

}  // namespace
}  // namespace tw::base
