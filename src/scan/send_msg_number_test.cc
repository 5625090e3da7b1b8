#include "scan/send_msg_number.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/testing/fake_platform.h"

namespace tw::scan {
namespace {

using tw::testing::FakePlatform;
using tw::testing::ReadFileBytes;
using tw::testing::ScratchDir;
using tw::testing::WriteFileBytes;

struct NumberCase {
  const char* name;
  std::vector<std::string> files;
  int expected;
};

class NextMessageNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NextMessageNumberTest, TakesTheHighestLeadingNumberPlusOne) {
  FakePlatform platform;
  ScratchDir dir;
  for (const std::string& f : GetParam().files) WriteFileBytes(dir / f, "x");
  EXPECT_EQ(NextMessageNumber(platform, dir.path()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, NextMessageNumberTest,
    ::testing::Values(
        NumberCase{"Empty", {}, 1},
        NumberCase{"NumbersAndAWord", {"5.MSG", "17.MSG", "README.MSG"}, 18},
        NumberCase{"LowerCaseCounts", {"3.MSG", "40.msg"}, 41},
        NumberCase{"LeadingZeros", {"0123.MSG"}, 124},
        NumberCase{"DigitsThenLetters", {"12ab.MSG"}, 13},
        NumberCase{"OtherEndingsIgnored", {"99.PKT", "98.MSG.BAK", "2.MSG"}, 3},
        NumberCase{"TenDigitsIgnored", {"1234567890.MSG", "8.MSG"}, 9},
        NumberCase{"NineDigitsCount", {"123456789.MSG"}, 123456790}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NextMessageNumber, MissingDirectoryGivesOne) {
  FakePlatform platform;
  ScratchDir dir;
  EXPECT_EQ(NextMessageNumber(platform, dir / "none/"), 1);
}

TEST(CreateNextMessageFile, CreatesTheNextNumberEmpty) {
  FakePlatform platform;
  ScratchDir dir;
  WriteFileBytes(dir / "4.MSG", "old");
  auto made = CreateNextMessageFile(platform, dir.path());
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->number, 5);
  EXPECT_EQ(made->path, dir / "5.MSG");
  EXPECT_TRUE(made->file.is_open());
  EXPECT_EQ(ReadFileBytes(dir / "5.MSG"), "");
  EXPECT_EQ(ReadFileBytes(dir / "4.MSG"), "old");
}

TEST(CreateNextMessageFile, ANameTakenMeanwhileMovesToTheNextNumber) {
  // 3.MSG is no ordinary file, so the listing does not count it, but the
  // name is taken: the file must go to 4.MSG and leave 3.MSG alone.
  FakePlatform platform;
  ScratchDir dir;
  WriteFileBytes(dir / "2.MSG", "two");
  ASSERT_TRUE(platform.MakeTempDirectory(dir / "tmp").ok());
  auto entries = platform.ListDirectory(dir.path());
  std::string tempName;
  for (const auto& e : entries) {
    if (e.directory) tempName = e.name;
  }
  ASSERT_TRUE(platform.RenameNoReplace(dir / tempName, dir / "3.MSG").ok());

  auto made = CreateNextMessageFile(platform, dir.path());
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->number, 4);
  EXPECT_EQ(made->path, dir / "4.MSG");
  EXPECT_TRUE(platform.Stat(dir / "3.MSG")->directory);
}

TEST(CreateNextMessageFile, AMissingDirectoryFailsNamingThePath) {
  FakePlatform platform;
  ScratchDir dir;
  auto made = CreateNextMessageFile(platform, dir / "none/");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.err(), ENOENT);
  EXPECT_EQ(made.status().what(), dir / "none/1.MSG");
}

}  // namespace
}  // namespace tw::scan
