// The send side of the real program build/bin/twscan: what a run leaves
// in the outbound area and the netmail directory for each mailer, and its
// exit codes when handing over fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/msgfile/stored_message.h"
#include "scan/send_test_fixture.h"
#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

using testing::BoardMessage;
using testing::CommandOutput;
using testing::ParsePacket;
using testing::ScanSystem;

class SendEndToEndTest : public ::testing::Test {
 protected:
  // The standard system with another mailer and the hub's compression letter.
  void Configure(const std::string& mailer, char arcTyp, char flavour = 'F',
                 const std::string& extra = "") {
    std::string cfg = sys.Config(extra);
    Replace(cfg, "MAILER BinkleyTerm", "MAILER " + mailer);
    Replace(cfg, "HUB HUB1 1:2/3 N F 1:2/4", std::string("HUB HUB1 1:2/3 ") + arcTyp + " " +
                                                 flavour + " 1:2/4");
    sys.WriteConfig(cfg);
    BoardMessage m;
    m.text = "Going out.\x01";
    sys.Add(1, m);
  }
  static void Replace(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  // The names in out/ that begin with prefix.
  std::vector<std::string> OutNames(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& n : sys.Names("out")) {
      if (n.compare(0, prefix.size(), prefix) == 0) found.push_back(n);
    }
    return found;
  }
  ScanSystem sys;
};

TEST_F(SendEndToEndTest, BinkleyTermZipBundleAndRoutingFile) {
  Configure("BinkleyTerm", 'Z');
  testing::RunResult r = sys.Run();
  EXPECT_EQ(r.exitCode, 0) << r.out << sys.Log();

  // Primary 1:2/4, hub 1:2/3: net difference 0, node difference 1.
  std::vector<std::string> bundles = OutNames("00000001.");
  ASSERT_EQ(bundles.size(), 1u) << sys.Log();
  const std::string& name = bundles[0];
  EXPECT_EQ(name.size(), 12u);
  EXPECT_EQ(name.back(), '0');
  std::string bundle = sys.Path("out/" + name);
  EXPECT_EQ(sys.Bytes("out/00020003.FLO"), "^" + bundle + "\r\n");
  EXPECT_TRUE(sys.Packets().empty());

  std::string listing = CommandOutput("unzip -Z1 " + bundle);
  ASSERT_EQ(listing.size(), 13u) << listing;  // one packet name and its line end
  std::string packet = CommandOutput("unzip -p " + bundle + " " + listing.substr(0, 12));
  auto p = ParsePacket(packet);
  EXPECT_TRUE(p.ended);
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_NE(p.messages[0].text.find("Going out.\r"), std::string::npos);

  EXPECT_NE(sys.LoggedStarting("! Packet " + listing.substr(0, 12) + " to 1:2/3.0"), "")
      << sys.Log();
  EXPECT_NE(sys.LoggedStarting("* Using zip -m -j " + bundle + " "), "") << sys.Log();
  EXPECT_NE(r.out.find("Creating routing file.\r\n"), std::string::npos) << r.out;
}

TEST_F(SendEndToEndTest, BinkleyTermPlainPacketGrowsRunByRun) {
  Configure("BinkleyTerm", 'N', 'H');
  ASSERT_EQ(sys.Run().exitCode, 0) << sys.Log();
  BoardMessage m;
  m.text = "Second run.\x01";
  sys.Add(2, m);
  ASSERT_EQ(sys.Run().exitCode, 0) << sys.Log();

  auto p = ParsePacket(sys.Bytes("out/00020003.HUT"));
  EXPECT_TRUE(p.ended);
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_EQ(p.messages[0].text.rfind("AREA:TEST\r\n", 0), 0u);
  EXPECT_EQ(p.messages[1].text.rfind("AREA:OTHER\r\n", 0), 0u);
  EXPECT_TRUE(OutNames("00020003.HLO").empty());
  EXPECT_TRUE(sys.Packets().empty());
}

