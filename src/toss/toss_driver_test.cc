#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/msgbase/base_files.h"
#include "common/testing/fake_platform.h"
#include "common/testing/packet_builder.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

namespace fs = std::filesystem;
using tw::testing::WriteFileBytes;

// RunToss in this process on the fake platform, in a scratch working
// directory; the configuration is named with -C.
class TossDriverTest : public ::testing::Test {
 protected:
  // A configuration with nothing configured; tests that need more write their own.
  TossDriverTest() : rt_(platform_, kLogTag), saved_(fs::current_path()) {
    fs::current_path(dir_.path());
    WriteFileBytes(dir_ / "twts.cfg", "VERSION 4.0\n");
  }
  ~TossDriverTest() override { fs::current_path(saved_); }

  int Run(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"twtoss", "-C" + dir_ / "twts.cfg"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return RunToss(rt_, static_cast<int>(argv.size()), argv.data());
  }
  const std::string& Console() const { return platform_.fakeConsole.text; }
  bool Logged(const std::string& line) const {
    return Console().find(" TTOS " + line + "\r\n") != std::string::npos;
  }

  testing::ScratchDir dir_;
  testing::FakePlatform platform_;
  Runtime rt_;
  fs::path saved_;
};

TEST_F(TossDriverTest, BannerPiecesInTheirColoursThenTheWindow) {
  EXPECT_EQ(Run(), 0);
  const std::string banner = std::string("<clear>") + "<attr 1F> TWToss v2.61\xE1 " + "- " +
                             "<attr 1E>TARNWICK" + "<attr 17>(tm)" + "<attr 1F> FTN-Compatible Message Tosser \r\n" +
                             "<attr 8C> Released Beta Version \xFE USE AT OWN RISK! \xFE Please report errors\r\n" +
                             "<attr 03>" + std::string(35, '\xC4') + "[ Compiled: " + "<attr 0B>Dec 02 1994 " +
                             "<attr 03>at " + "<attr 0B>17:35:42 " + "<attr 03>]" + std::string(8, '\xC4') +
                             "\r\n<window 6-23><attr 07>";
  EXPECT_EQ(Console().substr(0, banner.size()), banner);
}

TEST_F(TossDriverTest, EndReportWithTheRunTimeRounded) {
  platform_.elapsed = 2.6;
  WriteFileBytes("a.pkt", tw::testing::PacketBuilder().Netmail("Nowhere to go\r").Bytes());
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(Console().find("\r\nTWToss v2.61\xE1 ends, 1 msgs, 1 bad, 0 dupes, 3 seconds, rc = 0.\r\n"),
            std::string::npos)
      << Console();
  EXPECT_TRUE(Logged("Minimum core remaining = 123456 bytes."));
  EXPECT_TRUE(Logged("1 msgs, 1 bad, 0 dupes, 3 seconds."));
  EXPECT_TRUE(Logged("End, TWToss v2.61\xE1 rc=0"));
  EXPECT_TRUE(Logged("No badmsg area, a.pkt kept"));
}

TEST_F(TossDriverTest, ConfigurationOfVersionThree) {
  WriteFileBytes("twts.cfg", "VERSION 3.0\n");
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Console().find("Start, "), std::string::npos);
  EXPECT_NE(Console().find(" ends, 0 msgs, 0 bad, 0 dupes, 0 seconds, rc = -1.\r\n"), std::string::npos);
  EXPECT_TRUE(Logged("End, TWToss v2.61\xE1 rc=-1"));
}

TEST_F(TossDriverTest, NoMemoryForTheReadBufferEndsWithTwo) {
  platform_.failAllocations = true;
  WriteFileBytes("a.pkt", tw::testing::PacketBuilder().Netmail("Stays\r").Bytes());
  EXPECT_EQ(Run(), 2);
  EXPECT_TRUE(Logged("Error in malloc()"));
  EXPECT_TRUE(Logged("End, TWToss v2.61\xE1 rc=2"));
  EXPECT_TRUE(platform_.Exists("a.pkt"));
}

