#include "toss/unpack_note.h"

#include <gtest/gtest.h>

namespace tw::toss {
namespace {

TEST(UnpackNoteTest, LinesByteForByte) {
  const UnpackNote note{"in/0000FFFF.MO0", 1234, 1772892189};
  const std::string bytes = "TWTOSS UNPACKED 1\n1234\n1772892189\nin/0000FFFF.MO0\nEND\n";
  EXPECT_EQ(EncodeUnpackNote(note), bytes);
  EXPECT_EQ(DecodeUnpackNote(bytes), note);
  const UnpackNote negative{"/var/spool/in/a b.SU9", 0, -5};
  EXPECT_EQ(DecodeUnpackNote(EncodeUnpackNote(negative)), negative);
}

TEST(UnpackNoteTest, AnythingButAWholeNoteIsNone) {
  const std::string good = "TWTOSS UNPACKED 1\n1234\n1772892189\nin/0000FFFF.MO0\nEND\n";
  const char* cases[] = {
      "",
      "TWTOSS UNPACKED 2\n1234\n1772892189\nin/0000FFFF.MO0\nEND\n",
      "TWTOSS UNPACKED 1\n12x4\n1772892189\nin/0000FFFF.MO0\nEND\n",
      "TWTOSS UNPACKED 1\n1234\n\nin/0000FFFF.MO0\nEND\n",
      "TWTOSS UNPACKED 1\n1234\n1772892189\n\nEND\n",
      "TWTOSS UNPACKED 1\n1234\n1772892189\nin/0000FFFF.MO0\nEND\nmore\n",
      "TWTOSS UNPACKED 1\n99999999999999999999999\n1772892189\nin/0000FFFF.MO0\nEND\n",
  };
  for (const char* c : cases) EXPECT_FALSE(DecodeUnpackNote(c).has_value()) << c;
  // Every cut short: a write that a stop caught.
  for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(DecodeUnpackNote(good.substr(0, n)).has_value()) << n;
}

}  // namespace
}  // namespace tw::toss
