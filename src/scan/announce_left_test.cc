// What a run of ours that ended early leaves, as the next send phase finds
// it: bundles the mailer was never told of are announced (and only those),
// empty stored messages and packets of ours are removed (and only those).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/outbound/busy_file.h"
#include "scan/announce_left.h"
#include "scan/left_behind.h"
#include "scan/scan_steps.h"
#include "scan/send_attach.h"
#include "scan/send_test_fixture.h"

namespace tw::scan {
namespace {

using testing::ReadFileBytes;
using testing::SendTest;
using testing::WriteFileBytes;
namespace fs = std::filesystem;

class LeftBehindTest : public SendTest {
 protected:
  bool LogHas(const std::string& text) { return Log().find(" TSCN " + text + "\r\n") != std::string::npos; }
  std::string Work(const std::string& name) { return dir / ("work/" + name); }
  std::string Net(const std::string& name) { return dir / ("netmail/" + name); }
  // The file's last change an hour (or minutes) ago.
  void Age(const std::string& path, std::chrono::seconds by = std::chrono::hours(1)) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - by);
  }
};

TEST_F(LeftBehindTest, BundlesWithoutARoutingLineAreAnnouncedInTheHubsFlavour) {
  AddHub({1, 100, 5, 0}, 'Z', 'C', {});  // crash: its lines go to 00640005.CLO
  struct Bundle {
    const char* name;
    const char* bytes;
    bool announced;  // by this run
  } bundles[] = {
      {"0000FFFC.SA0", "zip", true},    // nothing names it
      {"0000FFFC.TU2", "zip", true},    // only a line the mailer marked done
      {"0000FFFC.FR3", "zip", false},   // named in the routing file of its flavour
      {"0000fffc.mo1", "zip", false},   // named, in another letter case, by a truncate line
      {"0000FFFC.TH4", "zip", false},   // named in the routing file of another flavour
      {"0000FFFC.WE5", "", false},      // sent and cut to nothing by the mailer
      {"0000FFFB.SA0", "zip", false},   // another node's
      {"0000FFFC.XY1", "zip", false},   // not a bundle name
      {"0000FFFC.SA0x", "zip", false},  // neither
  };
  for (const Bundle& b : bundles) WriteFileBytes(Out(b.name), b.bytes);
  Age(Out("0000FFFC.TU2"), std::chrono::hours(2));  // older: announced first
  const std::string clo = "~" + Out("0000FFFC.TU2") + "\r\n^" + Out("0000FFFC.FR3") + "\r\n#" +
                          Out("0000FFFC.MO1") + "\r\n";
  WriteFileBytes(Out("00640005.CLO"), clo);
  WriteFileBytes(Out("00640005.hlo"), "^" + Out("0000FFFC.TH4") + "\r\n");

  // Nothing to hand over in this run: the bundles are still looked at.
  EXPECT_EQ(RunSendPhase(run), 0);

  EXPECT_EQ(ReadFileBytes(Out("00640005.CLO")),
            clo + "^" + Out("0000FFFC.TU2") + "\r\n^" + Out("0000FFFC.SA0") + "\r\n");
  for (const Bundle& b : bundles) {
    EXPECT_EQ(LogHas("Bundle " + Out(b.name) + " of an earlier run had no routing line; added to " +
                     Out("00640005.CLO")),
              b.announced)
        << b.name << "\n" << Log();
    EXPECT_EQ(ReadFileBytes(Out(b.name)), b.bytes) << b.name;
  }
  EXPECT_FALSE(Exists(Out("00640005.bsy")));

  // Announced once: the next run finds the lines.
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(ReadFileBytes(Out("00640005.CLO")),
            clo + "^" + Out("0000FFFC.TU2") + "\r\n^" + Out("0000FFFC.SA0") + "\r\n");
}

TEST_F(LeftBehindTest, ABusyNodesBundlesWaitForTheNextRun) {
  AddHub({1, 100, 5, 0}, 'Z', 'F', {});
  WriteFileBytes(Out("0000FFFC.SA0"), "zip");
  WriteFileBytes(Out("00640005.bsy"), "4711\n");
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_FALSE(Exists(Out("00640005.FLO")));

  fs::remove(Out("00640005.bsy"));
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(ReadFileBytes(Out("00640005.FLO")), "^" + Out("0000FFFC.SA0") + "\r\n");
}

