// The real build/bin/twscan and the mail it could not hand over: a packet
// left in the working directory goes with the next run, a busy node waits,
// and two runs at once hand over one after the other. In every case each
// message marked sent ends up exactly once in what the mailer is told of.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/platform/posix_platform.h"
#include "scan/send_test_fixture.h"
#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

using testing::BoardMessage;
using testing::CommandOutput;
using testing::PacketBytes;
using testing::ParsePacket;
using testing::ScanSystem;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;
namespace fs = std::filesystem;

class LeftOverProgramTest : public ::testing::Test {
 protected:
  // The standard system with the hub's compression letter.
  void Configure(char arcTyp) {
    std::string cfg = sys.Config();
    cfg.replace(cfg.find("HUB HUB1 1:2/3 N"), 16, std::string("HUB HUB1 1:2/3 ") + arcTyp);
    sys.WriteConfig(cfg);
  }
  void Post(int conference, const std::string& text) {
    BoardMessage m;
    m.text = text + "\x01";
    sys.Add(conference, m);
  }
  // The routing file's lines, without their line ends.
  std::vector<std::string> RoutingLines() {
    std::vector<std::string> lines;
    std::string all = fs::exists(sys.Path("out/00020003.FLO")) ? sys.Bytes("out/00020003.FLO") : "";
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find("\r\n", at);
      lines.push_back(all.substr(at, end - at));
      at = end == std::string::npos ? all.size() : end + 2;
    }
    return lines;
  }
  // How often each text is in a message of what the mailer is told of:
  // the bundles of the routing file and the plain packet.
  std::map<std::string, int> Delivered(const std::vector<std::string>& texts) {
    std::vector<std::string> packets;
    for (const std::string& line : RoutingLines()) {
      EXPECT_EQ(line.rfind("^", 0), 0u) << line;
      std::string bundle = line.substr(1);
      std::string names = CommandOutput("unzip -Z1 " + bundle);
      for (size_t at = 0; at < names.size();) {
        size_t end = names.find('\n', at);
        packets.push_back(CommandOutput("unzip -p " + bundle + " " + names.substr(at, end - at)));
        at = end + 1;
      }
    }
    if (fs::exists(sys.Path("out/00020003.OUT"))) packets.push_back(sys.Bytes("out/00020003.OUT"));
    std::map<std::string, int> count;
    for (const std::string& bytes : packets) {
      auto p = ParsePacket(bytes);
      EXPECT_TRUE(p.ended);
      for (const auto& m : p.messages) {
        for (const std::string& t : texts) {
          if (m.text.find(t + "\r") != std::string::npos) ++count[t];
        }
      }
    }
    return count;
  }
  static std::map<std::string, int> Once(const std::vector<std::string>& texts) {
    std::map<std::string, int> once;
    for (const std::string& t : texts) once[t] = 1;
    return once;
  }

  ScanSystem sys;
};

TEST_F(LeftOverProgramTest, APacketTheArchiverFailedOnGoesWithTheNextRun) {
  Configure('L');  // no LHA packer: the archiver fails
  Post(1, "First run.");
  testing::RunResult first = sys.Run();
  ASSERT_EQ(first.exitCode, 0) << first.out;
  EXPECT_EQ(sys.SentFlags(1), "1");
  ASSERT_EQ(sys.Packets().size(), 1u);
  const std::string left = sys.Packets()[0];
  EXPECT_NE(sys.LoggedStarting("- Compression failure: no LHA packer"), "") << sys.Log();
  EXPECT_TRUE(RoutingLines().empty());

  Configure('Z');
  Post(2, "Second run.");
  testing::RunResult second = sys.Run();
  ASSERT_EQ(second.exitCode, 0) << second.out << sys.Log();

  EXPECT_TRUE(sys.Packets().empty());
  EXPECT_EQ(sys.SentFlags(2), "1");
  // The old packet first, each in its own bundle with its own line.
  std::vector<std::string> lines = RoutingLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(CommandOutput("unzip -Z1 " + lines[0].substr(1)), left + "\n");
  EXPECT_EQ(Delivered({"First run.", "Second run."}), Once({"First run.", "Second run."}));
  EXPECT_NE(CommandOutput("unzip -p " + lines[0].substr(1)).find("First run.\r"), std::string::npos);
  EXPECT_TRUE(sys.Logged("* Left-over packet " + left + " from an earlier run")) << sys.Log();
  EXPECT_TRUE(sys.Logged("! Packet " + left + " to 1:2/3.0"));
}

