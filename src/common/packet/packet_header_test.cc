/*
 * Checks the header codec, the address decoding and the packed message encoder against bytes
 * written out by hand. Layout is tested in two ways: fixed expected bytes pin each offset and the
 * byte order, and round trips show that no byte gets lost. Address cases start from one common
 * header and override single bytes, so each case differs from the base only in what it names. The
 * message encoder is covered here as well, through its fixed part, its terminators and its cuts.
 */
#include "common/packet/packet_header.h"

#include <gtest/gtest.h>

#include "common/packet/packed_message.h"

namespace tw {
namespace {

// Each pair sets one byte of an otherwise zero header. A word given only at its even offset
// therefore has a high byte of 0, and 0xFFFF needs two pairs.
std::array<uint8_t, kPacketHeaderSize> Bytes(std::initializer_list<std::pair<size_t, uint8_t>> set) {
  std::array<uint8_t, kPacketHeaderSize> b{};
  for (auto [offset, value] : set) b[offset] = value;
  return b;
}

// The two bytes of each word differ and no value is used twice, so a swapped byte order or two
// exchanged fields would change the result.
TEST(PacketHeaderTest, EveryFieldAtItsOffset) {
  PacketHeader h;
  h.origNode = 0x0102;
  h.destNode = 0x0304;
  h.year = 0x0506;
  h.month = 0x0708;
  h.day = 0x090A;
  h.hour = 0x0B0C;
  h.minute = 0x0D0E;
  h.second = 0x0F10;
  h.baud = 0x1112;
  h.packetType = 0x1314;
  h.origNet = 0x1516;
  h.destNet = 0x1718;
  h.productLow = 0x19;
  h.revisionMajor = 0x1A;
  h.password = {'P', 'A', 'S', 'S', 'W', 'O', 'R', 'D'};
  h.origZone1 = 0x2122;
  h.destZone1 = 0x2324;
  h.auxNet = 0x2526;
  h.capabilitySwapped = 0x2728;
  h.productHigh = 0x29;
  h.revisionMinor = 0x2A;
  h.capability = 0x2B2C;
  h.origZone = 0x2D2E;
  h.destZone = 0x2F30;
  h.origPoint = 0x3132;
  h.destPoint = 0x3334;
  h.productData = {0x35, 0x36, 0x37, 0x38};

  const uint8_t expected[kPacketHeaderSize] = {
      0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B, 0x0E, 0x0D, 0x10,
      0x0F, 0x12, 0x11, 0x14, 0x13, 0x16, 0x15, 0x18, 0x17, 0x19, 0x1A, 'P',  'A',  'S',  'S',
      'W',  'O',  'R',  'D',  0x22, 0x21, 0x24, 0x23, 0x26, 0x25, 0x28, 0x27, 0x29, 0x2A, 0x2C,
      0x2B, 0x2E, 0x2D, 0x30, 0x2F, 0x32, 0x31, 0x34, 0x33, 0x35, 0x36, 0x37, 0x38};
  auto bytes = EncodePacketHeader(h);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()),
            std::vector<uint8_t>(std::begin(expected), std::end(expected)));
  // Comparing the bytes again after a decode checks that the decoder uses the same offsets as the
  // encoder.
  EXPECT_EQ(EncodePacketHeader(DecodePacketHeader(bytes)), bytes);
}

TEST(PacketHeaderTest, DecodeKeepsEveryByte) {
  std::array<uint8_t, kPacketHeaderSize> b;
  // Fills the header with the values A0h to D9h, one for each offset. They make no sense as a date
  // or type, which shows that decoding neither checks nor corrects anything.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(EncodePacketHeader(DecodePacketHeader(b)), b);
}

struct AddressCase {
  const char* name;
  std::array<uint8_t, kPacketHeaderSize> bytes;
  PacketType type;
  FtnAddress origin;
  FtnAddress destination;
};

