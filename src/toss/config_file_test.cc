// The real twtoss told of a configuration file it cannot have: it ends
// with exit code 1 and leaves the inbound mail where it is.

#include <gtest/gtest.h>

#include "common/testing/packet_builder.h"
#include "toss/testing/toss_system.h"

namespace tw::toss {
namespace {

using tw::testing::PacketBuilder;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;

TEST(TossConfigFileTest, MissingFileEndsTheRunAndLeavesThePackets) {
  testing::TossSystem sys;
  sys.SeedStandardBases();
  PacketBuilder b;
  b.From("1:2/3").To("1:2/4").Echo("TEST", tw::testing::EchoText("Waits for its area\r", "1:2/3"));
  const std::string packet = b.Bytes();
  WriteFileBytes(sys.Work("a.pkt"), packet);
  const std::string wrong = sys.Path("wrong/twts.cfg");
  struct Case {
    std::vector<std::string> args;
    std::string named;
  } cases[] = {
      {{"-C" + wrong}, wrong},
      {{"-C", wrong, "-D"}, wrong},
      {{}, "twts.cfg"},  // the default file, not in the working directory
  };
  for (const Case& c : cases) {
    testing::RunResult r = sys.Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.named;
    EXPECT_NE(r.out.find("Unable to open configuration file " + c.named + ".\r\n"), std::string::npos) << r.out;
    // The end step runs on this way out too.
    EXPECT_NE(r.out.find(" ends, 0 msgs, 0 bad, 0 dupes, 0 seconds, rc = 1.\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" rc=1\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileBytes(sys.Work("a.pkt")), packet);
    EXPECT_EQ(sys.Read(1).records.size(), 1u) << "only the seed message";
  }
  // Named apart from its switch, the right file is read and the packet tossed.
  sys.WriteConfig(sys.StandardConfig());
  testing::RunResult r = sys.Run({"-C", sys.Work("twts.cfg")});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(sys.Read(1).records.size(), 2u);
  EXPECT_FALSE(sys.platform().Exists(sys.Work("a.pkt")));
}

// Directory settings written without their separator still name the
// directory: the packet in the inbound directory is found and tossed into
// the message base, and nothing is made beside the directories.
TEST(TossConfigFileTest, DirectoriesWithoutTheirSeparatorAreStillDirectories) {
  testing::TossSystem sys;
  sys.SeedStandardBases();
  std::string config = sys.StandardConfig();
  for (const std::string dir : {"in/", "base/"}) {
    const std::string with = sys.Path(dir);
    config.replace(config.find(with), with.size(), with.substr(0, with.size() - 1));
  }
  sys.WriteConfig(config);
  PacketBuilder b;
  b.From("1:2/3").To("1:2/4").Echo("TEST", tw::testing::EchoText("Found inside\r", "1:2/3"));
  WriteFileBytes(sys.Path("in/b.pkt"), b.Bytes());
  testing::RunResult r = sys.Run();
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(sys.Logged("* Tossing " + sys.Path("in/b.pkt") + " (" + std::to_string(b.Bytes().size()) + " bytes)."))
      << sys.Log();
  EXPECT_EQ(sys.Read(1).records.size(), 2u);
  EXPECT_EQ(sys.Names("in"), std::vector<std::string>{});
  for (const std::string& name : sys.Names("")) EXPECT_FALSE(name.starts_with("base") && name != "base") << name;
}

}  // namespace
}  // namespace tw::toss
