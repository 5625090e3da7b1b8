// The inputs that once crashed the scan fuzzer, replayed: each is scanned
// without harm, as the fuzzer demands: the data file stays as it was and
// the pointer file keeps its length, and every packet reads back whole.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/testing/crash_inputs.h"
#include "scan/testing/area_fuzz_entry.h"
#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

TEST(FuzzCrashTest, AreaInputsThatCrashedAreScannedWithoutHarm) {
  const auto inputs = tw::testing::CrashInputs("area");
  if (inputs.empty()) GTEST_SKIP() << "no crash inputs kept in fuzz/crashes/area";
  testing::AreaFuzzSystem system;
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    std::string bytes = tw::testing::ReadFileBytes(input.string());
    testing::AreaScanOutcome out =
        system.Scan(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.datAfter, out.datBefore);
    EXPECT_EQ(out.ptrAfter.size(), out.ptrBefore.size());
    for (const auto& e : std::filesystem::directory_iterator(system.Path("work"))) {
      EXPECT_TRUE(testing::ParsePacket(tw::testing::ReadFileBytes(e.path().string())).ended) << e.path();
    }
  }
}

}  // namespace
}  // namespace tw::scan