// Common part: nodes 3 -> 4, nets 20 -> 30, first zone copies 5 -> 6,
// zones 7 -> 8 at 46/48, points 9 -> 10 at 50/52, 2.2 points 11 -> 12.
std::array<uint8_t, kPacketHeaderSize> Base(std::initializer_list<std::pair<size_t, uint8_t>> extra) {
  // Both zone pairs and both kinds of points hold different numbers, so an expected address
  // reveals which offsets it was read from: 5 and 11 mean the 2.2 fields, 7 and 9 the 2+ fields.
  auto b = Bytes({{0, 3}, {2, 4}, {4, 11}, {6, 12}, {20, 20}, {22, 30}, {34, 5}, {36, 6},
                  {46, 7}, {48, 8}, {50, 9}, {52, 10}});
  // Applied after the common bytes, so a case can also clear one, as {50, 0} does to make the
  // origin a node without a point.
  for (auto [offset, value] : extra) b[offset] = value;
  return b;
}

TEST(PacketHeaderTest, AddressesByType) {
  // In the filler net cases offset 38 holds 77 and the net is 0xFFFF. With point 9 the origin net
  // becomes 77; with point 0 it stays -1, although the filler still holds 77.
  const AddressCase cases[] = {
      {"capability 0001h with copy 0100h is 2+", Base({{40, 0x00}, {41, 0x01}, {44, 0x01}}),
       PacketType::kTwoPlus, {7, 20, 3, 9}, {8, 30, 4, 10}},
      {"two zero capability words are 2+", Base({}), PacketType::kTwoPlus, {7, 20, 3, 9}, {8, 30, 4, 10}},
      {"word 2 at 16 is 2.2 whatever the capability holds",
       Base({{16, 2}, {40, 0x00}, {41, 0x01}, {44, 0x01}}), PacketType::kTwoTwo, {5, 20, 3, 11},
       {6, 30, 4, 12}},
      {"capability without its copy is Stoneage", Base({{44, 0x01}}), PacketType::kStoneage,
       {5, 20, 3, 0}, {6, 30, 4, 0}},
      {"a copy not swapped is Stoneage", Base({{40, 0x01}, {44, 0x01}}), PacketType::kStoneage,
       {5, 20, 3, 0}, {6, 30, 4, 0}},
      {"2+ point with net -1 takes the filler net", Base({{20, 0xFF}, {21, 0xFF}, {38, 77}}),
       PacketType::kTwoPlus, {7, 77, 3, 9}, {8, 30, 4, 10}},
      {"2+ node with net -1 keeps it", Base({{20, 0xFF}, {21, 0xFF}, {38, 77}, {50, 0}}),
       PacketType::kTwoPlus, {7, -1, 3, 0}, {8, 30, 4, 10}},
      {"2+ zones 0 are the primary zone", Base({{46, 0}, {48, 0}}), PacketType::kTwoPlus,
       {2, 20, 3, 9}, {2, 30, 4, 10}},
      {"2.2 zones 0 are the primary zone", Base({{16, 2}, {34, 0}, {36, 0}}), PacketType::kTwoTwo,
       {2, 20, 3, 11}, {2, 30, 4, 12}},
      {"Stoneage zones 0 are the primary zone", Base({{44, 1}, {34, 0}, {36, 0}}),
       PacketType::kStoneage, {2, 20, 3, 0}, {2, 30, 4, 0}},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The primary zone is 2, which no header above contains as a zone, so a 2 in the result can
    // only come from the replacement of a zero field.
    PacketAddresses a = DecodePacketAddresses(DecodePacketHeader(c.bytes), 2);
    EXPECT_EQ(a.type, c.type);
    EXPECT_EQ(FormatAddress(a.origin), FormatAddress(c.origin));
    EXPECT_EQ(FormatAddress(a.destination), FormatAddress(c.destination));
  }
}