// Before this run's own bundle: the older one gets its line first.
TEST_F(LeftBehindTest, ALeftBundleIsAnnouncedBeforeThisRunsOwn) {
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F');
  WriteFileBytes(Out("0000FFFC.SA0"), "zip");
  EXPECT_EQ(RunSendPhase(run), 0);
  EXPECT_EQ(ReadFileBytes(Out("00640005.FLO")),
            "^" + Out("0000FFFC.SA0") + "\r\n^" + Out("0000FFFC.SA1") + "\r\n");
  EXPECT_EQ(testing::CommandOutput("unzip -p " + Out("0000FFFC.SA1")), FinishedPacket(hub));
}

TEST_F(LeftBehindTest, FrontDoorGetsAFileAttachForWhatNoAttachNames) {
  rt.cfg.mailerName = "FrontDoor";
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F', {});
  WriteFileBytes(Out("0000FFFC.SA0"), "zip");  // nothing names it
  WriteFileBytes(Out("0000FFFC.PKT"), "pkt");  // a plain packet, nothing names it
  WriteFileBytes(Out("0000FFFC.SU1"), "zip");  // its attach waits in the netmail directory
  auto head = EncodeStoredHeader(FileAttachHeader(rt.cfg.hubs[hub], Out("0000FFFC.SU1"), platform.now));
  WriteFileBytes(Net("7.MSG"), std::string(head.begin(), head.end()) + FileAttachBody(rt.cfg.hubs[hub]));
  Age(Out("0000FFFC.PKT"), std::chrono::hours(2));

  EXPECT_EQ(RunSendPhase(run), 0);

  std::vector<std::string> subjects;
  for (const char* name : {"8.MSG", "9.MSG"}) {
    std::string bytes = ReadFileBytes(Net(name));
    ASSERT_GE(bytes.size(), kStoredHeaderSize) << name;
    StoredMessageHeader h = DecodeStoredHeader(
        std::span<const uint8_t, kStoredHeaderSize>(reinterpret_cast<const uint8_t*>(bytes.data()), kStoredHeaderSize));
    EXPECT_TRUE(h.attribute & MSGATTR_FILE_ATTACHED) << name;
    subjects.push_back(h.subject);
  }
  EXPECT_EQ(subjects, (std::vector<std::string>{Out("0000FFFC.PKT"), Out("0000FFFC.SA0")}));
  EXPECT_FALSE(Exists(Net("10.MSG")));
  EXPECT_TRUE(LogHas("Bundle " + Out("0000FFFC.SA0") + " of an earlier run had no file attach; one is made"));
}

TEST_F(LeftBehindTest, EmptyFilesOfEndedRunsAreRemovedAndNothingElse) {
  AddHub({1, 100, 5, 0}, 'N', 'F', {});
  struct Left {
    std::string path;
    const char* bytes;
    bool old;
    bool removed;
  } files[] = {
      {Net("5.MSG"), "", true, true},              // ours, empty for an hour
      {Net("6.MSG"), "", false, false},            // empty, but someone may be writing it now
      {Net("7.MSG"), "header", true, false},       // not empty
      {Net("0008.MSG"), "", true, false},          // not a name our writers give
      {Net("9.msg"), "", true, false},             // nor this
      {Net("note.MSG"), "", true, false},          // nor this
      {Work("10394300.PKT"), "", true, true},      // a packet of ours that never got its header
      {Work("10394301.PKT"), "", false, false},    // empty, but young
      {Work("inbound.pkt"), "", true, false},      // not a name our writer gives
  };
  for (const Left& f : files) {
    WriteFileBytes(f.path, f.bytes);
    if (f.old) Age(f.path);
  }

  EXPECT_EQ(RunSendPhase(run), 0);

  for (const Left& f : files) EXPECT_EQ(Exists(f.path), !f.removed) << f.path;
  EXPECT_TRUE(LogHas("Empty " + Net("5.MSG") + " of an ended run removed")) << Log();
  EXPECT_TRUE(LogHas("Empty packet " + Work("10394300.PKT") + " of an ended run removed")) << Log();
  EXPECT_EQ(Log().find("Empty " + Net("6.MSG")), std::string::npos);
}

