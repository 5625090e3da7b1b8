#include "common/outbound/outbound_files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "common/log/log.h"
#include "common/packet/packet_header.h"

namespace tw {
namespace {

constexpr size_t kSmallestPacket = kPacketHeaderSize + 2;

std::string SystemText(const std::string& path, int err) { return path + ": " + std::strerror(err); }

// The bytes of a packet being put into a file, whole in memory or in an
// open file; a file is read piece by piece, so a packet of any size takes
// no more memory than one piece.
class PacketSource {
 public:
  virtual ~PacketSource() = default;
  virtual uint64_t size() const = 0;
  // Exactly out.size() bytes from offset, or false with *reason.
  virtual bool Read(uint64_t offset, std::span<uint8_t> out, std::string* reason) = 0;
};

class MemorySource : public PacketSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, std::span<uint8_t> out, std::string*) override {
    std::memcpy(out.data(), bytes_.data() + offset, out.size());
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
};

class FileSource : public PacketSource {
 public:
  FileSource(Platform& p, File& file, const std::string& path, uint64_t size)
      : p_(p), file_(file), path_(path), size_(size) {}
  uint64_t size() const override { return size_; }
  bool Read(uint64_t offset, std::span<uint8_t> out, std::string* reason) override {
    Result<size_t> got = p_.ReadAt(file_, offset, out);
    if (!got.ok()) {
      *reason = SystemText(path_, got.err());
      return false;
    }
    if (*got != out.size()) {
      *reason = path_ + " ended while it was read";
      return false;
    }
    return true;
  }

 private:
  Platform& p_;
  File& file_;
  const std::string& path_;
  uint64_t size_;
};

// The first `size` bytes of another source.
class PrefixOf : public PacketSource {
 public:
  PrefixOf(PacketSource& whole, uint64_t size) : whole_(whole), size_(size) {}
  uint64_t size() const override { return size_; }
  bool Read(uint64_t offset, std::span<uint8_t> out, std::string* reason) override {
    return whole_.Read(offset, out, reason);
  }

 private:
  PacketSource& whole_;
  uint64_t size_;
};

// Copies the source's bytes from `from` to its end into out at `at`, a
// piece at a time. False with *reason when a read or write failed.
bool CopyFrom(Platform& p, PacketSource& source, uint64_t from, File& out, const std::string& target, uint64_t at,
              std::string* reason) {
  constexpr size_t kPiece = 64 * 1024;
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(kPiece, source.size())));
  for (uint64_t offset = from; offset < source.size();) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(piece.size(), source.size() - offset));
    std::span<uint8_t> chunk(piece.data(), n);
    if (!source.Read(offset, chunk, reason)) return false;
    Status written = p.WriteAt(out, at + (offset - from), chunk);
    if (!written.ok()) {
      *reason = SystemText(target, written.err());
      return false;
    }
    offset += n;
  }
  return true;
}

// The addresses of the header at the start of source.
std::optional<PacketAddresses> AddressesOf(PacketSource& source, int16_t primaryZone, std::string* reason) {
  std::array<uint8_t, kPacketHeaderSize> head;
  if (!source.Read(0, head, reason)) return std::nullopt;
  return DecodePacketAddresses(DecodePacketHeader(head), primaryZone);
}

// The name beside target under which its new contents are written
// before they take target's place. No mailer takes it for mail.
std::string NewName(const std::string& target) { return target + ".new"; }

// Syncs file (named target in reasons) and the directory that holds
// target, once its new name is in place.
bool SyncDirectoryOf(Platform& p, const std::string& target, std::string* reason) {
  size_t slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  Result<File> opened = p.Open(dir, OpenMode::kRead);
  Status synced = opened.ok() ? p.Sync(*opened) : opened.status();
  if (!synced.ok()) {
    *reason = SystemText(target, synced.err());
    return false;
  }
  return true;
}

