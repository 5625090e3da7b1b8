// Netmail from our board to systems that are not our hub, end to end:
// TWScan exports it with its whole destination, TWPack packs it for the
// hub, binkd carries it over 127.0.0.1 to the hub's binkd, and the hub's
// tosser (crashmail) carries it on: to the third node, to the node of
// another zone, and to one of the hub's own points.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/packet/packet_reader.h"
#include "common/runtime.h"
#include "common/testing/fake_platform.h"
#include "interop/testing/binkd_node.h"
#include "interop/testing/crashmail_node.h"
#include "interop/testing/our_system.h"
#include "interop/testing/process.h"

namespace tw::interop {
namespace {

using tw::testing::ScratchDir;

// A packet file read back with the suite's packet reader.
struct PacketFile {
  PacketAddresses addresses;
  std::vector<PackedMessage> messages;
};

PacketFile ReadPacketFile(const std::string& path) {
  PacketFile p;
  tw::testing::FakePlatform platform;
  Runtime rt(platform, "TEST");
  Result<File> file = platform.Open(path, OpenMode::kRead);
  EXPECT_TRUE(file.ok()) << path;
  if (!file.ok()) return p;
  std::array<uint8_t, kPacketBufferSize> block{};
  PacketReader reader(rt, *file, block);
  PacketHeader header;
  EXPECT_TRUE(reader.ReadPacketHeader(header)) << path;
  p.addresses = DecodePacketAddresses(header, 1);
  for (;;) {
    PackedMessage m;
    PacketReader::Next next = reader.ReadMessageHeader(m);
    if (next != PacketReader::Next::kMessage) {
      EXPECT_EQ(next, PacketReader::Next::kEnd) << path;
      break;
    }
    EXPECT_TRUE(reader.ReadMessageText(m.text)) << path;
    p.messages.push_back(m);
  }
  return p;
}

bool HasLine(const std::string& text, const std::string& line) {
  std::vector<std::string> lines = TextLines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What our board sends, and where the hub has to put it.
struct Sent {
  BoardPost post;
  std::string hubFile;             // the hub's outbound file for the destination
  std::string dest;                // the destination, which that packet is addressed to too
  std::vector<std::string> lines;  // control lines the message carries all the way
};

std::vector<Sent> SentMessages() {
  return {
      {{"03-07-26 13:58:00", "Jane Doe", "Third Sysop", "<NM>1:100/9 For the third node", "Carry this on.\x01"},
       "out/00640009.out", "1:100/9.0", {"\x01INTL 1:100/9 1:100/1"}},
      {{"03-07-26 13:59:00", "Jane Doe", "Point User", "<NM>1:100/5.7 For your point", "Hello, point.\x01"},
       "out/00640005.pnt/00000007.out", "1:100/5.7", {"\x01INTL 1:100/5 1:100/1", "\x01TOPT 7"}},
      // No hub of ours serves zone 2: the first one carries it.
      {{"03-07-26 14:00:00", "Jane Doe", "Far Sysop", "<NM>2:250/1 Across the zones", "Far away.\x01"},
       "out.002/00fa0001.out", "2:250/1.0", {"\x01INTL 2:250/1 1:100/1"}},
  };
}

TEST(InteropNetmailRoute, TheHubCarriesItToThirdNodesAndToItsPoints) {
  ASSERT_FALSE(RequireTool("binkd").empty());
  ASSERT_FALSE(RequireTool("crashmail").empty());
  ScratchDir dir;

  // Our system 1:100/1 and its one hub 1:100/5.
  OurSystem ours(dir / "ours/", "1:100/1");
  ours.WriteConfig("HUB HUB5 1:100/5 Z F 1:100/1\n"
                   "Area 3 0 9 1:100/1.0\n"
                   "Area 3 0 3 BADMSG\n"
                   "Area 2 4 4 DUPLICATES\n");
  for (int c : {3, 4, 9}) ours.Seed(c);
  const std::vector<Sent> sent = SentMessages();
  for (const Sent& s : sent) ours.Post(9, s.post);

  ProgramResult scan = ours.Run("twscan");
  ASSERT_EQ(scan.exitCode, 0) << scan.output << ours.Log();
  std::vector<StoredFile> exported = ReadStoredFiles(ours.Dir("net"));
  ASSERT_EQ(exported.size(), sent.size()) << ours.Log();
  EXPECT_EQ(exported[1].header.destNode, 5);
  EXPECT_EQ(exported[1].header.destPoint, 7);

  // All of it in the hub's one plain packet, which nothing else holds.
  ProgramResult pack = ours.Run("twpack");
  ASSERT_EQ(pack.exitCode, 0) << pack.output << ours.Log();
  ASSERT_EQ(ours.Files("out"), std::vector<std::string>{"00640005.OUT"}) << ours.Log();
  EXPECT_FALSE(std::filesystem::exists(ours.Dir("out.002")));
  EXPECT_FALSE(std::filesystem::exists(ours.Dir("out/00640005.pnt")));
  EXPECT_EQ(ReadPacketFile(ours.Dir("out/00640005.OUT")).messages.size(), sent.size());
  EXPECT_NE(ours.Log().find("3.MSG to 2:250/1.0 via 1:100/5.0 (normal) packed into " + ours.Dir("out/00640005.OUT")),
            std::string::npos)
      << ours.Log();

  // The hub, run by crashmail, routes netmail for its points to the point
  // and all other netmail that is not its own to the node it names.
  CrashmailNode hub(dir / "hub/", "1:100/5");
  hub.AddLink("1:100/1");
  hub.AddRoute("1:100/5.*", "*:*/*.*");
  hub.AddRoute("*:*/*.*", "*:*/*.0");
  hub.WriteConfig();

  BinkdNode hubMailer(dir / "hub/binkd/", "1:100/5", hub.Dir("out"), hub.Dir("in"));
  hubMailer.AddLink("1:100/1", "s3cret", 0);
  Daemon server;
  int port = hubMailer.StartServer(server);
  ASSERT_GT(port, 0) << server.output();
  BinkdNode ourMailer(dir / "ours/binkd/", "1:100/1", ours.Dir("out"), ours.Dir("in"));
  ourMailer.AddLink("1:100/5", "s3cret", port);
  ourMailer.WriteConfig(0);
  ProgramResult poll = ourMailer.PollOnce("1:100/5");
  ASSERT_FALSE(poll.timedOut) << poll.output;
  server.Stop();
  EXPECT_EQ(ours.Files("out"), std::vector<std::string>{}) << ourMailer.Log();
  ASSERT_EQ(hub.Files("in").size(), 1u) << hubMailer.Log();

  // The same packet for a hub that routes nothing (below).
  const std::string received = hub.Files("in")[0];
  CrashmailNode keeper(dir / "keeper/", "1:100/5");
  keeper.AddLink("1:100/1");
  keeper.WriteConfig();
  std::filesystem::copy_file(hub.Dir("in/") + received, keeper.Dir("in/") + received);

  ProgramResult toss = hub.Run({"TOSS"});
  ASSERT_EQ(toss.exitCode, 0) << toss.output;
  const std::string log = hub.Log();
  EXPECT_NE(log.find("Routed netmails:      3"), std::string::npos) << log;
  EXPECT_NE(log.find("Routing message to 1:100/5.7 via 1:100/5.7"), std::string::npos) << log;
  EXPECT_NE(log.find("Routing message to 1:100/9.0 via 1:100/9.0"), std::string::npos) << log;
  EXPECT_NE(log.find("Routing message to 2:250/1.0 via 2:250/1.0"), std::string::npos) << log;
  // Nothing stayed with the hub as if it were for the hub.
  EXPECT_TRUE(hub.Messages("NETMAIL").empty()) << log;
  EXPECT_TRUE(hub.Messages("BAD").empty()) << log;

  // Each message waits in the hub's outbound for the system it is for.
  for (const Sent& s : sent) {
    SCOPED_TRACE(s.post.subject);
    ASSERT_TRUE(std::filesystem::exists(hub.Dir(s.hubFile))) << log;
    PacketFile p = ReadPacketFile(hub.Dir(s.hubFile));
    EXPECT_EQ(FormatAddress(p.addresses.destination), s.dest);
    ASSERT_EQ(p.messages.size(), 1u);
    const PackedMessage& m = p.messages[0];
    EXPECT_EQ(m.to, s.post.to);
    EXPECT_EQ(m.from, s.post.from);
    EXPECT_EQ(m.subject, s.post.subject.substr(s.post.subject.find(' ') + 1));
    for (const std::string& line : s.lines) EXPECT_TRUE(HasLine(m.text, line)) << line << " in " << m.text;
    std::string body = s.post.text;
    std::replace(body.begin(), body.end(), '\x01', '\r');
    EXPECT_TRUE(HasLine(m.text, body.substr(0, body.size() - 1))) << m.text;
  }

  // A hub that routes nothing keeps all of it in its netmail area, each
  // message with its whole destination.
  ProgramResult kept = keeper.Run({"TOSS"});
  ASSERT_EQ(kept.exitCode, 0) << kept.output;
  std::vector<StoredFile> area = keeper.Messages("NETMAIL");
  ASSERT_EQ(area.size(), sent.size()) << keeper.Log();
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(sent[i].post.subject);
    const StoredMessageHeader& h = area[i].header;
    EXPECT_EQ(FormatAddress(FtnAddress{static_cast<int16_t>(h.destZone), static_cast<int16_t>(h.destNet),
                                       static_cast<int16_t>(h.destNode), static_cast<int16_t>(h.destPoint)}),
              sent[i].dest);
    EXPECT_EQ(h.to, sent[i].post.to);
    for (const std::string& line : sent[i].lines) EXPECT_TRUE(HasLine(area[i].text, line)) << line;
  }
}

}  // namespace
}  // namespace tw::interop
