// Netmail into stored messages in the mailer's netmail directory, and the
// copies that dual-style areas keep, read back from the files.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/msgfile/stored_message.h"
#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

using testing::BoardMessage;
using testing::ScanSystem;

struct Stored {
  StoredMessageHeader header;
  std::string body;  // everything behind the header
};

Stored ReadStored(const ScanSystem& sys, const std::string& name) {
  std::string bytes = sys.Bytes(name);
  Stored s;
  EXPECT_GE(bytes.size(), kStoredHeaderSize) << name;
  if (bytes.size() < kStoredHeaderSize) return s;
  s.header = DecodeStoredHeader(std::span<const uint8_t, kStoredHeaderSize>(
      reinterpret_cast<const uint8_t*>(bytes.data()), kStoredHeaderSize));
  s.body = bytes.substr(kStoredHeaderSize);
  return s;
}

BoardMessage Net(const std::string& subject) {
  BoardMessage m;
  m.subject = subject;
  m.to = "Bob Far";
  m.text = "Hi Bob.\x01";
  return m;
}

class NetmailExportTest : public ::testing::Test {
 protected:
  void SetUp() override { sys.WriteConfig(sys.Config()); }
  ScanSystem sys;
};

TEST_F(NetmailExportTest, CrashNetmailWithPrefix) {
  sys.Add(9, Net("<NM>C2:250/1 Meeting"));
  ScanSystem::Counters counters;
  ASSERT_EQ(sys.ScanHere({}, nullptr, &counters), 0);
  ASSERT_EQ(sys.Names("net"), std::vector<std::string>{"1.MSG"});
  Stored s = ReadStored(sys, "net/1.MSG");
  const StoredMessageHeader& h = s.header;
  EXPECT_EQ(h.from, "Jane Doe");
  EXPECT_EQ(h.to, "Bob Far");
  EXPECT_EQ(h.subject, "Meeting");
  EXPECT_EQ(h.date, "07 Mar 26  13:58:00");
  EXPECT_EQ(h.timesRead, 0);
  EXPECT_EQ(h.destZone, 2);
  EXPECT_EQ(h.destNet, 250);
  EXPECT_EQ(h.destNode, 1);
  EXPECT_EQ(h.destPoint, 0);
  EXPECT_EQ(h.origZone, 1);
  EXPECT_EQ(h.origNet, 2);
  EXPECT_EQ(h.origNode, 4);
  EXPECT_EQ(h.origPoint, 0);
  EXPECT_EQ(h.cost, 0);
  EXPECT_EQ(h.replyTo, 0);
  EXPECT_EQ(h.nextReply, 0);
  EXPECT_EQ(h.attribute, MSGATTR_LOCAL | MSGATTR_CRASH);
  EXPECT_EQ(s.body, std::string("\x01INTL 2:250/1 1:2/4\rHi Bob.\r\0", 29));
  EXPECT_TRUE(sys.Logged("* Msg to 2:250/1 from 1:2/4"));
  EXPECT_TRUE(sys.Logged("* Netmail area 9 (1:2/4.0) - 1 messages sent"));
  EXPECT_EQ(sys.SentFlags(9), "1");
  EXPECT_EQ(counters.net, 1);
  EXPECT_EQ(counters.echo, 0);
  EXPECT_TRUE(sys.Packets().empty());
  EXPECT_NE(sys.platform().fakeConsole.text.find("Scanning netmail area 9 1:2/4.0... #1  1 messages sent"),
            std::string::npos);
}

