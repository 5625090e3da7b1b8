// The send phase and the packets it finds in the working directory:
// packets of ours that an earlier run left go with this run's, each hub's
// oldest first, ended first when their run was stopped while writing
// them; what is not ours stays as it is; another
// run's claims (on a packet, on the outbound directory) are waited for or
// passed over; a busy node keeps its packets for the next run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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

class LeftOverSendTest : public SendTest {
 protected:
  bool LogHas(const std::string& text) { return Log().find(" TSCN " + text + "\r\n") != std::string::npos; }
  size_t LogAt(const std::string& text) { return Log().find(" TSCN " + text + "\r\n"); }
  std::string Work(const std::string& name) { return dir / ("work/" + name); }
  // A whole packet of ours to the hub, as an earlier run left it.
  std::string LeaveOver(int hub, const std::string& name, const std::string& text) {
    const HubEntry& entry = rt.cfg.hubs[hub];
    std::string bytes = PacketBytes(entry.YourAdd, entry.HubAdd, {text}, true);
    WriteFileBytes(Work(name), bytes);
    return bytes;
  }
  std::string Unzipped(const std::string& bundle, const std::string& member) {
    return CommandOutput("unzip -p " + bundle + " " + member);
  }
  // Another run's claim, as the platform makes it.
  File HoldClaim(const std::string& path) {
    auto held = platform.OpenClaimed(path, OpenMode::kRead);
    EXPECT_TRUE(held.ok()) << path;
    return held.ok() ? std::move(*held) : File();
  }
};

TEST_F(LeftOverSendTest, ALeftOverPacketGoesFirstThenThisRunsOwn) {
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F', {});
  std::string old = LeaveOver(hub, "10394300.PKT", "Left over\r");
  GivePacket(hub, {"New\r"});

  EXPECT_EQ(RunSendPhase(run), 0);

  // Each goes the way a packet of this run goes: its own bundle and line.
  EXPECT_EQ(ReadFileBytes(Out("00640005.FLO")),
            "^" + Out("0000FFFC.SA0") + "\r\n^" + Out("0000FFFC.SA1") + "\r\n");
  EXPECT_EQ(Unzipped(Out("0000FFFC.SA0"), "10394300.PKT"), old);
  EXPECT_EQ(Unzipped(Out("0000FFFC.SA1"), "14030900.PKT"), FinishedPacket(hub, {"New\r"}));
  EXPECT_FALSE(Exists(Work("10394300.PKT")));
  EXPECT_FALSE(Exists(Work("14030900.PKT")));
  EXPECT_LT(LogAt("Left-over packet 10394300.PKT from an earlier run"), LogAt("Packet 10394300.PKT to 1:100/5.0"));
  EXPECT_LT(LogAt("Packet 10394300.PKT to 1:100/5.0"), LogAt("Packet 14030900.PKT to 1:100/5.0"));
}

TEST_F(LeftOverSendTest, LeftOversGoOldestFirstIntoAPlainPacket) {
  int hub = AddHub({1, 100, 5, 0}, 'N', 'F', {});
  LeaveOver(hub, "23000000.PKT", "Older\r");
  LeaveOver(hub, "01000000.PKT", "Newer\r");
  fs::last_write_time(Work("23000000.PKT"), fs::last_write_time(Work("01000000.PKT")) - std::chrono::hours(2));

  // No packet of this run: the left-overs alone make a send phase.
  EXPECT_EQ(RunSendPhase(run), 0);

  auto p = ParsePacket(ReadFileBytes(Out("00640005.OUT")));
  EXPECT_TRUE(p.ended);
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_EQ(p.messages[0].text, "Older\r");
  EXPECT_EQ(p.messages[1].text, "Newer\r");
  EXPECT_TRUE(fs::is_empty(dir / "work"));
}

