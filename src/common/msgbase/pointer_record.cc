#include "common/msgbase/pointer_record.h"

#include <algorithm>

namespace tw {

PointerRecord PointerRecord::Decode(std::span<const uint8_t, kPointerRecordSize> bytes) {
  PointerRecord record;
  std::copy(bytes.begin(), bytes.end(), record.bytes_.begin());
  return record;
}

size_t PointerRecord::FieldWidth(size_t offset, size_t width) {
  if (offset >= kPointerRecordSize) return 0;
  return std::min(width, kPointerRecordSize - 1 - offset);
}

std::string PointerRecord::Text(size_t offset, size_t width) const {
  width = FieldWidth(offset, width);
  if (offset >= kPointerRecordSize) return {};
  size_t length = std::min<size_t>(bytes_[offset], width);
  const auto* start = reinterpret_cast<const char*>(bytes_.data() + offset + 1);
  return std::string(start, length);
}

void PointerRecord::SetText(size_t offset, size_t width, std::string_view text) {
  width = FieldWidth(offset, width);
  if (offset >= kPointerRecordSize) return;
  size_t length = std::min(text.size(), width);
  bytes_[offset] = static_cast<uint8_t>(length);
  std::copy_n(text.begin(), length, bytes_.begin() + static_cast<std::ptrdiff_t>(offset + 1));
  if (length < width) bytes_[offset + 1 + length] = 0;
}

uint16_t PointerRecord::U16(size_t offset) const {
  return static_cast<uint16_t>(bytes_.at(offset) | bytes_.at(offset + 1) << 8);
}

void PointerRecord::SetU16(size_t offset, uint16_t value) {
  bytes_.at(offset + 1) = static_cast<uint8_t>(value >> 8);
  bytes_[offset] = static_cast<uint8_t>(value);
}

uint32_t PointerRecord::U32(size_t offset) const {
  return static_cast<uint32_t>(bytes_.at(offset)) | static_cast<uint32_t>(bytes_.at(offset + 1)) << 8 |
         static_cast<uint32_t>(bytes_.at(offset + 2)) << 16 |
         static_cast<uint32_t>(bytes_.at(offset + 3)) << 24;
}

void PointerRecord::SetU32(size_t offset, uint32_t value) {
  bytes_.at(offset + 3) = static_cast<uint8_t>(value >> 24);
  bytes_[offset + 2] = static_cast<uint8_t>(value >> 16);
  bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
  bytes_[offset] = static_cast<uint8_t>(value);
}

}  // namespace tw
