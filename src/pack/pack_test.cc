// twpack over a scratch system: the netmail directory in, the outbound
// area's packets and routing files and the marked or deleted messages out.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/testing/packet_builder.h"
#include "common/text/format.h"
#include "pack/testing/pack_system.h"

namespace tw::pack {
namespace {

using testing::PackSystem;
using testing::ReadBack;
using testing::Stored;

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override { sys.WriteConfig(sys.Config()); }
  // The message as stored, with the attribute word as the packer leaves a sent one.
  std::string MarkedSent(const std::string& bytes, uint16_t attribute) {
    std::string marked = bytes;
    marked[kStoredAttributeOffset] = static_cast<char>(attribute | MSGATTR_SENT);
    marked[kStoredAttributeOffset + 1] = static_cast<char>((attribute | MSGATTR_SENT) >> 8);
    return marked;
  }
  void ExpectLogged(const std::string& line) {
    std::string all;
    for (const std::string& l : sys.LogLines()) all += l + "\n";
    EXPECT_TRUE(sys.Logged(line)) << line << "\nin the log:\n" << all;
  }

  PackSystem sys;
};

TEST_F(PackTest, EachFlavourToItsPlainPacket) {
  struct Case {
    uint16_t attribute;
    std::string text;
    std::string file;
    const char* word;
  } cases[] = {
      {MSGATTR_LOCAL, "Normal.\r", "out/00020003.OUT", "normal"},
      {MSGATTR_LOCAL | MSGATTR_CRASH | MSGATTR_PRIVATE, "Crash.\r", "out/00020003.CUT", "crash"},
      {MSGATTR_LOCAL | MSGATTR_HOLD, "Hold.\r", "out/00020003.HUT", "hold"},
      {MSGATTR_LOCAL | MSGATTR_CRASH, "\x01" "FLAGS IMM\rImmediate.\r", "out/00020003.IUT", "immediate"},
  };
  int n = 1;
  for (const Case& c : cases) sys.Store(n++, {.attribute = c.attribute, .text = c.text});
  EXPECT_EQ(sys.RunHere(), 0);

  n = 1;
  for (const Case& c : cases) {
    ReadBack p = sys.Packet(c.file);
    EXPECT_TRUE(p.ended) << c.file;
    // From the hub's source address, as the scanner's packets for the hub.
    EXPECT_EQ(FormatAddress(p.addresses.origin), "1:2/44.0");
    EXPECT_EQ(FormatAddress(p.addresses.destination), "1:2/3.0");
    EXPECT_EQ(p.addresses.type, PacketType::kTwoPlus);
    EXPECT_EQ(p.header.year, 2026);
    EXPECT_EQ(p.header.productLow, 0x70);
    ASSERT_EQ(p.messages.size(), 1u) << c.file;
    const PackedMessage& m = p.messages[0];
    EXPECT_EQ(m.from, "Jane Doe");
    EXPECT_EQ(m.to, "Bob Bee");
    EXPECT_EQ(m.subject, "Meeting");
    EXPECT_EQ(m.date, "07 Mar 26  13:58:00");
    EXPECT_EQ(m.origNet, 2);
    EXPECT_EQ(m.origNode, 4);
    EXPECT_EQ(m.destNet, 2);
    EXPECT_EQ(m.destNode, 3);
    // Local, hold and the like mean nothing on the way.
    EXPECT_EQ(m.attribute, c.attribute & (MSGATTR_CRASH | MSGATTR_PRIVATE)) << c.file;
    EXPECT_EQ(m.text, "\x01INTL 1:2/3 1:2/4\r" + c.text);
    ExpectLogged("* " + std::to_string(n) + ".MSG to 1:2/3.0 (" + c.word + ") packed into " + sys.Path(c.file) +
                 ", marked sent");
    ++n;
  }
  ExpectLogged("* 4 packed, 0 attached, 0 left");
  EXPECT_EQ(sys.Files("out"), (std::vector<std::string>{"00020003.CUT", "00020003.HUT", "00020003.IUT",
                                                         "00020003.OUT"}));  // no busy file stays
}

TEST_F(PackTest, ZonesIntlPointsAndTheOwnAddressThatSends) {
  struct Case {
    Stored m;
    std::string file;
    std::string origin, destination;  // of the packet
    std::string firstLines;            // control lines the packer put before the text
  } cases[] = {
      // Zone 2: the zone directory; sent from the message's origin, one of the own addresses.
      {{.dest = {2, 250, 1, 0}}, "out.002/00FA0001.OUT", "1:2/4.0", "2:250/1.0", "\x01INTL 2:250/1 1:2/4\r"},
      // From an address that is not the system's own: the aka in the destination's zone sends it.
      {{.dest = {2, 250, 2, 0}, .orig = {1, 5, 5, 0}}, "out.002/00FA0002.OUT", "2:250/9.0", "2:250/2.0",
       "\x01INTL 2:250/2 1:5/5\r"},
      // The INTL line's zones win over the header's; it is not written twice.
      {{.dest = {1, 250, 1, 0}, .text = "\x01INTL 3:250/1 1:2/4\rHi\r"}, "out.003/00FA0001.OUT", "1:2/4.0",
       "3:250/1.0", ""},
      // Zone 0 is the primary zone; a point by its TOPT line, packed for its boss.
      {{.dest = {0, 2, 5, 0}, .text = "\x01TOPT 7\rHi\r"}, "out/00020005.OUT", "1:2/4.0", "1:2/5.0",
       "\x01INTL 1:2/5 1:2/4\r"},
      // A point in the header alone gets its TOPT line; one sending from a point its FMPT line.
      {{.dest = {1, 2, 6, 2}, .orig = {1, 2, 4, 3}}, "out/00020006.OUT", "1:2/4.0", "1:2/6.0",
       "\x01INTL 1:2/6 1:2/4\r\x01" "FMPT 3\r\x01TOPT 2\r"},
      // A point of this system's own collects its mail from its own directory.
      {{.dest = {1, 2, 4, 7}}, "out/00020004.pnt/00000007.OUT", "1:2/4.0", "1:2/4.7",
       "\x01INTL 1:2/4 1:2/4\r\x01TOPT 7\r"},
      // The message from an aka leaves from that aka.
      {{.dest = {1, 7, 7, 0}, .orig = {1, 2, 44, 0}}, "out/00070007.OUT", "1:2/44.0", "1:7/7.0",
       "\x01INTL 1:7/7 1:2/44\r"},
  };
  // Without a hub every message goes to its destination's node.
  sys.WriteConfig(sys.Config("", ""));
  int n = 1;
  for (const Case& c : cases) sys.Store(n++, c.m);
  EXPECT_EQ(sys.RunHere(), 0);
  for (const Case& c : cases) {
    ReadBack p = sys.Packet(c.file);
    EXPECT_TRUE(p.ended) << c.file;
    EXPECT_EQ(FormatAddress(p.addresses.origin), c.origin) << c.file;
    EXPECT_EQ(FormatAddress(p.addresses.destination), c.destination) << c.file;
    ASSERT_EQ(p.messages.size(), 1u) << c.file;
    EXPECT_EQ(p.messages[0].text, c.firstLines + c.m.text) << c.file;
  }
}

// Netmail for systems other than the hubs goes by the hub of its zone
// (else the first hub), normal, in the hub's own files; the message keeps
// its destination in its INTL and TOPT lines. Flavoured netmail and file
// attaches go to the destination itself.
TEST_F(PackTest, NetmailIsRoutedByTheHubOfItsZone) {
  // The first hub, of zone 3, sends its echomail crash: routed netmail
  // goes normal all the same.
  sys.WriteConfig(sys.Config("", "HUB HUBZ 3:10/1 N C 1:2/4\n" + std::string(PackSystem::kHub)));
  tw::testing::WriteFileBytes(sys.Path("files/a.zip"), "data");
  struct Case {
    Stored m;
    std::string file;
    std::string origin, destination;  // of the packet
    std::string firstLines;            // control lines the packer put before the text
    std::string logged;                // "to ..." in the log line
  } cases[] = {
      {{.dest = {1, 5, 6, 0}}, "out/00020003.OUT", "1:2/44.0", "1:2/3.0", "\x01INTL 1:5/6 1:2/4\r",
       "to 1:5/6.0 via 1:2/3.0 (normal)"},
      {{.dest = {1, 5, 6, 7}}, "out/00020003.OUT", "1:2/44.0", "1:2/3.0", "\x01INTL 1:5/6 1:2/4\r\x01TOPT 7\r",
       "to 1:5/6.7 via 1:2/3.0 (normal)"},
      {{.dest = {4, 1, 1, 0}}, "out.003/000A0001.OUT", "1:2/4.0", "3:10/1.0", "\x01INTL 4:1/1 1:2/4\r",
       "to 4:1/1.0 via 3:10/1.0 (normal)"},
      {{.dest = {3, 50, 1, 0}}, "out.003/000A0001.OUT", "1:2/4.0", "3:10/1.0", "\x01INTL 3:50/1 1:2/4\r",
       "to 3:50/1.0 via 3:10/1.0 (normal)"},
      // Crash to a point of a far node: to its boss, in crash files.
      {{.dest = {1, 5, 6, 7}, .attribute = MSGATTR_LOCAL | MSGATTR_CRASH}, "out/00050006.CUT", "1:2/4.0",
       "1:5/6.0", "\x01INTL 1:5/6 1:2/4\r\x01TOPT 7\r", "to 1:5/6.7 via 1:5/6.0 (crash)"},
      {{.dest = {1, 5, 6, 0}, .text = "\x01" "FLAGS DIR\rDirect.\r"}, "out/00050006.OUT", "1:2/4.0", "1:5/6.0",
       "\x01INTL 1:5/6 1:2/4\r", "to 1:5/6.0 (normal)"},
  };
  int n = 1;
  for (const Case& c : cases) sys.Store(n++, c.m);
  sys.Store(n, {.subject = sys.Path("files/a.zip"), .dest = {1, 5, 6, 0},
                .attribute = MSGATTR_LOCAL | MSGATTR_FILE_ATTACHED});
  EXPECT_EQ(sys.RunHere(), 0);

  std::map<std::string, size_t> taken;  // messages read so far from each packet
  n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    ReadBack p = sys.Packet(c.file);
    EXPECT_TRUE(p.ended) << c.file;
    EXPECT_EQ(FormatAddress(p.addresses.origin), c.origin) << c.file;
    EXPECT_EQ(FormatAddress(p.addresses.destination), c.destination) << c.file;
    size_t at = taken[c.file]++;
    ASSERT_LT(at, p.messages.size()) << c.file;
    const PackedMessage& m = p.messages[at];
    EXPECT_EQ(m.destNet, c.m.dest.net);
    EXPECT_EQ(m.destNode, c.m.dest.node);
    EXPECT_EQ(m.origNet, 2);
    EXPECT_EQ(m.origNode, 4);
    EXPECT_EQ(m.text, c.firstLines + c.m.text);
    ExpectLogged("* " + std::to_string(n) + ".MSG " + c.logged + " packed into " + sys.Path(c.file) +
                 ", marked sent");
    ++n;
  }
  for (const auto& [file, count] : taken) EXPECT_EQ(sys.Packet(file).messages.size(), count) << file;
  EXPECT_EQ(sys.Bytes("out/00050006.FLO"), sys.Path("files/a.zip") + "\r\n");
  ExpectLogged("* 7.MSG to 1:5/6.0: " + sys.Path("files/a.zip") + " added to " + sys.Path("out/00050006.FLO") +
               ", marked sent");
  EXPECT_EQ(sys.Files("out"), (std::vector<std::string>{"00020003.OUT", "00050006.CUT", "00050006.FLO",
                                                         "00050006.OUT"}));
  EXPECT_EQ(sys.Files("out.003"), std::vector<std::string>{"000A0001.OUT"});

