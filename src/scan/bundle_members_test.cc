// A packet added to a bundle that holds a member of its name goes in
// under a free name, so the member (and its messages, marked sent) stays:
// the names, the listings of the real archivers, and whole runs.

#include "scan/bundle_members.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scan/scan_steps.h"
#include "scan/send_test_fixture.h"
#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

using testing::CommandOutput;
using testing::PacketBytes;
using testing::ParsePacket;
using testing::ReadFileBytes;
using testing::SendTest;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

TEST(PacketNames, NextNameKeepsTheShape) {
  const LocalTime now{2026, 3, 7, 14, 3, 9, 6};
  struct Case {
    const char* name;
    const char* next;
  };
  for (const Case& c : std::vector<Case>{{"10394300.PKT", "10394301.PKT"},
                                         {"10394399.PKT", "10394400.PKT"},
                                         {"10395999.PKT", "10400000.PKT"},
                                         {"23595999.PKT", "00000000.PKT"},
                                         {"10394307.pkt", "10394308.PKT"},
                                         {"outgoing.pkt", "14030900.PKT"},
                                         {"99999999.PKT", "14030900.PKT"}}) {
    EXPECT_EQ(NextPacketName(c.name, now), c.next) << c.name;
  }
}

TEST(PacketNames, FreeNamePassesOverEveryTakenName) {
  const LocalTime now{2026, 3, 7, 14, 3, 9, 6};
  auto free = FreePacketName("10394300.PKT", now, [](const std::string& n) {
    return n == "10394301.PKT" || n == "10394302.PKT";
  });
  EXPECT_EQ(free, "10394303.PKT");
  EXPECT_EQ(FreePacketName("10394300.PKT", now, [](const std::string&) { return true; }), std::nullopt);
}

TEST(PacketNames, ListingsAreReadAsTheirLinesFirstWords) {
  // As unzip -Z1, arj l and arc l write them.
  std::string listing =
      "10394300.PKT\n"
      "Filename       Original Compressed Ratio DateTime modified\n"
      "------------ ---------- ---------- -----\n"
      "10394301.pkt          3          3 1.000 26-12-31 12:16:50\n"
      "  Total      2         6\r\n"
      "\n";
  std::set<std::string> names = ListedNames(listing);
  EXPECT_EQ(names.count("10394300.PKT"), 1u);
  EXPECT_EQ(names.count("10394301.PKT"), 1u);
  EXPECT_EQ(names.count("TOTAL"), 1u);
  EXPECT_EQ(names.count(""), 0u);
}

// An archiver of this system: how a test makes a bundle with it, and reads
// one member back.
struct ArchiverCase {
  char arcTyp;
  const char* add;      // "%b" the bundle, "%p" the packet
  const char* extract;  // into the current directory
};

std::string Filled(std::string command, const std::string& bundle, const std::string& packet) {
  for (auto [key, value] : {std::pair<std::string, std::string>{"%b", bundle}, {"%p", packet}}) {
    for (size_t at; (at = command.find(key)) != std::string::npos;) command.replace(at, 2, value);
  }
  return command;
}

class BundleMemberTest : public SendTest, public ::testing::WithParamInterface<ArchiverCase> {
 protected:
  // Today's ten bundle names taken; the last one a real bundle holding an
  // older packet under the name of this run's packet.
  void TakeAllTenNames(const std::string& older) {
    for (int digit = 0; digit < 9; ++digit) WriteFileBytes(Out("0000FFFC.SA" + std::to_string(digit)), "x");
    fs::create_directory(dir / "make");
    WriteFileBytes(dir / "make/14030900.PKT", older);
    std::string add = Filled(GetParam().add, Out("0000FFFC.SA9"), "14030900.PKT");
    CommandOutput("cd " + (dir / "make") + " && " + add);
    fs::remove(dir / "make/14030900.PKT");
    ASSERT_TRUE(fs::exists(Out("0000FFFC.SA9"))) << add;
  }
  // The bundle's members, extracted, by name.
  std::map<std::string, std::string> Members(const std::string& bundle) {
    fs::remove_all(dir / "check");
    fs::create_directory(dir / "check");
    CommandOutput("cd " + (dir / "check") + " && " + Filled(GetParam().extract, bundle, ""));
    std::map<std::string, std::string> members;
    for (const auto& e : fs::directory_iterator(dir / "check")) {
      members[e.path().filename().string()] = ReadFileBytes(e.path());
    }
    return members;
  }
};