TEST_F(LeftOverProgramTest, AnEndedRunLeavesItsPacketWholeForTheNextRun) {
  // A routing file that cannot be opened ends the send phase before the
  // second hub: its packet is ended and kept.
  std::string cfg = sys.Config("", "HUB HUB2 1:2/5 Z F 1:2/4\n");
  cfg.replace(cfg.find("HUB HUB1 1:2/3 N"), 16, "HUB HUB1 1:2/3 Z");
  cfg.replace(cfg.find("OTHER HUB1"), 10, "OTHER HUB2");
  sys.WriteConfig(cfg);
  fs::create_directory(sys.Path("out/00020003.FLO"));
  Post(1, "To the first hub.");
  Post(2, "To the second hub.");
  EXPECT_EQ(sys.Run().exitCode, 1);
  ASSERT_EQ(sys.Packets().size(), 1u);
  const std::string kept = sys.Packets()[0];
  EXPECT_TRUE(ParsePacket(sys.Bytes("work/" + kept)).ended);
  EXPECT_TRUE(sys.Logged("- Packet " + kept + " to 1:2/5.0 not handed over; packet kept as " + kept))
      << sys.Log();

  fs::remove(sys.Path("out/00020003.FLO"));
  EXPECT_EQ(sys.Run().exitCode, 0) << sys.Log();
  EXPECT_TRUE(sys.Packets().empty());
  EXPECT_TRUE(fs::exists(sys.Path("out/00020005.FLO")));
}

TEST_F(LeftOverProgramTest, ABusyNodeWaitsForTheNextRun) {
  Configure('N');
  WriteFileBytes(sys.Path("out/00020003.bsy"), "4711\n");
  Post(1, "While busy.");
  testing::RunResult busy = sys.Run();
  EXPECT_EQ(busy.exitCode, 0);
  EXPECT_EQ(sys.SentFlags(1), "1");
  EXPECT_FALSE(fs::exists(sys.Path("out/00020003.OUT")));
  EXPECT_EQ(sys.Bytes("out/00020003.bsy"), "4711\n");
  ASSERT_EQ(sys.Packets().size(), 1u);
  const std::string kept = sys.Packets()[0];
  EXPECT_TRUE(sys.Logged("- Packet " + kept + " to 1:2/3.0 waits, its node is busy (" +
                         sys.Path("out/00020003.bsy") + "); packet kept as " + kept))
      << sys.Log();

  fs::remove(sys.Path("out/00020003.bsy"));
  Post(2, "Once free.");
  EXPECT_EQ(sys.Run().exitCode, 0);
  EXPECT_TRUE(sys.Packets().empty());
  auto p = ParsePacket(sys.Bytes("out/00020003.OUT"));
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_NE(p.messages[0].text.find("While busy.\r"), std::string::npos);
  EXPECT_NE(p.messages[1].text.find("Once free.\r"), std::string::npos);
  EXPECT_EQ(sys.Names("out"), std::vector<std::string>{"00020003.OUT"});
}

TEST_F(LeftOverProgramTest, TheBusyFileIsHeldWhileTheArchiverRuns) {
  Configure('Z');
  Post(1, "Bundled.");
  // A zip of the test's own that notes what it finds, then does the work.
  fs::create_directory(sys.Path("bin"));
  WriteFileBytes(sys.Path("bin/zip"),
                 "#!/bin/sh\n[ -e " + sys.Path("out/00020003.bsy") + " ] && echo held > " +
                     sys.Path("zip-saw") + "\nexec /usr/bin/zip \"$@\"\n");
  fs::permissions(sys.Path("bin/zip"), fs::perms::owner_all);
  tw::testing::StartedProgram run = tw::testing::StartProgram(
      std::string(TW_BIN_DIR) + "/twscan", {}, sys.Work(""), sys.Path("bin") + ":/usr/bin:/bin");
  testing::RunResult r = tw::testing::FinishProgram(run);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(sys.Bytes("zip-saw"), "held\n");
  EXPECT_FALSE(fs::exists(sys.Path("out/00020003.bsy")));
  EXPECT_EQ(Delivered({"Bundled."}), Once({"Bundled."}));
}

