#pragma once
// A packed message of an FTN type-2 packet, as the packet holds it: the
// fixed part of seven 16-bit words, four zero-terminated texts and the
// text. The tosser reads packets into it; the scanner writes it.

#include <cstdint>
#include <string>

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

}  // namespace tw
