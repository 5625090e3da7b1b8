/*
 * Checks how SplitTextLines treats line ends, Ctrl-Z and overlong lines by comparing the lines it
 * returns.
 */
#include "common/text/text_lines.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitTextLines, AcceptsCrLfAndLfAndStopsAtCtrlZ) {
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\r\n\x1a", {"a"}},
      {"a\r\n\x1a" "hidden\r\n", {"a"}},
      {"", {}},
  };
  // A closing line end starts no further line, so "a\r\n" followed by Ctrl-Z gives just "a".
  for (const Case& c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
}

// Behind a line end the mark forms a line of its own; within a line it stays among the other
// characters.
TEST(SplitTextLines, AReaderThatKeepsCtrlZSeesItAsText) {
  EXPECT_EQ(SplitTextLines("a\r\n\x1a", 0, CtrlZ::kKept), (Lines{"a", "\x1a"}));
  EXPECT_EQ(SplitTextLines("a\x1a" "b\r\nc\r\n", 0, CtrlZ::kKept), (Lines{"a\x1a" "b", "c"}));
}

TEST(SplitTextLines, LongLinesComeInPieces) {
  std::string longLine(600, 'x');
  // 600 is 255 + 255 + 90, and the next line must not be joined to the remainder.
  Lines lines = SplitTextLines(longLine + "\r\nshort\r\n", 255);
  // Stops the test here on a wrong count, before the indexing below.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(255, 'x'));
  EXPECT_EQ(lines[1], std::string(255, 'x'));
  EXPECT_EQ(lines[2], std::string(90, 'x'));
  EXPECT_EQ(lines[3], "short");
}

}  // namespace
}  // namespace tw