TEST_F(LeftOverSendTest, WhatIsNotOursStaysAsItIs) {
  int hub = AddHub({1, 100, 5, 0}, 'N', 'F', {});
  const HubEntry& entry = rt.cfg.hubs[hub];
  struct Case {
    std::string name, bytes;
  };
  std::string whole = PacketBytes(entry.YourAdd, entry.HubAdd, {"Cut\r", "Off\r"}, true);
  std::vector<Case> cases = {
      // Inbound mail from the hub, for the tosser.
      {"11111111.PKT", PacketBytes(entry.HubAdd, entry.YourAdd, {"In\r"}, true)},
      // Ours to a node that is no hub of ours.
      {"22222222.PKT", PacketBytes(entry.YourAdd, {1, 100, 9, 0}, {"Other\r"}, true)},
      // Inbound mail cut short: not ours to mend.
      {"33333333.PKT", PacketBytes(entry.HubAdd, entry.YourAdd, {"In\r"}, false)},
      // Too short to say whose it is.
      {"66666666.PKT", whole.substr(0, 20)},
  };
  for (const Case& c : cases) WriteFileBytes(Work(c.name), c.bytes);

  EXPECT_EQ(RunSendPhase(run), 0);

  for (const Case& c : cases) EXPECT_EQ(ReadFileBytes(Work(c.name)), c.bytes) << c.name;
  EXPECT_FALSE(Exists(Out("00640005.OUT")));
  EXPECT_EQ(Log().find("! "), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Left-over"), std::string::npos) << Log();
}

// A packet of ours that a run was writing when it was killed: every
// message it marked sent is whole in the file, so the packet is ended
// after its last whole message and handed over; nothing marked is lost,
// and what is dropped was never marked.
TEST_F(LeftOverSendTest, AnUnfinishedPacketOfOursIsEndedAfterItsLastWholeMessage) {
  int hub = AddHub({1, 100, 5, 0}, 'N', 'F', {});
  const HubEntry& entry = rt.cfg.hubs[hub];
  const std::string whole = PacketBytes(entry.YourAdd, entry.HubAdd, {"Cut\r", "Off\r"}, true);
  const std::string first = PacketBytes(entry.YourAdd, entry.HubAdd, {"Cut\r"}, false);
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> sent;  // the texts handed over; none: the file is removed
    std::string logged;             // behind "Left-over packet <path>"
  } cases[] = {
      {"no end word", whole.substr(0, whole.size() - 2), {"Cut\r", "Off\r"},
       " was not ended by its run; ended after its last whole message (2 messages, 0 bytes behind them dropped)"},
      {"cut in its second message", whole.substr(0, whole.size() - 9), {"Cut\r"},
       tw::Format(" was not ended by its run; ended after its last whole message (1 messages, %zu bytes behind "
                  "them dropped)",
                  whole.size() - 9 - first.size())},
      {"a failed write's rest behind its end word", whole + "xy", {"Cut\r", "Off\r"},
       " was not ended by its run; ended after its last whole message (2 messages, 4 bytes behind them dropped)"},
      {"only its header", whole.substr(0, kPacketHeaderSize), {}, " holds no whole message; removed"},
      {"a message's first bytes", whole.substr(0, kPacketHeaderSize + 5), {}, " holds no whole message; removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Out("00640005.OUT"));
    WriteFileBytes(Work("10394300.PKT"), c.bytes);

    EXPECT_EQ(RunSendPhase(run), 0);

    EXPECT_TRUE(LogHas("Left-over packet " + Work("10394300.PKT") + c.logged)) << Log();
    EXPECT_FALSE(Exists(Work("10394300.PKT")));
    if (c.sent.empty()) {
      EXPECT_FALSE(Exists(Out("00640005.OUT")));
      continue;
    }
    auto p = ParsePacket(ReadFileBytes(Out("00640005.OUT")));
    EXPECT_TRUE(p.ended);
    std::vector<std::string> texts;
    for (const auto& m : p.messages) texts.push_back(m.text);
    EXPECT_EQ(texts, c.sent);
  }
}

TEST_F(LeftOverSendTest, ALeftOverAnotherRunHoldsIsPassedOver) {
  int hub = AddHub({1, 100, 5, 0}, 'N', 'F', {"Mine\r"});
  std::string old = LeaveOver(hub, "10394300.PKT", "Theirs\r");
  File theirs = HoldClaim(Work("10394300.PKT"));

  EXPECT_EQ(RunSendPhase(run), 0);

  EXPECT_EQ(ReadFileBytes(Work("10394300.PKT")), old);
  auto p = ParsePacket(ReadFileBytes(Out("00640005.OUT")));
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].text, "Mine\r");
  EXPECT_EQ(Log().find("10394300"), std::string::npos) << Log();

  // Once the other run lets go of it without sending it, the next run does.
  theirs.Close();
  EXPECT_EQ(RunSendPhase(run), 0);
  p = ParsePacket(ReadFileBytes(Out("00640005.OUT")));
  ASSERT_EQ(p.messages.size(), 2u);
  EXPECT_EQ(p.messages[1].text, "Theirs\r");
  EXPECT_FALSE(Exists(Work("10394300.PKT")));
}

