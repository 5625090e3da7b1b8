#include "common/platform/pipe_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw {
namespace {

TEST(PipeLines, AnimationsLeftOutAndEveryLineEnded) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    std::string out;
  } cases[] = {
      {"plain lines", {"one\r\n", "two\n"}, "one\r\ntwo\n"},
      {"a note rubbed out", {"Unpacking PKUNZIP...", std::string(10, '\b'), " done\r\n"}, "Unpacking  done\r\n"},
      {"more backspaces than the line", {"ab\b\b\b\bc\n"}, "c\n"},
      {"a line rewritten in place", {"msg 1\r", "msg 2\r", "msg 3\r", "Tossed 3.\r\n"}, "Tossed 3.\r\n"},
      {"CR and LF apart", {"text\r", "\nnext\n"}, "text\r\nnext\n"},
      {"a line in pieces", {"SU.LINUX", "(error)", "\n"}, "SU.LINUX(error)\n"},
      {"the unfinished last line", {"done"}, "done\n"},
      {"the last line about to be rewritten", {"ok\n", "working |\r"}, "ok\n"},
      {"code page 437 bytes pass", {"\xC4\xC4 \xE1\n"}, "\xC4\xC4 \xE1\n"},
      {"an empty line", {"\r\n"}, "\r\n"},
  };
  for (const auto& c : cases) {
    PipeLines lines;
    std::string out;
    for (const std::string& piece : c.pieces) out += lines.Take(piece);
    out += lines.Finish();
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST(PipeLines, DrainedTextStaysOutAndItsLineIsStillEnded) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;  // "|" drains
    std::string out;
  } cases[] = {
      {"a line that waits", {"Scanning area 2... ", "|", "(error)\r\n"}, "Scanning area 2... (error)\r\n"},
      {"backspaces cannot take back what went out", {"PKUNZIP...", "|", std::string(10, '\b'), "ok\n"},
       "PKUNZIP...ok\n"},
      {"a drained line rewritten", {"msg 1", "|", "\rmsg 2\r", "done\n"}, "msg 1\ndone\n"},
      {"the drained last line", {"waiting", "|"}, "waiting\n"},
      {"nothing to drain", {"|", "|", "x\n"}, "x\n"},
  };
  for (const auto& c : cases) {
    PipeLines lines;
    std::string out;
    for (const std::string& piece : c.pieces) out += piece == "|" ? lines.Drain() : lines.Take(piece);
    out += lines.Finish();
    EXPECT_EQ(out, c.out) << c.name;
  }
}

TEST(PipeLines, NothingComesOutBeforeItsLineEnds) {
  PipeLines lines;
  EXPECT_EQ(lines.Take("Tossing "), "");
  EXPECT_EQ(lines.Take("packet\nnext"), "Tossing packet\n");
  EXPECT_EQ(lines.Finish(), "next\n");
  EXPECT_EQ(lines.Finish(), "");
}

}  // namespace
}  // namespace tw
