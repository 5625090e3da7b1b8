// The duplicate-file fuzzer's seed corpus as a regular test: whatever the
// duplicate-check file and its wide-value file hold, the packet is tossed,
// every message lands in its area or in DUPLICATES, and both files are
// left whole, the wide-value file fitting the ring.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/testing/conference.h"
#include "toss/testing/dupe_fuzz_entry.h"

namespace tw::toss {
namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> Span(const std::string& b) {
  return std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

TEST(DupeCorpusTest, EveryInputLeavesBothFilesWholeAndEveryMessageSomewhere) {
  const fs::path corpus = fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz/corpus/dupe";
  std::vector<fs::path> inputs;
  for (const auto& e : fs::directory_iterator(corpus)) inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), 5u);
  testing::DupeFuzzSystem system;
  for (const fs::path& input : inputs) {
    const std::string name = input.filename().string();
    SCOPED_TRACE(name);
    std::string bytes = tw::testing::ReadFileBytes(input.string());
    EXPECT_EQ(system.Toss(Span(bytes)), 0);
    for (int c : testing::DupeFuzzSystem::kConferences) {
      SCOPED_TRACE(c);
      tw::testing::ExpectSound(tw::testing::ReadConference(system.dir(), c));
    }
    tw::testing::Conference test = tw::testing::ReadConference(system.dir(), 1);
    tw::testing::Conference dupes = tw::testing::ReadConference(system.dir(), 4);
    EXPECT_EQ(tw::testing::ReadConference(system.dir(), 2).tossed(), 1u);
    EXPECT_EQ(test.tossed() + dupes.tossed(), 4u);

    const std::string dupe = tw::testing::ReadFileBytes(DupeFileName(system.dir(), 1));
    const std::string wide = tw::testing::ReadFileBytes(DupeWideFileName(system.dir(), 1));
    ASSERT_EQ(dupe.size(), kDupeFileSize);
    ASSERT_EQ(wide.size(), kDupeWideFileSize);
    DupeFileImage image = DecodeDupeFile(Span(dupe));
    std::vector<DupeWide> values(kDupeRingSlots);
    EXPECT_EQ(DecodeDupeWideFile(Span(wide), DupeRingCheck(Span(dupe)), image.ring, values), DupeWideFit::kFits);
    // A message stored in TEST took the slot written last: its wide values are known.
    if (test.tossed() > 0) {
      EXPECT_TRUE(values[static_cast<size_t>(image.ringPosition)].known());
    }

    // The second message meets the first in its 16-bit values: stored when
    // the first one's wide values were known, a duplicate when not.
    if (name.rfind("apart-", 0) == 0) {
      EXPECT_EQ(test.Count("Second"), 1);
      EXPECT_EQ(dupes.tossed(), 3u);
    }
    if (name.rfind("meet-", 0) == 0) {
      EXPECT_EQ(dupes.Count("Second"), 1);
      EXPECT_EQ(dupes.tossed(), 4u);
    }
  }
}

}  // namespace
}  // namespace tw::toss