// The operator's '!' ends the run with exit code 3, through the end step:
// the end lines are written, the stuck duplicate file is not waited for
// again, and the packet stays for the next run.
TEST_F(TossDriverTest, OperatorEndsAStuckDuplicateFileLockThroughTheEndStep) {
  WriteFileBytes("twts.cfg", "VERSION 4.0\nPrimary 1:2/4\nTarnwick " + dir_.path() + "\nArea 2 1 1 TEST\n");
  rt_.cfg.messageDir = dir_.path();
  ASSERT_EQ(CreateSeedBase(rt_, 1), 0);
  WriteFileBytes(BaseFileName(dir_.path(), 1, BaseFile::kIdx), "");
  WriteFileBytes(dir_ / "CHECK01.DUP", std::string(8028, '\0'));
  tw::testing::PacketBuilder b;
  b.Echo("TEST", "Waiting for the file\r");
  WriteFileBytes("a.pkt", b.Bytes());
  platform_.refuseLocks = 1000000;
  platform_.fakeConsole.terminal = true;
  platform_.onSleep = [&](int n) {
    if (n == 3) platform_.fakeConsole.keys.push_back('!');
  };
  // Waiting again in the end step would never end: no second '!' comes.
  EXPECT_EQ(Run(), 3);
  EXPECT_TRUE(Logged("Sticky Lock cancelled"));
  EXPECT_TRUE(Logged("End, TWToss v2.61\xE1 rc=3"));
  EXPECT_NE(Console().find(" ends, 1 msgs, 0 bad, 0 dupes, 11 seconds, rc = 3.\r\n"), std::string::npos) << Console();
  EXPECT_TRUE(platform_.Exists("a.pkt"));
}

TEST_F(TossDriverTest, InterruptBeforeTheFirstPacketTakesNoneAndEndsWith254) {
  WriteFileBytes("a.pkt", tw::testing::PacketBuilder().Netmail("Stays\r").Bytes());
  platform_.interrupted = true;
  EXPECT_EQ(Run(), 254);
  EXPECT_TRUE(platform_.Exists("a.pkt"));
  EXPECT_NE(Console().find("\r\n*** Interrupted by user ***\r\n"), std::string::npos) << Console();
  EXPECT_TRUE(Logged("Interrupted by user."));
  EXPECT_NE(Console().find(" ends, 0 msgs, 0 bad, 0 dupes, 0 seconds, rc = 0.\r\n"), std::string::npos);
  EXPECT_TRUE(Logged("End, TWToss v2.61\xE1 rc=0"));
}

// Another run tosses the named files between our listing and our claim.
class TossedMeanwhile : public tw::testing::FakePlatform {
 public:
  Result<File> OpenClaimed(const std::string& path, OpenMode mode) override {
    if (vanish.erase(path) != 0) (void)Remove(path);
    return FakePlatform::OpenClaimed(path, mode);
  }
  std::set<std::string> vanish;
};

TEST(TossDriverClaimTest, FilesGoneBeforeTheirClaimArePassedByQuietly) {
  testing::ScratchDir dir;
  const fs::path saved = fs::current_path();
  fs::current_path(dir.path());
  fs::create_directory("in");
  WriteFileBytes("twts.cfg", "VERSION 4.0\nPrimary 1:2/4\nTarnwick " + dir.path() + "\nInbound in/\n");
  WriteFileBytes("a.pkt", tw::testing::PacketBuilder().Netmail("Tossed by the other run\r").Bytes());
  WriteFileBytes("in/b.pkt", tw::testing::PacketBuilder().Netmail("Tossed by the other run\r").Bytes());
  WriteFileBytes("in/x.MO0", "PK\x03\x04 unpacked by the other run");
  TossedMeanwhile platform;
  platform.vanish = {"a.pkt", "in/b.pkt", "in/x.MO0"};
  Runtime rt(platform, kLogTag);
  const std::string config = "-C" + dir / "twts.cfg";
  const char* argv[] = {"twtoss", config.c_str()};
  EXPECT_EQ(RunToss(rt, 2, argv), 0);
  const std::string console = platform.fakeConsole.text;
  fs::current_path(saved);
  EXPECT_TRUE(platform.vanish.empty());
  EXPECT_EQ(console.find("Renaming"), std::string::npos) << console;
  EXPECT_EQ(console.find("Problem"), std::string::npos) << console;
  EXPECT_EQ(console.find("Tossing"), std::string::npos) << console;
  EXPECT_EQ(console.find("Processing bundle"), std::string::npos) << console;
  EXPECT_FALSE(fs::exists(dir / "a.BA0"));
  EXPECT_FALSE(fs::exists(dir / "in/x.BA0"));
}

}  // namespace
}  // namespace tw::toss
