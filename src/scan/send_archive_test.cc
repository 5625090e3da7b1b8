#include "scan/send_archive.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "scan/send_test_fixture.h"

namespace tw::scan {
namespace {

using testing::CommandOutput;
using testing::SendTest;
using testing::WriteFileBytes;

TEST(PackCommand, ProgramAndArgumentsByLetter) {
  using V = std::vector<std::string>;
  EXPECT_EQ(PackCommand('Z', "/o/B.SA0", "P.PKT"), (V{"zip", "-m", "-j", "/o/B.SA0", "P.PKT"}));
  EXPECT_EQ(PackCommand('z', "/o/B.SA0", "P.PKT"), (V{"zip", "-m", "-j", "/o/B.SA0", "P.PKT"}));
  EXPECT_EQ(PackCommand('R', "/o/B.SA0", "P.PKT"),
            (V{"arj", "m", "-e", "-y", "/o/B.SA0", "P.PKT"}));
  EXPECT_EQ(PackCommand('A', "/o/B.SA0", "P.PKT"), (V{"arc", "m", "/o/B.SA0", "P.PKT"}));
  EXPECT_EQ(PackCommand('X', "/o/B.SA0", "P.PKT"), (V{"arc", "m", "/o/B.SA0", "P.PKT"}));
  for (char letter : {'L', 'P', 'N', 'O', 'Q', ' ', '\0'}) {
    EXPECT_FALSE(PackCommand(letter, "b", "p").has_value()) << letter;
  }
}

struct ArchiverCase {
  char letter;
  const char* lister;  // lists a bundle's members with their paths
};

class RealArchiverTest : public SendTest, public ::testing::WithParamInterface<ArchiverCase> {};

// Each archiver really runs: the packets end up in the bundle (as the
// archiver's own lister sees it) and are gone from the working directory.
TEST_P(RealArchiverTest, MovesPacketsIntoTheBundle) {
  std::string bundle = Out("0000FFFC.SA0");
  std::string first = dir / "work/14030900.PKT";
  std::string second = dir / "work/14030901.PKT";
  WriteFileBytes(first, std::string(300, 'a'));
  WriteFileBytes(second, "second packet");

  ASSERT_EQ(RunCompression(run, bundle, first, GetParam().letter), 0);
  ASSERT_EQ(RunCompression(run, bundle, second, GetParam().letter), 0);

  EXPECT_FALSE(Exists(first));
  EXPECT_FALSE(Exists(second));
  std::string listing = CommandOutput(std::string(GetParam().lister) + " " + bundle);
  EXPECT_NE(listing.find("14030900.PKT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("14030901.PKT"), std::string::npos) << listing;
  // Stored without the working directory's path.
  EXPECT_EQ(listing.find("work/"), std::string::npos) << listing;
  auto argv = *PackCommand(GetParam().letter, bundle, first);
  std::string line;
  for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
  EXPECT_NE(Log().find("TSCN Using " + line + "\r\n"), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Archivers, RealArchiverTest,
                         ::testing::Values(ArchiverCase{'Z', "unzip -l"}, ArchiverCase{'R', "arj v"},
                                           ArchiverCase{'A', "arc l"}, ArchiverCase{'X', "arc l"}),
                         [](const auto& info) { return std::string(1, info.param.letter); });

TEST_F(SendTest, ZipBundleHoldsThePacketBytes) {
  std::string bundle = Out("0000FFFC.SA0");
  std::string packet = dir / "work/14030900.PKT";
  std::string bytes = testing::PacketBytes({1, 100, 1, 0}, {1, 100, 5, 0}, {"Hi\r"}, true);
  WriteFileBytes(packet, bytes);
  ASSERT_EQ(RunCompression(run, bundle, packet, 'Z'), 0);
  EXPECT_EQ(CommandOutput("unzip -p " + bundle + " 14030900.PKT"), bytes);
}

TEST_F(SendTest, FailingArchiverLeavesThePacketAndSaysWhy) {
  std::string packet = dir / "work/14030900.PKT";
  WriteFileBytes(packet, "packet");
  std::string bundle = dir / "missing/0000FFFC.SA0";
  EXPECT_EQ(RunCompression(run, bundle, packet, 'Z'), -1);
  EXPECT_TRUE(Exists(packet));
  EXPECT_NE(Log().find("- 07 Mar 14:03:09 TSCN Compression failure: zip ended with exit code "),
            std::string::npos)
      << Log();
  EXPECT_NE(Console().find("zip -m -j " + bundle + " " + packet + ": zip ended with exit code "),
            std::string::npos)
      << Console();
}

TEST_F(SendTest, ArchiverNotFoundIsACompressionFailure) {
  std::string packet = dir / "work/14030900.PKT";
  WriteFileBytes(packet, "packet");
  std::string path = std::getenv("PATH");
  ::setenv("PATH", (dir / "work").c_str(), 1);
  int rc = RunCompression(run, Out("0000FFFC.SA0"), packet, 'R');
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(rc, -1);
  EXPECT_TRUE(Exists(packet));
  EXPECT_NE(Log().find("TSCN Compression failure: No such file or directory\r\n"),
            std::string::npos)
      << Log();
}

TEST_F(SendTest, PackersThisSystemLacksFailWithoutRunningAnything) {
  std::string packet = dir / "work/14030900.PKT";
  WriteFileBytes(packet, "packet");
  EXPECT_EQ(RunCompression(run, Out("0000FFFC.SA0"), packet, 'L'), -1);
  EXPECT_EQ(RunCompression(run, Out("0000FFFC.SA0"), packet, 'P'), -1);
  EXPECT_TRUE(Exists(packet));
  EXPECT_FALSE(Exists(Out("0000FFFC.SA0")));
  std::string log = Log();
  EXPECT_NE(log.find("TSCN Compression failure: no LHA packer on this system for compression "
                     "type L\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("TSCN Compression failure: no PAK packer on this system for compression "
                     "type P\r\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Using"), std::string::npos) << log;
}

TEST_F(SendTest, UnknownLetterIsAConfigError) {
  std::string packet = dir / "work/14030900.PKT";
  WriteFileBytes(packet, "packet");
  EXPECT_EQ(RunCompression(run, Out("0000FFFC.SA0"), packet, 'Q'), -1);
  EXPECT_TRUE(Exists(packet));
  EXPECT_NE(Log().find("- 07 Mar 14:03:09 TSCN Config error: Invalid compression type\r\n"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("Using"), std::string::npos);
}

}  // namespace
}  // namespace tw::scan