TEST_F(NetmailExportTest, FlavoursAttributesSubjectsAndPoints) {
  struct Case {
    const char* subject;
    bool isPrivate, killSent;
    uint16_t attribute;
    const char* proper;
    int destPoint;
    const char* lines;  // the control lines before the text
  } cases[] = {
      {"<nm>h1:2/3 Test", false, false, MSGATTR_LOCAL | MSGATTR_HOLD, "Test", 0, "\x01INTL 1:2/3 1:2/4\r"},
      {"i1:2/3 Now", false, false, MSGATTR_LOCAL, "Now", 0, "\x01" "FLAGS IMM\r\x01INTL 1:2/3 1:2/4\r"},
      // A point keeps its number: in the header and in the TOPT line,
      // while the INTL line names its boss.
      {"1:2/3.5 to a point", false, false, MSGATTR_LOCAL, "to a point", 5,
       "\x01INTL 1:2/3 1:2/4\r\x01TOPT 5\r"},
      {"<NM>I2:5020/1.7 Quick", false, false, MSGATTR_LOCAL, "Quick", 7,
       "\x01" "FLAGS IMM\r\x01INTL 2:5020/1 1:2/4\r\x01TOPT 7\r"},
      {"<NM>c2:5020/1.32767 Far", false, false, MSGATTR_LOCAL | MSGATTR_CRASH, "Far", 32767,
       "\x01INTL 2:5020/1 1:2/4\r\x01TOPT 32767\r"},
      {"1:2/3. no point", false, false, MSGATTR_LOCAL, "no point", 0, "\x01INTL 1:2/3 1:2/4\r"},
      {"1:2/3", true, true, MSGATTR_LOCAL | MSGATTR_PRIVATE | MSGATTR_KILL_SENT, "", 0, "\x01INTL 1:2/3 1:2/4\r"},
      {"1:2/0 node zero", false, false, MSGATTR_LOCAL, "node zero", 0, "\x01INTL 1:2/0 1:2/4\r"},
      {"C1:2/3 x", false, true, MSGATTR_LOCAL | MSGATTR_CRASH | MSGATTR_KILL_SENT, "x", 0,
       "\x01INTL 1:2/3 1:2/4\r"},
  };
  for (const Case& c : cases) {
    ScanSystem s;
    s.WriteConfig(s.Config());
    BoardMessage m = Net(c.subject);
    m.isPrivate = c.isPrivate;
    m.killSent = c.killSent;
    s.Add(9, m);
    ASSERT_EQ(s.ScanHere(), 0) << c.subject;
    ASSERT_EQ(s.Names("net"), std::vector<std::string>{"1.MSG"}) << c.subject;
    Stored st = ReadStored(s, "net/1.MSG");
    EXPECT_EQ(st.header.attribute, c.attribute) << c.subject;
    EXPECT_EQ(st.header.subject, c.proper) << c.subject;
    EXPECT_EQ(st.header.destPoint, c.destPoint) << c.subject;
    EXPECT_EQ(st.header.origPoint, 0) << c.subject;
    EXPECT_EQ(st.body, std::string(c.lines) + std::string("Hi Bob.\r\0", 9)) << c.subject;
  }
}

// The board's own address is that of its netmail area: a board that is a
// point says so in the header and in the FMPT line.
TEST_F(NetmailExportTest, TheOriginAsTheAreaNamesIt) {
  struct Case {
    const char* area;
    const char* subject;
    int origZone, origPoint, destPoint;
    const char* lines;
  } cases[] = {
      {"Area 3 0 4 1:2/4.3\n", "2:5020/1.7 x", 1, 3, 7,
       "\x01INTL 2:5020/1 1:2/4\r\x01" "FMPT 3\r\x01TOPT 7\r"},
      {"Area 3 0 4 1:2/4.3\n", "1:2/4 to my boss", 1, 3, 0, "\x01INTL 1:2/4 1:2/4\r\x01" "FMPT 3\r"},
      // An area address without a zone: the INTL line takes the primary zone.
      {"Area 3 0 4 0:2/4.0\n", "1:2/3 x", 0, 0, 0, "\x01INTL 1:2/3 1:2/4\r"},
  };
  for (const Case& c : cases) {
    ScanSystem s;
    s.WriteConfig(s.Config(c.area));
    s.Add(4, Net(c.subject));
    ASSERT_EQ(s.ScanHere(), 0) << c.area << c.subject;
    ASSERT_EQ(s.Names("net"), std::vector<std::string>{"1.MSG"}) << c.area << c.subject;
    Stored st = ReadStored(s, "net/1.MSG");
    EXPECT_EQ(st.header.origZone, c.origZone) << c.area << c.subject;
    EXPECT_EQ(st.header.origNet, 2) << c.area << c.subject;
    EXPECT_EQ(st.header.origNode, 4) << c.area << c.subject;
    EXPECT_EQ(st.header.origPoint, c.origPoint) << c.area << c.subject;
    EXPECT_EQ(st.header.destPoint, c.destPoint) << c.area << c.subject;
    EXPECT_EQ(st.body, std::string(c.lines) + std::string("Hi Bob.\r\0", 9)) << c.area << c.subject;
  }
}

