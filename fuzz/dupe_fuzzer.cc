// libFuzzer target: any bytes as a duplicate-check file and its wide-value
// file, then a packet tossed against them (make fuzz).

#include <cstddef>
#include <cstdint>

#include "toss/testing/dupe_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::toss::testing::TossDupeFileBytes(std::span<const uint8_t>(data, size));
  return 0;
}
