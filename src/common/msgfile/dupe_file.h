#pragma once
// The duplicate-check file CHECKnn.DUP, one per duptag, 8028 bytes:
//
//   0   tag field (24): the tag of the area that created the file, padded
//       with zero bytes (no zero byte when the tag fills all 24)
//   24  ring position (32-bit signed, little-endian): the slot written
//       last, -1 in a new file
//   28  2000 slots of 4 bytes: header check value, origin check value
//       (16-bit little-endian each); all zero in a new file
//
// The tosser keeps the check values of the last 2000 new messages of the
// file's areas here; the configuration editor reads the tag field.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr size_t kDupeTagWidth = 24;
inline constexpr int kDupeRingSlots = 2000;
inline constexpr size_t kDupeFileSize = 28 + 4 * kDupeRingSlots;  // 8028

// "<messageDir>CHECKnn.DUP", the duptag written with at least two digits.
std::string DupeFileName(const std::string& messageDir, int duptag);

// The check value of bytes: the 16-bit cyclic redundancy check of
// polynomial A001h (reflected), register starting at FFFFh, advanced by
// two more zero bytes after the last byte, not inverted. "abc" gives
// 6E76h, no bytes B001h.
uint16_t DupeCheckValue(std::span<const uint8_t> bytes);
uint16_t DupeCheckValue(std::string_view text);

struct DupeSlot {
  uint16_t header = 0;
  uint16_t origin = 0;
  bool operator==(const DupeSlot&) const = default;
};

struct DupeFileImage {
  std::array<uint8_t, kDupeTagWidth> tagField{};
  int32_t ringPosition = -1;
  std::vector<DupeSlot> ring = std::vector<DupeSlot>(kDupeRingSlots);

  // The image of a new file made for the area tagged tag.
  static DupeFileImage New(std::string_view tag);
  // The tag field as a text: up to its first zero byte, at most 24 bytes.
  std::string TagText() const;
};

// The file's 8028 bytes. REQUIRES: image.ring has kDupeRingSlots slots.
std::vector<uint8_t> EncodeDupeFile(const DupeFileImage& image);

// What DecodeDupeFile found wrong with the bytes it was given.
struct DupeFileDamage {
  bool shortFile = false;        // fewer than 8028 bytes; the rest taken as zero
  size_t size = 0;               // how many bytes there were
  bool badRingPosition = false;  // outside -1..1999; taken as -1
  int32_t ringPosition = 0;      // the value that was found
};

// Reads any bytes as a duplicate file: missing bytes count as zero, a ring
// position outside -1..1999 as -1, bytes beyond 8028 are ignored.
DupeFileImage DecodeDupeFile(std::span<const uint8_t> bytes, DupeFileDamage* damage = nullptr);

}  // namespace tw
