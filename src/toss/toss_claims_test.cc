// Packets and bundles claimed by one run while it tosses them: a second
// run passes them by, and two tossers on one inbound toss each once.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/platform/posix_platform.h"
#include "common/testing/packet_builder.h"
#include "toss/testing/toss_system.h"

namespace tw::toss {
namespace {

namespace fs = std::filesystem;
using tw::testing::Conference;
using tw::testing::EchoText;
using tw::testing::ExpectSound;
using tw::testing::PacketBuilder;
using tw::testing::ReadFileBytes;

using testing::Echo;
using testing::Hub;

class TossClaimsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys_.WriteConfig(sys_.StandardConfig("LOCKRETRIES 0\n"));
    sys_.SeedStandardBases();
  }
  int Pack(const std::vector<std::string>& argv, const std::string& dir) {
    auto rc = sys_.platform().Spawn(argv, SpawnOptions{dir, true});
    return rc.ok() ? *rc : -1;
  }
  void ExpectLogged(const std::string& line) { EXPECT_TRUE(sys_.Logged(line)) << line << "\n" << sys_.Log(); }

  testing::TossSystem sys_;
};

TEST_F(TossClaimsTest, ClaimedPacketAndBundleArePassedBy) {
  const std::string src = sys_.Path("src/");
  fs::create_directory(src);
  Hub().Echo("TEST", Echo("Held packet\r")).Subject("Held packet").WriteTo(sys_.Work("held.pkt"));
  Hub().Echo("TEST", Echo("Held inbound packet\r")).Subject("Held inbound packet").WriteTo(sys_.Path("in/held2.pkt"));
  Hub().Echo("TEST", Echo("Free packet\r")).Subject("Free packet").WriteTo(sys_.Work("free.pkt"));
  Hub().Echo("TEST", Echo("Held bundle\r")).Subject("Held bundle").WriteTo(src + "BUNDLED.PKT");
  const std::string bundle = sys_.Path("in/0000FFFF.MO0");
  ASSERT_EQ(Pack({"zip", "-q", bundle, "BUNDLED.PKT"}, src), 0);
  const std::string held = ReadFileBytes(sys_.Work("held.pkt"));

  // Another run is tossing these right now.
  PosixPlatform other;
  auto packet = other.OpenClaimed(sys_.Work("held.pkt"), OpenMode::kRead);
  auto inbound = other.OpenClaimed(sys_.Path("in/held2.pkt"), OpenMode::kRead);
  auto claimed = other.OpenClaimed(bundle, OpenMode::kRead);
  ASSERT_TRUE(packet.ok() && inbound.ok() && claimed.ok());

  EXPECT_EQ(sys_.Run().exitCode, 0);
  Conference test = sys_.Read(1);
  ExpectSound(test);
  EXPECT_EQ(test.tossed(), 1u);
  EXPECT_EQ(test.Count("Free packet"), 1);
  EXPECT_EQ(sys_.Names("work"), (std::vector<std::string>{"held.pkt", "twts.cfg"}));
  EXPECT_EQ(ReadFileBytes(sys_.Work("held.pkt")), held);
  EXPECT_EQ(sys_.Names("in"), (std::vector<std::string>{"0000FFFF.MO0", "held2.pkt"}));
  ExpectLogged("* Packet held.pkt is claimed by another run, passed by");
  ExpectLogged("* Packet " + sys_.Path("in/held2.pkt") + " is claimed by another run, passed by");
  ExpectLogged("* Bundle " + bundle + " is claimed by another run, passed by");
  for (const std::string& line : sys_.LogLines()) {
    EXPECT_EQ(line.find("Renaming"), std::string::npos) << line;
    EXPECT_EQ(line.find("Tossing held"), std::string::npos) << line;
  }

  // Once the other run lets go, they are tossed.
  packet->Close();
  inbound->Close();
  claimed->Close();
  EXPECT_EQ(sys_.Run().exitCode, 0);
  test = sys_.Read(1);
  ExpectSound(test);
  EXPECT_EQ(test.tossed(), 4u) << sys_.Log();
  for (const char* text : {"Held packet", "Held inbound packet", "Held bundle", "Free packet"}) {
    EXPECT_EQ(test.Count(text), 1) << text;
  }
  EXPECT_TRUE(sys_.Names("in").empty());
}

TEST_F(TossClaimsTest, TwoTossersOnOneInboundTossEachPacketOnce) {
  constexpr int kPackets = 12, kBundles = 4, kMessages = 8;
  const std::string src = sys_.Path("src/");
  fs::create_directory(src);
  auto packet = [&](const std::string& path, const std::string& mark) {
    PacketBuilder b = Hub();
    for (int i = 0; i < kMessages; ++i) {
      std::string text = mark + " message " + std::to_string(i) + ".";
      b.Echo("TEST", EchoText(text + "\r", "1:2/" + std::to_string(100 + i))).Subject(text);
    }
    b.WriteTo(path);
  };
  std::vector<std::string> marks;
  for (int p = 0; p < kPackets; ++p) {
    marks.push_back("Loose " + std::to_string(p));
    packet(p % 2 ? sys_.Work("l" + std::to_string(p) + ".pkt") : sys_.Path("in/l" + std::to_string(p) + ".pkt"),
           marks.back());
  }
  for (int n = 0; n < kBundles; ++n) {
    const std::string name = "B" + std::to_string(n) + ".PKT";
    marks.push_back("Bundled " + std::to_string(n));
    packet(src + name, marks.back());
    ASSERT_EQ(Pack({"zip", "-q", sys_.Path("in/0000000" + std::to_string(n) + ".MO0"), name}, src), 0);
  }

  pid_t first = sys_.Start();
  pid_t second = sys_.Start();
  EXPECT_EQ(sys_.Wait(first).exitCode, 0);
  EXPECT_EQ(sys_.Wait(second).exitCode, 0);

  Conference test = sys_.Read(1);
  ExpectSound(test);
  EXPECT_EQ(test.tossed(), marks.size() * kMessages);
  for (const std::string& mark : marks) {
    for (int i = 0; i < kMessages; ++i) {
      const std::string text = mark + " message " + std::to_string(i) + ".";
      EXPECT_EQ(test.Count(text), 1) << text;
    }
  }
  EXPECT_EQ(sys_.Read(4).tossed(), 0u);
  EXPECT_TRUE(sys_.Names("in").empty());
  EXPECT_EQ(sys_.Names("work"), (std::vector<std::string>{"twts.cfg"}));
  for (const std::string& line : sys_.LogLines()) {
    EXPECT_EQ(line.find("Renaming"), std::string::npos) << line;
    EXPECT_EQ(line.find("Unable"), std::string::npos) << line;
    EXPECT_EQ(line.find("not deleted"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tw::toss
