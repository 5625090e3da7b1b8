/*
 * Drives messages through RouteMessage, which picks the area and sets the cut point and origin
 * text, then StoreMessage, which writes to the stores that area asks for, and CommitStores, which
 * syncs what was written. The steps share the fixture's run object, so a test must route before it
 * stores, and counters, remembered names and duplicate values carry over from one message to the
 * next. RouteTest mostly looks at the routing state and the log. StoreTest adds sysop names and
 * reads back the files, and uses the fake platform's call counts to make a chosen write or sync
 * fail.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "common/msgbase/pointer_record.h"
#include "toss/testing/toss_fixture.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

using tw::testing::ReadFileBytes;

// The closing CR is needed: ScanOrigin sets the cut point just behind it, so whatever a test
// appends, such as SEEN-BY, begins exactly at the cut.
constexpr const char kOrigin[] = " * Origin: A board (1:100/7)\r";

class RouteTest : public testing::TossFixture {
 protected:
  // Routes a message with this text as the packet reader hands it over.
  int Route(const std::string& text) {
    // Only the text is replaced. The other fields of the message stay as the test or an earlier
    // call left them.
    run.msg.text = text;
    return RouteMessage(run);
  }
  int LoggedCount(const std::string& line) const {
    int n = 0;
    // The tag in front and the CR LF behind pin the needle to a whole line, so that a search for
    // UNKNOWN1 does not count the lines of UNKNOWN10 to UNKNOWN19.
    std::string needle = std::string(" ") + kLogTag + " " + line + "\r\n";
    for (size_t at = Console().find(needle); at != std::string::npos; at = Console().find(needle, at + 1)) ++n;
    return n;
  }
};

TEST_F(RouteTest, EchoTagFindsItsArea) {
  AddArea(AREA_STYLE_TW, 1, "OTHER");
  int foo = AddArea(AREA_STYLE_TW, 2, "FOO_BAR");
  EXPECT_EQ(Route(std::string("AREA:foo_bar\rHi\r") + kOrigin), foo);  // the tag is matched ignoring case
  EXPECT_FALSE(run.route.netmail);
  EXPECT_FALSE(run.route.bad);
  EXPECT_EQ(run.route.areaName, "foo_bar");
  EXPECT_EQ(run.areaPacketCounts[foo], 1);
  EXPECT_EQ(Console().substr(0, 8), "foo_bar*");  // the name, then the next log line
}

// Messages one after the other, each sent where its own tag says, however
// the one before was spelt or whether it was known.
TEST_F(RouteTest, EachMessageGoesWhereItsOwnTagSays) {
  int other = AddArea(AREA_STYLE_TW, 1, "OTHER");
  int foo = AddArea(AREA_STYLE_TW, 2, "FOO_BAR");
  int bad = AddArea(AREA_STYLE_TW, 3, "BADMSG");
  run.badmsgPosition = bad;
  // FindArea remembers the last name it found. The second FOO_BAR takes that shortcut, foo_bar
  // misses it because the names are compared exactly there, and an unknown name leaves it
  // unchanged. Nothing is stored between the calls, so each RouteMessage drops the pending check
  // values and the repeated text is not a duplicate.
  struct Case {
    const char* tag;
    int area;
    bool bad;
  } cases[] = {{"FOO_BAR", foo, false}, {"FOO_BAR", foo, false}, {"foo_bar", foo, false}, {"OTHER", other, false},
               {"NOWHERE", bad, true},  {"NOWHERE", bad, true},  {"FOO_BAR", foo, false}, {"Other", other, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Route(std::string("AREA:") + c.tag + "\rHi\r" + kOrigin), c.area) << c.tag;
    EXPECT_EQ(run.route.bad, c.bad) << c.tag;
  }
  // Three messages before OTHER and one after the two unknown ones make four.
  EXPECT_EQ(run.areaPacketCounts[foo], 4);
  EXPECT_EQ(run.areaPacketCounts[other], 2);
}

TEST_F(RouteTest, AreaLineInLowerCaseIsNetmail) {
  // A netmail area is found by its tag too, which has to equal the packet's destination address as
  // FormatAddress writes it.
  int net = AddArea(AREA_STYLE_TW | AREA_NETMAIL, 1, "1:234/5.0");
  AddArea(AREA_STYLE_TW, 2, "FOO_BAR");
  // The AREA: prefix is compared with its letter case, so this line is ordinary text and FOO_BAR
  // is never looked up.
  EXPECT_EQ(Route("area:FOO_BAR\rHi\r"), net);
  EXPECT_TRUE(run.route.netmail);
  EXPECT_TRUE(Logged("Netmail message from 1:100/7.0"));
  EXPECT_NE(Console().find("Netmail 1:234/5.0"), std::string::npos);
  // Netmail: the cut is the end of the text, the origin is the sender.
  EXPECT_EQ(run.route.cutPoint, run.msg.text.size());
  EXPECT_EQ(run.route.originText, "1:100/7.0");
}

TEST_F(RouteTest, NetmailGoesByThePacketDestination) {
  int bad = AddArea(AREA_STYLE_TW | AREA_NETMAIL, 1, "BADMSG");
  int net = AddArea(AREA_STYLE_TW | AREA_NETMAIL, 2, "1:234/5.0");
  run.badmsgPosition = bad;
  run.msg.destNet = 100;  // the message's own destination does not count
  run.msg.destNode = 7;
  EXPECT_EQ(Route("Hello\r"), net);
  EXPECT_FALSE(run.route.bad);

  // Only the packet's node changes, from 5 to 6. The name looked up becomes 1:234/6.0, which no
  // tag has, so the message falls to BADMSG.
  run.packetDestination = FtnAddress{1, 234, 6, 0};
  EXPECT_EQ(Route("Hello\r"), bad);
  EXPECT_TRUE(run.route.bad);
  EXPECT_TRUE(Logged("Unknown echo area: 1:234/6.0"));
  EXPECT_EQ(run.badTotal, 1);
  EXPECT_EQ(run.packetBad, 1);
}

TEST_F(RouteTest, UnknownEchoGoesToBadmsgReportedOnce) {
  int bad = AddArea(AREA_STYLE_TW | AREA_NETMAIL, 1, "BADMSG");
  run.badmsgPosition = bad;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Route(std::string("AREA:NOWHERE\rHi\r") + kOrigin), bad);
    EXPECT_TRUE(run.route.bad);
  }
  // The second message finds its name in unknownNames and is not logged again, but it still counts
  // as bad and still goes to the area.
  EXPECT_EQ(LoggedCount("Unknown echo area: NOWHERE"), 1);
  EXPECT_EQ(run.badTotal, 2);
  EXPECT_EQ(run.areaPacketCounts[bad], 2);
  EXPECT_NE(Console().find("NOWHERE (UNKNOWN)"), std::string::npos);
}

TEST_F(RouteTest, BlankBehindAreaGivesAnEmptyName) {
  int bad = AddArea(AREA_STYLE_TW | AREA_NETMAIL, 1, "BADMSG");
  run.badmsgPosition = bad;
  // The name is read from directly behind the colon and ends at the first white character, so the
  // blank ends it before FOO is reached.
  EXPECT_EQ(Route(std::string("AREA: FOO\rHi\r") + kOrigin), bad);
  EXPECT_EQ(run.route.areaName, "");
  EXPECT_TRUE(Logged("Unknown echo area: "));
}

TEST_F(RouteTest, AreaNameIsCutTo23Characters) {
  // The tag ends at W, the 23rd letter. An uncut name would have X in 24th place, still within the
  // 24 characters FindArea compares, and would not match.
  int area = AddArea(AREA_STYLE_TW, 1, "ABCDEFGHIJKLMNOPQRSTUVW");
  EXPECT_EQ(Route(std::string("AREA:ABCDEFGHIJKLMNOPQRSTUVWXYZ\rHi\r") + kOrigin), area);
  EXPECT_EQ(run.route.areaName, "ABCDEFGHIJKLMNOPQRSTUVW");
}

TEST_F(RouteTest, NineteenUnknownNamesAreRemembered) {
  run.badmsgPosition = AddArea(AREA_STYLE_TW | AREA_NETMAIL, 1, "BADMSG");
  // The first round logs all 21 names but has room to remember only the first 19. In the second
  // round those stay silent, while UNKNOWN20 and UNKNOWN21 are logged again.
  for (int round = 0; round < 2; ++round) {
    for (int n = 1; n <= 21; ++n) Route("AREA:UNKNOWN" + std::to_string(n) + "\rHi\r" + kOrigin);
  }
  for (int n = 1; n <= 19; ++n) EXPECT_EQ(LoggedCount("Unknown echo area: UNKNOWN" + std::to_string(n)), 1) << n;
  EXPECT_EQ(LoggedCount("Unknown echo area: UNKNOWN20"), 2);
  EXPECT_EQ(LoggedCount("Unknown echo area: UNKNOWN21"), 2);
  // Remembered names are compared exactly.
  Route(std::string("AREA:unknown1\rHi\r") + kOrigin);
  EXPECT_EQ(LoggedCount("Unknown echo area: unknown1"), 1);
  // Two rounds of 21 names and the one in lower case: logging once does not keep a message from
  // being counted.
  EXPECT_EQ(run.badTotal, 43);
}

TEST_F(RouteTest, WithoutBadmsgUnknownMailFailsTheStoreNamingThePacket) {
  AddArea(AREA_STYLE_TW, 1, "ECHO");
  run.packetPath = "in/x.pkt";
  // With no BADMSG position set, FindArea hands back -1, and RouteMessage returns before it counts
  // the message for an area.
  EXPECT_EQ(Route(std::string("AREA:NOWHERE\rHi\r") + kOrigin), -1);
  // The failure is what keeps the packet: unlike a dropped duplicate, this message has no other
  // copy.
  EXPECT_EQ(StoreMessage(run), -1);
  EXPECT_TRUE(Logged("No badmsg area, in/x.pkt kept"));
  EXPECT_EQ(run.badTotal, 1);
  EXPECT_EQ(run.areaPacketCounts[0], 0);
}

TEST_F(RouteTest, OriginLine) {
  AddArea(AREA_STYLE_TW | AOPT_NO_DUPE_CHECK, 1, "ECHO");
  // ScanOrigin searches backwards for both the mark and the parenthesis, so "(at home)" is passed
  // over for "(3:3/3)". Without a CR behind the mark it returns before it touches the cut point or
  // the origin text, even when the address is complete.
  struct Case {
    const char* name;
    std::string text;
    std::string cutBefore;  // the text behind the cut point begins with this; "" the end
    std::string origin;     // expected origin text (the previous one was "kept")
    const char* logged;     // a log line expected, or null
  } cases[] = {
      {"the last origin line counts", "AREA:ECHO\r * Origin: First (1:1/1)\rHi\r * Origin: Second (2:2/2.1)\rSEEN-BY: 1\r",
       "SEEN-BY", "2:2/2.1", nullptr},
      {"the last parenthesis of the line", "AREA:ECHO\r * Origin: Joe (at home) (3:3/3)\r", "", "3:3/3", nullptr},
      {"at most 31 characters", "AREA:ECHO\r * Origin: x (1234567890123456789012345678901234567890)\r", "",
       "1234567890123456789012345678901", nullptr},
      {"no parenthesis keeps the origin text", "AREA:ECHO\r * Origin: nowhere\rSEEN-BY: 1\r", "SEEN-BY", "kept",
       nullptr},
      {"no CR keeps cut and origin text", "AREA:ECHO\r * Origin: x (4:4/4)", "", "kept", nullptr},
      {"without an origin line", "AREA:ECHO\rHi\rSEEN-BY: 1\r", "", "kept", "No Origin Line"},
      {"the mark is compared with its letter case", "AREA:ECHO\r * origin: x (5:5/5)\r", "", "kept",
       "No Origin Line"},
  };
  for (const Case& c : cases) {
    // Two cases in a row expect "No Origin Line", so a line left from the first would satisfy the
    // second.
    platform.fakeConsole.text.clear();
    // RouteMessage does not clear the origin text, and this value shows whether ScanOrigin set it.
    run.route.originText = "kept";
    ASSERT_EQ(Route(c.text), 0) << c.name;
    // For the nowhere case the cut is 29: ten characters of area line and nineteen of origin line,
    // each with its CR.
    size_t cut = c.cutBefore.empty() ? c.text.size() : c.text.find(c.cutBefore);
    EXPECT_EQ(run.route.cutPoint, cut) << c.name;
    EXPECT_EQ(run.route.originText, c.origin) << c.name;
    if (c.logged) {
      EXPECT_TRUE(Logged(c.logged)) << c.name;
    }
  }
}

// ---- storing

class StoreTest : public RouteTest {
 protected:
  StoreTest() {
    rt.cfg.sysopName = "John Sysop";
    rt.cfg.aliasName = "Sysop Alias";
  }
  std::string StoredTo(int conference, int record) {
    // Records are 256 bytes, and record 0 lies ahead of the first message. For record 1 the length
    // byte is at 305 and the name starts at 306. The cast keeps a length above 127 from turning
    // negative.
    std::string ptr = BaseBytes(conference, "PTR");
    return ptr.substr(256 * record + 50, static_cast<uint8_t>(ptr[256 * record + 49]));
  }
};

TEST_F(StoreTest, AliasTranslation) {
  // Either the global setting or the area's own option is enough to translate the name. A name
  // that merely begins with the sysop's is left alone.
  struct Case {
    bool translate;
    uint16_t options;
    std::string to;
    std::string stored;
  } cases[] = {
      {true, 0, "John Sysop", "Sysop Alias"},
      {true, 0, "JOHN SYSOP", "Sysop Alias"},
      {true, 0, "Sysop Alias", "Sysop Alias"},  // only one direction
      {false, AOPT_FORCE_ALIAS, "john sysop", "Sysop Alias"},
      {false, 0, "John Sysop", "John Sysop"},
      {true, 0, "John Sysop Jr", "John Sysop Jr"},
  };
  int echo = AddArea(AREA_STYLE_TW, 5, "ECHO");
  for (const Case& c : cases) {
    // A new base for each case makes its message record 1 again.
    MakeBase(5, 1, 0);
    rt.cfg.translateNames = c.translate;
    rt.cfg.areas[echo].areatype = AREA_STYLE_TW | AOPT_NO_DUPE_CHECK | c.options;
    // StoreMessage overwrites the name in the message itself, so it has to be set again each time.
    run.msg.to = c.to;
    ASSERT_EQ(Route(std::string("AREA:ECHO\rHi\r") + kOrigin), echo);
    ASSERT_EQ(StoreMessage(run), 0);
    // The base is closed before its pointer file is read and before the next case makes the files
    // anew.
    CloseMessageBase(run);
    EXPECT_EQ(StoredTo(5, 1), c.stored) << c.to;
  }
}

TEST_F(StoreTest, DualStyleStoresTheBaseCopyFirstAndCutsTheStoredText) {
  std::string msgs = dir / "msgs/";
  ASSERT_EQ(mkdir(msgs.c_str(), 0755), 0);
  int area = AddArea(AREA_STYLE_TW | AREA_STYLE_MSG, 5, "ECHO", 1, msgs);
  MakeBase(5, 1, 0);
  // The dual-style line is logged at debug severity.
  rt.cfg.debugMode = true;
  std::string text = std::string("AREA:ECHO\rHi\r") + kOrigin + "SEEN-BY: 1/1\r";
  ASSERT_EQ(Route(text), area);
  ASSERT_EQ(StoreMessage(run), 0);
  EXPECT_TRUE(Logged("Dual-style Message Base"));
  EXPECT_EQ(BaseBytes(5, "PTR").size(), 512u);
  // The stored message holds a zero byte behind the origin line, and the rest.
  std::string stored = ReadFileBytes(msgs + "1.MSG");
  std::string expected = text;
  // The zero byte replaces the S of SEEN-BY instead of being put in front of it, so the length
  // stays the same.
  expected[text.find("SEEN-BY")] = '\0';
  EXPECT_EQ(stored.substr(190), expected);
}

TEST_F(StoreTest, KeptControlLinesLeaveTheStoredTextWhole) {
  std::string msgs = dir / "msgs/";
  ASSERT_EQ(mkdir(msgs.c_str(), 0755), 0);
  // With this option the base write leaves the message text uncut, and the stored copy, written
  // after it, gets all of it.
  int area = AddArea(AREA_STYLE_TW | AREA_STYLE_MSG | AOPT_KEEP_CONTROL, 5, "ECHO", 1, msgs);
  MakeBase(5, 1, 0);
  std::string text = std::string("AREA:ECHO\rHi\r") + kOrigin + "SEEN-BY: 1/1\r";
  ASSERT_EQ(Route(text), area);
  ASSERT_EQ(StoreMessage(run), 0);
  EXPECT_EQ(ReadFileBytes(msgs + "1.MSG").substr(190), text);
}

TEST_F(StoreTest, FailedBaseCopyStoresNothingElse) {
  std::string msgs = dir / "msgs/";
  ASSERT_EQ(mkdir(msgs.c_str(), 0755), 0);
  int area = AddArea(AREA_STYLE_TW | AREA_STYLE_MSG, 5, "ECHO", 1, msgs);
  MakeBase(5, 1, 0);
  // The base copy is written first, so the first write belongs to it. StoreMessage returns on that
  // failure before it reaches WriteStoredMessage.
  platform.failWriteAt = 1;
  ASSERT_EQ(Route(std::string("AREA:ECHO\rHi\r") + kOrigin), area);
  EXPECT_EQ(StoreMessage(run), -1);
  EXPECT_FALSE(platform.Exists(msgs + "1.MSG"));
}

TEST_F(StoreTest, DuplicateWithoutDuplicatesAreaIsDroppedQuietly) {
  AddArea(AREA_STYLE_TW, 5, "ECHO");
  MakeBase(5, 1, 0);
  std::string text = std::string("AREA:ECHO\rHi\r") + kOrigin;
  ASSERT_EQ(Route(text), 0);
  ASSERT_EQ(StoreMessage(run), 0);
  // Storing the first message kept its check values, so the same text is now a duplicate.
  // RouteMessage looks for a DUPLICATES area instead, and FindArea returns -1 for that name
  // without counting it as bad.
  EXPECT_EQ(Route(text), -1);
  // Success, although nothing is written: the area already has the message, so the packet need not
  // be kept for it.
  EXPECT_EQ(StoreMessage(run), 0);
  EXPECT_TRUE(Logged("Unknown echo area: DUPLICATES"));
  EXPECT_FALSE(Logged("No badmsg area"));
  EXPECT_EQ(run.badTotal, 0);
  EXPECT_EQ(run.dupeTotal, 1);
  EXPECT_EQ(BaseBytes(5, "PTR").size(), 512u);
}

TEST_F(StoreTest, CommitSyncsWhatWasWritten) {
  AddArea(AREA_STYLE_TW, 5, "ECHO");
  MakeBase(5, 1, 0);
  ASSERT_EQ(Route(std::string("AREA:ECHO\rHi\r") + kOrigin), 0);
  ASSERT_EQ(StoreMessage(run), 0);
  // Calls are counted over the whole test, so what the commit does is measured as a difference.
  int before = platform.syncCalls;
  EXPECT_EQ(CommitStores(run), 0);
  // The three conference files, the duplicate file, and the directory in
  // which the duplicate file was made.
  EXPECT_EQ(platform.syncCalls - before, 5);
  EXPECT_EQ(ReadFileBytes(dir / "CHECK01.DUP").size(), 8028u);
  // Nothing new: nothing is written or synced again.
  before = platform.syncCalls;
  const int writes = platform.writeCalls;
  EXPECT_EQ(CommitStores(run), 0);
  EXPECT_EQ(platform.syncCalls - before, 0);
  EXPECT_EQ(platform.writeCalls, writes);
}

TEST_F(StoreTest, FailedSyncFailsTheCommit) {
  AddArea(AREA_STYLE_TW, 5, "ECHO");
  MakeBase(5, 1, 0);
  ASSERT_EQ(Route(std::string("AREA:ECHO\rHi\r") + kOrigin), 0);
  ASSERT_EQ(StoreMessage(run), 0);
  // The failing sync is given by its running call number: two past the present count is the second
  // sync of the commit.
  platform.failSyncAt = platform.syncCalls + 2;  // the pointer file
  EXPECT_EQ(CommitStores(run), -1);
  EXPECT_TRUE(Logged("Problem writing " + BasePath(5, "PTR") + ": No space left on device")) << Console();
}

TEST_F(StoreTest, ConferenceClosedBeforeTheCommitIsSyncedByIt) {
  AddArea(AREA_STYLE_TW, 5, "ECHO");
  AddArea(AREA_STYLE_TW, 6, "OTHER");
  // Without duplicate checking there is no duplicate file to sync, which leaves the conference
  // files alone in the count.
  rt.cfg.areas[0].areatype |= AOPT_NO_DUPE_CHECK;
  rt.cfg.areas[1].areatype |= AOPT_NO_DUPE_CHECK;
  MakeBase(5, 1, 0);
  MakeBase(6, 1, 0);
  ASSERT_EQ(Route(std::string("AREA:ECHO\rHi\r") + kOrigin), 0);
  ASSERT_EQ(StoreMessage(run), 0);
  // Storing in the second conference moves the run away from the first, whose files still have to
  // be synced by the commit.
  ASSERT_EQ(Route(std::string("AREA:OTHER\rHi\r") + kOrigin), 1);
  ASSERT_EQ(StoreMessage(run), 0);
  platform.failSyncAt = platform.syncCalls + 1;  // the first conference's data file
  EXPECT_EQ(CommitStores(run), -1);
  EXPECT_TRUE(Logged("Problem writing " + BasePath(5, "DAT") + ": No space left on device")) << Console();
  // The failing call number has passed by now, so the commit can be repeated with success.
  EXPECT_EQ(CommitStores(run), 0);
}

TEST_F(StoreTest, CommitSyncsEachFileOnceHoweverOftenItsAreaCameBack) {
  AddArea(AREA_STYLE_TW, 5, "ECHO", 1);
  AddArea(AREA_STYLE_TW, 6, "OTHER", 2);
  MakeBase(5, 1, 0);
  MakeBase(6, 1, 0);
  const int before = platform.syncCalls;
  for (int i = 0; i < 3; ++i) {
    for (const char* area : {"ECHO", "OTHER"}) {
      // The same text with the same subject would be a duplicate from the second round on, and
      // Route would return -1.
      run.msg.subject = "Part " + std::to_string(i);
      ASSERT_EQ(Route(std::string("AREA:") + area + "\rHi\r" + kOrigin), area[0] == 'E' ? 0 : 1);
      ASSERT_EQ(StoreMessage(run), 0);
    }
  }
  EXPECT_EQ(CommitStores(run), 0);
  // Two conferences of three files, two duplicate files, and once the
  // directory in which both duplicate files were made.
  EXPECT_EQ(platform.syncCalls - before, 9);
  // One record ahead of the messages and three messages.
  EXPECT_EQ(BaseBytes(5, "PTR").size(), 4 * 256u);
  EXPECT_EQ(BaseBytes(6, "PTR").size(), 4 * 256u);
  EXPECT_EQ(ReadFileBytes(dir / "CHECK01.DUP").size(), 8028u);
  EXPECT_EQ(ReadFileBytes(dir / "CHECK02.DUP").size(), 8028u);
}

}  // namespace
}  // namespace tw::toss
