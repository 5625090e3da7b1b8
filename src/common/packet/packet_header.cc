/*
 * Maps the 58 header bytes to a plain record and back by fixed offsets, and interprets that record
 * in separate steps. Encoding and decoding copy the fields as they stand, without checking dates,
 * type or capability words, so bytes that a variant uses differently survive a round trip. The
 * variant and the full addresses are worked out afterwards from the decoded record, and the
 * sender's name from one product byte. The header built for this suite is filled so that the same
 * address decoding takes it for type 2+.
 */
#include "common/packet/packet_header.h"

#include <algorithm>

#include "common/text/format.h"

namespace tw {
namespace {

class HeaderWriter {
 public:
  explicit HeaderWriter(std::array<uint8_t, kPacketHeaderSize>& out) : out_(out) {}
  void U16(size_t offset, uint16_t value) {
    out_[offset] = static_cast<uint8_t>(value & 0xFF);
    out_[offset + 1] = static_cast<uint8_t>(value >> 8);
  }
  void U8(size_t offset, uint8_t value) { out_[offset] = value; }
  template <size_t N>
  void Bytes(size_t offset, const std::array<uint8_t, N>& bytes) {
    std::copy(bytes.begin(), bytes.end(), out_.begin() + static_cast<long>(offset));
  }

