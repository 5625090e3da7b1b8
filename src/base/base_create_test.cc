// twbase create: a conference made as the editor makes it, so that the
// tosser can append to it before anyone has posted there.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/base_check.h"
#include "base/testing/base_fixture.h"

namespace tw::base {
namespace {

using testing::Ran;

class CreateTest : public testing::BaseFixture {
 protected:
  ConferenceImage Image(int conference) const {
    return {File(conference, BaseFile::kPtr), File(conference, BaseFile::kDat), File(conference, BaseFile::kIdx)};
  }
};

TEST_F(CreateTest, MissingConferenceGetsTheSeedAndAnEmptyIndex) {
  Ran ran = Run({"create", "DIR", "7"});
  ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
  EXPECT_EQ(ran.out, "Conference 7 created with its seed message.\n");
  EXPECT_EQ(File(7, BaseFile::kPtr).size(), 256u);
  EXPECT_EQ(File(7, BaseFile::kDat).size(), 128u);
  EXPECT_EQ(File(7, BaseFile::kIdx), "");
  EXPECT_TRUE(FindFaults(7, Image(7)).empty());
}

TEST_F(CreateTest, AWholeConferenceIsLeftAsItIs) {
  ASSERT_EQ(Run({"create", "DIR", "7"}).code, 0);
  ASSERT_EQ(Run({"post", "DIR", "7", "--from", "Jane Doe", "--to", "All", "--subject", "Hi", "--text", "Hello",
                 "--echo"})
                .code,
            0);
  std::string ptr = File(7, BaseFile::kPtr);
  Ran ran = Run({"create", "DIR", "7"});
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out, "Conference 7 is there already.\n");
  EXPECT_EQ(File(7, BaseFile::kPtr), ptr);
}

TEST_F(CreateTest, HalfAConferenceIsNotCompleted) {
  tw::testing::WriteFileBytes(BaseFileName(dir.path(), 7, BaseFile::kPtr), std::string(256, '\0'));
  Ran ran = Run({"create", "DIR", "7"});
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.out, "TWMSG07.DAT is missing while TWMSG07.PTR is there; nothing posted.\n");
  EXPECT_FALSE(std::filesystem::exists(BaseFileName(dir.path(), 7, BaseFile::kDat)));
}

TEST_F(CreateTest, TakesNoMoreArguments) {
  Ran ran = Run({"create", "DIR", "7", "extra"});
  EXPECT_EQ(ran.code, 2);
  EXPECT_NE(ran.err.find("unexpected argument extra"), std::string::npos);
}

