#include "toss/progress_record.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "common/text/format.h"

namespace tw::toss {
namespace {

constexpr uint8_t kMagic[4] = {'T', 'W', 'P', 'R'};
constexpr uint8_t kVersion = 1;

uint32_t Crc(uint32_t start, std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(crc32(start, bytes.data(), static_cast<uInt>(bytes.size())));
}

void Put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
uint32_t Get32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}
uint64_t Get64(const uint8_t* at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}

}  // namespace

std::string ProgressRecordName(const std::string& packetPath) { return packetPath + kProgressSuffix; }

uint32_t PacketCheck(std::span<const uint8_t> first) {
  return Crc(0, first.first(std::min(first.size(), kProgressPacketBytes)));
}

uint32_t MessageHeaderCheck(std::string_view from, std::string_view to, std::string_view subject,
                            std::string_view date) {
  uint32_t crc = 0;
  const uint8_t zero = 0;
  for (std::string_view text : {from, to, subject, date}) {
    crc = Crc(crc, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    crc = Crc(crc, std::span(&zero, 1));
  }
  return crc;
}

std::array<uint8_t, kProgressHeaderSize> EncodeProgressHeader(const PacketIdentity& identity) {
  std::array<uint8_t, kProgressHeaderSize> b{};
  std::memcpy(b.data(), kMagic, sizeof kMagic);
  b[4] = kVersion;
  Put64(b.data() + 8, identity.size);
  Put32(b.data() + 16, identity.check);
  Put32(b.data() + 28, Crc(0, std::span(b.data(), 28)));
  return b;
}

std::array<uint8_t, kProgressEntrySize> EncodeProgressEntry(std::span<const uint8_t, kProgressHeaderSize> header,
                                                            const ProgressEntry& entry) {
  std::array<uint8_t, kProgressEntrySize> b{};
  Put32(b.data(), entry.message);
  b[4] = static_cast<uint8_t>(entry.kind);
  b[5] = static_cast<uint8_t>((entry.duplicate ? 1 : 0) | (entry.withdrawn ? 2 : 0));
  Put16(b.data() + 6, entry.area);
  Put16(b.data() + 8, entry.conference);
  Put32(b.data() + 12, entry.position);
  Put32(b.data() + 16, entry.headerCheck);
  Put32(b.data() + 20, Crc(Get32(header.data() + 28), std::span(b.data(), 20)));
  return b;
}

DecodedProgress DecodeProgressRecord(std::span<const uint8_t> bytes) {
  DecodedProgress out;
  if (bytes.size() < kProgressHeaderSize) {
    out.fault = "no whole header";
    return out;
  }
  const uint8_t* h = bytes.data();
  if (std::memcmp(h, kMagic, sizeof kMagic) != 0) {
    out.fault = "not a progress record";
    return out;
  }
  if (h[4] != kVersion) {
    out.fault = Format("of version %u", h[4]);
    return out;
  }
  const uint32_t headerCheck = Get32(h + 28);
  bool zeros = h[5] == 0 && h[6] == 0 && h[7] == 0;
  for (size_t i = 20; i < 28; ++i) zeros = zeros && h[i] == 0;
  if (Crc(0, bytes.first(28)) != headerCheck || !zeros) {
    out.fault = "its header is damaged";
    return out;
  }
  out.identity.size = Get64(h + 8);
  out.identity.check = Get32(h + 16);
  const size_t count = (bytes.size() - kProgressHeaderSize) / kProgressEntrySize;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = h + kProgressHeaderSize + i * kProgressEntrySize;
    const bool fits = Crc(headerCheck, std::span(e, 20)) == Get32(e + 20);
    if (!fits || (e[4] != 1 && e[4] != 2) || (e[5] & ~3u) != 0 || e[10] != 0 || e[11] != 0) {
      out.fault = Format("entry %zu is damaged", i + 1);
      out.entries.clear();
      return out;
    }
    ProgressEntry entry;
    entry.message = Get32(e);
    entry.kind = static_cast<StoreKind>(e[4]);
    entry.duplicate = (e[5] & 1) != 0;
    entry.withdrawn = (e[5] & 2) != 0;
    entry.area = Get16(e + 6);
    entry.conference = Get16(e + 8);
    entry.position = Get32(e + 12);
    entry.headerCheck = Get32(e + 16);
    out.entries.push_back(entry);
  }
  out.used = kProgressHeaderSize + count * kProgressEntrySize;
  return out;
}

}  // namespace tw::toss
