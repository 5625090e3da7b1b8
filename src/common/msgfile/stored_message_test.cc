#include "common/msgfile/stored_message.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

// Little-endian 16-bit value at offset.
uint16_t At(const std::array<uint8_t, kStoredHeaderSize>& b, size_t offset) {
  return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}

std::string Field(const std::array<uint8_t, kStoredHeaderSize>& b, size_t offset, size_t width) {
  return std::string(reinterpret_cast<const char*>(b.data() + offset), width);
}

StoredMessageHeader Sample() {
  StoredMessageHeader h;
  h.from = "Jane Doe";
  h.to = "All";
  h.subject = "Meeting";
  h.date = "07 Mar 94  14:03:09";
  h.timesRead = 0x0102;
  h.destNode = 0x0304;
  h.origNode = 0x0506;
  h.cost = 0x0708;
  h.origNet = 0x090A;
  h.destNet = 0x0B0C;
  h.destZone = 0x0D0E;
  h.origZone = 0x0F10;
  h.destPoint = 0x1112;
  h.origPoint = 0x1314;
  h.replyTo = 0x1516;
  h.attribute = MSGATTR_PRIVATE | MSGATTR_LOCAL;
  h.nextReply = 0x1718;
  return h;
}

TEST(StoredHeader, EncodesEveryFieldAtItsOffset) {
  auto b = EncodeStoredHeader(Sample());
  EXPECT_EQ(Field(b, 0, 36), std::string("Jane Doe") + std::string(28, '\0'));
  EXPECT_EQ(Field(b, 36, 36), std::string("All") + std::string(33, '\0'));
  EXPECT_EQ(Field(b, 72, 72), std::string("Meeting") + std::string(65, '\0'));
  EXPECT_EQ(Field(b, 144, 20), std::string("07 Mar 94  14:03:09") + std::string(1, '\0'));
  // The numbers are little-endian: the low byte first.
  EXPECT_EQ(b[164], 0x02);
  EXPECT_EQ(b[165], 0x01);
  EXPECT_EQ(At(b, 166), 0x0304);  // destination node
  EXPECT_EQ(At(b, 168), 0x0506);  // originating node
  EXPECT_EQ(At(b, 170), 0x0708);  // cost
  EXPECT_EQ(At(b, 172), 0x090A);  // originating net
  EXPECT_EQ(At(b, 174), 0x0B0C);  // destination net
  EXPECT_EQ(At(b, 176), 0x0D0E);  // destination zone
  EXPECT_EQ(At(b, 178), 0x0F10);  // originating zone
  EXPECT_EQ(At(b, 180), 0x1112);  // destination point
  EXPECT_EQ(At(b, 182), 0x1314);  // originating point
  EXPECT_EQ(At(b, 184), 0x1516);  // reply to
  EXPECT_EQ(b[186], 0x01);        // attribute: private | local
  EXPECT_EQ(b[187], 0x01);
  EXPECT_EQ(At(b, 188), 0x1718);  // next reply
}

TEST(StoredHeader, AttributeBitsHaveTheirValues) {
  EXPECT_EQ(MSGATTR_PRIVATE, 0x0001);
  EXPECT_EQ(MSGATTR_KILL_SENT, 0x0080);
  EXPECT_EQ(MSGATTR_LOCAL, 0x0100);
  EXPECT_EQ(MSGATTR_FILE_ATTACHED, 0x0010);
  EXPECT_EQ(MSGATTR_HOLD, 0x0200);
  EXPECT_EQ(MSGATTR_FILE_UPDATE_REQUEST, 0x8000);
}

TEST(StoredHeader, OverlongTextsKeepTheirZeroByte) {
  StoredMessageHeader h;
  h.from = std::string(50, 'F');
  h.subject = std::string(100, 'S');
  h.date = std::string(30, 'D');
  auto b = EncodeStoredHeader(h);
  EXPECT_EQ(Field(b, 0, 36), std::string(35, 'F') + std::string(1, '\0'));
  EXPECT_EQ(Field(b, 72, 72), std::string(71, 'S') + std::string(1, '\0'));
  EXPECT_EQ(Field(b, 144, 20), std::string(19, 'D') + std::string(1, '\0'));
  // Nothing spilled into the neighbouring fields.
  EXPECT_EQ(b[36], 0);
  EXPECT_EQ(b[164], 0);
}

TEST(StoredHeader, DecodeReadsWhatEncodeWrote) {
  StoredMessageHeader h = Sample();
  auto b = EncodeStoredHeader(h);
  StoredMessageHeader d = DecodeStoredHeader(b);
  EXPECT_EQ(d.from, h.from);
  EXPECT_EQ(d.to, h.to);
  EXPECT_EQ(d.subject, h.subject);
  EXPECT_EQ(d.date, h.date);
  EXPECT_EQ(d.timesRead, h.timesRead);
  EXPECT_EQ(d.destNode, h.destNode);
  EXPECT_EQ(d.origNode, h.origNode);
  EXPECT_EQ(d.cost, h.cost);
  EXPECT_EQ(d.origNet, h.origNet);
  EXPECT_EQ(d.destNet, h.destNet);
  EXPECT_EQ(d.destZone, h.destZone);
  EXPECT_EQ(d.origZone, h.origZone);
  EXPECT_EQ(d.destPoint, h.destPoint);
  EXPECT_EQ(d.origPoint, h.origPoint);
  EXPECT_EQ(d.replyTo, h.replyTo);
  EXPECT_EQ(d.attribute, h.attribute);
  EXPECT_EQ(d.nextReply, h.nextReply);
}

TEST(StoredHeader, TextWithoutZeroByteStopsAtItsField) {
  std::array<uint8_t, kStoredHeaderSize> b;
  b.fill('X');
  StoredMessageHeader d = DecodeStoredHeader(b);
  EXPECT_EQ(d.from, std::string(36, 'X'));
  EXPECT_EQ(d.to, std::string(36, 'X'));
  EXPECT_EQ(d.subject, std::string(72, 'X'));
  EXPECT_EQ(d.date, std::string(20, 'X'));
  EXPECT_EQ(d.attribute, 0x5858);
}

}  // namespace
}  // namespace tw
