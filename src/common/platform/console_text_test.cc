#include <gtest/gtest.h>

#include "common/platform/posix_platform.h"

namespace tw {
namespace {

TEST(AttributeSequence, MapsPcColoursToTerminalColours) {
  EXPECT_EQ(AttributeSequence(0x07), "\x1b[0;37;40m");    // grey on black
  EXPECT_EQ(AttributeSequence(0x1F), "\x1b[0;1;37;44m");  // bright white on blue
  EXPECT_EQ(AttributeSequence(0x1E), "\x1b[0;1;33;44m");  // yellow on blue
  EXPECT_EQ(AttributeSequence(0x03), "\x1b[0;36;40m");    // cyan
  EXPECT_EQ(AttributeSequence(0x8C), "\x1b[0;1;5;31;40m");  // blinking bright red
}

}  // namespace
}  // namespace tw
