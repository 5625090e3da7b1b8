// The programs' console text when standard output is a pipe (cron, a
// mailer's hook): no terminal animation, every line ended.

#include <gtest/gtest.h>

#include <string>

#include "common/testing/archive_builder.h"
#include "common/testing/fake_platform.h"
#include "common/testing/packet_builder.h"
#include "interop/testing/our_system.h"

namespace tw::interop {
namespace {

using tw::testing::ScratchDir;

TEST(ConsolePipe, TossOfABundleAndScanWriteWholeLinesOnly) {
  ScratchDir dir;
  OurSystem ours(dir.path(), "1:100/1");
  ours.WriteConfig("HUB UPLINK 1:100/5 N F 1:100/1\r\nAREA 2 1 1 DEMO.CHAT UPLINK\r\n");
  ours.Seed(1);
  const std::string packet = tw::testing::PacketBuilder()
                                 .From("1:100/5")
                                 .To("1:100/1")
                                 .Echo("DEMO.CHAT", tw::testing::EchoText("From the hub.\r", "1:100/5"))
                                 .Bytes();
  tw::testing::WriteFileBytes(ours.Dir("in/0000abcd.mo0"), tw::testing::StoredZip({{"0000abcd.pkt", packet}}));
  BoardPost post;
  ours.Post(1, post);
  for (const char* program : {"twtoss", "twscan"}) {
    SCOPED_TRACE(program);
    ProgramResult run = ours.Run(program);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find('\b'), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("PKUNZIP..."), std::string::npos) << run.output;
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.back(), '\n');
    // A carriage return only ever ends a line.
    for (size_t at = run.output.find('\r'); at != std::string::npos; at = run.output.find('\r', at + 1)) {
      ASSERT_LT(at + 1, run.output.size());
      EXPECT_EQ(run.output[at + 1], '\n') << run.output.substr(at > 40 ? at - 40 : 0, 80);
    }
  }
  EXPECT_NE(ours.Log().find("is ZIP variant, using PKUNZIP"), std::string::npos) << ours.Log();
  EXPECT_EQ(ours.Read(1).tossed(), 2u);  // the posted message and the tossed one
}

}  // namespace
}  // namespace tw::interop