TEST_F(SendEndToEndTest, FrontDoorFileAttachNamesTheBundle) {
  Configure("FrontDoor", 'A', 'C');
  ASSERT_EQ(sys.Run().exitCode, 0) << sys.Log();
  std::vector<std::string> bundles = OutNames("00000001.");
  ASSERT_EQ(bundles.size(), 1u);
  std::string bundle = sys.Path("out/" + bundles[0]);
  EXPECT_NE(CommandOutput("arc l " + bundle).find(".PKT"), std::string::npos);

  std::string attach = sys.Bytes("net/1.MSG");
  ASSERT_GT(attach.size(), kStoredHeaderSize);
  StoredMessageHeader h = DecodeStoredHeader(std::span<const uint8_t, kStoredHeaderSize>(
      reinterpret_cast<const uint8_t*>(attach.data()), kStoredHeaderSize));
  EXPECT_EQ(h.from, "TWScan v2.61\xE1");
  EXPECT_EQ(h.to, "Sysop");
  EXPECT_EQ(h.subject, bundle);
  EXPECT_EQ(h.attribute, 0x0193);
  EXPECT_EQ(attach.substr(kStoredHeaderSize),
            std::string("\x01INTL 1:2/3 1:2/4\r\x01" "FLAGS KFS\r", 29) + '\0');
  EXPECT_TRUE(OutNames("00020003").empty());
}

TEST_F(SendEndToEndTest, DBridgeQueueFile) {
  Configure("D'Bridge", 'R', 'I');
  ASSERT_EQ(sys.Run().exitCode, 0) << sys.Log();
  std::string queue = sys.Path("out/I-001002.003");
  EXPECT_NE(CommandOutput("arj l " + queue).find(".PKT"), std::string::npos) << sys.Log();
  EXPECT_TRUE(sys.Logged("* Created/Updated " + queue)) << sys.Log();
}

TEST_F(SendEndToEndTest, UnknownMailerExitsWith255BeforeAnythingIsMarked) {
  Configure("binkd", 'Z');
  testing::RunResult r = sys.Run();
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_TRUE(sys.Logged("- Unknown mailer binkd")) << sys.Log();
  EXPECT_TRUE(sys.Logged("* End, TWScan v2.61\xE1 rc=-1"));
  EXPECT_NE(r.out.find("*** UNKNOWN MAILER binkd\r\n"), std::string::npos);
  EXPECT_EQ(sys.SentFlags(1), "0");
  EXPECT_TRUE(sys.Packets().empty());
  EXPECT_TRUE(sys.Names("out").empty());
  EXPECT_FALSE(sys.Logged("- Non-zero return from Send"));
}

TEST_F(SendEndToEndTest, RoutingFileThatCannotBeOpenedExitsWithOne) {
  Configure("BinkleyTerm", 'Z');
  std::filesystem::create_directory(sys.Path("out/00020003.FLO"));
  EXPECT_EQ(sys.Run().exitCode, 1);
  EXPECT_NE(sys.LoggedStarting("- Problem opening " + sys.Path("out/00020003.FLO") + ": "), "")
      << sys.Log();
  EXPECT_TRUE(sys.Logged("- Non-zero return from Send"));
}

TEST_F(SendEndToEndTest, FileAttachThatCannotBeCreatedExitsWithOne) {
  Configure("FrontDoor", 'Z');
  std::filesystem::remove(sys.Path("net"));
  EXPECT_EQ(sys.Run().exitCode, 1);
  EXPECT_NE(sys.LoggedStarting("- Problem opening " + sys.Path("net/1.MSG") + ": "), "")
      << sys.Log();
  EXPECT_TRUE(sys.Logged("* End, TWScan v2.61\xE1 rc=1"));
}

TEST_F(SendEndToEndTest, UnwritableOutboundKeepsThePacketAndEndsNormally) {
  Configure("BinkleyTerm", 'Z');
  std::filesystem::remove(sys.Path("out"));
  tw::testing::WriteFileBytes(sys.Path("out"), "not a directory");
  testing::RunResult r = sys.Run();
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(sys.LoggedStarting("- Compression failure: zip ended with exit code "), "")
      << sys.Log();
  ASSERT_EQ(sys.Packets().size(), 1u);
  EXPECT_TRUE(ParsePacket(sys.Bytes("work/" + sys.Packets()[0])).ended);
  EXPECT_EQ(sys.Bytes("out"), "not a directory");
}

}  // namespace
}  // namespace tw::scan
