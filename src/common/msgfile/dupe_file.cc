#include "common/msgfile/dupe_file.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "common/text/format.h"

namespace tw {
namespace {

constexpr size_t kRingPositionOffset = 24;
constexpr size_t kRingOffset = 28;

// On a little-endian machine a slot in memory is its four bytes in the
// file: the ring is copied whole.
constexpr bool kSlotsAsStored = std::endian::native == std::endian::little && sizeof(DupeSlot) == 4 &&
                                offsetof(DupeSlot, header) == 0 && offsetof(DupeSlot, origin) == 2;

// The table of the reflected polynomial A001h: entry 1 is C0C1h.
constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    table[i] = crc;
  }
  return table;
}
constexpr std::array<uint16_t, 256> kTable = MakeTable();

uint16_t Step(uint16_t crc, uint8_t b) {
  return static_cast<uint16_t>((crc >> 8) ^ kTable[(crc ^ b) & 0xFF]);
}

}  // namespace

std::string DupeFileName(const std::string& messageDir, int duptag) {
  return messageDir + Format("CHECK%2.2d.DUP", duptag);
}

uint16_t DupeCheckValue(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (uint8_t b : bytes) crc = Step(crc, b);
  crc = Step(crc, 0);
  return Step(crc, 0);
}

uint16_t DupeCheckValue(std::string_view text) {
  return DupeCheckValue(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

DupeFileImage DupeFileImage::New(std::string_view tag) {
  DupeFileImage image;
  std::memcpy(image.tagField.data(), tag.data(), std::min(tag.size(), kDupeTagWidth));
  return image;
}

std::string DupeFileImage::TagText() const {
  auto end = std::find(tagField.begin(), tagField.end(), 0);
  return std::string(tagField.begin(), end);
}

std::vector<uint8_t> EncodeDupeFile(const DupeFileImage& image) {
  std::vector<uint8_t> bytes(kDupeFileSize, 0);
  std::copy(image.tagField.begin(), image.tagField.end(), bytes.begin());
  auto position = static_cast<uint32_t>(image.ringPosition);
  for (int i = 0; i < 4; ++i) bytes[kRingPositionOffset + i] = static_cast<uint8_t>(position >> (8 * i));
  size_t slots = std::min<size_t>(image.ring.size(), kDupeRingSlots);
  if constexpr (kSlotsAsStored) {
    std::memcpy(bytes.data() + kRingOffset, image.ring.data(), 4 * slots);
    return bytes;
  }
  for (size_t i = 0; i < slots; ++i) {
    uint8_t* p = bytes.data() + kRingOffset + 4 * i;
    p[0] = static_cast<uint8_t>(image.ring[i].header & 0xFF);
    p[1] = static_cast<uint8_t>(image.ring[i].header >> 8);
    p[2] = static_cast<uint8_t>(image.ring[i].origin & 0xFF);
    p[3] = static_cast<uint8_t>(image.ring[i].origin >> 8);
  }
  return bytes;
}

DupeFileImage DecodeDupeFile(std::span<const uint8_t> bytes, DupeFileDamage* damage) {
  std::vector<uint8_t> whole(kDupeFileSize, 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), kDupeFileSize), whole.begin());
  DupeFileDamage found;
  found.size = bytes.size();
  found.shortFile = bytes.size() < kDupeFileSize;

  DupeFileImage image;
  std::copy_n(whole.begin(), kDupeTagWidth, image.tagField.begin());
  uint32_t position = 0;
  for (int i = 0; i < 4; ++i) position |= static_cast<uint32_t>(whole[kRingPositionOffset + i]) << (8 * i);
  found.ringPosition = static_cast<int32_t>(position);
  if (found.ringPosition < -1 || found.ringPosition >= kDupeRingSlots) {
    found.badRingPosition = true;
    image.ringPosition = -1;
  } else {
    image.ringPosition = found.ringPosition;
  }
  if constexpr (kSlotsAsStored) {
    std::memcpy(image.ring.data(), whole.data() + kRingOffset, 4 * kDupeRingSlots);
    if (damage != nullptr) *damage = found;
    return image;
  }
  for (int i = 0; i < kDupeRingSlots; ++i) {
    const uint8_t* p = whole.data() + kRingOffset + 4 * i;
    image.ring[i].header = static_cast<uint16_t>(p[0] | (p[1] << 8));
    image.ring[i].origin = static_cast<uint16_t>(p[2] | (p[3] << 8));
  }
  if (damage != nullptr) *damage = found;
  return image;
}

}  // namespace tw