// A run killed while it held a node leaves the node's busy file (and,
// killed while making it, the making): the mailer would never send the
// node's mail again. The next send phase removes them, also when it has
// nothing for that node; what the mailer holds, or a running program of
// ours, stays.
TEST_F(LeftBehindTest, BusyFilesOfEndedRunsAreRemovedEvenWithNothingToSend) {
  struct Left {
    int16_t node;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    bool held;                                               // claimed by a running program of ours
    bool removed;
  } nodes[] = {
      {5, {{"00640005.bsy", kBusyMark}}, false, true},                                // killed while it held the node
      {6, {{"00640006.bsy.new", kBusyMark}}, false, true},                            // killed while it made the busy file
      {7, {{"00640007.bsy", kBusyMark}, {"00640007.bsy.new", kBusyMark}}, false, true},  // both names
      {8, {{"00640008.bsy", "4711\n"}}, false, false},                                 // the mailer's
      {9, {{"00640009.bsy", kBusyMark}}, true, false},                                // ours, in use
      {10, {{"0064000a.bsy.new", ""}}, true, false},                                  // ours, being made
  };
  std::vector<File> claims;
  for (const Left& n : nodes) {
    AddHub({1, 100, n.node, 0}, 'Z', 'F', {});
    for (const auto& [name, bytes] : n.files) {
      WriteFileBytes(Out(name), bytes);
      if (!n.held) continue;
      auto claim = platform.OpenClaimed(Out(name), OpenMode::kRead);
      ASSERT_TRUE(claim.ok());
      claims.push_back(std::move(*claim));
    }
  }

  EXPECT_EQ(RunSendPhase(run), 0);

  for (const Left& n : nodes) {
    for (const auto& [name, bytes] : n.files) {
      EXPECT_EQ(Exists(Out(name)), !n.removed) << name;
      if (!n.removed) {
        EXPECT_EQ(ReadFileBytes(Out(name)), bytes) << name;
      }
    }
  }
  EXPECT_TRUE(LogHas("Busy file " + Out("00640005.bsy") + " was left by an ended run; taken over")) << Log();
  EXPECT_TRUE(LogHas("Busy file " + Out("00640006.bsy.new") + " was left by an ended run; removed")) << Log();
  EXPECT_TRUE(LogHas("Busy file " + Out("00640007.bsy.new") + " was left by an ended run; removed")) << Log();
  EXPECT_TRUE(LogHas("Busy file " + Out("00640007.bsy") + " was left by an ended run; taken over")) << Log();
  EXPECT_EQ(Log().find("00640008"), std::string::npos);
  EXPECT_EQ(Log().find("00640009"), std::string::npos);
  EXPECT_EQ(Log().find("0064000a"), std::string::npos);
}

TEST(LeftBehindNames, OnlyTheShapesOurWritersGive) {
  EXPECT_TRUE(IsOurStoredMessageName("1.MSG"));
  EXPECT_TRUE(IsOurStoredMessageName("40001.MSG"));
  EXPECT_FALSE(IsOurStoredMessageName("0.MSG"));
  EXPECT_FALSE(IsOurStoredMessageName("01.MSG"));
  EXPECT_FALSE(IsOurStoredMessageName(".MSG"));
  EXPECT_FALSE(IsOurStoredMessageName("1.msg"));
  EXPECT_FALSE(IsOurStoredMessageName("1a.MSG"));
  EXPECT_TRUE(IsOurPacketName("14030900.PKT"));
  EXPECT_FALSE(IsOurPacketName("1403090.PKT"));
  EXPECT_FALSE(IsOurPacketName("14030900.pkt"));
  EXPECT_FALSE(IsOurPacketName("1403090x.PKT"));
}

}  // namespace
}  // namespace tw::scan
