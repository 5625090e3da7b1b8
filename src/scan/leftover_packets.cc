#include "scan/leftover_packets.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "common/log/log.h"
#include "common/packet/outgoing_packet.h"
#include "common/packet/packed_message.h"
#include "common/packet/packet_header.h"
#include "common/text/format.h"
#include "scan/left_behind.h"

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
  // The offset of the byte Next returns next.
  uint64_t position() const { return at_ - got_ + pos_; }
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

// Walks the packed messages from the reader's place to the first thing
// that is not a whole message of type 2.
PacketShape Walk(ByteReader& r) {
  PacketShape shape;
  shape.messagesEnd = r.position();
  for (;;) {
    int lo = r.Next();
    int hi = r.Next();
    if (lo < 0 || hi < 0) return shape;
    int type = lo | (hi << 8);
    if (type == 0) {
      shape.ended = true;
      shape.whole = r.AtEnd();
      return shape;
    }
    if (type != 2) return shape;
    for (int i = 0; i < 12; ++i) {
      if (r.Next() < 0) return shape;
    }
    // Date, to, from, subject and text, each ended by a zero byte.
    for (int text = 0; text < 5; ++text) {
      int c;
      do {
        c = r.Next();
        if (c < 0) return shape;
      } while (c != 0);
    }
    ++shape.messages;
    shape.messagesEnd = r.position();
  }
}

void CannotEnd(ScanRun& run, const std::string& path, const std::string& why) {
  LogLine(run.rt, kSevError,
          {"Left-over packet ", path, why.empty() ? "" : " (" + why + ")",
           " does not end in a terminating zero word; left as it is"});
}

// Cuts the claimed packet of ours after its last whole message and ends
// it there, or removes it when it holds none. False (logged) when that
// could not be done.
bool EndLeftOver(ScanRun& run, LeftOverPacket& packet, uint64_t size, const PacketShape& shape) {
  Platform& p = run.platform();
  if (shape.messages == 0) {
    Status removed = p.Remove(packet.path);
    if (!removed.ok()) {
      CannotEnd(run, packet.path, std::strerror(removed.err()));
      return false;
    }
    run.syncs.AddDirectoryOf(packet.path);
    LogLine(run.rt, kSevProgress, {"Left-over packet ", packet.path, " holds no whole message; removed"});
    return true;
  }
  Status done = p.WriteAt(packet.claim, shape.messagesEnd, kPacketEndWord);
  if (done.ok()) done = p.Truncate(packet.claim, shape.messagesEnd + kPacketEndWord.size());
  if (!done.ok()) {
    CannotEnd(run, packet.path, std::strerror(done.err()));
    return false;
  }
  const uint64_t dropped = size > shape.messagesEnd ? size - shape.messagesEnd : 0;
  LogLine(run.rt, kSevProgress,
          {"Left-over packet ", packet.path,
           Format(" was not ended by its run; ended after its last whole message (%zu messages, %llu bytes "
                  "behind them dropped)",
                  shape.messages, static_cast<unsigned long long>(dropped))});
  return true;
}

}  // namespace

PacketShape ShapeOfPacket(Platform& platform, File& file, uint64_t size) {
  if (size < kPacketHeaderSize) return PacketShape{};
  ByteReader reader(platform, file, size, kPacketHeaderSize);
  PacketShape shape = Walk(reader);
  if (reader.failed() && reader.err() != 0) shape.readError = reader.err();
  return shape;
}

bool IsWholePacket(Platform& platform, File& file, uint64_t size, std::string* why) {
  if (size < kPacketHeaderSize + 2) return false;
  PacketShape shape = ShapeOfPacket(platform, file, size);
  if (shape.readError != 0) *why = std::strerror(shape.readError);
  return shape.whole;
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
    if (*size == 0 && IsOurPacketName(name) && LeftEmpty(p, packet.path)) {
      // Made by a run that ended before it wrote the header; ours, as
      // nobody claims it.
      if (p.Remove(packet.path).ok()) {
        run.syncs.AddDirectory(run.workDir);
        LogLine(run.rt, kSevProgress, {"Empty packet ", packet.path, " of an ended run removed"});
      }
      continue;
    }
    std::array<uint8_t, kPacketHeaderSize> head{};
    Result<size_t> got = p.ReadAt(packet.claim, 0, head);
    if (!got.ok() || *got != head.size()) continue;  // too short to say whose it is
    PacketAddresses addresses = DecodePacketAddresses(DecodePacketHeader(head), run.cfg().addresses[0].zone);
    packet.hub = OutgoingPacketHub(run.cfg(), addresses);
    if (packet.hub < 0) continue;  // inbound mail
    PacketShape shape = ShapeOfPacket(p, packet.claim, *size);
    if (!shape.whole) {
      if (shape.readError != 0) {
        CannotEnd(run, packet.path, std::strerror(shape.readError));
        continue;
      }
      if (!EndLeftOver(run, packet, *size, shape)) continue;
      if (shape.messages == 0) continue;  // removed
    }
    run.syncs.AddFile(packet.path);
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
