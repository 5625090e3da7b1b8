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
            "   Msg Date     From           To           Subject                  Flags\n"
            "     1 07-21-92  Version 2.00  Joe Sysop    Seed Message             sent\n"
            "     2 03-07-26 Jane Doe       All          Hello                    unsent\n"
            "     3 12-31-94 Joe Sysop      Jane Doe     <NM>C2:250/1 Re          sent P K\n"
            "     4 03-07-26 Jane Doe       All                                   local\n");

  Ran wide = Run({"list", "DIR", "5", "--wide"});
  EXPECT_EQ(wide.code, 0);
  EXPECT_EQ(wide.out,
            "   Msg  Date               From                            To                              "
            "Subject                                   Flags\n"
            "     1  07-21-92 22:22:22   Version 2.00                   Joe Sysop                       "
            "Seed Message                              sent\n"
            "     2  03-07-26 13:58:00  Jane Doe                        All                             "
            "Hello                                     unsent\n"
            "     3  12-31-94 23:59:59  Joe Sysop                       Jane Doe                        "
            "<NM>C2:250/1 Re                           sent private kill-sent\n"
            "     4  03-07-26 13:58:00  Jane Doe                        All                             "
            "                                          local\n");
}

// Every field at its longest: the list still fits a terminal of 80
// columns, cutting the texts; --wide shows them whole.
TEST_F(ViewTest, ListFitsEightyColumnsUnlessWide) {
  const std::string from(30, 'f'), to(30, 't'), subject(39, 's');
  BaseBuilder(8)
      .Add({.from = from, .to = to, .subject = subject + "\x1B", .isPrivate = true, .killSent = true})
      .WriteTo(dir.path());
  for (int k = 0; k < 3; ++k) {  // numbers up to six digits keep the width
    tw::testing::BoardMessage m{.from = from, .to = to, .subject = subject, .isPrivate = true, .killSent = true};
    tw::testing::PostAsTheBoard(dir.path(), 8, m, tw::testing::BoardIndex::kAppended);
  }
  std::string ptr = File(8, BaseFile::kPtr);
  testing::SetU32(ptr, 3 * kPointerRecordSize + ptr::kNumber, 999999);
  tw::testing::WriteFileBytes(BaseFileName(dir.path(), 8, BaseFile::kPtr), ptr);

  Ran ran = Run({"list", "DIR", "8"});
  ASSERT_EQ(ran.code, 0);
  size_t lines = 0;
  for (size_t at = 0; at < ran.out.size(); ++lines) {
    size_t end = ran.out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - at, 79u) << ran.out.substr(at, end - at);
    at = end + 1;
  }
  EXPECT_EQ(lines, 5u);
  EXPECT_NE(ran.out.find("     1 03-07-26 ffffffffffffff tttttttttttt ssssssssssssssssssssssss unsent P K\n"),
            std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("\n999999 03-07-26 ffffffffffffff "), std::string::npos) << ran.out;

  Ran wide = Run({"list", "DIR", "8", "--wide"});
  ASSERT_EQ(wide.code, 0);
  EXPECT_NE(wide.out.find("     1  03-07-26 13:58:00  " + from + "  " + to + "  " + subject +
                          "^  unsent private kill-sent\n"),
            std::string::npos)
      << wide.out;
}

// The netmail flag is the board's mark for mail that goes out: tossed
// echomail carries it with the sent flag. With a configuration the list
// names the area, and the flags tell what the scanner will do.
TEST_F(ViewTest, FlagsTellWhatTheScannerDoesAndTheAreaTellsTheKind) {
  tw::testing::WriteFileBytes(dir / "twts.cfg", "VERSION 4.0\nPrimary 1:100/1\nTarnwick " + dir.path() +
                                                   "\nArea 3 0 6 1:100/1.0\nArea 2 1 5 DEMO.CHAT\n"
                                                   "Area 4098 2 7 DEMO.ALL\n");
  BaseBuilder(6)
      .Add({.subject = "<NM>2:250/1 Hi", .netmail = true, .sent = true})
      .Add({.subject = "<NM>2:250/1 Hi", .netmail = true, .sent = false, .isPrivate = true})
      .WriteTo(dir.path());
  BaseBuilder(7)
      .Add({.subject = "Any", .netmail = false, .sent = false})
      .Add({.subject = "Kept", .netmail = true, .sent = false, .noExport = 1})
      .WriteTo(dir.path());
  struct Case {
    int conference;
    std::string title;
    std::vector<std::string> flags;
  } cases[] = {
      // conference 5 (the fixture): an echomail area; its tossed-like records are only "sent"
      {5, "Conference 5: echomail DEMO.CHAT\n", {"sent", "unsent", "sent P K", "local"}},
      {6, "Conference 6: netmail 1:100/1.0\n", {"sent", "unsent P"}},
      // Ignore Sent Flag on Scan: the netmail flag is not needed; byte 158 still keeps one back
      {7, "Conference 7: echomail DEMO.ALL\n", {"unsent", "local"}},
  };
  for (const Case& c : cases) {
    Ran ran = Run({"-C", dir / "twts.cfg", "list", std::to_string(c.conference)});
    ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
    EXPECT_EQ(ran.out.substr(0, c.title.size()), c.title);
    std::vector<std::string> flags;
    for (size_t at = ran.out.find('\n', ran.out.find("Flags\n")) + 1; at < ran.out.size();) {
      size_t end = ran.out.find('\n', at);
      flags.push_back(ran.out.substr(at + 69, end - at - 69));
      at = end + 1;
    }
    EXPECT_EQ(flags, c.flags) << ran.out;
  }
  Ran unnamed = Run({"-C", dir / "twts.cfg", "list", "DIR", "9"});
  EXPECT_EQ(unnamed.code, 1);
  EXPECT_EQ(unnamed.out, "There is no conference 9 in " + dir.path() + " (no TWMSG09.PTR).\n");
  BaseBuilder(9).Seed().WriteTo(dir.path());
  unnamed = Run({"-C", dir / "twts.cfg", "list", "9"});
  EXPECT_EQ(unnamed.out.substr(0, 46), "Conference 9: no area of the configuration\n   ");

  Ran shown = Run({"-C", dir / "twts.cfg", "show", "5", "3"});
  EXPECT_EQ(shown.out.substr(0, shown.out.find("Blocks:")),
            "Message #3 of conference 5 (echomail DEMO.CHAT)\n"
            "Date:    12-31-94 23:59:59\n"
            "From:    Joe Sysop\n"
            "To:      Jane Doe\n"
            "Subject: <NM>C2:250/1 Re\n"
            "Flags:   sent private kill-sent\n");
}

TEST_F(ViewTest, ListTellsOfBytesBehindTheLastRecord) {
  std::string ptr = File(5, BaseFile::kPtr) + std::string(10, 'z');
  tw::testing::WriteFileBytes(BaseFileName(dir.path(), 5, BaseFile::kPtr), ptr);
  Ran ran = Run({"list", "DIR", "5"});
  EXPECT_EQ(ran.code, 0);
  EXPECT_NE(ran.out.find("\n     4 "), std::string::npos);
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
            "Flags:   sent private kill-sent\n"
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