  // While the mailer is in a session with the hub, what goes by it waits.
  tw::testing::WriteFileBytes(sys.Path("out/00020003.bsy"), "");
  const std::string waiting = sys.Store(20, {.dest = {1, 9, 9, 0}});
  const std::string waitingBytes = tw::testing::ReadFileBytes(waiting);
  EXPECT_EQ(sys.RunHere(), 1);
  EXPECT_EQ(tw::testing::ReadFileBytes(waiting), waitingBytes);
  ExpectLogged("- 20.MSG not packed: its node is busy (" + sys.Path("out/00020003.bsy") + "); left as it is");
  EXPECT_EQ(sys.Packet("out/00020003.OUT").messages.size(), 2u);
}

TEST_F(PackTest, AddsToAPacketThatWaitsAndNeverOverwritesIt) {
  std::filesystem::create_directory(sys.Path("out"));
  tw::testing::PacketBuilder waiting;
  waiting.From("1:2/44").To("1:2/3").Netmail("Waiting since the last run.\r").Subject("Earlier");
  waiting.WriteTo(sys.Path("out/00020003.OUT"));
  // A packet of another origin to another node is not added to.
  tw::testing::PacketBuilder foreign;
  foreign.From("1:9/9").To("1:2/8").Netmail("Not ours.\r");
  foreign.WriteTo(sys.Path("out/00020008.OUT"));
  const std::string foreignBytes = sys.Bytes("out/00020008.OUT");

  sys.Store(1, {});
  sys.Store(2, {.subject = "Second"});
  // Direct, so that it goes to 1:2/8 itself rather than by the hub.
  const std::string third = sys.Store(3, {.dest = {1, 2, 8, 0}, .text = "\x01" "FLAGS DIR\rHello.\r"});
  const std::string thirdBytes = tw::testing::ReadFileBytes(third);
  EXPECT_EQ(sys.RunHere(), 1);

  ReadBack p = sys.Packet("out/00020003.OUT");
  EXPECT_TRUE(p.ended);
  ASSERT_EQ(p.messages.size(), 3u);
  EXPECT_EQ(p.messages[0].subject, "Earlier");
  EXPECT_EQ(p.messages[1].subject, "Meeting");
  EXPECT_EQ(p.messages[2].subject, "Second");

  EXPECT_EQ(sys.Bytes("out/00020008.OUT"), foreignBytes);
  EXPECT_EQ(tw::testing::ReadFileBytes(third), thirdBytes);
  ExpectLogged("- 3.MSG not packed: " + sys.Path("out/00020008.OUT") +
               " holds a packet from 1:9/9.0 to 1:2/8.0; not added to; left as it is");
  ExpectLogged("* 2 packed, 0 attached, 1 left");
}