TEST_F(NetmailExportTest, InvalidAddressesAreNotExported) {
  struct Case {
    const char* subject;
    bool firstLine;  // the '#' line for a character before the address
  } cases[] = {
      {"X1:2/3 x", true},
      {"0:2/3 x", false},
      {"1:0/3 x", false},
      {"1:2 x", false},
      {"1:2/3.-1 x", false},
      {"<NM>", true},
      {"Hello there", false},  // H is taken as hold
  };
  for (const Case& c : cases) {
    ScanSystem s;
    s.WriteConfig(s.Config());
    s.Add(9, Net(c.subject));
    ASSERT_EQ(s.ScanHere(), 0) << c.subject;
    EXPECT_TRUE(s.Names("net").empty()) << c.subject;
    EXPECT_EQ(s.Logged(std::string("- Invalid Address Message #1: ") + c.subject), c.firstLine) << c.subject;
    EXPECT_TRUE(s.Logged(std::string("- Invalid address Message $1: ") + c.subject)) << c.subject;
    EXPECT_EQ(s.SentFlags(9), "1") << c.subject;  // it would fail again
  }
}

TEST_F(NetmailExportTest, EmptySubjectIsPassedOver) {
  sys.Add(9, Net(""));
  ScanSystem::Counters counters;
  ASSERT_EQ(sys.ScanHere({}, nullptr, &counters), 0);
  EXPECT_TRUE(sys.Logged("- (Netmail) Short subject header Message #1"));
  EXPECT_EQ(sys.SentFlags(9), "0");
  EXPECT_EQ(counters.total, 0);
  EXPECT_TRUE(sys.Names("net").empty());
}

TEST_F(NetmailExportTest, DatesAreCheckedAndRepaired) {
  struct Case {
    const char* date;
    const char* stored;
    std::vector<std::string> lines;
  } cases[] = {
      {"12-31-25 23:59:59", "31 Dec 26  23:59:59", {"- Invalid year in date"}},
      {"03-07-26 24:60:60", "07 Mar 26  24:60:60", {}},
      {"13-00-26 -1:61:99", "01 Jan 26  00:00:00",
       {"- Invalid month in date", "- Invalid day in date", "- Invalid hour in date", "- Invalid minute in date",
        "- Invalid seconds in date"}},
      {"yesterday", "01 Jan 26  00:00:00", {"- Unable to parse message date yesterday", "- Invalid year in date"}},
  };
  for (const Case& c : cases) {
    ScanSystem s;
    s.WriteConfig(s.Config());
    BoardMessage m = Net("1:2/3 x");
    m.date = c.date;
    s.Add(9, m);
    ASSERT_EQ(s.ScanHere(), 0) << c.date;
    EXPECT_EQ(ReadStored(s, "net/1.MSG").header.date, c.stored) << c.date;
    std::vector<std::string> logged;
    for (const std::string& l : s.LogLines()) {
      if (l.find(" date") != std::string::npos) logged.push_back(l);
    }
    EXPECT_EQ(logged, c.lines) << c.date;
  }
}

TEST_F(NetmailExportTest, NumbersRiseAboveEveryNumberFound) {
  for (const char* n : {"5.MSG", "17.MSG", "README.MSG", "30.TXT"}) tw::testing::WriteFileBytes(sys.Path(std::string("net/") + n), "x");
  sys.Add(9, Net("1:2/3 a"));
  sys.Add(9, Net("1:2/3 b"));
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_EQ(ReadStored(sys, "net/18.MSG").header.subject, "a");
  EXPECT_EQ(ReadStored(sys, "net/19.MSG").header.subject, "b");
}

TEST_F(NetmailExportTest, ANameTakenMeanwhileMakesItTakeTheNext) {
  // A dangling link is no file in the listing, but its name is taken.
  std::filesystem::create_symlink(sys.Path("nowhere"), sys.Path("net/1.MSG"));
  sys.Add(9, Net("1:2/3 a"));
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_EQ(ReadStored(sys, "net/2.MSG").header.subject, "a");
  EXPECT_FALSE(std::filesystem::exists(sys.Path("nowhere")));
}

TEST_F(NetmailExportTest, AFileThatCannotBeCreatedLeavesTheMessageUnsent) {
  sys.WriteConfig(sys.Config() + "Netmail " + sys.Path("missing/") + "\n");
  sys.Add(9, Net("1:2/3 a"));
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Logged("- Problem opening " + sys.Path("missing/") + "1.MSG: No such file or directory"));
  EXPECT_TRUE(sys.Logged("- Netmail export of Message #1 failed, left unsent for the next run"));
  EXPECT_EQ(sys.SentFlags(9), "0");
}

