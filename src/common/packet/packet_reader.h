#pragma once
// Reads a packet file front to back through one block: the header, then
// the packed messages one at a time. What is read never depends on the
// block's size; a larger one only takes fewer reads. A message header is
// parsed in place once 178 bytes (the fixed part and the four longest
// texts) are in the block, so none of its fields needs a second read.
// Damage is reported in the log with the tosser's texts; nothing read from
// the file can make the reader go past its block or the caller's record.

#include <cstdint>
#include <span>
#include <string>

#include "common/packet/packed_message.h"
#include "common/packet/packet_header.h"
#include "common/runtime.h"

namespace tw {

// The tosser's block: packets are read in pieces of this size.
inline constexpr size_t kPacketBufferSize = 32768;
inline constexpr size_t kMessageHeaderWindow = 178;
// The text of one message keeps at most this many characters.
inline constexpr size_t kPackedTextMax = 16383;

class PacketReader {
 public:
  // Reads file from its start. block is the read buffer, at least
  // kMessageHeaderWindow bytes; the caller owns it and keeps it (and file)
  // alive while the reader is used.
  PacketReader(Runtime& rt, File& file, std::span<uint8_t> block) : rt_(rt), file_(file), block_(block) {}

  // Takes the 58-byte header. Returns false, logging nothing, when the
  // file holds fewer bytes.
  bool ReadPacketHeader(PacketHeader& header);

  enum class Next {
    kMessage,  // msg holds the fixed part and the four texts
    kEnd,      // the end of the packet
    kDamaged,  // the rest cannot be read as messages (reported in the log)
  };

  // Takes the next message's fixed part and its date, to, from and subject
  // into msg (the text is left alone). Repairs empty names, logging '!'.
  Next ReadMessageHeader(PackedMessage& msg);

  // Takes the text of the message whose header was read last, up to and
  // including its zero byte, into text: at most kPackedTextMax characters,
  // the rest skipped with "Message too large, truncating". Returns false
  // when the file ends before the zero byte.
  bool ReadMessageText(std::string& text);

 private:
  // Moves the unread bytes to the front of the block and fills the space
  // behind them from the file. Returns the number of unread bytes.
  size_t Refill();
  void Consume(size_t n) {
    pos_ += n;
    unread_ -= n;
  }
  uint16_t Word(size_t at) const;
  // A zero-terminated text of at most limit characters at the read position.
  bool TakeText(size_t limit, std::string& text);

  Runtime& rt_;
  File& file_;
  std::span<uint8_t> block_;
  size_t pos_ = 0;
  size_t unread_ = 0;
  uint64_t fileOffset_ = 0;  // where the next refill reads
};

}  // namespace tw