TEST_F(PackTest, SentMarkingAndKillWhenSent) {
  const std::string kept = sys.Store(1, {.attribute = MSGATTR_LOCAL | MSGATTR_PRIVATE});
  const std::string keptBytes = tw::testing::ReadFileBytes(kept);
  const std::string killed = sys.Store(2, {.attribute = MSGATTR_LOCAL | MSGATTR_KILL_SENT});
  EXPECT_EQ(sys.RunHere(), 0);
  // Only the attribute word changed.
  EXPECT_EQ(tw::testing::ReadFileBytes(kept), MarkedSent(keptBytes, MSGATTR_LOCAL | MSGATTR_PRIVATE));
  EXPECT_FALSE(std::filesystem::exists(killed));
  ExpectLogged("* 2.MSG to 1:2/3.0 (normal) packed into " + sys.Path("out/00020003.OUT") + ", deleted");
  EXPECT_EQ(sys.Packet("out/00020003.OUT").messages.size(), 2u);

  // A second run finds nothing more to pack.
  EXPECT_EQ(sys.RunHere(), 0);
  EXPECT_EQ(sys.Packet("out/00020003.OUT").messages.size(), 2u);
  ExpectLogged("* 0 packed, 0 attached, 0 left");
}

TEST_F(PackTest, OnlyLocalUnsentMessagesArePacked) {
  const uint16_t attributes[] = {0, MSGATTR_LOCAL | MSGATTR_SENT, MSGATTR_IN_TRANSIT, MSGATTR_SENT};
  std::vector<std::string> before;
  int n = 1;
  for (uint16_t a : attributes) before.push_back(tw::testing::ReadFileBytes(sys.Store(n++, {.attribute = a})));
  EXPECT_EQ(sys.RunHere(), 0);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(tw::testing::ReadFileBytes(sys.Net(int(i) + 1)), before[i]);
  EXPECT_TRUE(sys.Files("out").empty());
  ExpectLogged("* 0 packed, 0 attached, 0 left");
}

