#include "scan/leftover_packets.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/log/log.h"
#include "common/packet/outgoing_packet.h"
#include "common/packet/packet_header.h"

namespace tw::scan {
namespace {

// Reads a file front to back a piece at a time.
class ByteReader {
 public:
  ByteReader(Platform& p, File& file, uint64_t size, uint64_t from) : p_(p), file_(file), size_(size), at_(from) {}

  // The next byte, -1 at the end of the file or after a read error.
  int Next() {
    if (pos_ == got_) {
      if (at_ >= size_ || failed_) return -1;
      size_t want = static_cast<size_t>(std::min<uint64_t>(piece_.size(), size_ - at_));
      Result<size_t> got = p_.ReadAt(file_, at_, std::span(piece_.data(), want));
      if (!got.ok() || *got == 0) {
        failed_ = true;
        err_ = got.ok() ? 0 : got.err();
        return -1;
      }
      at_ += *got;
      got_ = *got;
      pos_ = 0;
    }
    return piece_[pos_++];
  }
  bool AtEnd() const { return pos_ == got_ && at_ >= size_; }
  bool failed() const { return failed_; }
  int err() const { return err_; }

 private:
  Platform& p_;
  File& file_;
  uint64_t size_;
  uint64_t at_;
  std::array<uint8_t, 64 * 1024> piece_{};
  size_t got_ = 0;
  size_t pos_ = 0;
  bool failed_ = false;
  int err_ = 0;
};

bool Walk(ByteReader& r) {
  for (;;) {
    int lo = r.Next();
    int hi = r.Next();
    if (lo < 0 || hi < 0) return false;
    int type = lo | (hi << 8);
    if (type == 0) return r.AtEnd();
    if (type != 2) return false;
    for (int i = 0; i < 12; ++i) {
      if (r.Next() < 0) return false;
    }
    // Date, to, from, subject and text, each ended by a zero byte.
    for (int text = 0; text < 5; ++text) {
      int c;
      do {
        c = r.Next();
        if (c < 0) return false;
      } while (c != 0);
    }
  }
}

}  // namespace

bool IsWholePacket(Platform& platform, File& file, uint64_t size, std::string* why) {
  if (size < kPacketHeaderSize + 2) return false;
  ByteReader reader(platform, file, size, kPacketHeaderSize);
  bool whole = Walk(reader);
  if (reader.failed() && reader.err() != 0) *why = std::strerror(reader.err());
  return whole;
}

std::vector<std::string> LeftOverCandidates(ScanRun& run) {
  std::vector<std::string> names = run.platform().FindFiles(run.workDir, "*.pkt");
  std::erase_if(names, [&](const std::string& name) {
    for (const HubPacket& packet : run.packets) {
      if (!packet.name.empty() && packet.name == name && (packet.open || packet.claim.is_open())) return true;
    }
    return false;
  });
  return names;
}

std::vector<LeftOverPacket> ClaimLeftOverPackets(ScanRun& run, const std::vector<std::string>& candidates) {
  Platform& p = run.platform();
  std::vector<LeftOverPacket> found;
  for (const std::string& name : candidates) {
    LeftOverPacket packet;
    packet.name = name;
    packet.path = run.workDir + name;
    Result<File> claimed = p.OpenClaimed(packet.path, OpenMode::kReadWrite);
    if (!claimed.ok()) {
      // EWOULDBLOCK: another run has it (writing it, or handing it over);
      // ENOENT: gone meanwhile.
      if (claimed.err() != EWOULDBLOCK && claimed.err() != ENOENT) {
        LogLine(run.rt, kSevDebug, {"Left-over packet ", packet.path, " not looked at: ", std::strerror(claimed.err())});
      }
      continue;
    }
    packet.claim = std::move(*claimed);
    Result<uint64_t> size = p.Size(packet.claim);
    if (!size.ok()) continue;
    std::array<uint8_t, kPacketHeaderSize> head{};
    Result<size_t> got = p.ReadAt(packet.claim, 0, head);
    if (!got.ok() || *got != head.size()) continue;  // too short to say whose it is
    PacketAddresses addresses = DecodePacketAddresses(DecodePacketHeader(head), run.cfg().addresses[0].zone);
    packet.hub = OutgoingPacketHub(run.cfg(), addresses);
    if (packet.hub < 0) continue;  // inbound mail
    std::string why;
    if (!IsWholePacket(p, packet.claim, *size, &why)) {
      LogLine(run.rt, kSevError,
              {"Left-over packet ", packet.path, why.empty() ? "" : " (" + why + ")",
               " does not end in a terminating zero word; left as it is"});
      continue;
    }
    Result<FileInfo> info = p.Stat(packet.path);
    if (info.ok()) packet.mtime = info->mtime;
    found.push_back(std::move(packet));
  }
  std::sort(found.begin(), found.end(), [](const LeftOverPacket& a, const LeftOverPacket& b) {
    return a.mtime != b.mtime ? a.mtime < b.mtime : a.name < b.name;
  });
  return found;
}

}  // namespace tw::scan