 private:
  std::array<uint8_t, kPacketHeaderSize>& out_;
};

uint16_t U16(std::span<const uint8_t, kPacketHeaderSize> in, size_t offset) {
  // The low byte comes first: bytes 02 01 give 0x0102. The shift is done in int, so the high byte
  // is not lost before the cast.
  return static_cast<uint16_t>(in[offset] | (in[offset + 1] << 8));
}

template <size_t N>
std::array<uint8_t, N> Bytes(std::span<const uint8_t, kPacketHeaderSize> in, size_t offset) {
  std::array<uint8_t, N> out;
  std::copy_n(in.begin() + static_cast<long>(offset), N, out.begin());
  return out;
}

struct Product {
  uint16_t code;
  const char* name;  // at most 9 characters, as the table's name fields hold
};

constexpr Product kProducts[] = {
    {0, "Fido"},      {2, "SEADog"},     {5, "Opus"},      {8, "Dutchie"},
    {10, "Wolf-68K"}, {12, "FrontDoor"}, {26, "D'Bridge"}, {37, "RBBSMail"},
    {41, "Qmail"},    {54, "QEcho"},     {63, "TosScan"},  {69, "XRS"},
    {75, "IMAIL"},    {112, "TWTS"},     {122, "Squish"},  {149, "Dogfight"},
};

// Maps a zone field of 0 to the caller's primary zone; other values are reinterpreted as signed.
int16_t Zone(uint16_t field, int16_t primaryZone) {
  return field == 0 ? primaryZone : static_cast<int16_t>(field);
}

// Keeps the 16 bits and reads them as signed, so a net of 0xFFFF becomes -1.
int16_t S16(uint16_t value) { return static_cast<int16_t>(value); }

}  // namespace

std::array<uint8_t, kPacketHeaderSize> EncodePacketHeader(const PacketHeader& h) {
  // The offsets below cover all 58 bytes without a gap, the last field filling 54 to 57. An offset
  // changed here must change in DecodePacketHeader too, or the round trip breaks.
  std::array<uint8_t, kPacketHeaderSize> out{};
  HeaderWriter w(out);
  w.U16(0, h.origNode);
  w.U16(2, h.destNode);
  w.U16(4, h.year);
  w.U16(6, h.month);
  w.U16(8, h.day);
  w.U16(10, h.hour);
  w.U16(12, h.minute);
  w.U16(14, h.second);
  w.U16(16, h.baud);
  w.U16(18, h.packetType);
  w.U16(20, h.origNet);
  w.U16(22, h.destNet);
  w.U8(24, h.productLow);
  w.U8(25, h.revisionMajor);
  w.Bytes(26, h.password);
  w.U16(34, h.origZone1);
  w.U16(36, h.destZone1);
  w.U16(38, h.auxNet);
  w.U16(40, h.capabilitySwapped);
  w.U8(42, h.productHigh);
  w.U8(43, h.revisionMinor);
  w.U16(44, h.capability);
  w.U16(46, h.origZone);
  w.U16(48, h.destZone);
  w.U16(50, h.origPoint);
  w.U16(52, h.destPoint);
  w.Bytes(54, h.productData);
  return out;
}

PacketHeader DecodePacketHeader(std::span<const uint8_t, kPacketHeaderSize> in) {
  PacketHeader h;
  h.origNode = U16(in, 0);
  h.destNode = U16(in, 2);
  h.year = U16(in, 4);
  h.month = U16(in, 6);
  h.day = U16(in, 8);
  h.hour = U16(in, 10);
  h.minute = U16(in, 12);
  h.second = U16(in, 14);
  h.baud = U16(in, 16);
  h.packetType = U16(in, 18);
  h.origNet = U16(in, 20);
  h.destNet = U16(in, 22);
  h.productLow = in[24];
  h.revisionMajor = in[25];
  h.password = Bytes<8>(in, 26);
  h.origZone1 = U16(in, 34);
  h.destZone1 = U16(in, 36);
  h.auxNet = U16(in, 38);
  h.capabilitySwapped = U16(in, 40);
  h.productHigh = in[42];
  h.revisionMinor = in[43];
  h.capability = U16(in, 44);
  h.origZone = U16(in, 46);
  h.destZone = U16(in, 48);
  h.origPoint = U16(in, 50);
  h.destPoint = U16(in, 52);
  h.productData = Bytes<4>(in, 54);
  return h;
}

PacketHeader OwnPacketHeader(const FtnAddress& orig, const FtnAddress& dest, const LocalTime& now) {
  // The reverse of S16: a negative part keeps its bits, -1 being written as 0xFFFF.
  auto word = [](int16_t value) { return static_cast<uint16_t>(value); };
  PacketHeader h;
  h.origNode = word(orig.node);
  h.destNode = word(dest.node);
  h.year = static_cast<uint16_t>(now.year);
  // The header counts months from 0, so March, 3 in LocalTime, is written as 2.
  h.month = static_cast<uint16_t>(now.month - 1);
  h.day = static_cast<uint16_t>(now.day);
  h.hour = static_cast<uint16_t>(now.hour);
  h.minute = static_cast<uint16_t>(now.minute);
  h.second = static_cast<uint16_t>(now.second);
  h.packetType = 2;
  h.origNet = word(orig.net);
  h.destNet = word(dest.net);
  // 70h is 112, the code that kProducts lists as TWTS.
  h.productLow = 0x70;
  h.revisionMajor = 2;
  h.origZone1 = word(orig.zone);
  h.destZone1 = word(dest.zone);
  // Swapping the bytes of 0x0100 gives 0x0001, the capability word below. Together with baud left
  // at 0 this makes DecodePacketAddresses report 2+; changing only one of the two words would turn
  // the packet into Stoneage.
  h.capabilitySwapped = 0x0100;
  h.capability = 0x0001;
  h.origZone = word(orig.zone);
  h.destZone = word(dest.zone);
  h.origPoint = word(orig.point);
  h.destPoint = word(dest.point);
  return h;
}

const char* PacketTypeName(PacketType type) {
  switch (type) {
    case PacketType::kTwoPlus: return "2+";
    case PacketType::kTwoTwo: return "2.2";
    case PacketType::kStoneage: break;
  }
  // Reached for kStoneage and for a value outside the enumerators, so the result is never null.
  return "Stoneage";
}

PacketAddresses DecodePacketAddresses(const PacketHeader& h, int16_t primaryZone) {
  PacketAddresses a;
  // 0x0100 gives 0x0001: the right shift yields 1, and the cast drops the bit that the left shift
  // moved beyond 16 bits.
  uint16_t swappedBack = static_cast<uint16_t>((h.capabilitySwapped >> 8) | (h.capabilitySwapped << 8));
  // This test must come first. In a 2.2 header the capability offsets lie inside a domain, so
  // their bytes could match by chance. The points are then taken from the year and month words.
  if (h.baud == 2) {
    a.type = PacketType::kTwoTwo;
    a.origin = {Zone(h.origZone1, primaryZone), S16(h.origNet), S16(h.origNode), S16(h.year)};
    a.destination = {Zone(h.destZone1, primaryZone), S16(h.destNet), S16(h.destNode), S16(h.month)};
  } else if (swappedBack == h.capability) {
    a.type = PacketType::kTwoPlus;
    // A point of a node sends net -1 and puts its boss's net in the filler.
    uint16_t net = h.origPoint != 0 && h.origNet == 0xFFFF ? h.auxNet : h.origNet;
    // Type 2+ takes its zones from offsets 46 and 48, while the other two variants use the first
    // copies at 34 and 36.
    a.origin = {Zone(h.origZone, primaryZone), S16(net), S16(h.origNode), S16(h.origPoint)};
    a.destination = {Zone(h.destZone, primaryZone), S16(h.destNet), S16(h.destNode), S16(h.destPoint)};
  } else {
    a.type = PacketType::kStoneage;
    // The point words are ignored here even when they are not 0.
    a.origin = {Zone(h.origZone1, primaryZone), S16(h.origNet), S16(h.origNode), 0};
    a.destination = {Zone(h.destZone1, primaryZone), S16(h.destNet), S16(h.destNode), 0};
  }
  return a;
}

std::string ProductName(uint8_t productLow) {
  // Only the low byte is compared, and an unlisted code falls through to its decimal number, such
  // as "PCode 200" for 200.
  for (const Product& p : kProducts) {
    if ((p.code & 0xFF) == productLow) return p.name;
  }
  return Format("PCode %d", productLow);
}

}  // namespace tw
