#include "scan/send_plain.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/log/log.h"
#include "common/packet/packet_header.h"
#include "common/text/format.h"

namespace tw::scan {
namespace {

constexpr size_t kSmallestPacket = kPacketHeaderSize + 2;

void Fail(ScanRun& run, const std::string& reason) {
  Print(run.rt, reason + "\r\n");
  LogLine(run.rt, kSevError, {"Compression failure: ", reason});
}

std::string SystemText(const std::string& path, int err) {
  return path + ": " + std::strerror(err);
}

// The whole file at path, or none after Fail.
std::optional<std::vector<uint8_t>> ReadWhole(ScanRun& run, File& file, const std::string& path) {
  Platform& p = run.platform();
  Result<uint64_t> size = p.Size(file);
  if (!size.ok()) {
    Fail(run, SystemText(path, size.err()));
    return std::nullopt;
  }
  std::vector<uint8_t> bytes(*size);
  Result<size_t> got = p.ReadAt(file, 0, bytes);
  if (!got.ok()) {
    Fail(run, SystemText(path, got.err()));
    return std::nullopt;
  }
  bytes.resize(*got);
  return bytes;
}

bool EndsInZeroWord(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= kSmallestPacket && bytes[bytes.size() - 1] == 0 &&
         bytes[bytes.size() - 2] == 0;
}

PacketAddresses AddressesOf(const std::vector<uint8_t>& bytes, int16_t primaryZone) {
  std::span<const uint8_t, kPacketHeaderSize> head(bytes.data(), kPacketHeaderSize);
  return DecodePacketAddresses(DecodePacketHeader(head), primaryZone);
}

void RemoveSource(ScanRun& run, const std::string& source) {
  Status removed = run.platform().Remove(source);
  if (!removed.ok()) {
    LogLine(run.rt, kSevError, {"Unable to delete ", SystemText(source, removed.err())});
  }
}

PlainResult AppendTo(ScanRun& run, const std::string& target, const std::vector<uint8_t>& packet,
                     int16_t primaryZone) {
  Platform& p = run.platform();
  Result<File> out = p.Open(target, OpenMode::kReadWrite);
  if (!out.ok()) {
    Fail(run, SystemText(target, out.err()));
    return PlainResult::kFailed;
  }
  auto existing = ReadWhole(run, *out, target);
  if (!existing) return PlainResult::kFailed;
  if (existing->empty()) {
    Status written = p.WriteAt(*out, 0, packet);
    if (!written.ok()) {
      (void)p.Truncate(*out, 0);
      Fail(run, SystemText(target, written.err()));
      return PlainResult::kFailed;
    }
    return PlainResult::kCreated;
  }
  if (!EndsInZeroWord(*existing)) {
    Fail(run, target + " is not a packet ending in a zero word; not added to");
    return PlainResult::kFailed;
  }
  PacketAddresses theirs = AddressesOf(*existing, primaryZone);
  PacketAddresses ours = AddressesOf(packet, primaryZone);
  if (!SameAddress(theirs.origin, ours.origin) ||
      !SameAddress(theirs.destination, ours.destination)) {
    Fail(run, target + " holds a packet from " + FormatAddress(theirs.origin) + " to " +
                  FormatAddress(theirs.destination) + "; not added to");
    return PlainResult::kFailed;
  }
  // Our messages and our terminating word go where its terminating word is.
  uint64_t end = existing->size() - 2;
  std::span<const uint8_t> messages(packet.data() + kPacketHeaderSize,
                                    packet.size() - kPacketHeaderSize);
  Status written = p.WriteAt(*out, end, messages);
  if (!written.ok()) {
    // Put back its own end: the zero word and its old length.
    (void)p.WriteAt(*out, end, std::span<const uint8_t>(existing->data() + end, 2));
    (void)p.Truncate(*out, existing->size());
    Fail(run, SystemText(target, written.err()));
    return PlainResult::kFailed;
  }
  return PlainResult::kAppended;
}

}  // namespace

PlainResult MovePlainPacket(ScanRun& run, const std::string& source, const std::string& target,
                            int16_t primaryZone) {
  Platform& p = run.platform();
  std::vector<uint8_t> packet;
  {
    Result<File> in = p.Open(source, OpenMode::kRead);
    if (!in.ok()) {
      Fail(run, SystemText(source, in.err()));
      return PlainResult::kFailed;
    }
    auto bytes = ReadWhole(run, *in, source);
    if (!bytes) return PlainResult::kFailed;
    packet = std::move(*bytes);
  }
  if (!EndsInZeroWord(packet)) {
    Fail(run, source + " is not a whole packet");
    return PlainResult::kFailed;
  }

  PlainResult result;
  Result<File> created = p.Open(target, OpenMode::kCreateNew);
  if (created.ok()) {
    Status written = p.WriteAt(*created, 0, packet);
    if (!written.ok()) {
      created->Close();
      (void)p.Remove(target);
      Fail(run, SystemText(target, written.err()));
      return PlainResult::kFailed;
    }
    result = PlainResult::kCreated;
  } else if (created.err() == EEXIST) {
    result = AppendTo(run, target, packet, primaryZone);
    if (result == PlainResult::kFailed) return result;
  } else {
    Fail(run, SystemText(target, created.err()));
    return PlainResult::kFailed;
  }
  RemoveSource(run, source);
  return result;
}

}  // namespace tw::scan
