// The send phase as a whole: packets closed, bundled by the real
// archivers, announced to each mailer, and every failure path.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scan/scan_steps.h"
#include "scan/send_test_fixture.h"

namespace tw::scan {
namespace {

using testing::CommandOutput;
using testing::ReadFileBytes;
using testing::SendTest;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

class SendPhaseTest : public SendTest {
 protected:
  bool LogHas(const std::string& text) {
    return Log().find(" TSCN " + text + "\r\n") != std::string::npos;
  }
  // Where the log line with text starts, npos when there is none.
  size_t LogAt(const std::string& text) { return Log().find(" TSCN " + text + "\r\n"); }
  std::string Unzipped(const std::string& bundle, const std::string& member) {
    return CommandOutput("unzip -p " + bundle + " " + member);
  }
  std::string Work(const std::string& name) { return dir / ("work/" + name); }
};

TEST_F(SendPhaseTest, BinkleyTermBundleAndRoutingLine) {
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F');
  std::string packet = FinishedPacket(hub);

  EXPECT_EQ(RunSendPhase(run), 0);

  std::string bundle = Out("0000FFFC.SA0");
  EXPECT_EQ(Unzipped(bundle, "14030900.PKT"), packet);
  EXPECT_FALSE(Exists(Work("14030900.PKT")));
  EXPECT_EQ(ReadFileBytes(Out("00640005.FLO")), "^" + bundle + "\r\n");
  EXPECT_NE(Log().find("! 07 Mar 14:03:09 TSCN Packet 14030900.PKT to 1:100/5.0\r\n"),
            std::string::npos)
      << Log();
  EXPECT_LT(LogAt("Packet 14030900.PKT to 1:100/5.0"),
            LogAt("Using zip -m -j " + bundle + " " + Work("14030900.PKT")));
  EXPECT_EQ(Console(), "Packet 14030900.PKT to 1:100/5.0\r\nCreating routing file.\r\n");
  EXPECT_FALSE(run.packets[hub].open);
}

TEST_F(SendPhaseTest, ASecondRunTheSameDayTakesTheNextDigitAndAddsALine) {
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F');
  ASSERT_EQ(RunSendPhase(run), 0);
  GivePacket(hub, {"Again\r"});
  ASSERT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(ReadFileBytes(Out("00640005.FLO")),
            "^" + Out("0000FFFC.SA0") + "\r\n^" + Out("0000FFFC.SA1") + "\r\n");
  EXPECT_EQ(Unzipped(Out("0000FFFC.SA1"), "14030900.PKT"), FinishedPacket(hub, {"Again\r"}));
}

TEST_F(SendPhaseTest, TenBundlesTakenAddsToDigitNineWithoutANewLine) {
  // Nine bundles wait for the mailer, each named in the routing file.
  std::string lines;
  for (int d = 0; d < 9; ++d) {
    const std::string bundle = Out("0000FFFC.SA" + std::to_string(d));
    WriteFileBytes(bundle, "sent");
    lines.append("^").append(bundle).append("\r\n");
  }
  WriteFileBytes(Out("00640005.FLO"), lines);
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F');
  ASSERT_EQ(RunSendPhase(run), 0);  // digit 9 is still free
  std::string routing = ReadFileBytes(Out("00640005.FLO"));
  EXPECT_EQ(routing, lines + "^" + Out("0000FFFC.SA9") + "\r\n");

  platform.fakeConsole.text.clear();
  run.packets[hub] = HubPacket{};
  GivePacket(hub, {"Second\r"});
  run.packets[hub].name = "14031000.PKT";
  fs::rename(run.packets[hub].path, Work("14031000.PKT"));
  run.packets[hub].path = Work("14031000.PKT");
  ASSERT_EQ(RunSendPhase(run), 0);

  EXPECT_EQ(ReadFileBytes(Out("00640005.FLO")), routing);
  EXPECT_TRUE(LogHas("Bundle already existed. Routing file NOT created."));
  EXPECT_NE(Console().find("Bundle already existed. Routing file not created.\r\n"),
            std::string::npos);
  std::string listing = CommandOutput("unzip -l " + Out("0000FFFC.SA9"));
  EXPECT_NE(listing.find("14030900.PKT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("14031000.PKT"), std::string::npos) << listing;
  EXPECT_EQ(ReadFileBytes(Out("0000FFFC.SA0")), "sent");
}

TEST_F(SendPhaseTest, OtherZoneGoesIntoItsZoneDirectoryMadeWhenMissing) {
  AddHub({2, 200, 5, 0}, 'Z', 'C');
  ASSERT_EQ(RunSendPhase(run), 0);
  std::string zoneDir = dir / "out.002";
  EXPECT_TRUE(fs::is_directory(zoneDir));
  EXPECT_EQ(ReadFileBytes(zoneDir + "/00C80005.CLO"), "^" + zoneDir + "/FF9CFFFC.SA0\r\n");
  EXPECT_TRUE(Exists(zoneDir + "/FF9CFFFC.SA0"));
}

TEST_F(SendPhaseTest, AZoneDirectoryThatCannotBeMadeKeepsThePacket) {
  rt.cfg.outboundDir = dir / "missing/out/";
  int hub = AddHub({2, 200, 5, 0}, 'Z', 'F');
  int next = AddHub({1, 100, 5, 0}, 'Z', 'F');
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_TRUE(LogHas("Problem opening " + (dir / "missing/out.002") + ": No such file or directory"));
  EXPECT_EQ(ReadFileBytes(Work("14030900.PKT")), FinishedPacket(hub));
  // The next hub is still tried (and fails for its own reason).
  EXPECT_NE(Log().find("Packet 14030901.PKT to 1:100/5.0"), std::string::npos);
  EXPECT_TRUE(Exists(Work("14030901.PKT")));
  (void)next;
}

struct FlavourCase {
  char mailTy;
  const char* routing;
};

class BinkleyFlavourTest : public SendPhaseTest, public ::testing::WithParamInterface<FlavourCase> {};

TEST_P(BinkleyFlavourTest, RoutingFileByFlavour) {
  AddHub({1, 100, 5, 0}, 'Z', GetParam().mailTy);
  ASSERT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(ReadFileBytes(Out(std::string("00640005.") + GetParam().routing)),
            "^" + Out("0000FFFC.SA0") + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Flavours, BinkleyFlavourTest,
                         ::testing::Values(FlavourCase{'F', "FLO"}, FlavourCase{'N', "FLO"},
                                           FlavourCase{'C', "CLO"}, FlavourCase{'H', "HLO"},
                                           FlavourCase{'I', "ILO"}),
                         [](const auto& info) { return std::string(1, info.param.mailTy); });

TEST_F(SendPhaseTest, RoutingLinesAreAppendedToWhatOthersWrote) {
  WriteFileBytes(Out("00640005.FLO"), "^/files/nodelist.zip\r\n#/files/other");
  AddHub({1, 100, 5, 0}, 'Z', 'F');
  ASSERT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(ReadFileBytes(Out("00640005.FLO")),
            "^/files/nodelist.zip\r\n#/files/other\r\n^" + Out("0000FFFC.SA0") + "\r\n");
}

TEST_F(SendPhaseTest, ARoutingFileThatCannotBeOpenedEndsThePhaseWithOne) {
  fs::create_directory(Out("00640005.FLO"));
  AddHub({1, 100, 5, 0}, 'Z', 'F');
  int later = AddHub({1, 100, 6, 0}, 'Z', 'F');
  EXPECT_EQ(RunSendPhase(run), 1);
  EXPECT_TRUE(LogHas("Problem opening " + Out("00640005.FLO") + ": Is a directory"));
  EXPECT_TRUE(Exists(Out("0000FFFC.SA0")));
  // The later hub is not handled: its packet stays open in the working directory.
  EXPECT_TRUE(run.packets[later].open);
  EXPECT_FALSE(Exists(Out("0000FFFB.SA0")));
  EXPECT_EQ(Log().find("14030901.PKT"), std::string::npos);
}

TEST_F(SendPhaseTest, FrontDoorFileAttachForEachNewBundle) {
  rt.cfg.mailerName = "FrontDoor";
  int hub = AddHub({1, 100, 5, 0}, 'A', 'H');
  ASSERT_EQ(RunSendPhase(run), 0);
  std::string bundle = Out("0000FFFC.SA0");
  std::string listing = CommandOutput("arc l " + bundle);
  EXPECT_NE(listing.find("14030900.PKT"), std::string::npos) << listing;
  std::string attach = ReadFileBytes(dir / "netmail/1.MSG");
  ASSERT_GE(attach.size(), 190u);
  EXPECT_EQ(attach.substr(72, bundle.size() + 1), bundle + '\0');
  EXPECT_EQ(attach.substr(186, 2), std::string("\x91\x03", 2));  // hold, not crash
  EXPECT_EQ(Console(), "Packet 14030900.PKT to 1:100/5.0\r\nCreating file attach.\r\n");
  EXPECT_FALSE(Exists(Out("00640005.HLO")));

  GivePacket(hub, {"Again\r"});
  ASSERT_EQ(RunSendPhase(run), 0);
  std::string second = ReadFileBytes(dir / "netmail/2.MSG");
  ASSERT_GE(second.size(), 190u);
  EXPECT_EQ(second.substr(72, bundle.size()), Out("0000FFFC.SA1"));
}

TEST_F(SendPhaseTest, FrontDoorOldBundleGetsNoSecondAttach) {
  rt.cfg.mailerName = "frontdoor";
  // Nine bundles of the day that the mailer sent and cut to nothing.
  for (int d = 0; d < 9; ++d) WriteFileBytes(Out("0000FFFC.SA" + std::to_string(d)), "");
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F');
  ASSERT_EQ(RunSendPhase(run), 0);
  ASSERT_TRUE(Exists(dir / "netmail/1.MSG"));
  run.packets[hub] = HubPacket{};
  GivePacket(hub, {"More\r"});
  ASSERT_EQ(RunSendPhase(run), 0);
  EXPECT_FALSE(Exists(dir / "netmail/2.MSG"));
  EXPECT_TRUE(LogHas("Bundle already existed. File attach NOT created."));
  EXPECT_NE(Console().find("Bundle already existed. File attach NOT created.\r\n"),
            std::string::npos);
}

TEST_F(SendPhaseTest, FrontDoorAttachThatCannotBeCreatedEndsTheRun) {
  rt.cfg.mailerName = "FrontDoor";
  rt.cfg.netmailDir = dir / "missing/";
  AddHub({1, 100, 5, 0}, 'Z', 'F');
  try {
    (void)RunSendPhase(run);
    FAIL() << "no ProgramExit";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.code, 1);
  }
  EXPECT_TRUE(LogHas("Problem opening " + (dir / "missing/1.MSG") + ": No such file or directory"));
}

struct QueueCase {
  FtnAddress hub;
  char mailTy;
  const char* queue;
};

class DBridgeQueueTest : public SendPhaseTest, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(DBridgeQueueTest, QueueFileInTheOutboundItself) {
  rt.cfg.mailerName = "D'Bridge";
  AddHub(GetParam().hub, 'R', GetParam().mailTy);
  ASSERT_EQ(RunSendPhase(run), 0);
  std::string queue = Out(GetParam().queue);
  std::string listing = CommandOutput("arj l " + queue);
  EXPECT_NE(listing.find("14030900.PKT"), std::string::npos) << listing;
  EXPECT_TRUE(LogHas("Created/Updated " + queue)) << Log();
  EXPECT_FALSE(Exists(dir / "out.002"));
  EXPECT_EQ(Console(), "Packet 14030900.PKT to " + FormatAddress(GetParam().hub) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Hubs, DBridgeQueueTest,
                         ::testing::Values(QueueCase{{1, 200, 5, 0}, 'F', "N-00105K.005"},
                                           QueueCase{{2, 200, 5, 0}, 'C', "C-00205K.005"},
                                           QueueCase{{1, 200, 5, 3}, 'H', "H-POINT.003"},
                                           QueueCase{{1, 200, 5, 10}, 'N', "N-POINT.00A"}));

TEST_F(SendPhaseTest, DBridgeAddsToTheSameQueueFile) {
  rt.cfg.mailerName = "D'Bridge";
  int hub = AddHub({1, 200, 5, 0}, 'R', 'F');
  ASSERT_EQ(RunSendPhase(run), 0);
  run.packets[hub] = HubPacket{};
  GivePacket(hub, {"More\r"});
  fs::rename(run.packets[hub].path, Work("14031000.PKT"));
  run.packets[hub].name = "14031000.PKT";
  run.packets[hub].path = Work("14031000.PKT");
  ASSERT_EQ(RunSendPhase(run), 0);
  std::string listing = CommandOutput("arj l " + Out("N-00105K.005"));
  EXPECT_NE(listing.find("14030900.PKT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("14031000.PKT"), std::string::npos) << listing;
}

TEST_F(SendPhaseTest, DBridgeAddressWithoutAQueueNameKeepsThePacket) {
  rt.cfg.mailerName = "D'Bridge";
  int hub = AddHub({1, 200, -1, 0}, 'R', 'F');
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_NE(Log().find("Config error: no D'Bridge queue name for 1:200/-1.0; packet kept as " +
                       Work("14030900.PKT")),
            std::string::npos)
      << Log();
  EXPECT_EQ(ReadFileBytes(Work("14030900.PKT")), FinishedPacket(hub));
}

TEST_F(SendPhaseTest, UnknownMailerEndsThePhaseAfterTheFirstBundle) {
  rt.cfg.mailerName = "Fido";
  AddHub({1, 100, 5, 0}, 'Z', 'F');
  int later = AddHub({1, 100, 6, 0}, 'Z', 'F');
  EXPECT_EQ(RunSendPhase(run), -1);
  EXPECT_TRUE(Exists(Out("0000FFFC.SA0")));
  EXPECT_TRUE(LogHas("Unknown mailer Fido"));
  EXPECT_NE(Console().find("*** UNKNOWN MAILER Fido\r\n"), std::string::npos);
  EXPECT_TRUE(run.packets[later].open);
  EXPECT_TRUE(Exists(Work("14030901.PKT")));
  EXPECT_FALSE(Exists(Out("0000FFFB.SA0")));
}

TEST_F(SendPhaseTest, UnknownMailerWaitsForAHubWhoseCompressionWorked) {
  rt.cfg.mailerName = "Fido";
  AddHub({1, 100, 5, 0}, 'L', 'F');
  AddHub({1, 100, 6, 0}, 'Z', 'F');
  EXPECT_EQ(RunSendPhase(run), -1);
  EXPECT_TRUE(Exists(Work("14030900.PKT")));
  EXPECT_TRUE(Exists(Out("0000FFFB.SA0")));
  EXPECT_LT(LogAt("Compression failure: no LHA packer on this system for compression type L"),
            LogAt("Unknown mailer Fido"));
}

TEST_F(SendPhaseTest, FailedCompressionLeavesThePacketAndGoesOn) {
  int failed = AddHub({1, 100, 5, 0}, 'P', 'F');
  int unknown = AddHub({1, 100, 6, 0}, 'Q', 'F');
  AddHub({1, 100, 7, 0}, 'Z', 'F');
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(ReadFileBytes(Work("14030900.PKT")), FinishedPacket(failed));
  EXPECT_EQ(ReadFileBytes(Work("14030901.PKT")), FinishedPacket(unknown));
  EXPECT_TRUE(LogHas("Config error: Invalid compression type"));
  EXPECT_FALSE(Exists(Out("00640005.FLO")));
  EXPECT_FALSE(Exists(Out("00640006.FLO")));
  EXPECT_EQ(ReadFileBytes(Out("00640007.FLO")), "^" + Out("0000FFFA.SA0") + "\r\n");
}

TEST_F(SendPhaseTest, AnOutboundThatIsNoDirectoryFailsClearly) {
  WriteFileBytes(dir / "plainfile", "x");
  rt.cfg.outboundDir = dir / "plainfile/";
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F');
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_NE(Log().find("TSCN Compression failure: zip ended with exit code "), std::string::npos)
      << Log();
  EXPECT_EQ(ReadFileBytes(Work("14030900.PKT")), FinishedPacket(hub));
  EXPECT_EQ(ReadFileBytes(dir / "plainfile"), "x");
}

TEST_F(SendPhaseTest, NoOutboundDirectoryKeepsThePacket) {
  rt.cfg.outboundDir = "";
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F');
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_TRUE(LogHas("Config error: no outbound directory; packet kept as " + Work("14030900.PKT")));
  EXPECT_EQ(ReadFileBytes(Work("14030900.PKT")), FinishedPacket(hub));
}

TEST_F(SendPhaseTest, APacketThatCannotBeEndedIsKept) {
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F');
  AddHub({1, 100, 6, 0}, 'Z', 'F');
  platform.failWriteAt = platform.writeCalls + 1;
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_TRUE(LogHas("Packet 14030900.PKT could not be ended; packet kept as " +
                     Work("14030900.PKT")));
  EXPECT_TRUE(Exists(Work("14030900.PKT")));
  EXPECT_FALSE(Exists(Out("0000FFFC.SA0")));
  EXPECT_TRUE(Exists(Out("0000FFFB.SA0")));
  (void)hub;
}

TEST_F(SendPhaseTest, HubsWithoutPacketsAreLeftAlone) {
  AddHub({1, 100, 5, 0}, 'Z', 'F', {});
  AddHub({1, 100, 6, 0}, 'Z', 'F');
  platform.memAvailable = 777;
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(Log().find("to 1:100/5.0"), std::string::npos);
  EXPECT_TRUE(Exists(Out("0000FFFB.SA0")));
  EXPECT_EQ(run.minFreeMemory, 777u);
}

// ---- plain packets (compression N and O)

TEST_F(SendPhaseTest, BinkleyTermPlainPacketByFlavourAppendedOnTheNextRun) {
  int hub = AddHub({1, 100, 5, 0}, 'N', 'C');
  ASSERT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(ReadFileBytes(Out("00640005.CUT")), FinishedPacket(hub));
  EXPECT_FALSE(Exists(Work("14030900.PKT")));
  EXPECT_TRUE(LogHas("Created/Updated " + Out("00640005.CUT")));
  EXPECT_FALSE(Exists(Out("00640005.CLO")));

  GivePacket(hub, {"Second\r"});
  ASSERT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(ReadFileBytes(Out("00640005.CUT")), FinishedPacket(hub, {"Hello\r", "Second\r"}));
}

struct PlainFlavourCase {
  char arcTyp;
  char mailTy;
  const char* name;
};

class BinkleyPlainTest : public SendPhaseTest,
                         public ::testing::WithParamInterface<PlainFlavourCase> {};

TEST_P(BinkleyPlainTest, OutCutHutIut) {
  int hub = AddHub({1, 100, 5, 0}, GetParam().arcTyp, GetParam().mailTy);
  ASSERT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(ReadFileBytes(Out(GetParam().name)), FinishedPacket(hub));
}

INSTANTIATE_TEST_SUITE_P(Flavours, BinkleyPlainTest,
                         ::testing::Values(PlainFlavourCase{'N', 'F', "00640005.OUT"},
                                           PlainFlavourCase{'O', 'N', "00640005.OUT"},
                                           PlainFlavourCase{'O', 'C', "00640005.CUT"},
                                           PlainFlavourCase{'n', 'H', "00640005.HUT"},
                                           PlainFlavourCase{'O', 'I', "00640005.IUT"}));

TEST_F(SendPhaseTest, FrontDoorPlainPacketIsAttachedOnce) {
  rt.cfg.mailerName = "FrontDoor";
  int hub = AddHub({1, 100, 5, 0}, 'O', 'F');
  ASSERT_EQ(RunSendPhase(run), 0);
  std::string target = Out("0000FFFC.PKT");
  EXPECT_EQ(ReadFileBytes(target), FinishedPacket(hub));
  std::string attach = ReadFileBytes(dir / "netmail/1.MSG");
  ASSERT_GE(attach.size(), 190u);
  EXPECT_EQ(attach.substr(72, target.size() + 1), target + '\0');

  GivePacket(hub, {"Second\r"});
  ASSERT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(ReadFileBytes(target), FinishedPacket(hub, {"Hello\r", "Second\r"}));
  EXPECT_FALSE(Exists(dir / "netmail/2.MSG"));
  EXPECT_TRUE(LogHas("Bundle already existed. File attach NOT created."));
}

TEST_F(SendPhaseTest, DBridgeTakesNoPlainPackets) {
  rt.cfg.mailerName = "D'Bridge";
  int hub = AddHub({1, 200, 5, 0}, 'N', 'F');
  AddHub({1, 200, 6, 0}, 'Z', 'F');
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_TRUE(LogHas("Config error: Invalid compression type (D'Bridge queues compressed bundles "
                     "only); packet kept as " + Work("14030900.PKT")));
  EXPECT_EQ(ReadFileBytes(Work("14030900.PKT")), FinishedPacket(hub));
  EXPECT_TRUE(Exists(Out("N-00105K.006")));
}

TEST_F(SendPhaseTest, UnknownMailerWithPlainPacketsKeepsThem) {
  rt.cfg.mailerName = "Fido";
  int hub = AddHub({1, 100, 5, 0}, 'N', 'F');
  EXPECT_EQ(RunSendPhase(run), -1);
  EXPECT_TRUE(LogHas("Unknown mailer Fido"));
  EXPECT_EQ(ReadFileBytes(Work("14030900.PKT")), FinishedPacket(hub));
}

}  // namespace
}  // namespace tw::scan