// What the suite writes reads back as a 2+ packet of this product, with the
// date and both full addresses.
TEST(PacketHeaderTest, OwnHeaderReadsBackAsTwoPlus) {
  LocalTime now{2026, 3, 7, 14, 3, 9, 6};
  // The two zones differ and only the origin has a point, so exchanged ends or a dropped point
  // would show in the formatted addresses.
  PacketHeader h = OwnPacketHeader(FtnAddress{1, 2, 4, 5}, FtnAddress{3, 250, 9, 0}, now);
  auto bytes = EncodePacketHeader(h);
  // The first 20 bytes are the words from the originating node to the packet type: nodes 4 and 9,
  // then 07EAh for 2026, 2 for March, day 7, time 14:03:09, baud 0 and type 2.
  const uint8_t dated[] = {0x04, 0x00, 0x09, 0x00, 0xEA, 0x07, 0x02, 0x00, 0x07, 0x00,
                           0x0E, 0x00, 0x03, 0x00, 0x09, 0x00, 0x00, 0x00, 0x02, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20),
            std::vector<uint8_t>(std::begin(dated), std::end(dated)));
  // Both zones are set in the header, so the primary zone 7 must not appear in the addresses.
  PacketAddresses a = DecodePacketAddresses(DecodePacketHeader(bytes), 7);
  EXPECT_EQ(a.type, PacketType::kTwoPlus);
  EXPECT_EQ(FormatAddress(a.origin), "1:2/4.5");
  EXPECT_EQ(FormatAddress(a.destination), "3:250/9.0");
  EXPECT_EQ(ProductName(bytes[24]), "TWTS");
  EXPECT_EQ(bytes[25], 2);
}

TEST(PacketHeaderTest, TypeNames) {
  EXPECT_STREQ(PacketTypeName(PacketType::kStoneage), "Stoneage");
  EXPECT_STREQ(PacketTypeName(PacketType::kTwoPlus), "2+");
  EXPECT_STREQ(PacketTypeName(PacketType::kTwoTwo), "2.2");
}

TEST(PacketHeaderTest, ProductNames) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0, "Fido"},       {2, "SEADog"},   {12, "FrontDoor"}, {26, "D'Bridge"}, {0x70, "TWTS"},
      {122, "Squish"},   {149, "Dogfight"}, {1, "PCode 1"},  {200, "PCode 200"}, {255, "PCode 255"},
  };
  // The cast makes a failure print the code as a number; a uint8_t would be streamed as a
  // character.
  for (auto [code, name] : cases) EXPECT_EQ(ProductName(code), name) << int(code);
}

TEST(PackedMessageTest, FixedPartTextsAndText) {
  PackedMessage m;
  m.messageType = 2;
  m.origNode = 0x0102;
  m.destNode = 0x0304;
  m.origNet = 0x0506;
  m.destNet = 0x0708;
  m.attribute = 1;
  m.cost = 0x0A0B;
  m.date = "07 Mar 26  14:03:09";
  m.to = "To";
  m.from = "Fr";
  m.subject = "";
  m.text = "Hi\r";
  auto bytes = EncodePackedMessage(m);
  // The length is passed because the bytes contain zeros, at which a plain C string would end.
  std::string expected("\x02\x00\x02\x01\x04\x03\x06\x05\x08\x07\x01\x00\x0B\x0A", 14);
  // The 31 bytes are 20 for the date, 3 for each name, 1 for the empty subject and 4 for the text,
  // terminators included.
  expected += std::string("07 Mar 26  14:03:09\0To\0Fr\0\0Hi\r\0", 31);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST(PackedMessageTest, TextsAreCutToTheirLimitsAndAtAZero) {
  PackedMessage m;
  m.date = std::string(25, 'd');
  m.to = std::string(40, 't');
  // The explicit length 5 keeps the zero and the "cd" behind it in the string, so it is the
  // encoder that has to cut them off.
  m.from = std::string("ab\0cd", 5);
  m.subject = std::string(80, 's');
  m.text = std::string("x\0y", 3);
  auto bytes = EncodePackedMessage(m);
  std::string expected(14, '\0');
  // A default message has type 2 and zeros in its other words, so only the first of the 14 bytes
  // is set.
  expected[0] = 2;
  expected += std::string(19, 'd') + '\0' + std::string(35, 't') + '\0' + "ab" + '\0' +
              std::string(71, 's') + '\0' + "x" + '\0';
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

}  // namespace
}  // namespace tw
