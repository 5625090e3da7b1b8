#pragma once
// The 58-byte header of an FTN type-2 packet, with the fields of the 2+
// and 2.2 variants, and how its addresses and sender are read. All numbers
// are 16-bit little-endian. The tosser decodes headers; the scanner and the
// packer encode them.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/config/ftn_address.h"
#include "common/platform/platform.h"

namespace tw {

inline constexpr size_t kPacketHeaderSize = 58;

// Every field at its offset. The 2.2 variant gives some offsets other
// meanings (year: originating point, month: destination point, baud:
// sub-version 2, offsets 38 and 46: the two 8-byte domains); those bytes are
// kept in the fields below all the same, so a decode and encode gives back
// every byte.
struct PacketHeader {
  uint16_t origNode = 0;        // 0
  uint16_t destNode = 0;        // 2
  uint16_t year = 0;            // 4
  uint16_t month = 0;           // 6, 0..11
  uint16_t day = 0;             // 8
  uint16_t hour = 0;            // 10
  uint16_t minute = 0;          // 12
  uint16_t second = 0;          // 14
  uint16_t baud = 0;            // 16
  uint16_t packetType = 2;      // 18
  uint16_t origNet = 0;         // 20
  uint16_t destNet = 0;         // 22
  uint8_t productLow = 0;       // 24
  uint8_t revisionMajor = 0;    // 25
  std::array<uint8_t, 8> password{};  // 26
  uint16_t origZone1 = 0;       // 34, first copy
  uint16_t destZone1 = 0;       // 36, first copy
  uint16_t auxNet = 0;          // 38
  uint16_t capabilitySwapped = 0;  // 40, the capability word byte-swapped
  uint8_t productHigh = 0;      // 42
  uint8_t revisionMinor = 0;    // 43
  uint16_t capability = 0;      // 44
  uint16_t origZone = 0;        // 46
  uint16_t destZone = 0;        // 48
  uint16_t origPoint = 0;       // 50
  uint16_t destPoint = 0;       // 52
  std::array<uint8_t, 4> productData{};  // 54
};

std::array<uint8_t, kPacketHeaderSize> EncodePacketHeader(const PacketHeader& header);
PacketHeader DecodePacketHeader(std::span<const uint8_t, kPacketHeaderSize> bytes);

// The header of a type 2+ packet that this suite writes: from orig to dest,
// dated now, with its own product code (70h, revision 2), the capability
// word 0001h and its swapped copy, each zone in both of its fields, and the
// points of the two addresses (a writer that sends from node to node
// passes addresses whose points are 0). Baud, auxiliary net, password and
// product data are 0.
PacketHeader OwnPacketHeader(const FtnAddress& orig, const FtnAddress& dest, const LocalTime& now);

enum class PacketType { kStoneage, kTwoPlus, kTwoTwo };

// "Stoneage", "2+" or "2.2".
const char* PacketTypeName(PacketType type);

struct PacketAddresses {
  PacketType type = PacketType::kStoneage;
  FtnAddress origin;
  FtnAddress destination;
};

// The variant and the two addresses of a header:
//   2.2 when the word at 16 is 2;
//   else 2+ when the capability copy at 40, swapped back, equals the word
//   at 44 (two zero words too);
//   else Stoneage (no points).
// A zone field holding 0 stands for primaryZone.
PacketAddresses DecodePacketAddresses(const PacketHeader& header, int16_t primaryZone);

// The name of the sending software for the low product-code byte, or
// "PCode <code>" for a code the table does not know.
std::string ProductName(uint8_t productLow);

}  // namespace tw
