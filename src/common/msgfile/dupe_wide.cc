#include "common/msgfile/dupe_wide.h"

#include <bit>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/platform/platform.h"
#include "common/text/format.h"

namespace tw {
namespace {

constexpr char kMagic[6] = {'T', 'W', 'D', 'U', 'P', 'W'};
constexpr uint16_t kVersion = 1;

// The range the tosser locks while it reads or writes a duplicate-check
// file: all of it, however long it grows.
constexpr uint32_t kDupeLockLength = 0x7FFFFFFF;

constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;
constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kP5 = 0x27D4EB2F165667C5ull;

uint64_t Load64(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Store64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
    return;
  }
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

uint64_t Round(uint64_t acc, uint64_t input) {
  acc += input * kP2;
  acc = std::rotl(acc, 31);
  return acc * kP1;
}
uint64_t MergeRound(uint64_t acc, uint64_t value) {
  acc ^= Round(0, value);
  return acc * kP1 + kP4;
}

}  // namespace

std::string DupeWideFileName(const std::string& messageDir, int duptag) {
  return messageDir + Format("CHECK%2.2d.DUW", duptag);
}

int RemoveDupeFiles(Platform& platform, const std::string& messageDir, int duptag) {
  const std::string dupeName = platform.ResolveCase(DupeFileName(messageDir, duptag));
  const std::string wideName = platform.ResolveCase(DupeWideFileName(messageDir, duptag));
  // The tosser reads and writes both files only under its lock of the
  // whole duplicate-check file. Holding that lock across both unlinks means
  // no tosser is in the middle of them; one that opened the file before
  // and waits for the lock finds it afterwards on a name that is gone, and
  // its writes reach nobody's file.
  File held;
  auto opened = platform.Open(dupeName, OpenMode::kReadWrite);
  if (opened.ok()) {
    held = std::move(*opened);
    if (Status locked = platform.LockRange(held, 0, kDupeLockLength); !locked.ok()) return locked.err();
  } else if (opened.err() != ENOENT && opened.err() != EACCES && opened.err() != EPERM) {
    return opened.err();
  }
  // Not there, or not writable for this user: a tosser running as this
  // user cannot hold it open for writing either, so there is no lock to
  // take, and the unlink says what it says.
  int first = 0;
  for (const std::string& name : {dupeName, wideName}) {
    Status removed = platform.Remove(name);
    if (!removed.ok() && removed.err() != ENOENT && first == 0) first = removed.err();
  }
  return first;
}

uint64_t Hash64(std::span<const uint8_t> bytes) {
  const uint8_t* p = bytes.data();
  const size_t size = bytes.size();
  const uint8_t* end = p + size;
  uint64_t h;
  if (size >= 32) {
    uint64_t v1 = kP1 + kP2, v2 = kP2, v3 = 0, v4 = 0 - kP1;
    for (; end - p >= 32; p += 32) {
      v1 = Round(v1, Load64(p));
      v2 = Round(v2, Load64(p + 8));
      v3 = Round(v3, Load64(p + 16));
      v4 = Round(v4, Load64(p + 24));
    }
    h = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
    h = MergeRound(h, v1);
    h = MergeRound(h, v2);
    h = MergeRound(h, v3);
    h = MergeRound(h, v4);
  } else {
    h = kP5;
  }
  h += static_cast<uint64_t>(size);
  for (; end - p >= 8; p += 8) {
    h ^= Round(0, Load64(p));
    h = std::rotl(h, 27) * kP1 + kP4;
  }
  if (end - p >= 4) {
    h ^= static_cast<uint64_t>(Load32(p)) * kP1;
    h = std::rotl(h, 23) * kP2 + kP3;
    p += 4;
  }
  for (; p < end; ++p) {
    h ^= *p * kP5;
    h = std::rotl(h, 11) * kP1;
  }
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

uint64_t DupeHeadTerm(std::span<const uint8_t> dupeFileBytes) {
  constexpr size_t kHead = 28;
  return Hash64(dupeFileBytes.first(std::min(kHead, dupeFileBytes.size()))) +
         static_cast<uint64_t>(dupeFileBytes.size()) * 0x9E3779B97F4A7C15ull;
}

uint64_t DupeSlotTerm(size_t index, DupeSlot slot) {
  uint64_t z = (static_cast<uint64_t>(index) << 32) | (static_cast<uint64_t>(slot.header) << 16) | slot.origin;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t DupeRingCheck(std::span<const uint8_t> dupeFileBytes) {
  constexpr size_t kRingOffset = 28;
  uint64_t sum = DupeHeadTerm(dupeFileBytes);
  const uint8_t* p = dupeFileBytes.data() + kRingOffset;
  for (size_t i = 0; kRingOffset + 4 * (i + 1) <= dupeFileBytes.size() && i < static_cast<size_t>(kDupeRingSlots);
       ++i, p += 4) {
    sum += DupeSlotTerm(i, DupeSlot{Load16(p), Load16(p + 2)});
  }
  return sum;
}

uint64_t DupeWideValue(std::span<const uint8_t> bytes, uint16_t checkValue) {
  uint64_t upper = Hash64(bytes) & ~uint64_t{0xFFFF};
  if (upper == 0) upper = uint64_t{1} << 16;
  return upper | checkValue;
}

uint64_t DupeWideValue(std::string_view text, uint16_t checkValue) {
  return DupeWideValue(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), checkValue);
}

std::vector<uint8_t> EncodeDupeWideHeader(uint64_t ringCheck) {
  std::vector<uint8_t> bytes(kDupeWideHeaderSize, 0);
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  Store16(bytes.data() + 6, kVersion);
  Store64(bytes.data() + 8, ringCheck);
  return bytes;
}

std::vector<uint8_t> EncodeDupeWideSlots(std::span<const DupeWide> wide, size_t first, size_t count) {
  std::vector<uint8_t> bytes(kDupeWideSlotSize * count);
  uint8_t* p = bytes.data();
  for (size_t i = first; i < first + count; ++i, p += kDupeWideSlotSize) {
    Store64(p, wide[i].header);
    Store64(p + 8, wide[i].origin);
  }
  return bytes;
}

std::vector<uint8_t> EncodeDupeWideFile(uint64_t ringCheck, std::span<const DupeWide> wide) {
  std::vector<uint8_t> bytes = EncodeDupeWideHeader(ringCheck);
  std::vector<uint8_t> slots = EncodeDupeWideSlots(wide, 0, kDupeRingSlots);
  bytes.insert(bytes.end(), slots.begin(), slots.end());
  return bytes;
}

DupeWideFit DecodeDupeWideFile(std::span<const uint8_t> bytes, uint64_t ringCheck, std::span<const DupeSlot> ring,
                               std::span<DupeWide> wide) {
  std::fill(wide.begin(), wide.end(), DupeWide{});
  if (bytes.empty()) return DupeWideFit::kMissing;
  if (bytes.size() < kDupeWideFileSize) return DupeWideFit::kShort;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 || Load16(bytes.data() + 6) != kVersion) {
    return DupeWideFit::kForeign;
  }
  const DupeWideFit fit = Load64(bytes.data() + 8) == ringCheck ? DupeWideFit::kFits : DupeWideFit::kStale;
  const uint8_t* p = bytes.data() + kDupeWideHeaderSize;
  for (size_t i = 0; i < static_cast<size_t>(kDupeRingSlots); ++i, p += kDupeWideSlotSize) {
    const DupeWide slot{Load64(p), Load64(p + 8)};
    if (!slot.known() || (slot.header & 0xFFFF) != ring[i].header || (slot.origin & 0xFFFF) != ring[i].origin) continue;
    wide[i] = slot;
  }
  return fit;
}

}  // namespace tw
