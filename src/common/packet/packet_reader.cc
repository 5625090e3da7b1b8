/*
 * Walks through a packet with a window of unread bytes in the caller's block, described by pos_
 * and unread_. Headers are parsed in place once enough bytes are loaded, while a text may be
 * longer than the block and is copied out piece by piece. Calls must follow the file's order: the
 * packet header once, then a message header and its text in turn, since each starts where the last
 * one stopped.
 */
#include "common/packet/packet_reader.h"

#include <algorithm>
#include <cstring>

#include "common/log/log.h"

namespace tw {

size_t PacketReader::Refill() {
  // Source and destination can overlap, which memmove allows and memcpy does not.
  if (pos_ != 0 && unread_ != 0) std::memmove(block_.data(), block_.data() + pos_, unread_);
  pos_ = 0;
  auto room = block_.subspan(unread_);
  // A block full of unread bytes leaves no room, and nothing is read.
  if (!room.empty()) {
    auto got = rt_.platform.ReadAt(file_, fileOffset_, room);
    // A read error ends the packet the way its end does: the caller finds
    // too few bytes and reports the damage.
    size_t n = got.ok() ? *got : 0;
    fileOffset_ += n;
    unread_ += n;
  }
  return unread_;
}

uint16_t PacketReader::Word(size_t at) const {
  // The caller must have made sure that at + 2 bytes are unread; there is no check here.
  return static_cast<uint16_t>(block_[pos_ + at] | (block_[pos_ + at + 1] << 8));
}

bool PacketReader::ReadPacketHeader(PacketHeader& header) {
  if (Refill() < kPacketHeaderSize) return false;
  header = DecodePacketHeader(std::span<const uint8_t, kPacketHeaderSize>(block_.data() + pos_,
                                                                          kPacketHeaderSize));
  Consume(kPacketHeaderSize);
  return true;
}

bool PacketReader::TakeText(size_t limit, std::string& text) {
  // One byte more than the limit, for the terminator: a date of 19 characters has its zero as the
  // 20th byte. Without a zero in the window nothing is consumed.
  size_t window = std::min(unread_, limit + 1);
  const uint8_t* start = block_.data() + pos_;
  const void* zero = std::memchr(start, 0, window);
  if (zero == nullptr) return false;
  size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - start);
  text.assign(reinterpret_cast<const char*>(start), length);
  Consume(length + 1);
  return true;
}

PacketReader::Next PacketReader::ReadMessageHeader(PackedMessage& msg) {
  // The window is 14 + 20 + 36 + 36 + 72 = 178 bytes, so after this no field can cross the block's
  // end.
  if (unread_ < kMessageHeaderWindow) Refill();
  if (unread_ < 18) {
    // An end word with few bytes behind it ends the packet without a log line; with 18 bytes or
    // more, the type 0 branch below logs it.
    if (unread_ >= 2 && Word(0) == 0) return Next::kEnd;
    return Next::kDamaged;
  }
  msg.messageType = Word(0);
  msg.origNode = Word(2);
  msg.destNode = Word(4);
  msg.origNet = Word(6);
  msg.destNet = Word(8);
  msg.attribute = Word(10);
  msg.cost = Word(12);
  Consume(kPackedFixedPart);
  if (msg.messageType == 0) {
    LogLine(rt_, kSevProgress, {"End of Packet"});
    return Next::kEnd;
  }
  if (msg.messageType != 2) {
    LogLine(rt_, kSevError, {"Grunged bundle reading header"});
    return Next::kDamaged;
  }
  struct Field {
    std::string& text;
    size_t limit;
    const char* name;
  };
  const Field fields[] = {{msg.date, kPackedDateMax, "date"},
                          {msg.to, kPackedNameMax, "TO"},
                          {msg.from, kPackedNameMax, "FROM"},
                          {msg.subject, kPackedSubjectMax, "SUBJECT"}};
  for (const Field& f : fields) {
    if (!TakeText(f.limit, f.text)) {
      LogLine(rt_, kSevError, {"Grunged bundle reading ", f.name});
      return Next::kDamaged;
    }
  }
  if (msg.date.empty()) LogLine(rt_, kSevNotable, {"Null-length date"});
  if (msg.to.empty()) {
    LogLine(rt_, kSevNotable, {"Null-length TO - changed to ALL"});
    msg.to = "ALL";
  }
  if (msg.from.empty()) {
    LogLine(rt_, kSevNotable, {"Null-length FROM - changed to Unknown"});
    msg.from = "Unknown";
  }
  return Next::kMessage;
}

bool PacketReader::ReadMessageText(std::string& text) {
  text.clear();
  bool truncated = false;
  for (;;) {
    if (unread_ == 0 && Refill() == 0) return false;
    const uint8_t* start = block_.data() + pos_;
    const void* zero = std::memchr(start, 0, unread_);
    size_t take = zero == nullptr ? unread_ : static_cast<size_t>(static_cast<const uint8_t*>(zero) - start);
    if (!truncated) {
      // A text of exactly kPackedTextMax characters is not truncated, as the zero byte then gives
      // a take of 0 with a room of 0.
      size_t room = kPackedTextMax - text.size();
      if (take > room) {
        text.append(reinterpret_cast<const char*>(start), room);
        LogLine(rt_, kSevError, {"Message too large, truncating"});
        truncated = true;
      } else {
        text.append(reinterpret_cast<const char*>(start), take);
      }
    }
    // Runs for the skipped part too, so the next header is found behind the zero byte.
    Consume(take);
    if (zero != nullptr) {
      Consume(1);
      return true;
    }
  }
}

}  // namespace tw
