#include "scan/outbound_files.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "common/log/log.h"
#include "common/packet/packet_header.h"

namespace tw::scan {
namespace {

constexpr size_t kSmallestPacket = kPacketHeaderSize + 2;

std::string SystemText(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// The whole file, or none with *reason.
std::optional<std::vector<uint8_t>> ReadWhole(Platform& p, File& file, const std::string& path,
                                              std::string* reason) {
  Result<uint64_t> size = p.Size(file);
  if (!size.ok()) {
    *reason = SystemText(path, size.err());
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(*size);
  Result<size_t> got = p.ReadAt(file, 0, bytes);
  if (!got.ok()) {
    *reason = SystemText(path, got.err());
    return std::nullopt;
  }
  bytes.resize(*got);
  return bytes;
}

PacketAddresses AddressesOf(std::span<const uint8_t> bytes, int16_t primaryZone) {
  std::span<const uint8_t, kPacketHeaderSize> head(bytes.data(), kPacketHeaderSize);
  return DecodePacketAddresses(DecodePacketHeader(head), primaryZone);
}

PlainResult AppendTo(Platform& p, const std::string& target, std::span<const uint8_t> packet,
                     int16_t primaryZone, std::string* reason) {
  Result<File> out = p.Open(target, OpenMode::kReadWrite);
  if (!out.ok()) {
    *reason = SystemText(target, out.err());
    return PlainResult::kFailed;
  }
  auto existing = ReadWhole(p, *out, target, reason);
  if (!existing) return PlainResult::kFailed;
  if (existing->empty()) {
    Status written = p.WriteAt(*out, 0, packet);
    if (!written.ok()) {
      (void)p.Truncate(*out, 0);
      *reason = SystemText(target, written.err());
      return PlainResult::kFailed;
    }
    return PlainResult::kCreated;
  }
  if (!EndsInZeroWord(*existing)) {
    *reason = target + " is not a packet ending in a zero word; not added to";
    return PlainResult::kFailed;
  }
  PacketAddresses theirs = AddressesOf(*existing, primaryZone);
  PacketAddresses ours = AddressesOf(packet, primaryZone);
  if (!SameAddress(theirs.origin, ours.origin) || !SameAddress(theirs.destination, ours.destination)) {
    *reason = target + " holds a packet from " + FormatAddress(theirs.origin) + " to " +
              FormatAddress(theirs.destination) + "; not added to";
    return PlainResult::kFailed;
  }
  // Our messages and our terminating word go where its terminating word is.
  uint64_t end = existing->size() - 2;
  std::span<const uint8_t> messages = packet.subspan(kPacketHeaderSize);
  Status written = p.WriteAt(*out, end, messages);
  if (!written.ok()) {
    // Put back its own end: the zero word and its old length.
    (void)p.WriteAt(*out, end, std::span<const uint8_t>(existing->data() + end, 2));
    (void)p.Truncate(*out, existing->size());
    *reason = SystemText(target, written.err());
    return PlainResult::kFailed;
  }
  return PlainResult::kAppended;
}

}  // namespace

bool EndsInZeroWord(std::span<const uint8_t> bytes) {
  return bytes.size() >= kSmallestPacket && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0;
}

PlainResult AddPacketToFile(Platform& p, std::span<const uint8_t> packet, const std::string& target,
                            int16_t primaryZone, std::string* reason) {
  Result<File> created = p.Open(target, OpenMode::kCreateNew);
  if (created.ok()) {
    Status written = p.WriteAt(*created, 0, packet);
    if (!written.ok()) {
      created->Close();
      (void)p.Remove(target);
      *reason = SystemText(target, written.err());
      return PlainResult::kFailed;
    }
    return PlainResult::kCreated;
  }
  if (created.err() == EEXIST) return AppendTo(p, target, packet, primaryZone, reason);
  *reason = SystemText(target, created.err());
  return PlainResult::kFailed;
}

int AppendRoutingLine(Runtime& rt, const std::string& routing, const std::string& line) {
  Platform& p = rt.platform;
  std::string bytes = line + "\r\n";
  if (Result<File> existing = p.Open(routing, OpenMode::kRead); existing.ok()) {
    Result<uint64_t> size = p.Size(*existing);
    uint8_t last = '\n';
    if (size.ok() && *size > 0) {
      (void)p.ReadAt(*existing, *size - 1, std::span<uint8_t>(&last, 1));
    }
    if (last != '\n') bytes.insert(0, "\r\n");
  }
  Result<File> file = p.Open(routing, OpenMode::kAppend);
  if (!file.ok()) {
    ReportOpenProblem(rt, routing, file.err());
    return 1;
  }
  Status written = p.Write(*file, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (!written.ok()) {
    LogLine(rt, kSevError, {"Unable to write ", routing, ": ", std::strerror(written.err())});
    return 1;
  }
  return 0;
}

bool EnsureOutboundDirectory(Runtime& rt, const std::string& outboundDir, const std::string& dir) {
  std::string outbound = outboundDir;
  if (!outbound.empty() && outbound.back() == '/') outbound.pop_back();
  if (dir == outbound || rt.platform.Exists(dir)) return true;
  Status made = rt.platform.MakeDirectory(dir);
  if (made.ok() || made.err() == EEXIST) return true;
  ReportOpenProblem(rt, dir, made.err());
  return false;
}

}  // namespace tw::scan
