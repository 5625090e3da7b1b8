#include "common/platform/status.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(Result, AValueOrAFailureButNeverAnEmptySuccess) {
  Result<int> value(7);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, 7);

  Result<int> failed(Status::Error(ENOSPC, "write /x"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.err(), ENOSPC);
  EXPECT_EQ(failed.status().what(), "write /x");

  Result<int> empty{Status()};
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.err(), EINVAL);
}

}  // namespace
}  // namespace tw
