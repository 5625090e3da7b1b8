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

}  // namespace
}  // namespace tw::scan
