#include "scan/scan_text.h"

#include <gtest/gtest.h>

#include "common/config/load_config.h"

namespace tw::scan {
namespace {

PointerRecord Record(bool netmail, bool sent, uint8_t noExport, const std::string& to) {
  PointerRecord r;
  r.SetByte(ptr::kNetmail, netmail ? 1 : 0);
  r.SetByte(ptr::kSent, sent ? 1 : 0);
  r.SetByte(ptr::kNoExport, noExport);
  r.SetText(ptr::kTo, ptr::kNameWidth, to);
  return r;
}

TEST(SelectRecordTest, FollowsTheRuleInOrder) {
  struct Case {
    const char* what;
    bool netmail, sent;
    uint8_t noExport;
    uint16_t areatype;
    bool optionT;
    const char* to;
    bool selected;
  } cases[] = {
      {"netmail flag, not sent", true, false, 0, 2, false, "All", true},
      {"sent excludes", true, true, 0, 2, false, "All", false},
      {"sent excludes even when the sent flag is ignored", false, true, 0, 2 | AOPT_IGNORE_SENT_ON_SCAN,
       false, "All", false},
      {"byte 158 excludes", true, false, 1, 2, false, "All", false},
      {"byte 158 excludes whatever its value", true, false, 0x80, 2 | AOPT_IGNORE_SENT_ON_SCAN, true,
       "Joe Sysop", false},
      {"ignore-sent option needs no netmail flag", false, false, 0, 2 | AOPT_IGNORE_SENT_ON_SCAN, false,
       "All", true},
      {"no netmail flag, no -T", false, false, 0, 2, false, "Joe Sysop", false},
      {"-T: to the sysop, any case", false, false, 0, 2, true, "JOE sysop", true},
      {"-T: to the alias", false, false, 0, 2, true, "the wizard", true},
      {"-T: to someone else", false, false, 0, 2, true, "Jane Doe", false},
      {"-T: a longer name is another name", false, false, 0, 2, true, "Joe Sysops", false},
  };
  Config cfg;
  InitConfig(cfg);
  cfg.sysopName = "Joe Sysop";
  cfg.aliasName = "The Wizard";
  for (const Case& c : cases) {
    cfg.optionT = c.optionT;
    EXPECT_EQ(SelectRecord(cfg, c.areatype, Record(c.netmail, c.sent, c.noExport, c.to)), c.selected)
        << c.what;
  }
}

TEST(SelectRecordTest, EmptyAliasMatchesOnlyAnEmptyToName) {
  Config cfg;
  InitConfig(cfg);
  cfg.sysopName = "Joe Sysop";
  cfg.optionT = true;
  EXPECT_TRUE(SelectRecord(cfg, 2, Record(false, false, 0, "")));
  EXPECT_FALSE(SelectRecord(cfg, 2, Record(false, false, 0, "Somebody")));
}

TEST(SameNameTest, ComparesAtMost36CharactersIgnoringCase) {
  std::string a(40, 'a'), b(36, 'A');
  EXPECT_TRUE(SameName(a, b + "zzzz"));
  EXPECT_FALSE(SameName(std::string(35, 'a'), b));
}

TEST(TranslateNameTest, AliasBecomesSysopOnlyWhenAsked) {
  Config cfg;
  InitConfig(cfg);
  cfg.sysopName = "Joe Sysop";
  cfg.aliasName = "The Wizard";
  EXPECT_EQ(TranslateName(cfg, true, "THE WIZARD"), "Joe Sysop");
  EXPECT_EQ(TranslateName(cfg, false, "The Wizard"), "The Wizard");
  EXPECT_EQ(TranslateName(cfg, true, "Jane"), "Jane");
}

TEST(CleanTextTest, Table) {
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"line ends become CR", "one\x01two\x01", "one\rtwo\r"},
      {"high bytes become spaces", "caf\xE9 \x80\xFF!", "caf    !"},
      {"a zero byte becomes a space", std::string("a\0b", 3), "a b"},
      {"tag line on the last line goes", "Hello\x01Via TARNWICK Bulletin Board System 1:2/3\x01",
       "Hello\r"},
      {"phrase inside an earlier line cuts from that line", "one\x01two Via TARNWICK Bulletin Board System x\x01three\x01",
       "one\r"},
      {"the last occurrence decides", "a\x01Via TARNWICK Bulletin Board System\x01" "b\x01Via TARNWICK Bulletin Board System",
       "a\rVia TARNWICK Bulletin Board System\rb\r"},
      {"no CR before it: kept", "xVia TARNWICK Bulletin Board System", "xVia TARNWICK Bulletin Board System"},
      {"at the very start: not examined", "Via TARNWICK Bulletin Board System\x01", "Via TARNWICK Bulletin Board System\r"},
      {"case matters", "a\x01via tarnwick bulletin board system", "a\rvia tarnwick bulletin board system"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanText(c.in), c.out) << c.what;
}

TEST(CheckDateTest, Table) {
  struct Case {
    const char* what;
    const char* date;
    bool checkYear;
    const char* ftn;
    std::vector<std::string> problems;
  } cases[] = {
      {"ordinary", "12-31-94 23:59:59", false, "31 Dec 94  23:59:59", {}},
      {"two blanks and more", "01-02-03    04:05:06", false, "02 Jan 03  04:05:06", {}},
      {"a tab between", "01-02-03\t04:05:06", false, "02 Jan 03  04:05:06", {}},
      {"limits pass", "12-31-26 24:60:60", true, "31 Dec 26  24:60:60", {}},
      {"unreadable", "garbage", false, "01 Jan 80  00:00:00", {"Unable to parse message date garbage"}},
      {"five numbers", "01-02-03 04:05", false, "01 Jan 80  00:00:00",
       {"Unable to parse message date 01-02-03 04:05"}},
      {"every part wrong", "13-32-99 25:61:61", false, "01 Jan 99  00:00:00",
       {"Invalid month in date", "Invalid day in date", "Invalid hour in date", "Invalid minute in date",
        "Invalid seconds in date"}},
      {"month 0, negative day", "00--5-94 00:00:00", false, "01 Jan 94  00:00:00",
       {"Invalid month in date", "Invalid day in date"}},
      {"last year", "12-31-25 23:59:59", true, "31 Dec 26  23:59:59", {"Invalid year in date"}},
      {"unreadable, year checked", "x", true, "01 Jan 26  00:00:00",
       {"Unable to parse message date x", "Invalid year in date"}},
      {"four-digit year kept as two", "03-07-2026 14:03:09", false, "07 Mar 26  14:03:09", {}},
      {"huge numbers", "99999999999999-1-1 0:0:0", false, "01 Jan 01  00:00:00", {"Invalid month in date"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    MessageDate d = CheckDate(c.date, c.checkYear, 26, problems);
    EXPECT_EQ(FtnDate(d), c.ftn) << c.what;
    EXPECT_EQ(problems, c.problems) << c.what;
  }
}

TEST(NetmailSubjectTest, Table) {
  struct Case {
    const char* stored;
    bool valid, stray, crash, hold, immediate;
    int zone, net, node;
    const char* subject;
  } cases[] = {
      {"<NM>C2:250/1 Meeting", true, false, true, false, false, 2, 250, 1, "Meeting"},
      {"<nm>h1:2/3 Test", true, false, false, true, false, 1, 2, 3, "Test"},
      {"i1:2/3 Now please", true, false, false, false, true, 1, 2, 3, "Now please"},
      {"1:2/3", true, false, false, false, false, 1, 2, 3, ""},
      {"1:2/3.4 pointed", true, false, false, false, false, 1, 2, 3, "pointed"},
      {"X1:2/3 x", false, true, false, false, false, 0, 0, 0, "x"},
      {"0:2/3 x", false, false, false, false, false, 0, 2, 3, "x"},
      {"1:0/3 x", false, false, false, false, false, 1, 0, 3, "x"},
      {"1:2/0 x", true, false, false, false, false, 1, 2, 0, "x"},
      {"1:2 x", false, false, false, false, false, 0, 0, 0, "x"},
      {"", false, true, false, false, false, 0, 0, 0, ""},
      {"<NM>", false, true, false, false, false, 0, 0, 0, ""},
      {"Hello world", false, false, false, true, false, 0, 0, 0, "world"},
  };
  for (const Case& c : cases) {
    NetmailSubject s = ParseNetmailSubject(c.stored);
    EXPECT_EQ(s.valid, c.valid) << c.stored;
    EXPECT_EQ(s.strayCharacter, c.stray) << c.stored;
    EXPECT_EQ(s.crash, c.crash) << c.stored;
    EXPECT_EQ(s.hold, c.hold) << c.stored;
    EXPECT_EQ(s.immediate, c.immediate) << c.stored;
    if (c.valid || c.zone != 0 || c.net != 0) {
      EXPECT_EQ(s.zone, c.zone) << c.stored;
      EXPECT_EQ(s.net, c.net) << c.stored;
      EXPECT_EQ(s.node, c.node) << c.stored;
    }
    EXPECT_EQ(s.subject, c.subject) << c.stored;
  }
}

}  // namespace
}  // namespace tw::scan
