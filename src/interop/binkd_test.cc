// A real mailer between two systems of this suite: the outbound that
// TWScan leaves is sent by binkd (from Debian) to the hub's binkd over
// 127.0.0.1 in one session that also brings the hub's mail back, and each
// side's TWToss tosses what arrived.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testing/fake_platform.h"
#include "interop/testing/binkd_node.h"
#include "interop/testing/our_system.h"
#include "interop/testing/process.h"

namespace tw::interop {
namespace {

using tw::testing::ReadFileBytes;
using tw::testing::ScratchDir;

// How our system hands its packet for the hub to the mailer.
struct MailerCase {
  const char* name;
  const char* compression;  // the hub's compression letter
  const char* flavour;
  const char* announced;  // the routing file, or the plain packet itself
};

// The base text of an echomail message that TWScan sent and TWToss
// tossed: an empty line where the AREA and MSGID lines were, the board's
// text, the tear and origin lines (the last line end is not counted).
std::string TossedText(const std::string& posted, const std::string& origin) {
  return "\x01" + posted + "\x01--- TWScan v2.61\xE1\x01 * Origin: " + origin;
}

void PrintTo(const MailerCase& c, std::ostream* os) { *os << c.name; }

class InteropBinkd : public ::testing::TestWithParam<MailerCase> {};

TEST_P(InteropBinkd, CarriesBothWaysInOneSessionThenTossed) {
  const MailerCase& c = GetParam();
  ASSERT_FALSE(RequireTool("binkd").empty());
  ScratchDir dir;

  // Our system, 1:100/1, and its hub, 1:100/5, each with TW.ONE and TW.TWO.
  OurSystem ours(dir / "ours/", "1:100/1");
  OurSystem hub(dir / "hub/", "1:100/5");
  ours.WriteConfig(std::string("HUB HUB5 1:100/5 ") + c.compression + " " + c.flavour + " 1:100/1\n"
                   "Area 3 0 9 1:100/1.0\n"
                   "Area 3 0 3 BADMSG\n"
                   "Area 2 4 4 DUPLICATES\n"
                   "Area 2 1 1 TW.ONE HUB5\n"
                   "Area 2 2 2 TW.TWO HUB5\n");
  hub.WriteConfig("HUB LEAF 1:100/1 Z F 1:100/5\n"
                  "Area 3 0 9 1:100/5.0\n"
                  "Area 3 0 3 BADMSG\n"
                  "Area 2 4 4 DUPLICATES\n"
                  "Area 2 1 1 TW.ONE LEAF\n"
                  "Area 2 2 2 TW.TWO LEAF\n");
  for (int conference : {1, 2, 3, 4, 9}) {
    ours.Seed(conference);
    hub.Seed(conference);
  }
  const BoardPost first{"03-07-26 13:58:00", "Jane Doe", "All", "Over the wire", "Sent by the mailer.\x01"};
  const BoardPost second{"03-07-26 14:00:00", "Jane Doe", "Bob Smith", "Second area", "One more.\x01Two lines.\x01"};
  const BoardPost reply{"03-07-26 15:30:00", "Hub Sysop", "Jane Doe", "Re: Over the wire", "Got it.\x01"};
  ours.Post(1, first);
  ours.Post(2, second);
  hub.Post(1, reply);
  ASSERT_EQ(ours.Run("twscan").exitCode, 0) << ours.Log();
  ASSERT_EQ(hub.Run("twscan").exitCode, 0) << hub.Log();

  // What our outbound holds for the mailer: a routing line "^<bundle>"
  // for each bundle, or the plain packet itself.
  std::vector<std::string> outbound = ours.Files("out");
  ASSERT_NE(std::find(outbound.begin(), outbound.end(), c.announced), outbound.end()) << ours.Log();
  if (std::string(c.compression) != "N") {
    std::string routing = ReadFileBytes(ours.Dir("out/") + c.announced);
    ASSERT_EQ(outbound.size(), 2u);
    std::string bundle = outbound[0] == c.announced ? outbound[1] : outbound[0];
    EXPECT_EQ(routing, "^" + ours.Dir("out/") + bundle + "\r\n");
  }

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

  // Everything was sent and removed from the outbounds: the bundles by
  // their routing lines, the routing files and plain packets by binkd.
  EXPECT_EQ(ours.Files("out"), std::vector<std::string>{}) << ourMailer.Log();
  EXPECT_EQ(hub.Files("out"), std::vector<std::string>{}) << hubMailer.Log();
  EXPECT_EQ(hub.Files("in").size(), 1u) << hubMailer.Log();
  EXPECT_EQ(ours.Files("in").size(), 1u) << ourMailer.Log();

  ASSERT_EQ(hub.Run("twtoss").exitCode, 0) << hub.Log();
  ASSERT_EQ(ours.Run("twtoss").exitCode, 0) << ours.Log();
  EXPECT_EQ(hub.Files("in"), std::vector<std::string>{}) << hub.Log();
  EXPECT_EQ(ours.Files("in"), std::vector<std::string>{}) << ours.Log();

  // Each message arrived as the last record of its conference, behind
  // the seed and what was posted there.
  struct Arrival {
    OurSystem* system;
    int conference;
    size_t records;
    const BoardPost* post;
    std::string origin;
  };
  for (const Arrival& a : {Arrival{&hub, 1, 3, &first, "Tarnwick Test Board (1:100/1.0)"},
                           Arrival{&hub, 2, 2, &second, "Tarnwick Test Board (1:100/1.0)"},
                           Arrival{&ours, 1, 3, &reply, "Tarnwick Test Board (1:100/5.0)"}}) {
    SCOPED_TRACE(a.post->subject);
    tw::testing::Conference conference = a.system->Read(a.conference);
    tw::testing::ExpectSound(conference);
    ASSERT_EQ(conference.records.size(), a.records);
    const PointerRecord& r = conference.records.back();
    EXPECT_EQ(r.fromName(), a.post->from);
    EXPECT_EQ(r.toName(), a.post->to);
    EXPECT_EQ(r.subject(), a.post->subject);
    EXPECT_EQ(r.date(), a.post->date);
    std::string expected = TossedText(a.post->text, a.origin);
    std::string text = conference.Text(r);
    EXPECT_EQ(text.substr(0, expected.size()), expected);
    EXPECT_NE(text.find(" * Tossed by TWToss", expected.size()), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Outbound, InteropBinkd,
                         ::testing::Values(MailerCase{"ZipNormal", "Z", "F", "00640005.FLO"},
                                           MailerCase{"ArjCrash", "R", "C", "00640005.CLO"},
                                           MailerCase{"ArcHold", "A", "H", "00640005.HLO"},
                                           MailerCase{"PlainPacket", "N", "F", "00640005.OUT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that wait for the mailer in an outbound and the zone directories
// beside it (point directories below them included), busy files aside;
// relative to the system's folder.
std::vector<std::string> MailLeft(const OurSystem& system) {
  std::vector<std::string> left;
  for (const auto& top : std::filesystem::directory_iterator(system.Dir(""))) {
    std::string name = top.path().filename().string();
    if (!top.is_directory() || name.compare(0, 3, "out") != 0) continue;
    for (const auto& e : std::filesystem::recursive_directory_iterator(top.path())) {
      std::string ext = e.path().extension().string();
      if (e.is_regular_file() && ext != ".bsy" && ext != ".csy")
        left.push_back(std::filesystem::relative(e.path(), system.Dir("")).string());
    }
  }
  std::sort(left.begin(), left.end());
  return left;
}

// Mail for another zone waits in the zone's directory beside the outbound,
// mail for one of our points in our point directory: each where binkd
// looks for it, so one call sends it.
class InteropBinkdDirectories : public ::testing::Test {
 protected:
  // The other side's binkd listens; ours calls `link` once.
  void CallOnce(BinkdNode& ourMailer, BinkdNode& theirMailer, const std::string& ourAddress,
                const std::string& link) {
    theirMailer.AddLink(ourAddress, "s3cret", 0);
    Daemon server;
    int port = theirMailer.StartServer(server);
    ASSERT_GT(port, 0) << server.output();
    ourMailer.AddLink(link, "s3cret", port);
    ourMailer.WriteConfig(0);
    ProgramResult poll = ourMailer.PollOnce(link);
    ASSERT_FALSE(poll.timedOut) << poll.output;
    server.Stop();
  }

  ScratchDir dir;
};

TEST_F(InteropBinkdDirectories, MailForAnotherZone) {
  ASSERT_FALSE(RequireTool("binkd").empty());
  OurSystem ours(dir / "ours/", "1:100/1");
  OurSystem hub(dir / "hub/", "10:100/5");
  ours.WriteConfig("Aka 10:100/1\n"
                   "HUB HUBZ 10:100/5 Z F 10:100/1\n"
                   "Area 3 0 9 1:100/1.0\n"
                   "Area 2 1 1 TW.ONE HUBZ\n");
  hub.WriteConfig("HUB LEAF 10:100/1 Z F 10:100/5\n"
                  "Area 3 0 9 10:100/5.0\n"
                  "Area 3 0 3 BADMSG\n"
                  "Area 2 4 4 DUPLICATES\n"
                  "Area 2 1 1 TW.ONE LEAF\n");
  for (int c : {1, 9}) ours.Seed(c);
  for (int c : {1, 3, 4, 9}) hub.Seed(c);
  ours.Post(1, {"03-07-26 13:58:00", "Jane Doe", "All", "Zone ten", "Echomail for zone ten.\x01"});
  ours.Post(9, {"03-07-26 13:59:00", "Jane Doe", "Hub Sysop", "<NM>10:100/5 Zone ten netmail", "Netmail too.\x01"});
  ASSERT_EQ(ours.Run("twscan").exitCode, 0) << ours.Log();
  ASSERT_EQ(ours.Run("twpack").exitCode, 0) << ours.Log();
  EXPECT_EQ(MailLeft(ours).size(), 3u) << ours.Log();  // bundle, routing file, netmail packet

  BinkdNode ourMailer(dir / "ours/binkd/", "1:100/1", ours.Dir("out"), ours.Dir("in"));
  ourMailer.AddAka("10:100/1");
  BinkdNode hubMailer(dir / "hub/binkd/", "10:100/5", hub.Dir("out"), hub.Dir("in"), 10);
  CallOnce(ourMailer, hubMailer, "10:100/1", "10:100/5");
  EXPECT_EQ(MailLeft(ours), std::vector<std::string>{}) << ourMailer.Log();
  EXPECT_EQ(hub.Files("in").size(), 2u) << hubMailer.Log();

  ASSERT_EQ(hub.Run("twtoss").exitCode, 0) << hub.Log();
  ASSERT_EQ(hub.Read(1).records.size(), 2u) << hub.Log();
  EXPECT_EQ(hub.Read(1).records[1].subject(), "Zone ten");
  ASSERT_EQ(hub.Read(9).records.size(), 2u) << hub.Log();
  EXPECT_EQ(hub.Read(9).records[1].subject(), "Zone ten netmail");
}

TEST_F(InteropBinkdDirectories, NetmailForAPoint) {
  ASSERT_FALSE(RequireTool("binkd").empty());
  OurSystem ours(dir / "ours/", "1:250/1");
  OurSystem point(dir / "point/", "1:250/1.3");
  ours.WriteConfig("Area 3 0 9 1:250/1.0\n");
  point.WriteConfig("Area 3 0 9 1:250/1.3\n"
                    "Area 3 0 3 BADMSG\n");
  for (int c : {3, 9}) point.Seed(c);
  // A netmail as an editor leaves it in the netmail directory: to the
  // boss's address, the point in its TOPT line.
  StoredMessageHeader h;
  h.from = "Jane Doe";
  h.to = "Point User";
  h.subject = "Hello point";
  h.date = "07 Mar 26  14:00:00";
  h.origZone = 1;
  h.origNet = 250;
  h.origNode = 1;
  h.destZone = 1;
  h.destNet = 250;
  h.destNode = 1;
  h.attribute = MSGATTR_LOCAL;
  tw::testing::WriteFileBytes(ours.Dir("net/1.MSG"), StoredBytes(h, std::string("\x01TOPT 3\rHello, point.\r\0", 22)));
  ASSERT_EQ(ours.Run("twpack").exitCode, 0) << ours.Log();

  EXPECT_EQ(MailLeft(ours), std::vector<std::string>{"out/00fa0001.pnt/00000003.OUT"}) << ours.Log();

  BinkdNode ourMailer(dir / "ours/binkd/", "1:250/1", ours.Dir("out"), ours.Dir("in"));
  BinkdNode pointMailer(dir / "point/binkd/", "1:250/1.3", point.Dir("out"), point.Dir("in"));
  CallOnce(ourMailer, pointMailer, "1:250/1", "1:250/1.3");
  EXPECT_EQ(MailLeft(ours), std::vector<std::string>{}) << ourMailer.Log();
  EXPECT_EQ(point.Files("in").size(), 1u) << pointMailer.Log();

  ASSERT_EQ(point.Run("twtoss").exitCode, 0) << point.Log();
  tw::testing::Conference net = point.Read(9);
  ASSERT_EQ(net.records.size(), 2u) << point.Log();
  EXPECT_EQ(net.records[1].toName(), "Point User");
  EXPECT_NE(net.Text(net.records[1]).find("Hello, point."), std::string::npos);
}

}  // namespace
}  // namespace tw::interop