TEST_F(PackTest, FileAttachesBecomeRoutingLines) {
  for (const char* f : {"a.zip", "b.zip", "c.zip", "d.zip", "e.zip"}) tw::testing::WriteFileBytes(sys.Path("files/") + f, "data");
  // A routing file that another program left without a line end at its end.
  tw::testing::WriteFileBytes(sys.Path("out/00020003.FLO"), "/elsewhere/old.pkt");
  const uint16_t attach = MSGATTR_LOCAL | MSGATTR_FILE_ATTACHED;
  sys.Store(1, {.subject = sys.Path("files/a.zip"), .attribute = attach, .text = "\x01" "FLAGS KFS\r"});
  sys.Store(2, {.subject = sys.Path("files/b.zip"), .attribute = attach});
  sys.Store(3, {.subject = sys.Path("files/c.zip"), .attribute = attach, .text = "\x01" "FLAGS TFS\r"});
  const std::string killed = sys.Store(4, {.subject = sys.Path("files/d.zip") + " " + sys.Path("files/e.zip"),
                                           .attribute = attach | MSGATTR_CRASH | MSGATTR_KILL_SENT,
                                           .text = "\x01" "FLAGS KFS\r"});
  EXPECT_EQ(sys.RunHere(), 0);

  EXPECT_EQ(sys.Bytes("out/00020003.FLO"), "/elsewhere/old.pkt\r\n^" + sys.Path("files/a.zip") + "\r\n" +
                                               sys.Path("files/b.zip") + "\r\n#" + sys.Path("files/c.zip") + "\r\n");
  EXPECT_EQ(sys.Bytes("out/00020003.CLO"),
            "^" + sys.Path("files/d.zip") + "\r\n^" + sys.Path("files/e.zip") + "\r\n");
  // Nothing else is packed for an attach.
  EXPECT_EQ(sys.Files("out"), (std::vector<std::string>{"00020003.CLO", "00020003.FLO"}));
  EXPECT_FALSE(std::filesystem::exists(killed));
  EXPECT_EQ(sys.Files("net"), (std::vector<std::string>{"1.MSG", "2.MSG", "3.MSG"}));
  ExpectLogged("* 1.MSG to 1:2/3.0: ^" + sys.Path("files/a.zip") + " added to " + sys.Path("out/00020003.FLO") +
               ", marked sent");
  ExpectLogged("* 4.MSG to 1:2/3.0: 2 files added to " + sys.Path("out/00020003.CLO") + ", deleted");
  ExpectLogged("* 0 packed, 4 attached, 0 left");
}