TEST_F(LeftOverSendTest, AnOutboundInUseIsWaitedFor) {
  int hub = AddHub({1, 100, 5, 0}, 'N', 'F');
  File other = HoldClaim(dir / "out");
  platform.onSleep = [&](int n) {
    if (n == 3) other.Close();
  };

  EXPECT_EQ(RunSendPhase(run), 0);

  EXPECT_EQ(platform.sleeps, (std::vector<unsigned>{1000, 1000, 1000}));
  EXPECT_EQ(ReadFileBytes(Out("00640005.OUT")), FinishedPacket(hub));
  EXPECT_TRUE(LogHas("Outbound " + (dir / "out") + " in use by another run; waiting"));
  EXPECT_NE(Console().find("Waiting for the outbound area, in use by another run.\r\n"), std::string::npos);
}

TEST_F(LeftOverSendTest, AnOutboundThatStaysInUseKeepsEveryPacketForTheNextRun) {
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F');
  int second = AddHub({1, 100, 6, 0}, 'N', 'F');
  std::string old = LeaveOver(hub, "10394300.PKT", "Left over\r");
  File other = HoldClaim(dir / "out");

  EXPECT_EQ(RunSendPhase(run), 0);

  EXPECT_EQ(platform.sleeps.size(), 59u);
  EXPECT_TRUE(fs::is_empty(dir / "out"));
  EXPECT_EQ(ReadFileBytes(Work("10394300.PKT")), old);
  // This run's own are whole, for the next run.
  EXPECT_EQ(ReadFileBytes(Work("14030900.PKT")), FinishedPacket(hub));
  EXPECT_EQ(ReadFileBytes(Work("14030901.PKT")), FinishedPacket(second));
  EXPECT_FALSE(run.packets[hub].open);
  EXPECT_TRUE(LogHas("Outbound " + (dir / "out") + " stayed in use by another run; nothing handed over"));
  EXPECT_TRUE(LogHas("Packet 14030900.PKT to 1:100/5.0 not handed over; packet kept as " + Work("14030900.PKT")));
  EXPECT_TRUE(LogHas("Packet 14030901.PKT to 1:100/6.0 not handed over; packet kept as " + Work("14030901.PKT")));

  // The next run, with the outbound free, sends them all.
  other.Close();
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(Unzipped(Out("0000FFFC.SA0"), "10394300.PKT"), old);
  EXPECT_EQ(Unzipped(Out("0000FFFC.SA1"), "14030900.PKT"), FinishedPacket(hub));
  EXPECT_EQ(ReadFileBytes(Out("00640006.OUT")), FinishedPacket(second));
  EXPECT_TRUE(fs::is_empty(dir / "work"));
}

TEST_F(LeftOverSendTest, AnInterruptWhileWaitingStopsTheWait) {
  int hub = AddHub({1, 100, 5, 0}, 'N', 'F');
  File other = HoldClaim(dir / "out");
  platform.onSleep = [&](int n) {
    if (n == 2) platform.interrupted = true;
  };
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(platform.sleeps.size(), 2u);
  EXPECT_EQ(ReadFileBytes(Work("14030900.PKT")), FinishedPacket(hub));
  EXPECT_TRUE(LogHas("Interrupted by user."));
}

