#pragma once
// A packed message of an FTN type-2 packet, as the packet holds it: the
// fixed part of seven 16-bit words, four zero-terminated texts and the
// text. The tosser reads packets into it; the scanner writes it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tw {

inline constexpr size_t kPackedDateMax = 19;
inline constexpr size_t kPackedNameMax = 35;
inline constexpr size_t kPackedSubjectMax = 71;
inline constexpr size_t kPackedFixedPart = 14;

struct PackedMessage {
  uint16_t messageType = 2;
  uint16_t origNode = 0;
  uint16_t destNode = 0;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  uint16_t attribute = 0;  // bit 0: private
  uint16_t cost = 0;
  std::string date;     // at most kPackedDateMax characters, no zero byte
  std::string to;       // at most kPackedNameMax
  std::string from;     // at most kPackedNameMax
  std::string subject;  // at most kPackedSubjectMax
  // Lines end with CR. No zero byte, except where the tosser marks a cut.
  std::string text;
};

// The 16-bit word 0 behind the last message: the end of the packet.
inline constexpr std::array<uint8_t, 2> kPacketEndWord{0, 0};

// The bytes of one packed message: the fixed part (little-endian words),
// date, to, from and subject each ended by a zero byte, then the text and
// its zero byte. A text is written up to its first zero byte and cut to its
// limit (date 19, names 35, subject 71), so the result always reads back.
std::vector<uint8_t> EncodePackedMessage(const PackedMessage& msg);

}  // namespace tw
