#pragma once
// The progress record of a packet being tossed: "<packet>.tossing" beside
// the packet, one entry for each store of each message, written when the
// store's place is known and before its bytes go in. A run that was
// stopped inside the packet leaves it behind, and the next toss of the
// packet passes over what the entries name and the conference (or *.MSG
// directory) confirms, instead of storing it a second time. The record is
// only a hint: an entry is believed only when the store it names is found
// where it says, with the message's header.
//
// Layout, numbers little-endian:
//
//   header, 32 bytes
//     0   magic "TWPR", then the version byte 1 and three zero bytes
//     8   the packet's size, 64-bit
//     16  CRC-32 of the packet's first bytes (up to kProgressPacketBytes)
//     20  8 zero bytes
//     28  CRC-32 of bytes 0 to 27
//   then entries of 24 bytes each
//     0   the message's place in the packet, 32-bit, from 0
//     4   the store: 1 a conference of the message base, 2 a *.MSG file
//     5   flags: bit 0 the message went to DUPLICATES as a duplicate;
//         bit 1 withdrawn: that store failed and nothing of it stayed, so
//         this entry and every earlier one of the message for the same
//         store and area name nothing (the message is routed afresh)
//     6   the area's place in the area table, 16-bit
//     8   the conference number (0 for a *.MSG file), 16-bit
//     10  2 zero bytes
//     12  the position: the first record of the message in the pointer
//         file (counted from 0), or the number of the *.MSG file, 32-bit
//     16  CRC-32 of the message's from, to, subject and date as the
//         packet gives them (MessageHeaderCheck)
//     20  CRC-32 of bytes 0 to 19, started from the header's check, so an
//         entry fits only the record it was written into
//
// An entry is written with one write; one that a stop cut short is the
// last bytes of the file, shorter than an entry, and is not an entry.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::toss {

// The record of the packet at packetPath: packetPath followed by this.
// No pattern of the suite or of the mailers beside it matches the name.
inline constexpr char kProgressSuffix[] = ".tossing";
std::string ProgressRecordName(const std::string& packetPath);

inline constexpr size_t kProgressHeaderSize = 32;
inline constexpr size_t kProgressEntrySize = 24;
// The packet's first bytes that its identity covers.
inline constexpr size_t kProgressPacketBytes = 4096;

// What ties a record to its packet.
struct PacketIdentity {
  uint64_t size = 0;
  uint32_t check = 0;  // CRC-32 of the first bytes (PacketCheck)
  bool operator==(const PacketIdentity&) const = default;
};
// CRC-32 of first, the packet's first (up to kProgressPacketBytes) bytes.
uint32_t PacketCheck(std::span<const uint8_t> first);

enum class StoreKind : uint8_t { kBase = 1, kStored = 2 };

struct ProgressEntry {
  uint32_t message = 0;
  StoreKind kind = StoreKind::kBase;
  bool duplicate = false;
  uint16_t area = 0;
  uint16_t conference = 0;
  uint32_t position = 0;
  uint32_t headerCheck = 0;
  bool withdrawn = false;
  bool operator==(const ProgressEntry&) const = default;
};

// CRC-32 of from, to, subject and date, each followed by a zero byte.
uint32_t MessageHeaderCheck(std::string_view from, std::string_view to, std::string_view subject,
                            std::string_view date);

std::array<uint8_t, kProgressHeaderSize> EncodeProgressHeader(const PacketIdentity& identity);
// REQUIRES: header is the record's header as EncodeProgressHeader made it.
std::array<uint8_t, kProgressEntrySize> EncodeProgressEntry(std::span<const uint8_t, kProgressHeaderSize> header,
                                                            const ProgressEntry& entry);

struct DecodedProgress {
  // Empty when the bytes are a record; otherwise why they are none, for
  // the log ("no whole header", "not a progress record", "of version 7",
  // "its header is damaged", "entry 3 is damaged").
  std::string fault;
  PacketIdentity identity;
  std::vector<ProgressEntry> entries;
  // The header and the whole entries: where the next entry goes.
  uint64_t used = 0;
};
// Decodes a whole record. Bytes behind the last whole entry (a write cut
// short) are passed over; an entry whose check or store fails is damage.
DecodedProgress DecodeProgressRecord(std::span<const uint8_t> bytes);

}  // namespace tw::toss
