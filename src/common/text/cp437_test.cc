#include <gtest/gtest.h>

#include "common/text/cp437.h"

namespace tw {
namespace {

TEST(Cp437ToUtf8, ConvertsHighBytesAndKeepsAscii) {
  EXPECT_EQ(Cp437ToUtf8("TWToss v2.61\xE1"), "TWToss v2.61\xC3\x9F");      // sharp s
  EXPECT_EQ(Cp437ToUtf8("\xFE"), "\xE2\x96\xA0");                         // black square
  EXPECT_EQ(Cp437ToUtf8("\xC4\xC4"), "\xE2\x94\x80\xE2\x94\x80");         // rule
  EXPECT_EQ(Cp437ToUtf8("\x80\xFF"), "\xC3\x87\xC2\xA0");                 // first and last
  EXPECT_EQ(Cp437ToUtf8(std::string_view("a\0b\r\n", 5)), std::string_view("a\0b\r\n", 5));
}

}  // namespace
}  // namespace tw