// A run killed while its archiver works: the archiver goes on and holds
// the outbound area and the node until it is done, so the next run waits
// for it rather than hand over beside it, then announces the bundle the
// killed run could not.
TEST_F(LeftOverProgramTest, AnArchiverOutlivingItsKilledRunKeepsTheOutboundUntilItIsDone) {
  Configure('Z');
  Post(1, "Before the kill.");
  // A zip that kills the run that started it, waits for the test's word,
  // then does the work.
  fs::create_directory(sys.Path("bin"));
  WriteFileBytes(sys.Path("bin/zip"),
                 "#!/bin/sh\nkill -9 $PPID\nn=0\nwhile [ ! -e " + sys.Path("go") +
                     " ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\nexec /usr/bin/zip \"$@\"\n");
  fs::permissions(sys.Path("bin/zip"), fs::perms::owner_all);
  tw::testing::StartedProgram killed = tw::testing::StartProgram(
      std::string(TW_BIN_DIR) + "/twscan", {}, sys.Work(""), sys.Path("bin") + ":/usr/bin:/bin");
  EXPECT_EQ(tw::testing::FinishProgram(killed).exitCode, 128 + 9);
  EXPECT_EQ(sys.SentFlags(1), "1");

  Post(2, "After the kill.");
  pid_t next = sys.Start();
  ASSERT_TRUE(sys.ReadUntil(next, "Waiting for the outbound area, in use by another run.\r\n")) << sys.Log();
  WriteFileBytes(sys.Path("go"), "");
  EXPECT_EQ(sys.Wait(next).exitCode, 0) << sys.Log();

  std::vector<std::string> texts = {"Before the kill.", "After the kill."};
  EXPECT_EQ(Delivered(texts), Once(texts)) << sys.Log();
  // The killed run's bundle first (digit 0 of today), then the next run's.
  std::vector<std::string> lines = RoutingLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(lines[0].size() - 1), "0");
  EXPECT_EQ(lines[1].substr(lines[1].size() - 1), "1");
  EXPECT_NE(CommandOutput("unzip -p " + lines[0].substr(1)).find("Before the kill.\r"), std::string::npos);
  EXPECT_TRUE(sys.Logged("* Bundle " + lines[0].substr(1) + " of an earlier run had no routing line; added to " +
                         sys.Path("out/00020003.FLO")))
      << sys.Log();
  EXPECT_TRUE(sys.Logged("* Busy file " + sys.Path("out/00020003.bsy") + " was left by an ended run; taken over"));
  EXPECT_TRUE(sys.Packets().empty());
  EXPECT_FALSE(fs::exists(sys.Path("out/00020003.bsy")));
}

TEST_F(LeftOverProgramTest, TwoRunsAtOnceHandOverOneAfterTheOther) {
  Configure('Z');
  // A packet an earlier run left, and the outbound held by another run.
  WriteFileBytes(sys.Work("10394300.PKT"), PacketBytes({1, 2, 4, 0}, {1, 2, 3, 0}, {"Left over.\r"}, true));
  PosixPlatform platform;
  auto held = platform.OpenClaimed(sys.Path("out"), OpenMode::kRead);
  ASSERT_TRUE(held.ok());

  Post(1, "From the first run.");
  pid_t first = sys.Start();
  ASSERT_TRUE(sys.ReadUntil(first, "Waiting for the outbound area, in use by another run.\r\n")) << sys.Log();
  Post(2, "From the second run.");
  pid_t second = sys.Start();
  ASSERT_TRUE(sys.ReadUntil(second, "Waiting for the outbound area, in use by another run.\r\n")) << sys.Log();
  held->Close();
  EXPECT_EQ(sys.Wait(first).exitCode, 0);
  EXPECT_EQ(sys.Wait(second).exitCode, 0);

  EXPECT_TRUE(sys.Packets().empty());
  EXPECT_EQ(sys.SentFlags(1), "1");
  EXPECT_EQ(sys.SentFlags(2), "1");
  std::vector<std::string> texts = {"Left over.", "From the first run.", "From the second run."};
  EXPECT_EQ(Delivered(texts), Once(texts)) << sys.Log();
  // Three bundles, three lines, no name twice.
  std::vector<std::string> lines = RoutingLines();
  ASSERT_EQ(lines.size(), 3u) << sys.Log();
  EXPECT_NE(lines[0], lines[1]);
  EXPECT_NE(lines[1], lines[2]);
  EXPECT_NE(lines[0], lines[2]);
  size_t waits = 0;
  for (const std::string& l : sys.LogLines()) {
    if (l == "* Outbound " + sys.Path("out") + " in use by another run; waiting") ++waits;
  }
  EXPECT_EQ(waits, 2u);
}

}  // namespace
}  // namespace tw::scan
