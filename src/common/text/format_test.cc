#include "common/text/format.h"

#include <gtest/gtest.h>

#include <climits>

namespace tw {
namespace {

// AppendDecimal writes what "%d" and "%2.2d" write, for the values the
// per-message texts meet: zero, one and many digits, negatives, the ends
// of the range.
TEST(AppendDecimal, WritesWhatThePrintfFormatWrites) {
  for (long long value : {0LL, 5LL, -5LL, 42LL, -42LL, 123LL, -31073LL, 32767LL, -32768LL, LLONG_MAX, LLONG_MIN}) {
    for (int digits : {1, 2}) {
      std::string out = "x";
      AppendDecimal(out, value, digits);
      const std::string want = Format(digits == 1 ? "x%lld" : "x%2.2lld", value);
      EXPECT_EQ(out, want) << value << " " << digits;
    }
  }
}

}  // namespace
}  // namespace tw
