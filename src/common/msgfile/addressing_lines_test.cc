#include "common/msgfile/addressing_lines.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(AddressingLinesTest, Table) {
  struct Case {
    FtnAddress dest, orig;
    std::string lines;
  } cases[] = {
      {{2, 5020, 1, 0}, {2, 5020, 4, 0}, "\x01INTL 2:5020/1 2:5020/4\r"},
      // A point of a far node: the INTL names its boss, the TOPT its number.
      {{2, 5020, 1, 7}, {1, 2, 4, 0}, "\x01INTL 2:5020/1 1:2/4\r\x01TOPT 7\r"},
      // Written from a point.
      {{1, 2, 3, 0}, {1, 2, 4, 3}, "\x01INTL 1:2/3 1:2/4\r\x01" "FMPT 3\r"},
      {{1, 2, 3, 32767}, {1, 2, 4, 12}, "\x01INTL 1:2/3 1:2/4\r\x01" "FMPT 12\r\x01TOPT 32767\r"},
      // Node 0, net hosts and the like are numbers as any other.
      {{1, 2, 0, 0}, {65, 300, 0, 0}, "\x01INTL 1:2/0 65:300/0\r"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddressingLines(c.dest, c.orig), c.lines) << FormatAddress(c.dest) << " " << FormatAddress(c.orig);
  }
  EXPECT_EQ(FmptLine(0), "");
  EXPECT_EQ(ToptLine(0), "");
}

}  // namespace
}  // namespace tw
