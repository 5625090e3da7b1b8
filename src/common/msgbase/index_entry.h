#pragma once
// The index file TWMSGnn.IDX: one 16-byte entry per pointer record.

#include <array>
#include <cstdint>
#include <span>

#include "common/msgbase/pointer_record.h"

namespace tw {

inline constexpr size_t kIndexEntrySize = 16;

struct IndexEntry {
  uint32_t fromCheck = 0;  // name check value of the from name
  uint32_t toCheck = 0;    // name check value of the to name
  uint32_t number = 0;     // the record's bytes 166..169
  uint32_t number2 = 0;    // the record's bytes 170..173
};

std::array<uint8_t, kIndexEntrySize> EncodeIndexEntry(const IndexEntry& entry);
IndexEntry DecodeIndexEntry(std::span<const uint8_t, kIndexEntrySize> bytes);

// The name check value: the bitwise complement of the common CRC-32 of the
// bytes. The empty name gives FFFFFFFFh.
uint32_t NameCheckValue(std::span<const uint8_t> name);

// The name check of the name whose length byte is at fieldOffset: its bytes
// from the first character to the first zero byte, never past the record
// (a name of the full 30 characters runs on into the following fields).
uint32_t RecordNameCheck(const PointerRecord& record, size_t fieldOffset);

// The entry the suite appends beside record.
IndexEntry IndexEntryFor(const PointerRecord& record);

}  // namespace tw