TEST_F(NetmailExportTest, AFailedWriteRemovesThePartialFileAndLeavesTheMessageUnsent) {
  sys.Add(9, Net("1:2/3 a"));
  ASSERT_EQ(sys.ScanHere({}, [&](ScanRun&) {
              // The stored message's one write, cut short by a full disk.
              sys.platform().shortWriteAt = sys.platform().writeCalls + 1;
            }),
            0);
  EXPECT_TRUE(sys.Names("net").empty());
  EXPECT_EQ(sys.LoggedStarting("- Problem writing "),
            "- Problem writing " + sys.Path("net/") + "1.MSG: No space left on device");
  EXPECT_EQ(sys.SentFlags(9), "0");
}

TEST_F(NetmailExportTest, AFileThatCannotBeSyncedIsRemovedAndTheMessageLeftUnsent) {
  sys.Add(9, Net("1:2/3 a"));
  ASSERT_EQ(sys.ScanHere({}, [&](ScanRun&) {
              // The stored message's is the scan's first sync.
              sys.platform().failSyncAt = sys.platform().syncCalls + 1;
            }),
            0);
  EXPECT_TRUE(sys.Names("net").empty());
  EXPECT_EQ(sys.LoggedStarting("- Problem writing "),
            "- Problem writing " + sys.Path("net/") + "1.MSG: No space left on device");
  EXPECT_TRUE(sys.Logged("- Netmail export of Message #1 failed, left unsent for the next run"));
  EXPECT_EQ(sys.SentFlags(9), "0");
}

// The record is marked sent only once its stored message is whole and on
// the disk: while the file is being synced the record is still unsent,
// so a run that dies there exports it again rather than losing it.
TEST_F(NetmailExportTest, TheRecordIsMarkedOnlyAfterItsFileIsOnTheDisk) {
  sys.Add(9, Net("1:2/3 a"));
  std::vector<std::string> flagsAtTheSync;
  sys.platform().onSync = [&](const File& file) {
    if (file.path().ends_with(".MSG")) flagsAtTheSync.push_back(sys.SentFlags(9));
  };
  ASSERT_EQ(sys.ScanHere(), 0);
  sys.platform().onSync = nullptr;
  EXPECT_EQ(flagsAtTheSync, std::vector<std::string>{"0"});
  EXPECT_EQ(sys.SentFlags(9), "1");
  EXPECT_EQ(sys.Names("net"), std::vector<std::string>{"1.MSG"});
}

// A record that cannot be marked sent has its stored message taken back,
// so the next run's export is the only one; a failure at any write of
// the scan leaves the message exported once in the end.
TEST_F(NetmailExportTest, AFailureAtAnyWriteLeavesTheMessageExportedOnce) {
  for (int n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    ScanSystem fresh;
    fresh.WriteConfig(fresh.Config());
    fresh.Add(9, Net("1:2/3 a"));
    ASSERT_EQ(fresh.ScanHere({}, [&](ScanRun&) { fresh.platform().failWriteAt = fresh.platform().writeCalls + n; }),
              0);
    fresh.platform().failWriteAt = 0;
    ASSERT_EQ(fresh.ScanHere(), 0);
    EXPECT_EQ(fresh.Names("net"), std::vector<std::string>{"1.MSG"});
    EXPECT_EQ(fresh.SentFlags(9), "1");
  }
}

TEST_F(NetmailExportTest, NamesAreTranslatedWithTranslateOrForcedAlias) {
  struct Case {
    const char* extra;
    const char* area;
    const char* expectedFrom;
  } cases[] = {
      {"", "Area 3 0 4 1:2/4.0\n", "The Wizard"},
      {"Translate\n", "Area 3 0 4 1:2/4.0\n", "Joe Sysop"},
      {"", "Area 259 0 4 1:2/4.0\n", "Joe Sysop"},  // AOPT_FORCE_ALIAS
  };
  for (const Case& c : cases) {
    ScanSystem s;
    s.WriteConfig(s.Config(c.area) + c.extra);
    BoardMessage m = Net("1:2/3 a");
    m.from = "The Wizard";
    s.Add(4, m);
    ASSERT_EQ(s.ScanHere(), 0) << c.area;
    EXPECT_EQ(ReadStored(s, "net/1.MSG").header.from, c.expectedFrom) << c.area << c.extra;
  }
}

