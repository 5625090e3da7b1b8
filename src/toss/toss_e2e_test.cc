// The real twtoss over a scratch system: packets and bundles in, the bytes
// of the message base, duplicate files, stored messages, resend file and
// log out.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/msgfile/stored_message.h"
#include "common/testing/packet_builder.h"
#include "toss/testing/toss_system.h"

namespace tw::toss {
namespace {

namespace fs = std::filesystem;
using tw::testing::EchoText;
using tw::testing::PacketBuilder;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;
using tw::testing::Conference;
using tw::testing::ExpectSound;

class TossE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys_.WriteConfig(sys_.StandardConfig());
    sys_.SeedStandardBases();
  }
  static PacketBuilder Hub() {
    PacketBuilder b;
    b.From("1:2/3").To("1:2/4");
    return b;
  }
  static std::string Echo(const std::string& text) { return EchoText(text, "1:2/3"); }
  void ExpectLogged(const std::string& line) { EXPECT_TRUE(sys_.Logged(line)) << line << "\n" << sys_.Log(); }
  int Pack(const std::vector<std::string>& argv, const std::string& dir) {
    auto rc = sys_.platform().Spawn(argv, SpawnOptions{dir, true});
    return rc.ok() ? *rc : -1;
  }

  testing::TossSystem sys_;
};

TEST_F(TossE2eTest, NothingToToss) {
  testing::RunResult r = sys_.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(sys_.LogLines(), (std::vector<std::string>{
                                 "! Start, TWToss v2.61\xE1",
                                 "* No incoming bundles.",
                                 sys_.LogLines().at(2),
                                 "* 0 msgs, 0 bad, 0 dupes, 0 seconds.",
                                 "! End, TWToss v2.61\xE1 rc=0",
                             }));
  EXPECT_EQ(sys_.LogLines().at(2).rfind("* Minimum core remaining = ", 0), 0u);
  EXPECT_NE(r.out.find(" ends, 0 msgs, 0 bad, 0 dupes, 0 seconds, rc = 0.\r\n"), std::string::npos) << r.out;
}

