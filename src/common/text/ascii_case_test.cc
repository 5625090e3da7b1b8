#include "common/text/ascii_case.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(AsciiCase, OnlyAsciiLettersHaveACasePartner) {
  struct Case {
    std::string_view a, b;
    bool same;
  } cases[] = {
      {"hub1", "HUB1", true},
      {"Front", "fRONT", true},
      {"", "", true},
      {"-c", "-C", true},
      {"HUB1", "HUB2", false},
      {"HUB", "HUB1", false},
      {"\x81", "\x9A", false},  // code page 437: small and capital u with diaeresis
      {"@", "`", false},        // 40h and 60h are no letters
      {"[", "{", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameIgnoringCase(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(SameIgnoringCase(c.b, c.a), c.same) << c.b << " " << c.a;
  }
}

TEST(AsciiCase, PrefixComparedWithoutCase) {
  EXPECT_TRUE(StartsIgnoringCase("-cTWTS.CFG", "-C"));
  EXPECT_TRUE(StartsIgnoringCase("version 4.0", "VERSION"));
  EXPECT_TRUE(StartsIgnoringCase("x", ""));
  EXPECT_FALSE(StartsIgnoringCase("VERS", "VERSION"));
  EXPECT_FALSE(StartsIgnoringCase(" VERSION", "VERSION"));
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// Area tags are compared over their first 24 characters: a longer name that
// agrees there is the same area, a shorter one is not.
TEST(AsciiCase, SameOverTheFirstCharactersOnly) {
  const std::string tag24 = "ABCDEFGHIJKLMNOPQRSTUVWX";
  struct Case {
    std::string a, b;
    size_t n;
    bool same;
  } cases[] = {
      {"badmsg", "BADMSG", 24, true},
      {tag24 + "YZ", tag24 + "Q", 24, true},
      {tag24, tag24.substr(0, 23), 24, false},
      {"Joe Sysop", "JOE SYSOPS", 9, true},
      {"", "", 24, true},
      {"\x84", "\x8E", 24, false},  // code page 437 letters keep their case
  };
  for (const Case& c : cases) EXPECT_EQ(SameIgnoringCaseOver(c.a, c.b, c.n), c.same) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace tw
