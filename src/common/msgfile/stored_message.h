#pragma once
// A stored message (*.MSG): one file per message, the 190-byte header
// below followed by the text (lines ended by CR). The tosser writes them
// into the areas' directories, the scanner into the mailer's netmail
// directory; both go through this one encoder and decoder.
//
//   0 from (36)   36 to (36)   72 subject (72)   144 date (20)
//   164 times read   166 destination node   168 originating node   170 cost
//   172 originating net   174 destination net   176 destination zone
//   178 originating zone   180 destination point   182 originating point
//   184 reply to   186 attribute   188 next reply
// Texts are zero-terminated inside their fields; numbers are 16-bit
// little-endian.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/config/ftn_address.h"

namespace tw {

inline constexpr size_t kStoredHeaderSize = 190;
inline constexpr size_t kStoredFromWidth = 36;
inline constexpr size_t kStoredToWidth = 36;
inline constexpr size_t kStoredSubjectWidth = 72;
inline constexpr size_t kStoredDateWidth = 20;
// Where the attribute word lies, for a writer that changes only it.
inline constexpr size_t kStoredAttributeOffset = 186;

// The attribute word.
inline constexpr uint16_t MSGATTR_PRIVATE = 0x0001;
inline constexpr uint16_t MSGATTR_CRASH = 0x0002;
inline constexpr uint16_t MSGATTR_RECEIVED = 0x0004;
inline constexpr uint16_t MSGATTR_SENT = 0x0008;
inline constexpr uint16_t MSGATTR_FILE_ATTACHED = 0x0010;
inline constexpr uint16_t MSGATTR_IN_TRANSIT = 0x0020;
inline constexpr uint16_t MSGATTR_ORPHAN = 0x0040;
inline constexpr uint16_t MSGATTR_KILL_SENT = 0x0080;
inline constexpr uint16_t MSGATTR_LOCAL = 0x0100;
inline constexpr uint16_t MSGATTR_HOLD = 0x0200;
inline constexpr uint16_t MSGATTR_RESERVED = 0x0400;
inline constexpr uint16_t MSGATTR_FILE_REQUEST = 0x0800;
inline constexpr uint16_t MSGATTR_RETURN_RECEIPT_REQUEST = 0x1000;
inline constexpr uint16_t MSGATTR_IS_RETURN_RECEIPT = 0x2000;
inline constexpr uint16_t MSGATTR_AUDIT_REQUEST = 0x4000;
inline constexpr uint16_t MSGATTR_FILE_UPDATE_REQUEST = 0x8000;

struct StoredMessageHeader {
  std::string from;     // at most kStoredFromWidth - 1 characters are kept
  std::string to;       // at most kStoredToWidth - 1
  std::string subject;  // at most kStoredSubjectWidth - 1
  std::string date;     // at most kStoredDateWidth - 1, the packed-message form
  uint16_t timesRead = 0;
  uint16_t destNode = 0;
  uint16_t origNode = 0;
  uint16_t cost = 0;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  uint16_t destZone = 0;
  uint16_t origZone = 0;
  uint16_t destPoint = 0;
  uint16_t origPoint = 0;
  uint16_t replyTo = 0;
  uint16_t attribute = 0;
  uint16_t nextReply = 0;
};

// Sets the destination's and the origin's zone, net, node and point.
void SetStoredAddresses(StoredMessageHeader& header, const FtnAddress& dest, const FtnAddress& orig);

// The header's 190 bytes. A text is cut so that its zero byte always fits
// in its field; the rest of each field is zero.
std::array<uint8_t, kStoredHeaderSize> EncodeStoredHeader(const StoredMessageHeader& header);

// Reads a header. A text runs to its first zero byte, or fills its whole
// field when there is none, so any 190 bytes decode.
StoredMessageHeader DecodeStoredHeader(std::span<const uint8_t, kStoredHeaderSize> bytes);

}  // namespace tw