TEST_F(TossE2eTest, EchomailIntoTwoAreas) {
  PacketBuilder b = Hub();
  b.Echo("TEST", Echo("First message\r")).Subject("One");
  b.Echo("OTHER", Echo("Second message\r")).Subject("Two").ToName("Joe Sysop");
  b.Echo("TEST", Echo("Third message\r")).Subject("Three");
  std::string bytes = b.Bytes();
  WriteFileBytes(sys_.Work("0001.pkt"), bytes);
  testing::RunResult r = sys_.Run();
  EXPECT_EQ(r.exitCode, 0);

  Conference test = sys_.Read(1);
  ExpectSound(test);
  ASSERT_EQ(test.tossed(), 2u);
  EXPECT_EQ(test.records[1].subject(), "One");
  EXPECT_EQ(test.records[2].subject(), "Three");
  EXPECT_EQ(test.records[1].fromName(), "Sender");
  EXPECT_EQ(test.records[1].toName(), "All");
  EXPECT_EQ(test.records[1].conference(), 1);
  EXPECT_TRUE(test.records[1].netmail());
  EXPECT_TRUE(test.records[1].sent());
  EXPECT_EQ(test.Count("First message"), 1);
  EXPECT_EQ(test.Count("Third message"), 1);
  EXPECT_EQ(test.Count("AREA:"), 0);
  Conference other = sys_.Read(2);
  ExpectSound(other);
  ASSERT_EQ(other.tossed(), 1u);
  EXPECT_EQ(other.records[1].toName(), "Joe Sysop");
  EXPECT_EQ(other.Count("Second message"), 1);

  ExpectLogged("* Tossing 0001.pkt (" + std::to_string(bytes.size()) + " bytes).");
  ExpectLogged("* Packet from 1:2/3.0 to 1:2/4.0 (TWTS 2, Type = 2+)");
  ExpectLogged("* ECHO: TEST                     - 002 msgs, 000 dupes.");
  ExpectLogged("* ECHO: OTHER                    - 001 msgs, 000 dupes.");
  ExpectLogged("* 0001.pkt deleted, 3 messages, 0 bad, 0 dupes.");
  ExpectLogged("* 3 msgs, 0 bad, 0 dupes, 0 seconds.");
  EXPECT_EQ(sys_.Names("work"), (std::vector<std::string>{"twts.cfg"}));
  for (const char* dupe : {"base/CHECK01.DUP", "base/CHECK02.DUP"}) {
    EXPECT_EQ(ReadFileBytes(sys_.Path(dupe)).size(), 8028u) << dupe;
  }
  EXPECT_EQ(ReadFileBytes(sys_.Path("base/CHECK01.DUP")).substr(0, 5), std::string("TEST\0", 5));
  EXPECT_NE(r.out.find("0001.pkt: 3/3 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" ends, 3 msgs, 0 bad, 0 dupes, "), std::string::npos) << r.out;
}

TEST_F(TossE2eTest, PacketsOfTheWorkingDirectoryBeforeTheInbound) {
  Hub().Echo("TEST", Echo("From the inbound\r")).Subject("Inbound").WriteTo(sys_.Path("in/b.pkt"));
  Hub().Echo("TEST", Echo("From the working directory\r")).Subject("Working").WriteTo(sys_.Work("a.PKT"));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  Conference test = sys_.Read(1);
  ExpectSound(test);
  ASSERT_EQ(test.tossed(), 2u);
  EXPECT_NE(test.Text(test.records[1]).find("From the working directory"), std::string::npos);
  EXPECT_NE(test.Text(test.records[2]).find("From the inbound"), std::string::npos);
  ExpectLogged("* " + sys_.Path("in/b.pkt") + " deleted, 1 messages, 0 bad, 0 dupes.");
  EXPECT_TRUE(sys_.Names("in").empty());
}

TEST_F(TossE2eTest, NetmailGoesByThePacketDestination) {
  PacketBuilder ours = Hub();
  ours.Netmail("A private note\r").MessageAddresses(2, 3, 100, 7).Attribute(1);
  ours.WriteTo(sys_.Work("ours.pkt"));
  PacketBuilder elsewhere;
  elsewhere.From("1:2/3").To("1:2/6").Netmail("Meant for another node\r");
  elsewhere.WriteTo(sys_.Work("other.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);

  Conference net = sys_.Read(9);
  ExpectSound(net);
  ASSERT_EQ(net.tossed(), 1u);
  EXPECT_EQ(net.Count("A private note"), 1);
  EXPECT_EQ(net.records[1].Byte(ptr::kPrivate), 1);
  Conference bad = sys_.Read(3);
  ExpectSound(bad);
  ASSERT_EQ(bad.tossed(), 1u);
  EXPECT_EQ(bad.Count("Meant for another node"), 1);
  ExpectLogged("* Netmail message from 1:2/3.0");
  ExpectLogged("- Unknown echo area: 1:2/6.0");
  ExpectLogged("* other.pkt deleted, 1 messages, 1 bad, 0 dupes.");
}

TEST_F(TossE2eTest, UnknownAreaGoesToBadmsg) {
  PacketBuilder b = Hub();
  b.Echo("NOSUCH", Echo("Lost one\r")).Echo("NOSUCH", Echo("Lost two\r"));
  b.WriteTo(sys_.Work("x.pkt"));
  testing::RunResult r = sys_.Run();
  EXPECT_EQ(r.exitCode, 0);
  Conference bad = sys_.Read(3);
  ExpectSound(bad);
  ASSERT_EQ(bad.tossed(), 2u);
  EXPECT_EQ(bad.Count("AREA:NOSUCH"), 2);  // kept, so the operator sees where it was meant to go
  int unknownLines = 0;
  for (const std::string& line : sys_.LogLines()) unknownLines += line == "- Unknown echo area: NOSUCH";
  EXPECT_EQ(unknownLines, 1);
  ExpectLogged("* x.pkt deleted, 2 messages, 2 bad, 0 dupes.");
  ExpectLogged("* 2 msgs, 2 bad, 0 dupes, 0 seconds.");
  EXPECT_NE(r.out.find(" (UNKNOWN)"), std::string::npos);
}

TEST_F(TossE2eTest, DuplicatesGoToDuplicatesAcrossRuns) {
  auto packet = [&] {
    PacketBuilder b = Hub();
    b.Echo("TEST", Echo("Said once\r")).Subject("Once");
    b.Echo("TEST", Echo("Said once\r")).Subject("RE: Once");
    return b;
  };
  packet().WriteTo(sys_.Work("first.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  EXPECT_EQ(sys_.Read(1).tossed(), 1u);
  EXPECT_EQ(sys_.Read(4).tossed(), 1u);
  ExpectLogged("* ECHO: TEST                     - 002 msgs, 001 dupes.");
  ExpectLogged("* first.pkt deleted, 2 messages, 0 bad, 1 dupes.");

  packet().WriteTo(sys_.Work("again.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  Conference test = sys_.Read(1);
  Conference dupes = sys_.Read(4);
  ExpectSound(test);
  ExpectSound(dupes);
  EXPECT_EQ(test.tossed(), 1u);
  EXPECT_EQ(dupes.tossed(), 3u);
  ExpectLogged("* again.pkt deleted, 2 messages, 0 bad, 2 dupes.");
}

TEST_F(TossE2eTest, LongMessageIsSplitIntoThreeParts) {
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "Line " + std::to_string(i) + "\r";
  Hub().Echo("TEST", Echo(text)).Subject("Long").WriteTo(sys_.Work("long.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  Conference test = sys_.Read(1);
  ExpectSound(test);
  ASSERT_EQ(test.tossed(), 3u);
  for (size_t k = 1; k <= 3; ++k) EXPECT_EQ(test.records[k].subject(), "Long");
  EXPECT_NE(test.Text(test.records[1]).find("Continued next message..."), std::string::npos);
  EXPECT_NE(test.Text(test.records[2]).find("... Continued from previous message"), std::string::npos);
  EXPECT_NE(test.Text(test.records[3]).find("... Continued from previous message"), std::string::npos);
  EXPECT_NE(test.Text(test.records[3]).find("\x01Line 200\x01"), std::string::npos);
  EXPECT_EQ(test.Text(test.records[3]).find("Continued next message"), std::string::npos);
  ExpectLogged("* long.pkt deleted, 1 messages, 0 bad, 0 dupes.");
}

TEST_F(TossE2eTest, DualAndStoredMessageAreas) {
  std::string dualText = "AREA:DUAL\r" + Echo("Kept twice\r");
  std::string msgText = "AREA:MSGONLY\r" + Echo("Kept as a file\r");
  PacketBuilder b = Hub();
  b.Netmail(dualText).Subject("Dual").Netmail(msgText).Subject("File").Attribute(1);
  b.WriteTo(sys_.Work("styles.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);

  Conference dual = sys_.Read(5);
  ExpectSound(dual);
  ASSERT_EQ(dual.tossed(), 1u);
  EXPECT_EQ(dual.Count("Kept twice"), 1);
  EXPECT_EQ(sys_.Names("dual"), (std::vector<std::string>{"1.MSG"}));
  std::string dualFile = ReadFileBytes(sys_.Path("dual/1.MSG"));
  ASSERT_GE(dualFile.size(), 190u);
  EXPECT_EQ(dualFile.substr(72, 5), std::string("Dual\0", 5));
  EXPECT_EQ(dualFile.substr(190, 10), "AREA:DUAL\r");

  EXPECT_EQ(sys_.Names("msg"), (std::vector<std::string>{"1.MSG"}));
  std::string msgFile = ReadFileBytes(sys_.Path("msg/1.MSG"));
  ASSERT_GE(msgFile.size(), 190u);
  EXPECT_EQ(msgFile.substr(0, 7), std::string("Sender\0", 7));
  EXPECT_EQ(msgFile.substr(36, 4), std::string("All\0", 4));
  EXPECT_EQ(msgFile.substr(144, 20), std::string("07 Mar 26  14:03:09\0", 20));
  EXPECT_EQ(static_cast<uint8_t>(msgFile[186]) | (static_cast<uint8_t>(msgFile[187]) << 8), 0x0101);
  EXPECT_EQ(msgFile.substr(190), msgText);
}

TEST_F(TossE2eTest, PacketTypesAndProducts) {
  struct Case {
    const char* name;
    PacketBuilder packet;
    const char* line;
  };
  std::vector<Case> cases;
  cases.push_back({"stone.pkt", Hub().TypeStoneage(), "(TWTS 2, Type = Stoneage)"});
  cases.push_back({"plus.pkt", Hub().Type2Plus().Product(200, 5), "(PCode 200 5, Type = 2+)"});
  cases.push_back({"two2.pkt", Hub().Type22().Product(12, 1), "(FrontDoor 1, Type = 2.2)"});
  for (Case& c : cases) c.packet.Netmail(std::string("Sent as ") + c.name + "\r").WriteTo(sys_.Work(c.name));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  Conference net = sys_.Read(9);
  ExpectSound(net);
  EXPECT_EQ(net.tossed(), 3u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectLogged(std::string("* Packet from 1:2/3.0 to 1:2/4.0 ") + c.line);
    EXPECT_EQ(net.Count(std::string("Sent as ") + c.name), 1);
  }
}

TEST_F(TossE2eTest, SecureModeRefusesPacketsFromNoHub) {
  sys_.WriteConfig(sys_.StandardConfig("SECURE\n"));
  Hub().Echo("TEST", Echo("From the hub\r")).WriteTo(sys_.Work("hub.pkt"));
  PacketBuilder stranger;
  stranger.From("1:9/9").To("1:2/4").Echo("TEST", Echo("From a stranger\r"));
  stranger.WriteTo(sys_.Work("stranger.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  Conference test = sys_.Read(1);
  ExpectSound(test);
  ASSERT_EQ(test.tossed(), 1u);
  EXPECT_EQ(test.Count("From the hub"), 1);
  EXPECT_EQ(sys_.Names("work"), (std::vector<std::string>{"stranger.BA0", "twts.cfg"}));
  ExpectLogged("- Packet stranger.pkt from 1:9/9.0 is from no known hub, refused (secure mode)");
  ExpectLogged("- Renaming stranger.pkt to stranger.BA0.");
}

TEST_F(TossE2eTest, BundlesOfEveryArchiver) {
  const std::string src = sys_.Path("src/");
  fs::create_directory(src);
  auto packet = [&](const std::string& name, const std::string& text) {
    Hub().Echo("TEST", Echo(text)).Subject(name).WriteTo(src + name);
  };
  packet("ZIPPED.PKT", "Carried in a ZIP bundle\r");
  packet("ZIPPED2.PKT", "Second packet of the ZIP bundle\r");
  packet("ARJED.PKT", "Carried in an ARJ bundle\r");
  packet("ARCED.PKT", "Carried in an ARC bundle\r");
  WriteFileBytes(src + "notes.txt", "not a packet");
  const std::string in = sys_.Path("in/");
  ASSERT_EQ(Pack({"zip", "-q", in + "0000FFFF.MO0", "ZIPPED.PKT", "notes.txt", "ZIPPED2.PKT"}, src), 0);
  ASSERT_EQ(Pack({"arj", "a", in + "0000FFFF.TU0", "ARJED.PKT"}, src), 0);
  ASSERT_EQ(Pack({"arc", "a", in + "0000FFFF.WE0", "ARCED.PKT"}, src), 0);
  // LZH: no packer on this system. The fixture holds 12345678.PKT, a
  // PacketBuilder packet from 1:2/3 to 1:2/4 with one TEST message "Carried
  // in an LZH bundle" (subject "LZH bundle"), and README.TXT, both stored
  // uncompressed (method -lh0-) under level-0 headers with their CRC-16,
  // written byte by byte and checked with "lha t".
  fs::copy_file(fs::path(__FILE__).parent_path() / "testdata/bundle.lzh", in + "0000FFFF.TH0");

  EXPECT_EQ(sys_.Run().exitCode, 0);
  Conference test = sys_.Read(1);
  ExpectSound(test);
  EXPECT_EQ(test.tossed(), 5u);
  for (const char* text : {"Carried in a ZIP bundle", "Second packet of the ZIP bundle", "Carried in an ARJ bundle", "Carried in an ARC bundle",
                           "Carried in an LZH bundle"}) {
    EXPECT_EQ(test.Count(text), 1) << text;
  }
  EXPECT_TRUE(sys_.Names("in").empty());
  EXPECT_EQ(sys_.Names("work"), (std::vector<std::string>{"twts.cfg"}));
  const std::pair<const char*, const char*> logs[] = {
      {"0000FFFF.MO0", " is ZIP variant, using PKUNZIP"},
      {"0000FFFF.TU0", " is ARJ variant, using ARJ"},
      {"0000FFFF.WE0", " is ARC variant, using PKUNPAK"},
      {"0000FFFF.TH0", " is LZH variant, using LHA"},
  };
  for (auto [name, text] : logs) {
    ExpectLogged("* Incoming bundle " + in + name);
    ExpectLogged("* Processing bundle " + in + name);
    ExpectLogged("* " + in + name + text);
    ExpectLogged("* Bundle " + in + name + " deleted.");
  }
  ExpectLogged("- Dropped notes.txt from bundle " + in + "0000FFFF.MO0 (not a packet)");
}

TEST_F(TossE2eTest, ArcBundleWithoutArcUsesNomarch) {
  const std::string src = sys_.Path("src/");
  const std::string bin = sys_.Path("bin/");
  fs::create_directory(src);
  fs::create_directory(bin);
  Hub().Echo("TEST", Echo("Unpacked by nomarch\r")).WriteTo(src + "NOMARCH.PKT");
  ASSERT_EQ(Pack({"arc", "a", sys_.Path("in/0000FFFF.FR1"), "NOMARCH.PKT"}, src), 0);
  fs::create_symlink("/usr/bin/nomarch", bin + "nomarch");
  EXPECT_EQ(sys_.Run({}, bin).exitCode, 0);
  EXPECT_EQ(sys_.Read(1).Count("Unpacked by nomarch"), 1);
  EXPECT_TRUE(sys_.Names("in").empty());
}

TEST_F(TossE2eTest, MissingArchiverAndUnknownBundlesAreKept) {
  const std::string in = sys_.Path("in/");
  WriteFileBytes(in + "0000FFFF.MO0", std::string("\x1F\x8B\x08\x00gzip", 8));
  WriteFileBytes(in + "0000FFFF.TU0", std::string("\x60\xEA", 2) + "an ARJ bundle, but no arj");
  WriteFileBytes(in + "EMPTY.SA0", "");
  EXPECT_EQ(sys_.Run({}, sys_.Path("bin/")).exitCode, 0);
  ExpectLogged("- Unknown compression method Bundle " + in + "0000FFFF.MO0");
  ExpectLogged("- Compression ID is >\x1F\x8B\x08<");
  ExpectLogged("- Renaming " + in + "0000FFFF.MO0 to " + in + "0000FFFF.BA0.");
  // An archiver that is not there has not shown the bundle to be bad: it
  // waits, whole, for a run that finds the archiver.
  ExpectLogged("- Bundle " + in + "0000FFFF.TU0 kept for the next run: arj could not be started: No such file or directory");
  EXPECT_EQ(sys_.Names("in"), (std::vector<std::string>{"0000FFFF.BA0", "0000FFFF.TU0", "EMPTY.BA0"}));
  // An empty bundle says nothing of its own.
  std::vector<std::string> lines = sys_.LogLines();
  auto processing = std::find(lines.begin(), lines.end(), "* Processing bundle " + in + "EMPTY.SA0");
  ASSERT_NE(processing, lines.end());
  ASSERT_NE(processing + 1, lines.end());
  EXPECT_EQ(*(processing + 1), "- Renaming " + in + "EMPTY.SA0 to " + in + "EMPTY.BA0.");

  // With arj on the path it runs, and fails on what is no ARJ bundle.
  WriteFileBytes(in + "0000FFFF.MO0", std::string("\x1F\x8B\x08\x00later", 9));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  ExpectLogged("- Renaming " + in + "0000FFFF.MO0 to " + in + "0000FFFF.BA1.");
  const std::string failed = "- Unable to uncompress " + in + "0000FFFF.TU0: arj ended with exit code ";
  lines = sys_.LogLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(failed); }), 1)
      << sys_.Log();
  ExpectLogged("- Renaming " + in + "0000FFFF.TU0 to " + in + "0000FFFF.BA2.");
  EXPECT_EQ(sys_.Names("in"), (std::vector<std::string>{"0000FFFF.BA0", "0000FFFF.BA1", "0000FFFF.BA2", "EMPTY.BA0"}));
}

TEST_F(TossE2eTest, ResendFileWithR) {
  PacketBuilder b = Hub();
  for (int i = 0; i < 3; ++i) b.Echo("TEST", Echo("Test " + std::to_string(i) + "\r")).Subject("Test " + std::to_string(i));
  b.Echo("OTHER", Echo("Other\r"));
  b.Netmail("AREA:MSGONLY\r" + Echo("Stored only\r"));
  b.WriteTo(sys_.Work("a.pkt"));
  EXPECT_EQ(sys_.Run({"-R"}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(sys_.Path("tossstat")), "1 3\r\n2 1\r\n");

  Hub().Echo("OTHER", Echo("Other again\r")).WriteTo(sys_.Work("b.pkt"));
  EXPECT_EQ(sys_.Run({"-r"}).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(sys_.Path("tossstat")), "1 3\r\n2 1\r\n2 1\r\n");

  Hub().Echo("OTHER", Echo("Not counted\r")).WriteTo(sys_.Work("c.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  EXPECT_EQ(ReadFileBytes(sys_.Path("tossstat")), "1 3\r\n2 1\r\n2 1\r\n");
}

TEST_F(TossE2eTest, DamagedPacketsKeepWhatCameBefore) {
  PacketBuilder b = Hub();
  b.Echo("TEST", Echo("Good one\r")).Subject("One").Echo("TEST", Echo("Good two\r")).Subject("Two");
  b.Echo("TEST", Echo("Never read\r")).Subject("Three");
  b.SetWord(b.MessageOffset(2), 1);
  b.WriteTo(sys_.Work("bad.pkt"));
  WriteFileBytes(sys_.Work("short.pkt"), Hub().Bytes().substr(0, 40));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  Conference test = sys_.Read(1);
  ExpectSound(test);
  EXPECT_EQ(test.tossed(), 2u);
  EXPECT_EQ(test.Count("Never read"), 0);
  ExpectLogged("- Grunged bundle reading header");
  ExpectLogged("- Error reading packet.");
  ExpectLogged("- Renaming bad.pkt to bad.BA0.");
  ExpectLogged("* ECHO: TEST                     - 002 msgs, 000 dupes.");
  ExpectLogged("- Renaming short.pkt to short.BA0.");
  ExpectLogged("- Grunged Packet Header");

  PacketBuilder later = Hub();
  later.Echo("TEST", Echo("Before the cut\r")).Subject("Later").NoEnd();
  later.WriteTo(sys_.Work("bad.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  EXPECT_EQ(sys_.Read(1).Count("Before the cut"), 1);
  EXPECT_EQ(sys_.Names("work"), (std::vector<std::string>{"bad.BA0", "bad.BA1", "short.BA0", "twts.cfg"}));
  ExpectLogged("- Renaming bad.pkt to bad.BA1.");
}

TEST_F(TossE2eTest, ConfigurationOfAnotherVersion) {
  sys_.WriteConfig("LOGFILE " + sys_.Path("toss.log") + "\nVERSION 3.0\n");
  Hub().Echo("TEST", Echo("Not tossed\r")).WriteTo(sys_.Work("a.pkt"));
  testing::RunResult r = sys_.Run();
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_NE(r.out.find(" ends, 0 msgs, 0 bad, 0 dupes, 0 seconds, rc = -1.\r\n"), std::string::npos) << r.out;
  ExpectLogged("! End, TWToss v2.61\xE1 rc=-1");
  for (const std::string& line : sys_.LogLines()) EXPECT_EQ(line.find("Start, "), std::string::npos);
  EXPECT_EQ(sys_.Names("work"), (std::vector<std::string>{"a.pkt", "twts.cfg"}));
}

TEST_F(TossE2eTest, OurOwnOutgoingPacketIsLeftForTheScanner) {
  PacketBuilder ours;
  ours.From("1:2/4").To("1:2/3").Echo("TEST", EchoText("Written here, not yet sent\r", "1:2/4"));
  const std::string bytes = ours.Bytes();
  WriteFileBytes(sys_.Work("0000ABCD.pkt"), bytes);
  // A bundle makes the tosser look at the working directory a second time.
  const std::string src = sys_.Path("src/");
  fs::create_directory(src);
  Hub().Echo("TEST", Echo("Came in a bundle\r")).WriteTo(src + "IN.PKT");
  ASSERT_EQ(Pack({"zip", "-q", sys_.Path("in/0000FFFF.MO0"), "IN.PKT"}, src), 0);

  EXPECT_EQ(sys_.Run().exitCode, 0);
  EXPECT_EQ(ReadFileBytes(sys_.Work("0000ABCD.pkt")), bytes);
  Conference test = sys_.Read(1);
  ExpectSound(test);
  EXPECT_EQ(test.tossed(), 1u);
  EXPECT_EQ(test.Count("Came in a bundle"), 1);
  EXPECT_EQ(test.Count("Written here"), 0);
  const std::string line = "- Packet 0000ABCD.pkt from 1:2/4.0 to 1:2/3.0 is our own outgoing mail, left for the scanner";
  std::vector<std::string> lines = sys_.LogLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << sys_.Log();
  for (const std::string& l : lines) EXPECT_EQ(l.find("Tossing 0000ABCD.pkt"), std::string::npos) << l;
  EXPECT_EQ(sys_.Names("work"), (std::vector<std::string>{"0000ABCD.pkt", "twts.cfg"}));
}

TEST_F(TossE2eTest, MessageThatCouldNotBeStoredIsNoDuplicateWhenTossedAgain) {
  // Conference 1 (area TEST) is missing at first.
  for (const char* name : {"base/TWMSG01.PTR", "base/TWMSG01.DAT", "base/TWMSG01.IDX"}) fs::remove(sys_.Path(name));
  PacketBuilder b = Hub();
  b.Echo("OTHER", Echo("Stored the first time\r")).Subject("First");
  b.Echo("TEST", Echo("Needs its conference\r")).Subject("Second");
  b.WriteTo(sys_.Work("x.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  ExpectLogged("- Renaming x.pkt to x.BA0.");
  EXPECT_EQ(sys_.Read(2).Count("Stored the first time"), 1);

  // The sysop creates the conference and tosses the kept packet again.
  sys_.Seed(1);
  fs::rename(sys_.Work("x.BA0"), sys_.Work("x.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  Conference test = sys_.Read(1);
  ExpectSound(test);
  EXPECT_EQ(test.Count("Needs its conference"), 1);
  Conference dupes = sys_.Read(4);
  ExpectSound(dupes);
  EXPECT_EQ(dupes.Count("Needs its conference"), 0);
  EXPECT_EQ(dupes.Count("Stored the first time"), 1);  // it was stored: its slot stays
  ExpectLogged("* x.pkt deleted, 2 messages, 0 bad, 1 dupes.");
}

TEST_F(TossE2eTest, WithoutBadmsgUnknownMailKeepsItsPacket) {
  std::string config = sys_.StandardConfig();
  const std::string badmsgLine = "Area 3 0 3 BADMSG\n";
  config.erase(config.find(badmsgLine), badmsgLine.size());
  sys_.WriteConfig(config);
  PacketBuilder b = Hub();
  b.Echo("TEST", Echo("Known area first\r")).Subject("Known");
  b.Echo("NOSUCH", Echo("For an area not yet set up\r")).Subject("Unknown");
  b.Echo("TEST", Echo("Known area after\r")).Subject("After");
  const std::string bytes = b.Bytes();
  b.WriteTo(sys_.Work("x.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  ExpectLogged("- Unknown echo area: NOSUCH");
  ExpectLogged("- No badmsg area, x.pkt kept");
  ExpectLogged("- Renaming x.pkt to x.BA0.");
  EXPECT_EQ(ReadFileBytes(sys_.Work("x.BA0")), bytes);
  EXPECT_EQ(sys_.Read(1).Count("Known area first"), 1);

  // With the area set up the kept packet delivers the rest.
  sys_.WriteConfig(sys_.StandardConfig("Area 2 7 7 NOSUCH HUB1\n"));
  sys_.Seed(7);
  fs::rename(sys_.Work("x.BA0"), sys_.Work("x.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  Conference nosuch = sys_.Read(7);
  ExpectSound(nosuch);
  EXPECT_EQ(nosuch.Count("For an area not yet set up"), 1);
  Conference test = sys_.Read(1);
  ExpectSound(test);
  EXPECT_EQ(test.Count("Known area first"), 1);
  EXPECT_EQ(test.Count("Known area after"), 1);
  EXPECT_EQ(sys_.Names("work"), (std::vector<std::string>{"twts.cfg"}));
}

TEST_F(TossE2eTest, DuplicateWithoutDuplicatesAreaIsStillDropped) {
  std::string config = sys_.StandardConfig();
  const std::string dupesLine = "Area 2 4 4 DUPLICATES\n";
  config.erase(config.find(dupesLine), dupesLine.size());
  sys_.WriteConfig(config);
  PacketBuilder b = Hub();
  b.Echo("TEST", Echo("Said twice\r")).Echo("TEST", Echo("Said twice\r"));
  b.WriteTo(sys_.Work("x.pkt"));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  EXPECT_EQ(sys_.Read(1).Count("Said twice"), 1);
  ExpectLogged("* x.pkt deleted, 2 messages, 0 bad, 1 dupes.");
  EXPECT_EQ(sys_.Names("work"), (std::vector<std::string>{"twts.cfg"}));
}

TEST_F(TossE2eTest, PacketsAreTossedOldestFirstThenByName) {
  // Made in an order that is neither the order of their times nor of their names.
  const struct {
    const char* name;
    int age;  // seconds before now
  } packets[] = {{"p1.pkt", 30}, {"p3.pkt", 10}, {"p2.pkt", 50}, {"p5.pkt", 40}, {"p4.pkt", 40}};
  const auto now = fs::file_time_type::clock::now();
  for (const auto& p : packets) {
    Hub().Echo("TEST", Echo(std::string("Packet ") + p.name + "\r")).Subject(p.name).WriteTo(sys_.Work(p.name));
    fs::last_write_time(sys_.Work(p.name), now - std::chrono::seconds(p.age));
  }
  EXPECT_EQ(sys_.Run().exitCode, 0);
  Conference test = sys_.Read(1);
  ExpectSound(test);
  ASSERT_EQ(test.tossed(), 5u);
  std::vector<std::string> order;
  for (size_t k = 1; k <= 5; ++k) order.push_back(test.records[k].subject());
  EXPECT_EQ(order, (std::vector<std::string>{"p2.pkt", "p4.pkt", "p5.pkt", "p1.pkt", "p3.pkt"}));
}

}  // namespace
}  // namespace tw::toss
