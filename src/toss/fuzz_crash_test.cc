// The inputs that once crashed the packet and duplicate-file fuzzers,
// replayed: each is dealt with as any packet is (tossed, or renamed as
// bad) and leaves every conference sound and the duplicate files whole.

#include <gtest/gtest.h>

#include "common/msgfile/dupe_file.h"
#include "common/msgfile/dupe_wide.h"
#include "common/testing/conference.h"
#include "common/testing/crash_inputs.h"
#include "toss/testing/dupe_fuzz_entry.h"
#include "toss/testing/packet_fuzz_entry.h"

namespace tw::toss {
namespace {

std::span<const uint8_t> Span(const std::string& b) {
  return std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

TEST(FuzzCrashTest, PacketInputsThatCrashedAreTossedOrRenamed) {
  const auto inputs = tw::testing::CrashInputs("packet");
  if (inputs.empty()) GTEST_SKIP() << "no crash inputs kept in fuzz/crashes/packet";
  testing::PacketFuzzSystem system;
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    int fate = system.Toss(Span(tw::testing::ReadFileBytes(input.string())));
    EXPECT_TRUE(fate == 0 || fate == 1) << fate;
    for (int c : testing::PacketFuzzSystem::kConferences) {
      SCOPED_TRACE(c);
      tw::testing::ExpectSound(tw::testing::ReadConference(system.dir(), c));
    }
  }
}

TEST(FuzzCrashTest, DupeInputsThatCrashedLeaveBothFilesWhole) {
  const auto inputs = tw::testing::CrashInputs("dupe");
  if (inputs.empty()) GTEST_SKIP() << "no crash inputs kept in fuzz/crashes/dupe";
  testing::DupeFuzzSystem system;
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    EXPECT_EQ(system.Toss(Span(tw::testing::ReadFileBytes(input.string()))), 0);
    for (int c : testing::DupeFuzzSystem::kConferences) {
      SCOPED_TRACE(c);
      tw::testing::ExpectSound(tw::testing::ReadConference(system.dir(), c));
    }
    EXPECT_EQ(tw::testing::ReadFileBytes(DupeFileName(system.dir(), 1)).size(), kDupeFileSize);
    EXPECT_EQ(tw::testing::ReadFileBytes(DupeWideFileName(system.dir(), 1)).size(), kDupeWideFileSize);
  }
}

}  // namespace
}  // namespace tw::toss
