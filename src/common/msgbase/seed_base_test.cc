#include <filesystem>

#include <gtest/gtest.h>

#include "common/msgbase/base_files.h"
#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::FakePlatform;
using testing::ReadFileBytes;
using testing::ScratchDir;

class SeedBaseTest : public ::testing::Test {
 protected:
  SeedBaseTest() : rt(platform, "TCFG") {
    rt.cfg.messageDir = dir.path();
    rt.cfg.sysopName = "Jane Sysop";
  }
  ScratchDir dir;
  FakePlatform platform;
  Runtime rt;
};

TEST(BaseFileName, ConferenceHasAtLeastTwoDigits) {
  EXPECT_EQ(BaseFileName("/bbs/msgs/", 5, BaseFile::kPtr), "/bbs/msgs/TWMSG05.PTR");
  EXPECT_EQ(BaseFileName("/bbs/msgs/", 5, BaseFile::kDat), "/bbs/msgs/TWMSG05.DAT");
  EXPECT_EQ(BaseFileName("/bbs/msgs/", 42, BaseFile::kIdx), "/bbs/msgs/TWMSG42.IDX");
  EXPECT_EQ(BaseFileName("M", 100, BaseFile::kPtr), "MTWMSG100.PTR") << "a plain prefix";
  EXPECT_EQ(BaseFileName("", 255, BaseFile::kDat), "TWMSG255.DAT");
}

TEST_F(SeedBaseTest, FindBaseFileIgnoresLetterCase) {
  testing::WriteFileBytes(dir / "twmsg07.ptr", "");
  EXPECT_EQ(FindBaseFile(rt, 7, BaseFile::kPtr), dir / "twmsg07.ptr");
  EXPECT_EQ(FindBaseFile(rt, 7, BaseFile::kDat), dir / "TWMSG07.DAT");
}

TEST_F(SeedBaseTest, SeedFilesHoldExactlyTheSeedMessage) {
  testing::WriteFileBytes(dir / "TWMSG05.PTR", std::string(1000, 'z'));  // replaced
  ASSERT_EQ(CreateSeedBase(rt, 5), 0);

  std::string ptr;
  ptr += "\x11" "07-21-92 22:22:22";           // 0: date
  ptr += "\x0E" " Version 2.00 ";              // 18: from
  ptr.resize(49, '\0');
  ptr += "\x0A" "Jane Sysop";                  // 49: to
  ptr.resize(111, '\0');                       // 80: second to, empty
  ptr += "\x0C" "Seed Message";                // 111: subject
  ptr.resize(152, '\0');
  ptr += std::string("\x00\x01\x00\x00\x00\x00\x00\x01", 8);  // 152..159: sent, seed
  ptr += std::string("\x00\x00\x01\x00\x05\x00", 6);          // first block 0, 1 block, conference 5
  ptr += std::string("\x01\x00\x00\x00\x01\x00\x00\x00", 8);  // number 1, twice
  ptr.resize(256, '\0');
  EXPECT_EQ(ReadFileBytes(dir / "TWMSG05.PTR"), ptr);

  std::string dat = "\x12" "\x01\x01\x01" "Seed Message" "\x01\x01\x01" + std::string(109, '$');
  EXPECT_EQ(ReadFileBytes(dir / "TWMSG05.DAT"), dat);
  EXPECT_FALSE(platform.Exists(dir / "TWMSG05.IDX"));
}

TEST_F(SeedBaseTest, LongSysopNameIsCutToTheField) {
  rt.cfg.sysopName = std::string(35, 'S');
  ASSERT_EQ(CreateSeedBase(rt, 100), 0);
  std::string ptr = ReadFileBytes(dir / "TWMSG100.PTR");
  ASSERT_EQ(ptr.size(), 256u);
  EXPECT_EQ(ptr.substr(49, 32), "\x1E" + std::string(30, 'S') + '\0');
  EXPECT_EQ(ptr.substr(164, 2), std::string("\x64\x00", 2));
}

TEST_F(SeedBaseTest, MissingDirectoryFails) {
  rt.cfg.messageDir = dir / "missing/";
  EXPECT_EQ(CreateSeedBase(rt, 5), -1);
}

TEST_F(SeedBaseTest, DataFileThatCannotBeCreatedLeavesThePointerFile) {
  ASSERT_TRUE(std::filesystem::create_directory(dir / "TWMSG05.DAT"));
  EXPECT_EQ(CreateSeedBase(rt, 5), -1);
  EXPECT_EQ(ReadFileBytes(dir / "TWMSG05.PTR").size(), 256u);
}

}  // namespace
}  // namespace tw
