// The control lines the packer reads and the route it takes from them.

#include "pack/netmail_message.h"

#include <gtest/gtest.h>

namespace tw::pack {
namespace {

TEST(ReadKludgesTest, Lines) {
  struct Case {
    std::string text;
    std::string intl;  // "dest orig", "" none
    int topt, fmpt;    // -1 none
    std::vector<std::string> flags;
    std::string problem;
  } cases[] = {
      {"Hi\r", "", -1, -1, {}, ""},
      {"\x01INTL 2:250/1 1:2/4\r\n\x01TOPT 3\r\n\x01" "FMPT 0\rtext\r", "2:250/1.0 1:2/4.0", 3, 0, {}, ""},
      {"\x01" "FLAGS kfs imm\r\x01" "FLAGS DIR\r", "", -1, -1, {"KFS", "IMM", "DIR"}, ""},
      // Not at the start of a line, or another keyword that begins alike: not a control line of ours.
      {"x\x01INTL 2:250/1 1:2/4\r\x01INTLX y\r\x01TOPTS 9\r", "", -1, -1, {}, ""},
      {"\x01INTL 2:250/1\r", "", -1, -1, {}, "INTL 2:250/1"},
      {"\x01INTL 2:250 1:2/4\r", "", -1, -1, {}, "INTL 2:250 1:2/4"},
      {"\x01TOPT 32768\r\x01" "FMPT x\r", "", -1, -1, {}, "TOPT 32768"},
      {"\x01" "FMPT -1\r", "", -1, -1, {}, "FMPT -1"},
      // The last line needs no line end.
      {"\x01TOPT 12", "", 12, -1, {}, ""},
  };
  for (const Case& c : cases) {
    Kludges k = ReadKludges(c.text);
    EXPECT_EQ(k.intl ? FormatAddress(k.intlDest) + " " + FormatAddress(k.intlOrig) : "", c.intl) << c.text;
    EXPECT_EQ(k.hasTopt ? k.topt : -1, c.topt) << c.text;
    EXPECT_EQ(k.hasFmpt ? k.fmpt : -1, c.fmpt) << c.text;
    EXPECT_EQ(k.flags, c.flags) << c.text;
    EXPECT_EQ(k.problem, c.problem) << c.text;
  }
}

TEST(RouteNetmailTest, FlavourByFlagsThenAttribute) {
  struct Case {
    uint16_t attribute;
    std::string text;
    char flavour;
  } cases[] = {
      {0, "", 'F'},
      {MSGATTR_CRASH, "", 'C'},
      {MSGATTR_HOLD, "", 'H'},
      {MSGATTR_CRASH | MSGATTR_HOLD, "", 'C'},
      {MSGATTR_CRASH | MSGATTR_HOLD, "\x01" "FLAGS IMM\r", 'I'},
  };
  for (const Case& c : cases) {
    NetmailMessage m;
    m.header.destZone = 1;
    m.header.destNet = 2;
    m.header.destNode = 3;
    m.header.origZone = 1;
    m.header.origNet = 2;
    m.header.origNode = 4;
    m.header.attribute = c.attribute;
    m.text = c.text;
    std::string problem;
    auto route = RouteNetmail(m, ReadKludges(m.text), 1, &problem);
    ASSERT_TRUE(route.has_value()) << problem;
    EXPECT_EQ(route->flavour, c.flavour) << c.attribute;
  }
}

TEST(AttachedFilesTest, SubjectWordsAreFiles) {
  StoredMessageHeader h;
  h.subject = "  /a/b.zip   c.txt ";
  EXPECT_EQ(AttachedFiles(h), (std::vector<std::string>{"/a/b.zip", "c.txt"}));
  h.subject = "";
  EXPECT_TRUE(AttachedFiles(h).empty());
}

}  // namespace
}  // namespace tw::pack
