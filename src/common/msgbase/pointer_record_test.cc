#include "common/msgbase/pointer_record.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

std::array<uint8_t, kPointerRecordSize> Pattern() {
  std::array<uint8_t, kPointerRecordSize> bytes;
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

TEST(PointerRecord, DecodeEncodeKeepsEveryByte) {
  auto bytes = Pattern();
  EXPECT_EQ(PointerRecord::Decode(bytes).Encode(), bytes);
}

TEST(PointerRecord, NumbersAreLittleEndianAtTheirOffsets) {
  PointerRecord r;
  r.SetU16(ptr::kFirstBlock, 0x1234);
  r.SetU16(ptr::kBlockCount, 0xFFFE);
  r.SetU16(ptr::kConference, 0x00FF);
  r.SetU32(ptr::kNumber, 0x89ABCDEF);
  r.SetU32(ptr::kNumber2, 42);
  const auto& b = r.Encode();
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 160, b.begin() + 174),
            (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF, 0xFF, 0x00, 0xEF, 0xCD, 0xAB, 0x89, 42, 0, 0, 0}));
  EXPECT_EQ(r.firstBlock(), 0x1234);
  EXPECT_EQ(r.blockCount(), 0xFFFE);
  EXPECT_EQ(r.conference(), 255);
  EXPECT_EQ(r.number(), static_cast<int32_t>(0x89ABCDEF));
  EXPECT_THROW(r.U32(253), std::out_of_range);
}

TEST(PointerRecord, SetTextWritesLengthCharactersAndOneZero) {
  auto record = PointerRecord::Decode(Pattern());
  record.SetText(ptr::kFrom, ptr::kNameWidth, "Ann Bee");
  auto b = record.Encode();
  auto before = Pattern();
  EXPECT_EQ(b[18], 7);
  EXPECT_EQ(std::string(b.begin() + 19, b.begin() + 26), "Ann Bee");
  EXPECT_EQ(b[26], 0);
  EXPECT_TRUE(std::equal(b.begin() + 27, b.end(), before.begin() + 27)) << "rest of the field kept";
  EXPECT_EQ(record.fromName(), "Ann Bee");
}

TEST(PointerRecord, SetTextCutsAtTheFieldWidth) {
  PointerRecord record;
  record.SetByte(ptr::kTo, 0xEE);  // the next field's length byte
  record.SetText(ptr::kFrom, ptr::kNameWidth, std::string(35, 'n'));
  EXPECT_EQ(record.Byte(ptr::kFrom), 30);
  EXPECT_EQ(record.fromName(), std::string(30, 'n'));
  EXPECT_EQ(record.Byte(ptr::kTo), 0xEE);
}

// A damaged length byte never reads past the field or the record.
TEST(PointerRecord, DamagedLengthBytesAreClamped) {
  struct Case {
    size_t offset;
    size_t width;
    size_t expected;
  } cases[] = {
      {ptr::kDate, ptr::kDateWidth, 17},
      {ptr::kFrom, ptr::kNameWidth, 30},
      {ptr::kSubject, ptr::kSubjectWidth, 40},
      {250, 40, 5},  // a field that would run past the record
      {255, 40, 0},
  };
  auto bytes = Pattern();
  for (const Case& c : cases) bytes[c.offset] = 0xFF;
  auto record = PointerRecord::Decode(bytes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    std::string text = record.Text(c.offset, c.width);
    EXPECT_EQ(text, std::string(bytes.begin() + static_cast<long>(c.offset) + 1,
                                bytes.begin() + static_cast<long>(c.offset + 1 + c.expected)));
  }
}

}  // namespace
}  // namespace tw
