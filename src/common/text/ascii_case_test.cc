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