TEST_F(PackTest, MessagesThatCannotBePackedAreLeftAsTheyAre) {
  tw::testing::WriteFileBytes(sys.Net(1), std::string(100, 'x'));
  sys.Store(2, {.text = "\x01INTL 2:250\rHi\r"});
  sys.Store(3, {.dest = {1, 0, 3, 0}});
  sys.Store(4, {.text = "\x01TOPT many\rHi\r"});
  sys.Store(5, {.subject = sys.Path("files/none.zip"), .attribute = MSGATTR_LOCAL | MSGATTR_FILE_ATTACHED});
  sys.Store(6, {.subject = "", .attribute = MSGATTR_LOCAL | MSGATTR_FILE_ATTACHED});
  sys.Store(7, {.dest = {1, -3, 3, 0}});
  std::vector<std::string> before;
  for (int n = 1; n <= 7; ++n) before.push_back(tw::testing::ReadFileBytes(sys.Net(n)));
  sys.Store(8, {});  // and the one after them goes

  EXPECT_EQ(sys.RunHere(), 1);
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(tw::testing::ReadFileBytes(sys.Net(n)), before[n - 1]) << n;
  ExpectLogged("- 1.MSG not packed: its 100 bytes are fewer than a stored message's header; left as it is");
  ExpectLogged("- 2.MSG not packed: its control line \"INTL 2:250\" cannot be read; left as it is");
  ExpectLogged("- 3.MSG not packed: no valid destination (1:0/3.0); left as it is");
  ExpectLogged("- 4.MSG not packed: its control line \"TOPT many\" cannot be read; left as it is");
  ExpectLogged("- 5.MSG not packed: the attached file " + sys.Path("files/none.zip") +
               " is not there; left as it is");
  ExpectLogged("- 6.MSG not packed: its subject names no file to send; left as it is");
  ExpectLogged("- 7.MSG not packed: no valid destination (1:-3/3.0); left as it is");
  ExpectLogged("* 1 packed, 0 attached, 7 left");
  EXPECT_EQ(sys.Packet("out/00020003.OUT").messages.size(), 1u);
}

