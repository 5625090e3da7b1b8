// libFuzzer target: any bytes as an inbound packet (make fuzz).

#include <cstddef>
#include <cstdint>

#include "toss/testing/packet_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::toss::testing::TossPacketBytes(std::span<const uint8_t>(data, size));
  return 0;
}
