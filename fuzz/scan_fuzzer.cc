// libFuzzer target: any bytes as a conference's pointer and data files,
// scanned as one area (make fuzz). Besides what the sanitizers catch, a
// scan that changes the data file or the pointer file's length is a fault.

#include <cstddef>
#include <cstdint>

#include "scan/testing/area_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::scan::testing::AreaScanOutcome out = tw::scan::testing::ScanAreaBytes(std::span<const uint8_t>(data, size));
  if (out.datAfter != out.datBefore || out.ptrAfter.size() != out.ptrBefore.size()) __builtin_trap();
  return 0;
}
