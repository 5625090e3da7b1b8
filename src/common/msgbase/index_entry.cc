#include "common/msgbase/index_entry.h"

#include <zlib.h>

#include <algorithm>

namespace tw {
namespace {

void PutU32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t GetU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

std::array<uint8_t, kIndexEntrySize> EncodeIndexEntry(const IndexEntry& entry) {
  std::array<uint8_t, kIndexEntrySize> bytes;
  PutU32(&bytes[0], entry.fromCheck);
  PutU32(&bytes[4], entry.toCheck);
  PutU32(&bytes[8], entry.number);
  PutU32(&bytes[12], entry.number2);
  return bytes;
}

IndexEntry DecodeIndexEntry(std::span<const uint8_t, kIndexEntrySize> bytes) {
  return IndexEntry{GetU32(&bytes[0]), GetU32(&bytes[4]), GetU32(&bytes[8]), GetU32(&bytes[12])};
}

uint32_t NameCheckValue(std::span<const uint8_t> name) {
  // zlib's CRC-32 inverts the register at the start and at the end; the
  // board's value keeps the register as it stands, hence the complement.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  crc = ::crc32(crc, name.data(), static_cast<uInt>(name.size()));
  return ~static_cast<uint32_t>(crc);
}

uint32_t RecordNameCheck(const PointerRecord& record, size_t fieldOffset) {
  const auto& bytes = record.Encode();
  size_t start = std::min(fieldOffset + 1, kPointerRecordSize);
  auto end = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end(), 0);
  return NameCheckValue(std::span(bytes.begin() + static_cast<std::ptrdiff_t>(start), end));
}

IndexEntry IndexEntryFor(const PointerRecord& record) {
  return IndexEntry{RecordNameCheck(record, ptr::kFrom), RecordNameCheck(record, ptr::kTo),
                    record.U32(ptr::kNumber), record.U32(ptr::kNumber2)};
}

}  // namespace tw
