// The scan fuzzer's seed corpus as a regular test: every input is scanned
// without harm. The scan changes nothing in the conference but sent flags,
// every packet it writes reads back whole, and every stored message has
// its header and ends with its zero byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/msgbase/pointer_record.h"
#include "scan/testing/area_fuzz_entry.h"
#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

namespace fs = std::filesystem;

// Sent flags only: every other byte of the pointer file is as it was.
void ExpectOnlySentFlagsChanged(const std::string& before, const std::string& after) {
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) {
    if (i % kPointerRecordSize == ptr::kSent && i + kPointerRecordSize - ptr::kSent <= before.size()) continue;
    ASSERT_EQ(before[i], after[i]) << "byte " << i;
  }
}

int NewlySent(const std::string& before, const std::string& after) {
  int n = 0;
  for (size_t at = ptr::kSent; at + kPointerRecordSize - ptr::kSent <= before.size(); at += kPointerRecordSize)
    n += before[at] == 0 && after[at] != 0;
  return n;
}

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AreaCorpusTest, EveryInputIsScannedWithoutHarm) {
  const fs::path corpus = fs::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz/corpus/area";
  std::vector<fs::path> inputs;
  for (const auto& e : fs::directory_iterator(corpus)) inputs.push_back(e.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_GE(inputs.size(), 5u);
  testing::AreaFuzzSystem system;
  for (const fs::path& input : inputs) {
    const std::string name = input.filename().string();
    SCOPED_TRACE(name);
    std::string bytes = tw::testing::ReadFileBytes(input.string());
    testing::AreaScanOutcome out =
        system.Scan(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.datAfter, out.datBefore);
    ExpectOnlySentFlagsChanged(out.ptrBefore, out.ptrAfter);
    const bool keepsSent = !bytes.empty() && (bytes[0] & 32);
    if (!keepsSent) {
      EXPECT_EQ(NewlySent(out.ptrBefore, out.ptrAfter), out.total);
    }

    size_t packetMessages = 0;
    for (const std::string& p : Files(system.Path("work"))) {
      testing::ReadPacket packet = testing::ParsePacket(tw::testing::ReadFileBytes(p));
      EXPECT_TRUE(packet.ended) << p;
      packetMessages += packet.messages.size();
    }
    // Two hubs: two copies of each echomail message.
    EXPECT_EQ(packetMessages, size_t(2 * out.echo));
    for (const char* dir : {"net", "dual"}) {
      for (const std::string& m : Files(system.Path(dir))) {
        std::string stored = tw::testing::ReadFileBytes(m);
        EXPECT_GT(stored.size(), kStoredHeaderSize) << m;
        EXPECT_EQ(stored.back(), '\0') << m;
      }
    }
    if (name == "echo-three-records") {
      EXPECT_EQ(out.echo, 2);
    } else if (name == "netmail-subjects") {
      EXPECT_EQ(out.net, 7);  // the empty subject is passed over
      EXPECT_EQ(Files(system.Path("net")).size(), 5u);
      EXPECT_EQ(Files(system.Path("dual")).size(), 7u);
    } else if (name == "options-ignore-and-keep-sent") {
      EXPECT_EQ(out.echo, 2);
      EXPECT_EQ(out.ptrAfter, out.ptrBefore);
    } else if (name == "long-text") {
      EXPECT_EQ(Files(system.Path("dual")).size(), 1u);
    }
  }
}

}  // namespace
}  // namespace tw::scan
