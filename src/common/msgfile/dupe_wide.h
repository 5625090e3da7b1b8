#pragma once
// The wide-value file CHECKnn.DUW beside each duplicate-check file
// CHECKnn.DUP. The 16-bit check values of the ring let distinct messages
// meet (a few in a thousand in a mixed area, many more among structured
// subjects), so the tosser keeps for the same 2000 slots a 64-bit value of
// the same header bytes and of the same origin text. Only the tosser reads
// and writes it, always together with CHECKnn.DUP and under that file's
// lock; CHECKnn.DUP itself stays exactly as it is.
//
// Layout, 32016 bytes, numbers little-endian:
//
//   0   magic "TWDUPW" and the version, 16-bit, 1
//   8   ring check: DupeRingCheck of the 8028 bytes of CHECKnn.DUP that
//       were written together with this file
//   16  2000 slots of 16 bytes, slot i beside slot i of the ring: the
//       header word, then the origin word (64-bit each). A word is the
//       wide value (DupeWideValue): its low 16 bits are the 16-bit check
//       value of the ring's slot, its upper 48 bits a hash of the same
//       bytes. Both words zero: nothing known about the slot.
//
// A wide slot counts while the low 16 bits of its two words equal the ring
// slot's two check values. The ring check tells whether the file was
// written with the ring as it stands; when it was not (a run killed
// between writing the two files, another program that rewrote the ring
// since), the slots whose check values still match count all the same:
// the message in such a slot is another one only if it has the same two
// 16-bit values as the one the wide values were made of (about one in four
// billion), while dropping them all would let the 16-bit values alone
// decide for the whole ring (a few meetings in a thousand messages). Such
// a file is written whole at the next commit. Anything else (no file, a
// short or foreign one, a slot whose check values changed) leaves the slot
// unknown, and the 16-bit values alone decide. The file may therefore be
// deleted at any time. Slots start at multiples of 16 bytes, so a write
// that was cut short by a crash leaves each one whole, either the old or
// the new.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/msgfile/dupe_file.h"

namespace tw {

class Platform;

inline constexpr size_t kDupeWideHeaderSize = 16;
inline constexpr size_t kDupeWideSlotSize = 16;
inline constexpr size_t kDupeWideFileSize = kDupeWideHeaderSize + kDupeWideSlotSize * kDupeRingSlots;  // 32016

// "<messageDir>CHECKnn.DUW", the duptag written as DupeFileName writes it.
// Whatever deletes a duplicate-check file deletes this one with it.
std::string DupeWideFileName(const std::string& messageDir, int duptag);

// Removes the duplicate-check file of duptag and its wide-value file,
// each found whatever its letter case (Platform::ResolveCase). Both go
// while this handle holds a write lock of the whole duplicate-check file
// (offset 0, 7FFFFFFFh bytes), taken once without waiting: when another
// handle (a tosser at work, in this process or another) holds any part of
// it, nothing is removed and the lock's error (EAGAIN or EACCES) is
// returned. A duplicate-check file that this user may not open for
// writing is removed without the lock. A file that is not there counts as
// removed. Returns 0, or the errno of the first failure: a duplicate-check
// file that could not be opened for the lock (other than missing or not
// writable: both files are kept), or the first removal that failed (both
// are tried).
int RemoveDupeFiles(Platform& platform, const std::string& messageDir, int duptag);

// The 64-bit hash XXH64 (seed 0) of bytes.
uint64_t Hash64(std::span<const uint8_t> bytes);

// The ring check that ties a wide-value file to the bytes of the
// duplicate-check file it was written with: the sum, modulo 2^64, of the
// head term of the bytes and the slot term of every whole slot in them.
// A slot's term depends on its number and its two check values only, so
// a writer that changed a few slots moves the sum by their differences
// and need not go over all 8028 bytes again.
uint64_t DupeRingCheck(std::span<const uint8_t> dupeFileBytes);
// The head term: Hash64 of the first 28 bytes (tag field and ring
// position, fewer when there are fewer) plus the number of bytes times
// 9E3779B97F4A7C15h.
uint64_t DupeHeadTerm(std::span<const uint8_t> dupeFileBytes);
// The slot term of slot index: a 64-bit mix (the finalizer of splitmix64)
// of index * 2^32 + header * 2^16 + origin.
uint64_t DupeSlotTerm(size_t index, DupeSlot slot);

// The wide value of the bytes whose check value (DupeCheckValue) is
// checkValue: that value in the low 16 bits, the upper 48 bits of their
// hash above it (taken as 1 should they be zero, so that a wide value is
// never zero). Two messages meet only when both parts are equal.
uint64_t DupeWideValue(std::span<const uint8_t> bytes, uint16_t checkValue);
uint64_t DupeWideValue(std::string_view text, uint16_t checkValue);

// The wide values of one slot; zero both: unknown.
struct DupeWide {
  uint64_t header = 0;
  uint64_t origin = 0;
  bool known() const { return header != 0 || origin != 0; }
  bool operator==(const DupeWide&) const = default;
};

// The first 16 bytes of the file, for the ring check given.
std::vector<uint8_t> EncodeDupeWideHeader(uint64_t ringCheck);

// The bytes of slots first .. first + count - 1 of wide, which belong at
// offset kDupeWideHeaderSize + kDupeWideSlotSize * first.
// REQUIRES first + count <= wide.size().
std::vector<uint8_t> EncodeDupeWideSlots(std::span<const DupeWide> wide, size_t first, size_t count);

// The whole file: the header, then every slot. REQUIRES: wide holds
// kDupeRingSlots entries.
std::vector<uint8_t> EncodeDupeWideFile(uint64_t ringCheck, std::span<const DupeWide> wide);

// How a wide-value file stood to the ring it was read with.
enum class DupeWideFit {
  kFits,     // the file belongs to this ring; its slots count where they match
  kMissing,  // no bytes at all
  kShort,    // fewer than kDupeWideFileSize bytes
  kForeign,  // not this layout (magic or version)
  kStale,    // written against another ring; its slots count where they match
};

// Reads any bytes as a wide-value file for the ring whose duplicate-check
// file has the ring check given: fills wide (kDupeRingSlots entries) with
// the known values of each slot and zero for every slot that it cannot
// vouch for (all of them unless kFits or kStale). Bytes beyond kDupeWideFileSize are
// ignored. REQUIRES: ring and wide hold kDupeRingSlots entries.
DupeWideFit DecodeDupeWideFile(std::span<const uint8_t> bytes, uint64_t ringCheck, std::span<const DupeSlot> ring,
                               std::span<DupeWide> wide);

}  // namespace tw
