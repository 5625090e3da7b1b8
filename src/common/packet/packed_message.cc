/*
 * Turns a message record into packet bytes by appending its words low byte first and then its
 * texts, in the order the packet holds them.
 */
#include "common/packet/packed_message.h"

#include <string_view>

namespace tw {
namespace {

void PutWord(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutText(std::vector<uint8_t>& out, std::string_view text, size_t limit) {
  // Without a zero byte find gives npos, so the whole text stays. An inner zero left in would end
  // the field early for a reader.
  text = text.substr(0, text.find('\0'));
  text = text.substr(0, limit);
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

}  // namespace

std::vector<uint8_t> EncodePackedMessage(const PackedMessage& msg) {
  std::vector<uint8_t> out;
  // The 4 and the 1 count the terminators. Cutting only shortens the texts, so the buffer never
  // has to grow.
  out.reserve(kPackedFixedPart + 4 + msg.date.size() + msg.to.size() + msg.from.size() +
              msg.subject.size() + msg.text.size() + 1);
  PutWord(out, msg.messageType);
  PutWord(out, msg.origNode);
  PutWord(out, msg.destNode);
  PutWord(out, msg.origNet);
  PutWord(out, msg.destNet);
  PutWord(out, msg.attribute);
  PutWord(out, msg.cost);
  PutText(out, msg.date, kPackedDateMax);
  PutText(out, msg.to, kPackedNameMax);
  PutText(out, msg.from, kPackedNameMax);
  PutText(out, msg.subject, kPackedSubjectMax);
  PutText(out, msg.text, std::string_view::npos);
  return out;
}

}  // namespace tw