// Writes the new contents of target into its new name: the first `keep`
// bytes of existing (when given), then the source's bytes from `from`;
// synced. False with *reason, the new name removed again.
bool WriteNew(Platform& p, PacketSource* existing, uint64_t keep, PacketSource& packet, uint64_t from,
              const std::string& target, std::string* reason) {
  const std::string fresh = NewName(target);
  // A new name left by a run that ended while writing it is written over:
  // whoever writes target holds the node (its busy file, or the outbound).
  Result<File> out = p.Open(fresh, OpenMode::kCreate);
  if (!out.ok()) {
    *reason = SystemText(target, out.err());
    return false;
  }
  bool done = true;
  if (existing != nullptr) {
    PrefixOf prefix(*existing, keep);
    done = CopyFrom(p, prefix, 0, *out, target, 0, reason);
  }
  if (done) done = CopyFrom(p, packet, from, *out, target, keep, reason);
  if (done) {
    Status synced = p.Sync(*out);
    if (!synced.ok()) {
      *reason = SystemText(target, synced.err());
      done = false;
    }
  }
  out->Close();
  if (!done) (void)p.Remove(fresh);
  return done;
}

PlainResult AppendTo(Platform& p, const std::string& target, PacketSource& packet, int16_t primaryZone,
                     std::string* reason) {
  Result<File> out = p.Open(target, OpenMode::kRead);
  if (!out.ok()) {
    *reason = SystemText(target, out.err());
    return PlainResult::kFailed;
  }
  Result<uint64_t> size = p.Size(*out);
  if (!size.ok()) {
    *reason = SystemText(target, size.err());
    return PlainResult::kFailed;
  }
  FileSource existing(p, *out, target, *size);
  PlainResult result = PlainResult::kAppended;
  if (*size == 0) {
    if (!WriteNew(p, nullptr, 0, packet, 0, target, reason)) return PlainResult::kFailed;
    result = PlainResult::kCreated;
  } else {
    std::array<uint8_t, 2> end{1, 1};
    if (*size < kSmallestPacket || !existing.Read(*size - 2, end, reason) || end[0] != 0 || end[1] != 0) {
      *reason = target + " is not a packet ending in a zero word; not added to";
      return PlainResult::kFailed;
    }
    std::optional<PacketAddresses> theirs = AddressesOf(existing, primaryZone, reason);
    if (!theirs) return PlainResult::kFailed;
    std::optional<PacketAddresses> ours = AddressesOf(packet, primaryZone, reason);
    if (!ours) return PlainResult::kFailed;
    if (!SameAddress(theirs->origin, ours->origin) || !SameAddress(theirs->destination, ours->destination)) {
      *reason = target + " holds a packet from " + FormatAddress(theirs->origin) + " to " +
                FormatAddress(theirs->destination) + "; not added to";
      return PlainResult::kFailed;
    }
    // Its messages, then ours and our terminating word in place of its own.
    if (!WriteNew(p, &existing, *size - 2, packet, kPacketHeaderSize, target, reason)) return PlainResult::kFailed;
  }
  // One step: target holds the old packet or the new one, never a part.
  Status replaced = p.RenameReplace(NewName(target), target);
  if (!replaced.ok()) {
    *reason = SystemText(target, replaced.err());
    (void)p.Remove(NewName(target));
    return PlainResult::kFailed;
  }
  if (!SyncDirectoryOf(p, target, reason)) return PlainResult::kFailed;
  return result;
}

PlainResult AddFrom(Platform& p, PacketSource& packet, const std::string& target, int16_t primaryZone,
                    std::string* reason) {
  if (!p.Exists(target)) {
    if (!WriteNew(p, nullptr, 0, packet, 0, target, reason)) return PlainResult::kFailed;
    // Never over a file made meanwhile: that one is added to.
    Status placed = p.RenameNoReplace(NewName(target), target);
    if (placed.ok()) return SyncDirectoryOf(p, target, reason) ? PlainResult::kCreated : PlainResult::kFailed;
    (void)p.Remove(NewName(target));
    if (placed.err() != EEXIST) {
      *reason = SystemText(target, placed.err());
      return PlainResult::kFailed;
    }
  }
  return AppendTo(p, target, packet, primaryZone, reason);
}

}  // namespace

bool EndsInZeroWord(std::span<const uint8_t> bytes) {
  return bytes.size() >= kSmallestPacket && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0;
}

PlainResult AddPacketToFile(Platform& p, std::span<const uint8_t> packet, const std::string& target,
                            int16_t primaryZone, std::string* reason) {
  MemorySource source(packet);
  return AddFrom(p, source, target, primaryZone, reason);
}

PlainResult AddPacketFileToFile(Platform& p, File& packet, const std::string& packetPath, uint64_t size,
                                const std::string& target, int16_t primaryZone, std::string* reason) {
  FileSource source(p, packet, packetPath, size);
  return AddFrom(p, source, target, primaryZone, reason);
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

}  // namespace tw