// create --all: every conference that an area keeps in the message base,
// each once; what is there is left alone, and one that cannot be made
// does not stop the others.
TEST_F(CreateTest, AllMakesEveryConferenceOfTheConfiguration) {
  tw::testing::WriteFileBytes(dir / "twts.cfg",
                              "VERSION 4.0\nPrimary 1:100/1\nSysop Joe Sysop\nTarnwick " + dir.path() +
                                  "\n"
                                  "Area 3 0 9 1:100/1.0\n"
                                  "Area 3 0 3 BADMSG\n"
                                  "Area 2 4 4 DUPLICATES\n"
                                  "Area 2 1 1 DEMO.CHAT\n"
                                  "Area 6 2 2 /files/ DEMO.DUAL\n"
                                  "Area 2 5 1 DEMO.AGAIN\n"
                                  "Area 4 6 /files/ DEMO.FILES\n"
                                  "Area 2 7 12 DEMO.HALF\n");
  ASSERT_EQ(Run({"create", "DIR", "4"}).code, 0);
  ASSERT_EQ(Run({"post", "DIR", "4", "--from", "A", "--to", "B", "--subject", "Hi", "--text", "x", "--echo"}).code,
            0);
  const std::string four = File(4, BaseFile::kPtr) + File(4, BaseFile::kDat) + File(4, BaseFile::kIdx);
  tw::testing::WriteFileBytes(BaseFileName(dir.path(), 12, BaseFile::kPtr), std::string(256, '\0'));

  Ran ran = Run({"-C", dir / "twts.cfg", "create", "--all"});
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.out,
            "Conference 9 created with its seed message.\n"
            "Conference 3 created with its seed message.\n"
            "Conference 4 is there already.\n"
            "Conference 1 created with its seed message.\n"
            "Conference 2 created with its seed message.\n"
            "TWMSG12.DAT is missing while TWMSG12.PTR is there; nothing posted.\n");
  EXPECT_EQ(ran.err, "");
  for (int conference : {1, 2, 3, 9}) {
    EXPECT_EQ(File(conference, BaseFile::kPtr).size(), 256u) << conference;
    EXPECT_EQ(File(conference, BaseFile::kDat).size(), 128u) << conference;
    EXPECT_EQ(File(conference, BaseFile::kIdx), "") << conference;
    EXPECT_TRUE(FindFaults(conference, Image(conference)).empty()) << conference;
    EXPECT_EQ(File(conference, BaseFile::kPtr).substr(ptr::kTo, 10), std::string("\x09Joe Sysop"));
  }
  EXPECT_EQ(File(4, BaseFile::kPtr) + File(4, BaseFile::kDat) + File(4, BaseFile::kIdx), four);
  EXPECT_FALSE(std::filesystem::exists(BaseFileName(dir.path(), 6, BaseFile::kPtr)));
  EXPECT_FALSE(std::filesystem::exists(BaseFileName(dir.path(), 12, BaseFile::kDat)));

  // Again, with the half conference mended: nothing left to make.
  std::filesystem::remove(BaseFileName(dir.path(), 12, BaseFile::kPtr));
  ASSERT_EQ(Run({"-C", dir / "twts.cfg", "create", "--all"}).code, 0);
  ran = Run({"-C", dir / "twts.cfg", "create", "--all"});
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out,
            "Conference 9 is there already.\n"
            "Conference 3 is there already.\n"
            "Conference 4 is there already.\n"
            "Conference 1 is there already.\n"
            "Conference 2 is there already.\n"
            "Conference 12 is there already.\n");
}

TEST_F(CreateTest, AllWithoutAPlaceOrAnythingToMake) {
  const std::string kNoDirectoryLogged = "- 07 Mar 14:03:09 TBAS No message directory specified\r\n";
  struct Case {
    std::string cfg;
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {"Tarnwick " + (dir / "none") + "\nArea 2 1 1 DEMO.CHAT\n", {"create", "--all"}, 1,
       "Unable to use the message directory " + (dir / "none/") + ": No such file or directory\n", ""},
      {"Tarnwick " + (dir / "twts.cfg") + "\nArea 2 1 1 DEMO.CHAT\n", {"create", "--all"}, 1,
       "Unable to use the message directory " + (dir / "twts.cfg/") + ": Not a directory\n", ""},
      {"Tarnwick " + dir.path() + "\nArea 4 1 /files/ DEMO.FILES\n", {"create", "--all"}, 0,
       "No area of " + (dir / "twts.cfg") + " is kept in the message base; nothing to create.\n", ""},
      // The configuration's own reader logs the missing line (to standard output without LOGFILE).
      {"Area 2 1 1 DEMO.CHAT\n", {"create", "--all"}, 2, kNoDirectoryLogged,
       "twbase: " + (dir / "twts.cfg") +
           " names no message directory (no Tarnwick line); give DIR before the conference\n"},
      {"Area 2 1 1 DEMO.CHAT\n", {"list", "1"}, 2, kNoDirectoryLogged,
       "twbase: " + (dir / "twts.cfg") +
           " names no message directory (no Tarnwick line); give DIR before the conference\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cfg);
    tw::testing::WriteFileBytes(dir / "twts.cfg", "VERSION 4.0\nPrimary 1:100/1\n" + c.cfg);
    std::vector<std::string> args = {"-C" + (dir / "twts.cfg")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran ran = Run(args);
    EXPECT_EQ(ran.code, c.code);
    EXPECT_EQ(ran.out, c.out);
    EXPECT_EQ(ran.err, c.err);
  }
  EXPECT_FALSE(std::filesystem::exists(BaseFileName(dir.path(), 1, BaseFile::kPtr)));
}

}  // namespace
}  // namespace tw::base