TEST_F(NetmailExportTest, CopyIntoADualEchoAreaOfAPointHub) {
  sys.WriteConfig(sys.Config("Area 6 4 4 " + sys.Path("dual/") + " DUALECHO HUBP\n",
                             "HUB HUBP 1:2/3.7 N F 1:2/4.1\n"));
  BoardMessage m;
  m.subject = "Re: things";
  m.date = "13-01-26 10:00:00";
  sys.Add(4, m);
  ASSERT_EQ(sys.ScanHere(), 0);
  EXPECT_TRUE(sys.Names("dual").empty());  // only with -U
  ASSERT_EQ(sys.Packets().size(), 1u);

  BoardMessage again = m;
  sys.Add(4, again);
  ASSERT_EQ(sys.ScanHere({"-U"}), 0);
  ASSERT_EQ(sys.Names("dual"), std::vector<std::string>{"1.MSG"});
  Stored s = ReadStored(sys, "dual/1.MSG");
  EXPECT_EQ(s.header.subject, "Re: things");
  EXPECT_EQ(s.header.date, "01 Jan 26  10:00:00");
  EXPECT_EQ(s.header.destZone, 1);
  EXPECT_EQ(s.header.destNet, 2);
  EXPECT_EQ(s.header.destNode, 3);
  EXPECT_EQ(s.header.destPoint, 7);
  EXPECT_EQ(s.header.origNode, 4);
  EXPECT_EQ(s.header.origPoint, 1);
  EXPECT_EQ(s.header.attribute, MSGATTR_LOCAL);
  EXPECT_EQ(s.body, std::string("\x01TOPT 7\rHello there.\rSecond line.\r\0", 35));
  EXPECT_TRUE(sys.Logged("* Msg to 1:2/3 from 1:2/4"));
}

TEST_F(NetmailExportTest, AreaOptionUpdateCopiesNetmailOnlyInDualNetmailAreas) {
  sys.WriteConfig(sys.Config("Area 135 0 4 " + sys.Path("dual/") + " 1:2/4.0\n"  // 7 | AOPT_UPDATE_MSG
                             "Area 134 5 5 " + sys.Path("dual/") + " DUALECHO HUB1\n"));  // 6 | AOPT_UPDATE_MSG
  sys.Add(4, Net("I1:2/3 Quick"));
  sys.Add(5, BoardMessage{});
  ASSERT_EQ(sys.ScanHere(), 0);
  ASSERT_EQ(sys.Names("net"), std::vector<std::string>{"1.MSG"});
  EXPECT_EQ(ReadStored(sys, "net/1.MSG").body.substr(0, 11), "\x01" "FLAGS IMM\r");
  // One copy: of the netmail message, none of the echomail one.
  ASSERT_EQ(sys.Names("dual"), std::vector<std::string>{"1.MSG"});
  Stored copy = ReadStored(sys, "dual/1.MSG");
  EXPECT_EQ(copy.header.subject, "I1:2/3 Quick");
  EXPECT_EQ(copy.header.destZone, 1);
  EXPECT_EQ(copy.header.destNet, 2);
  EXPECT_EQ(copy.header.destNode, 3);
  EXPECT_EQ(copy.header.origNode, 4);
  EXPECT_EQ(copy.header.attribute, MSGATTR_LOCAL);
  EXPECT_EQ(copy.body, std::string("Hi Bob.\r\0", 9));
}

// The copy of a netmail message to a point names the point as the export
// does, in its header and its TOPT line.
TEST_F(NetmailExportTest, TheCopyOfNetmailToAPointKeepsThePoint) {
  sys.WriteConfig(sys.Config("Area 135 0 4 " + sys.Path("dual/") + " 1:2/4.0\n"));
  sys.Add(4, Net("2:5020/1.7 Pointed"));
  ASSERT_EQ(sys.ScanHere(), 0);
  ASSERT_EQ(sys.Names("dual"), std::vector<std::string>{"1.MSG"});
  Stored copy = ReadStored(sys, "dual/1.MSG");
  EXPECT_EQ(copy.header.destZone, 2);
  EXPECT_EQ(copy.header.destNet, 5020);
  EXPECT_EQ(copy.header.destNode, 1);
  EXPECT_EQ(copy.header.destPoint, 7);
  EXPECT_EQ(copy.body, std::string("\x01TOPT 7\rHi Bob.\r\0", 17));
  Stored sent = ReadStored(sys, "net/1.MSG");
  EXPECT_EQ(sent.header.destPoint, 7);
  EXPECT_EQ(sent.body, std::string("\x01INTL 2:5020/1 1:2/4\r\x01TOPT 7\rHi Bob.\r\0", 38));
}

}  // namespace
}  // namespace tw::scan
