#include "common/testing/archive_builder.h"

#include <zlib.h>

#include <cstdint>

namespace tw::testing {
namespace {

void U16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void U32(std::string& out, uint32_t v) {
  U16(out, v & 0xFFFF);
  U16(out, v >> 16);
}

}  // namespace

std::string StoredZip(const std::vector<ArchiveEntry>& entries) {
  std::string out, central;
  for (const ArchiveEntry& e : entries) {
    uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    uint32_t size = static_cast<uint32_t>(e.data.size());
    uint32_t offset = static_cast<uint32_t>(out.size());
    U32(out, 0x04034B50);
    U16(out, 20);
    U16(out, 0);       // flags
    U16(out, 0);       // stored
    U16(out, 0x7000);  // 14:00:00
    U16(out, 0x5C67);  // 2026-03-07
    U32(out, crc);
    U32(out, size);
    U32(out, size);
    U16(out, static_cast<uint32_t>(e.name.size()));
    U16(out, 0);
    out += e.name;
    out += e.data;

    U32(central, 0x02014B50);
    U16(central, 0x031E);  // made on Unix, so the mode below counts
    U16(central, 20);
    U16(central, 0);
    U16(central, 0);
    U16(central, 0x7000);
    U16(central, 0x5C67);
    U32(central, crc);
    U32(central, size);
    U32(central, size);
    U16(central, static_cast<uint32_t>(e.name.size()));
    U16(central, 0);
    U16(central, 0);
    U16(central, 0);
    U16(central, 0);
    U32(central, (e.link ? 0120777u : 0100644u) << 16);
    U32(central, offset);
    central += e.name;
  }
  uint32_t centralOffset = static_cast<uint32_t>(out.size());
  out += central;
  U32(out, 0x06054B50);
  U16(out, 0);
  U16(out, 0);
  U16(out, static_cast<uint32_t>(entries.size()));
  U16(out, static_cast<uint32_t>(entries.size()));
  U32(out, static_cast<uint32_t>(central.size()));
  U32(out, centralOffset);
  U16(out, 0);
  return out;
}

}  // namespace tw::testing