TEST_F(PackTest, BusyNodeAndLockedMessageWaitForTheNextRun) {
  // The mailer is in a session with 1:2/3 (its busy file in its own letter case).
  tw::testing::WriteFileBytes(sys.Path("out/00020003.BSY"), "");
  const std::string busy = sys.Store(1, {});
  const std::string busyBytes = tw::testing::ReadFileBytes(busy);
  EXPECT_EQ(sys.RunHere(), 1);
  EXPECT_EQ(tw::testing::ReadFileBytes(busy), busyBytes);
  ExpectLogged("- 1.MSG not packed: its node is busy (" + sys.Path("out/00020003.BSY") + "); left as it is");
  EXPECT_EQ(sys.Files("out"), (std::vector<std::string>{"00020003.BSY"}));

  // Another program holds the message.
  std::filesystem::remove(sys.Path("out/00020003.BSY"));
  sys.platform().refuseLocks = 1000;
  EXPECT_EQ(sys.RunHere(), 1);
  EXPECT_EQ(tw::testing::ReadFileBytes(busy), busyBytes);
  ExpectLogged("- 1.MSG not packed: it is locked by another program; left as it is");

  sys.platform().refuseLocks = 0;
  EXPECT_EQ(sys.RunHere(), 0);
  EXPECT_EQ(sys.Files("out"), (std::vector<std::string>{"00020003.OUT"}));
}

TEST_F(PackTest, MessagesInTheOrderOfTheirNumbers) {
  sys.Store(10, {.subject = "Ten"});
  sys.Store(9, {.subject = "Nine"});
  sys.Store(100, {.subject = "Hundred"});
  EXPECT_EQ(sys.RunHere(), 0);
  ReadBack p = sys.Packet("out/00020003.OUT");
  ASSERT_EQ(p.messages.size(), 3u);
  EXPECT_EQ(p.messages[0].subject, "Nine");
  EXPECT_EQ(p.messages[1].subject, "Ten");
  EXPECT_EQ(p.messages[2].subject, "Hundred");
}

TEST_F(PackTest, ConfigurationsItCannotWorkWith) {
  struct Case {
    std::string config;
    int code;
    std::string line;
  } cases[] = {
      {"VERSION 4.0\nOutbound " + sys.Path("out/") + "\nPrimary 1:2/4\nLOGFILE " + sys.Path("pack.log") + "\n", 2,
       "- Config error: no Netmail directory"},
      {"VERSION 4.0\nNetmail " + sys.Path("net/") + "\nPrimary 1:2/4\nLOGFILE " + sys.Path("pack.log") + "\n", 2,
       "- Config error: no Outbound directory"},
      {"VERSION 4.0\nNetmail " + sys.Path("net/") + "\nOutbound " + sys.Path("out/") + "\nLOGFILE " +
           sys.Path("pack.log") + "\n",
       2, "- Config error: no Primary address"},
      {"VERSION 3.0\nLOGFILE " + sys.Path("pack.log") + "\n", 255, "- Wrong version configuration file"},
  };
  sys.Store(1, {});
  for (const Case& c : cases) {
    std::filesystem::remove(sys.Path("pack.log"));
    sys.WriteConfig(c.config);
    EXPECT_EQ(sys.RunHere(), c.code) << c.line;
    ExpectLogged(c.line);
  }
  EXPECT_TRUE(sys.Files("out").empty());
}

TEST_F(PackTest, TheProgramAndItsExitCodes) {
  sys.Store(1, {});
  EXPECT_EQ(sys.RunProgram({"-C" + sys.Path("work/twts.cfg")}), 0);
  EXPECT_EQ(sys.Packet("out/00020003.OUT").messages.size(), 1u);
  ExpectLogged("* Start, TWPack v1.00");
  ExpectLogged("* End, TWPack v1.00 rc=0");
  tw::testing::WriteFileBytes(sys.Net(2), "short");
  EXPECT_EQ(sys.RunProgram({"-C" + sys.Path("work/twts.cfg")}), 1);
  ExpectLogged("* End, TWPack v1.00 rc=1");
  // The configuration named by -C cannot be read: a directory.
  EXPECT_EQ(sys.RunProgram({"-C" + sys.Path("work")}), 2);
}

}  // namespace
}  // namespace tw::pack

namespace tw::pack {
namespace {

// A configuration that cannot be had ends the run through its end step:
// the reason, then the End line with the exit code.
TEST(PackConfigTest, MissingConfigurationEndsWithItsEndLine) {
  testing::PackSystem sys;
  EXPECT_EQ(sys.RunHere(), kExitConfig);
  const std::string& console = sys.platform().fakeConsole.text;
  const size_t reason = console.find("Unable to open configuration file " + sys.Path("work/twts.cfg") + ".\r\n");
  ASSERT_NE(reason, std::string::npos) << console;
  EXPECT_NE(console.find(Format("End, %s rc=%d", kProgramName, kExitConfig), reason), std::string::npos) << console;
}

}  // namespace
}  // namespace tw::pack
