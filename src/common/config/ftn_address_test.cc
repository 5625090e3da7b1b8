#include "common/config/ftn_address.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

std::string Parts(const FtnAddress& a) {
  return std::to_string(a.zone) + "," + std::to_string(a.net) + "," + std::to_string(a.node) + "," +
         std::to_string(a.point);
}

TEST(ParseAddress, SplitsAtColonSlashPointAndBlank) {
  struct Case {
    std::string text;
    std::string parts;
  } cases[] = {
      {"", "0,-1,-1,0"},
      {"1:234/5", "1,234,5,0"},
      {"2:250/10.3 more words", "2,250,10,3"},
      {"1:2", "1,2,-1,0"},
      {"7", "7,-1,-1,0"},
      {"1:2/3.4@domain", "1,2,3,4"},
      {"x:y/z.w", "0,0,0,0"},
      // Only the first 32 characters count: the digits behind them would
      // make the point 12345678.
      {"3:45/6." + std::string(25, '0') + "12345678", "3,45,6,0"},
      {std::string("1:2/3\0.9", 8), "1,2,3,0"},
  };
  for (const Case& c : cases) {
    FtnAddress address{9, 9, 9, 9};
    ParseAddress(c.text, address);
    EXPECT_EQ(Parts(address), c.parts) << c.text;
  }
}

TEST(ScanAddress, StopsAtTheFirstMissingPartAndKeepsTheRest) {
  struct Case {
    std::string text;
    int read;
    std::string parts;
  } cases[] = {
      {"1:2/3.4", 4, "1,2,3,4"},
      {"1:2/3", 3, "1,2,3,7"},
      {"1:2/3@fidonet", 3, "1,2,3,7"},
      {"1:2", 2, "1,2,-5,7"},
      {"1/2", 1, "1,8,-5,7"},
      {"", 0, "-1,8,-5,7"},
      {"junk", 0, "-1,8,-5,7"},
      {"1:x/3.4", 1, "1,8,-5,7"},
      {"1:2/3.4.5", 4, "1,2,3,4"},
      {"-1:-2/-3.-4", 4, "-1,-2,-3,-4"},
  };
  for (const Case& c : cases) {
    FtnAddress address{-1, 8, -5, 7};
    EXPECT_EQ(ScanAddress(c.text, address), c.read) << c.text;
    EXPECT_EQ(Parts(address), c.parts) << c.text;
  }
}

TEST(FormatAddress, AlwaysWritesThePoint) {
  EXPECT_EQ(FormatAddress({2, 250, 10, 0}), "2:250/10.0");
  EXPECT_EQ(FormatAddress({1, 234, 5, 6}), "1:234/5.6");
  EXPECT_EQ(FormatAddress({-1, 0, 0, 0}), "-1:0/0.0");
}

TEST(SameAddress, ComparesEveryPart) {
  FtnAddress a{1, 2, 3, 4};
  EXPECT_EQ(SameAddress(a, {1, 2, 3, 4}), 1);
  EXPECT_EQ(SameAddress(a, {9, 2, 3, 4}), 0);
  EXPECT_EQ(SameAddress(a, {1, 9, 3, 4}), 0);
  EXPECT_EQ(SameAddress(a, {1, 2, 9, 4}), 0);
  EXPECT_EQ(SameAddress(a, {1, 2, 3, 9}), 0);
  FtnAddress copy;
  CopyAddress(copy, a);
  EXPECT_EQ(SameAddress(copy, a), 1);
}

TEST(ParseInt16, ReadsLikeAtoiAndWrapsIn16Bits) {
  struct Case {
    std::string text;
    int16_t value;
  } cases[] = {
      {"123", 123},   {"  -5", -5},   {"+7x", 7},     {"abc", 0},      {"", 0},
      {"70000", 4464}, {"32768", -32768}, {"123456789012345678901234567890", 2770},
      {"\t42 43", 42}, {"- 5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt16(c.text), c.value) << c.text;
  EXPECT_EQ(ParseUInt16("65535"), 65535);
  EXPECT_EQ(ParseUInt16("-1"), 65535);
  EXPECT_EQ(ParseUInt16("65536"), 0);
}

}  // namespace
}  // namespace tw
