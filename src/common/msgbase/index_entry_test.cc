#include "common/msgbase/index_entry.h"

#include <cstring>

#include <gtest/gtest.h>

namespace tw {
namespace {

uint32_t Check(std::string_view name) {
  return NameCheckValue(std::span(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
}

TEST(NameCheck, IsTheComplementOfTheCommonCrc32) {
  EXPECT_EQ(Check(""), 0xFFFFFFFFu);
  EXPECT_EQ(Check("123456789"), 0x340BC6D9u);  // common CRC-32 CBF43926h
  EXPECT_NE(Check("sysop"), Check("Sysop")) << "letter case kept";
}

TEST(NameCheck, RecordNameRunsToTheFirstZeroByte) {
  PointerRecord record;
  record.SetText(ptr::kFrom, ptr::kNameWidth, "Ann Bee");
  record.SetByte(ptr::kFrom + 10, 'z');  // behind the zero: not taken
  EXPECT_EQ(RecordNameCheck(record, ptr::kFrom), Check("Ann Bee"));

  std::string full(30, 'F');
  record.SetText(ptr::kFrom, ptr::kNameWidth, full);
  record.SetText(ptr::kTo, ptr::kNameWidth, "Cy");
  // No zero behind a full name: the to field's length byte and text follow.
  EXPECT_EQ(RecordNameCheck(record, ptr::kFrom), Check(full + "\x02" "Cy"));
}

TEST(NameCheck, RecordWithoutZeroStopsAtItsEnd) {
  std::array<uint8_t, kPointerRecordSize> bytes;
  bytes.fill('q');
  auto record = PointerRecord::Decode(bytes);
  EXPECT_EQ(RecordNameCheck(record, ptr::kSubject), Check(std::string(256 - 112, 'q')));
  EXPECT_EQ(RecordNameCheck(record, 255), Check(""));
}

TEST(IndexEntry, BytesAreTheChecksAndNumbersLittleEndian) {
  PointerRecord record;
  record.SetText(ptr::kFrom, ptr::kNameWidth, "123456789");
  record.SetText(ptr::kTo, ptr::kNameWidth, "");
  record.SetU32(ptr::kNumber, 0x01020304);
  record.SetU32(ptr::kNumber2, 7);
  auto bytes = EncodeIndexEntry(IndexEntryFor(record));
  const uint8_t expected[kIndexEntrySize] = {0xD9, 0xC6, 0x0B, 0x34, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0x04, 0x03, 0x02, 0x01, 7,    0,    0,    0};
  EXPECT_EQ(std::memcmp(bytes.data(), expected, kIndexEntrySize), 0);
  IndexEntry back = DecodeIndexEntry(bytes);
  EXPECT_EQ(back.fromCheck, 0x340BC6D9u);
  EXPECT_EQ(back.toCheck, 0xFFFFFFFFu);
  EXPECT_EQ(back.number, 0x01020304u);
  EXPECT_EQ(back.number2, 7u);
}

}  // namespace
}  // namespace tw
