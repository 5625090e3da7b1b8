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

}  // namespace
}  // namespace tw::base
