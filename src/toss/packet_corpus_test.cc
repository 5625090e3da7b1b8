// The fuzzer's seed corpus as a regular test: every input is dealt with
// (tossed and deleted, or renamed as bad, as its name says) and leaves
// every conference sound.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/testing/conference.h"
#include "toss/testing/packet_fuzz_entry.h"

namespace tw::toss {
namespace {

namespace fs = std::filesystem;

TEST(PacketCorpusTest, EveryInputIsDealtWithAndTheBaseStaysSound) {
  const fs::path corpus = fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz/corpus/packet";
  std::vector<fs::path> inputs;
  for (const auto& e : fs::directory_iterator(corpus)) inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), 5u);
  testing::PacketFuzzSystem system;
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    std::string bytes = tw::testing::ReadFileBytes(input.string());
    int fate = system.Toss(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    std::string name = input.filename().string();
    EXPECT_EQ(fate, name.rfind("renamed-", 0) == 0 ? 1 : 0);
    for (int c : testing::PacketFuzzSystem::kConferences) {
      SCOPED_TRACE(c);
      tw::testing::ExpectSound(tw::testing::ReadConference(system.dir(), c));
    }
    if (name == "tossed-areas.pkt") {
      // Echo, its duplicate, netmail, an unknown area and a dual area: one each.
      for (int c : testing::PacketFuzzSystem::kConferences) {
        EXPECT_EQ(tw::testing::ReadConference(system.dir(), c).tossed(), 1u) << "conference " << c;
      }
      EXPECT_TRUE(std::filesystem::exists(system.dir() + "msg/1.MSG"));
    }
  }
}

}  // namespace
}  // namespace tw::toss