// A run whose archiver was stopped with it after the packet was in the
// bundle and before the packet was deleted leaves both: the packet is not
// sent a second time, the bundle goes to the mailer once. A packet of the
// same name with other messages in it is no copy, and goes. The bundle is
// looked into in a scratch directory of TMPDIR that is gone afterwards,
// and so are those of stopped runs.
TEST_F(LeftOverSendTest, ALeftOverPacketItsBundleHoldsAlreadyIsNotSentAgain) {
  const std::string tmp = dir / "tmp/";
  fs::create_directory(tmp);
  const char* before = std::getenv("TMPDIR");
  const std::string restore = before != nullptr ? before : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  struct Scratch {
    const char* name;
    bool old, held, stays;
  } scratches[] = {
      {"twscan-Left01", true, false, false},  // a stopped run's
      {"twscan-Young1", false, false, true},  // made a moment ago: its run claims it next
      {"twscan-InUse1", true, true, true},    // a running scan's
      {"twscan-other", true, false, true},    // not a name we make
  };
  std::vector<File> claims;
  for (const Scratch& c : scratches) {
    fs::create_directory(tmp + c.name);
    WriteFileBytes(tmp + c.name + "/list", "x");
    if (c.old) fs::last_write_time(tmp + c.name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    if (c.held) claims.push_back(HoldClaim(tmp + c.name));
  }
  struct Case {
    char arcTyp;
    const char* pack;  // the archiver's command that adds a copy of the packet, "<bundle> <packet>" behind it
    bool same;         // the bundle holds the packet's very bytes
  } cases[] = {
      {'Z', "zip -q -j", true}, {'Z', "zip -q -j", false}, {'R', "arj a -e -y", true},
      {'A', "arc a", true},     {'A', "arc a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.arcTyp) + (c.same ? " the same packet" : " another packet of that name"));
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    rt.cfg.hubCount = 0;
    int hub = AddHub({1, 100, 5, 0}, c.arcTyp, 'F', {});
    std::string bytes = LeaveOver(hub, "10394300.PKT", "In the bundle\r");
    CommandOutput(std::string(c.pack) + " " + Out("0000FFFC.SA0") + " " + Work("10394300.PKT"));
    if (!c.same) bytes = LeaveOver(hub, "10394300.PKT", "Another message\r");
    const size_t logged = Log().size();

    EXPECT_EQ(RunSendPhase(run), 0);

    EXPECT_TRUE(fs::is_empty(dir / "work"));
    const std::string line = " TSCN Left-over packet 10394300.PKT is in " + Out("0000FFFC.SA0") +
                             " already; its run ended before it deleted it\r\n";
    EXPECT_EQ(Log().find(line, logged) != std::string::npos, c.same) << Log().substr(logged);
    EXPECT_EQ(ReadFileBytes(Out("00640005.FLO")),
              "^" + Out("0000FFFC.SA0") + "\r\n" + (c.same ? "" : "^" + Out("0000FFFC.SA1") + "\r\n"));
    if (c.arcTyp == 'Z' && !c.same) {
      EXPECT_EQ(Unzipped(Out("0000FFFC.SA1"), "10394300.PKT"), bytes);
    }
    EXPECT_EQ(Exists(Out("0000FFFC.SA1")), !c.same);
  }
  if (before != nullptr) {
    ::setenv("TMPDIR", restore.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"twscan-InUse1", "twscan-Young1", "twscan-other"}));
}

struct BusyCase {
  char arcTyp;
  const char* busyName;  // as the mailer wrote it
};

class BusyNodeTest : public LeftOverSendTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyNodeTest, ABusyNodeKeepsItsPacketsAndTheNextRunSendsThem) {
  int hub = AddHub({1, 100, 5, 0}, GetParam().arcTyp, 'F');
  int other = AddHub({1, 100, 6, 0}, GetParam().arcTyp, 'F');
  std::string busy = Out(GetParam().busyName);
  WriteFileBytes(busy, "1234\n");

  EXPECT_EQ(RunSendPhase(run), 0);

  EXPECT_TRUE(LogHas("Packet 14030900.PKT to 1:100/5.0 waits, its node is busy (" + busy +
                     "); packet kept as " + Work("14030900.PKT")))
      << Log();
  EXPECT_EQ(ReadFileBytes(Work("14030900.PKT")), FinishedPacket(hub));
  EXPECT_EQ(ReadFileBytes(busy), "1234\n");
  EXPECT_FALSE(Exists(Out("00640005.OUT")));
  EXPECT_FALSE(Exists(Out("00640005.FLO")));
  EXPECT_FALSE(Exists(Out("0000FFFC.SA0")));
  // The other node is not busy; its busy file is gone again.
  EXPECT_FALSE(Exists(Work("14030901.PKT")));
  EXPECT_FALSE(Exists(Out("00640006.bsy")));
  (void)other;

  // The next run, with the node free again.
  fs::remove(busy);
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_TRUE(fs::is_empty(dir / "work"));
  EXPECT_FALSE(Exists(Out("00640005.bsy")));
  if (GetParam().arcTyp == 'N') {
    EXPECT_EQ(ReadFileBytes(Out("00640005.OUT")), FinishedPacket(hub));
  } else {
    EXPECT_EQ(ReadFileBytes(Out("00640005.FLO")), "^" + Out("0000FFFC.SA0") + "\r\n");
    EXPECT_EQ(Unzipped(Out("0000FFFC.SA0"), "14030900.PKT"), FinishedPacket(hub));
  }
}

INSTANTIATE_TEST_SUITE_P(Mailers, BusyNodeTest,
                         ::testing::Values(BusyCase{'N', "00640005.bsy"}, BusyCase{'Z', "00640005.bsy"},
                                           BusyCase{'Z', "00640005.BSY"}));

}  // namespace
}  // namespace tw::scan