TEST_P(BundleMemberTest, APacketOfAMembersNameGoesInUnderAFreeName) {
  int hub = AddHub({1, 100, 5, 0}, GetParam().arcTyp, 'F');
  std::string older = PacketBytes(rt.cfg.addresses[0], {1, 100, 5, 0}, {"Older\r"}, true);
  TakeAllTenNames(older);
  // 14030901.PKT is free in the bundle but taken in the working directory.
  std::string waiting = PacketBytes(rt.cfg.addresses[0], {1, 100, 9, 0}, {"Not ours to send\r"}, true);
  WriteFileBytes(run.workDir + "14030901.PKT", waiting);

  EXPECT_EQ(RunSendPhase(run), 0);

  std::map<std::string, std::string> members = Members(Out("0000FFFC.SA9"));
  ASSERT_EQ(members.size(), 2u) << CommandOutput("ls -l " + Out(""));
  EXPECT_EQ(members["14030900.PKT"], older);
  EXPECT_EQ(members["14030902.PKT"], FinishedPacket(hub));
  EXPECT_EQ(ReadFileBytes(run.workDir + "14030901.PKT"), waiting);
  EXPECT_FALSE(fs::exists(run.workDir + "14030900.PKT"));
  EXPECT_FALSE(fs::exists(run.workDir + "14030902.PKT"));
  EXPECT_NE(Log().find("* 07 Mar 14:03:09 TSCN Packet 14030900.PKT renamed 14030902.PKT: " + Out("0000FFFC.SA9") +
                       " already holds a member of that name\r\n"),
            std::string::npos)
      << Log();
  EXPECT_NE(Log().find("TSCN Bundle already existed. Routing file NOT created.\r\n"), std::string::npos);
  // Nothing of the listing stays behind.
  EXPECT_EQ(fs::exists(run.workDir + "14030900.PKT.lst"), false);
}

TEST_P(BundleMemberTest, ABundleThatCannotBeListedKeepsThePacket) {
  int hub = AddHub({1, 100, 5, 0}, GetParam().arcTyp, 'F');
  for (int digit = 0; digit <= 9; ++digit) WriteFileBytes(Out("0000FFFC.SA" + std::to_string(digit)), "damaged");

  EXPECT_EQ(RunSendPhase(run), 0);

  EXPECT_EQ(ReadFileBytes(Out("0000FFFC.SA9")), "damaged");
  EXPECT_EQ(ReadFileBytes(run.workDir + "14030900.PKT"), FinishedPacket(hub));
  size_t line = Log().find("TSCN Bundle " + Out("0000FFFC.SA9") + " cannot be listed: ");
  ASSERT_NE(line, std::string::npos) << Log();
  EXPECT_NE(Log().find("; packet kept as " + run.workDir + "14030900.PKT\r\n", line), std::string::npos);
  EXPECT_EQ(Log().find("TSCN Using "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Archivers, BundleMemberTest,
                         ::testing::Values(ArchiverCase{'Z', "zip -q -j %b %p", "unzip -qq %b"},
                                           ArchiverCase{'R', "arj a -e -y %b %p", "arj e -y %b"},
                                           ArchiverCase{'A', "arc a %b %p", "arc x %b"}),
                         [](const auto& info) { return std::string(1, info.param.arcTyp); });

// Two runs in one second both make 14030900.PKT; with today's names
// taken, both go into the last bundle.
TEST(BundleMemberRunTest, TwoRunsInOneSecondKeepBothPacketsInTheLastBundle) {
  testing::ScanSystem sys;
  std::string cfg = sys.Config();
  cfg.replace(cfg.find("HUB HUB1 1:2/3 N"), 16, "HUB HUB1 1:2/3 Z");
  sys.WriteConfig(cfg);
  const std::string stem = sys.Path("out/00000001.SA");
  for (int digit = 0; digit < 9; ++digit) WriteFileBytes(stem + std::to_string(digit), "x");
  WriteFileBytes(sys.Path("out/first.txt"), "placeholder");
  CommandOutput("zip -q -j -m " + stem + "9 " + sys.Path("out/first.txt"));

  testing::BoardMessage first;
  first.text = "First run.\x01";
  sys.Add(1, first);
  ASSERT_EQ(sys.RunHere(), 0) << sys.Log();
  testing::BoardMessage second;
  second.text = "Second run.\x01";
  sys.Add(1, second);
  ASSERT_EQ(sys.RunHere(), 0) << sys.Log();

  EXPECT_EQ(sys.SentFlags(1), "11");
  EXPECT_EQ(CommandOutput("unzip -Z1 " + stem + "9"), "first.txt\n14030900.PKT\n14030901.PKT\n");
  auto one = ParsePacket(CommandOutput("unzip -p " + stem + "9 14030900.PKT"));
  auto two = ParsePacket(CommandOutput("unzip -p " + stem + "9 14030901.PKT"));
  ASSERT_EQ(one.messages.size(), 1u);
  ASSERT_EQ(two.messages.size(), 1u);
  EXPECT_NE(one.messages[0].text.find("First run.\r"), std::string::npos);
  EXPECT_NE(two.messages[0].text.find("Second run.\r"), std::string::npos);
  EXPECT_TRUE(sys.Packets().empty());
}

}  // namespace
}  // namespace tw::scan
