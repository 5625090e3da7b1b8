#include <gtest/gtest.h>

#include "common/platform/posix_platform.h"

namespace tw {
namespace {

TEST(Cp437ToUtf8, ConvertsHighBytesAndKeepsAscii) {
  EXPECT_EQ(Cp437ToUtf8("TWToss v2.61\xE1"), "TWToss v2.61\xC3\x9F");      // sharp s
  EXPECT_EQ(Cp437ToUtf8("\xFE"), "\xE2\x96\xA0");                         // black square
  EXPECT_EQ(Cp437ToUtf8("\xC4\xC4"), "\xE2\x94\x80\xE2\x94\x80");         // rule
  EXPECT_EQ(Cp437ToUtf8("\x80\xFF"), "\xC3\x87\xC2\xA0");                 // first and last
  EXPECT_EQ(Cp437ToUtf8(std::string_view("a\0b\r\n", 5)), std::string_view("a\0b\r\n", 5));
}

TEST(WildcardMatch, IgnoresCaseAndLetsQuestionMarkBeEmpty) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.pkt", "0000ABCD.PKT", true},
      {"*.pkt", "a.pkt", true},
      {"*.pkt", "a.pkt.bak", false},
      {"*.pkt", "pkt", false},
      {"*.MO?", "00010002.mo0", true},
      {"*.MO?", "00010002.MO", true},
      {"*.MO?", "00010002.MO12", false},
      {"twts.cfg", "TWTS.CFG", true},
      {"TWMSG05.PTR", "twmsg05.ptr", true},
      {"TWMSG05.PTR", "TWMSG050.PTR", false},
      {"*", "", true},
      {"", "", true},
      {"a", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST(AttributeSequence, MapsPcColoursToTerminalColours) {
  EXPECT_EQ(AttributeSequence(0x07), "\x1b[0;37;40m");    // grey on black
  EXPECT_EQ(AttributeSequence(0x1F), "\x1b[0;1;37;44m");  // bright white on blue
  EXPECT_EQ(AttributeSequence(0x1E), "\x1b[0;1;33;44m");  // yellow on blue
  EXPECT_EQ(AttributeSequence(0x03), "\x1b[0;36;40m");    // cyan
  EXPECT_EQ(AttributeSequence(0x8C), "\x1b[0;1;5;31;40m");  // blinking bright red
}

}  // namespace
}  // namespace tw
