#include "common/msgfile/stored_message.h"

#include <algorithm>
#include <cstring>

namespace tw {
namespace {

constexpr size_t kFrom = 0;
constexpr size_t kTo = 36;
constexpr size_t kSubject = 72;
constexpr size_t kDate = 144;
constexpr size_t kTimesRead = 164;
constexpr size_t kDestNode = 166;
constexpr size_t kOrigNode = 168;
constexpr size_t kCost = 170;
constexpr size_t kOrigNet = 172;
constexpr size_t kDestNet = 174;
constexpr size_t kDestZone = 176;
constexpr size_t kOrigZone = 178;
constexpr size_t kDestPoint = 180;
constexpr size_t kOrigPoint = 182;
constexpr size_t kReplyTo = 184;
constexpr size_t kAttribute = kStoredAttributeOffset;
constexpr size_t kNextReply = 188;

using Bytes = std::array<uint8_t, kStoredHeaderSize>;

void PutText(Bytes& bytes, size_t offset, size_t width, const std::string& text) {
  size_t n = std::min(text.size(), width - 1);
  std::memcpy(bytes.data() + offset, text.data(), n);
}

void PutU16(Bytes& bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::string GetText(std::span<const uint8_t, kStoredHeaderSize> bytes, size_t offset, size_t width) {
  const uint8_t* start = bytes.data() + offset;
  const uint8_t* end = std::find(start, start + width, 0);
  return std::string(reinterpret_cast<const char*>(start), static_cast<size_t>(end - start));
}

uint16_t GetU16(std::span<const uint8_t, kStoredHeaderSize> bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

void SetStoredAddresses(StoredMessageHeader& h, const FtnAddress& dest, const FtnAddress& orig) {
  auto word = [](int16_t value) { return static_cast<uint16_t>(value); };
  h.destZone = word(dest.zone);
  h.destNet = word(dest.net);
  h.destNode = word(dest.node);
  h.destPoint = word(dest.point);
  h.origZone = word(orig.zone);
  h.origNet = word(orig.net);
  h.origNode = word(orig.node);
  h.origPoint = word(orig.point);
}

std::array<uint8_t, kStoredHeaderSize> EncodeStoredHeader(const StoredMessageHeader& h) {
  Bytes bytes{};
  PutText(bytes, kFrom, kStoredFromWidth, h.from);
  PutText(bytes, kTo, kStoredToWidth, h.to);
  PutText(bytes, kSubject, kStoredSubjectWidth, h.subject);
  PutText(bytes, kDate, kStoredDateWidth, h.date);
  PutU16(bytes, kTimesRead, h.timesRead);
  PutU16(bytes, kDestNode, h.destNode);
  PutU16(bytes, kOrigNode, h.origNode);
  PutU16(bytes, kCost, h.cost);
  PutU16(bytes, kOrigNet, h.origNet);
  PutU16(bytes, kDestNet, h.destNet);
  PutU16(bytes, kDestZone, h.destZone);
  PutU16(bytes, kOrigZone, h.origZone);
  PutU16(bytes, kDestPoint, h.destPoint);
  PutU16(bytes, kOrigPoint, h.origPoint);
  PutU16(bytes, kReplyTo, h.replyTo);
  PutU16(bytes, kAttribute, h.attribute);
  PutU16(bytes, kNextReply, h.nextReply);
  return bytes;
}

StoredMessageHeader DecodeStoredHeader(std::span<const uint8_t, kStoredHeaderSize> bytes) {
  StoredMessageHeader h;
  h.from = GetText(bytes, kFrom, kStoredFromWidth);
  h.to = GetText(bytes, kTo, kStoredToWidth);
  h.subject = GetText(bytes, kSubject, kStoredSubjectWidth);
  h.date = GetText(bytes, kDate, kStoredDateWidth);
  h.timesRead = GetU16(bytes, kTimesRead);
  h.destNode = GetU16(bytes, kDestNode);
  h.origNode = GetU16(bytes, kOrigNode);
  h.cost = GetU16(bytes, kCost);
  h.origNet = GetU16(bytes, kOrigNet);
  h.destNet = GetU16(bytes, kDestNet);
  h.destZone = GetU16(bytes, kDestZone);
  h.origZone = GetU16(bytes, kOrigZone);
  h.destPoint = GetU16(bytes, kDestPoint);
  h.origPoint = GetU16(bytes, kOrigPoint);
  h.replyTo = GetU16(bytes, kReplyTo);
  h.attribute = GetU16(bytes, kAttribute);
  h.nextReply = GetU16(bytes, kNextReply);
  return h;
}

}  // namespace tw
