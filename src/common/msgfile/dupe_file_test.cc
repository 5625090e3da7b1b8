#include "common/msgfile/dupe_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw {
namespace {

TEST(DupeCheckValue, KnownValues) {
  struct Case {
    std::string text;
    uint16_t value;
  } cases[] = {
      {"abc", 0x6E76},
      {"", 0xB001},
      {"123456789", 0x0756},
  };
  for (const Case& c : cases) EXPECT_EQ(DupeCheckValue(c.text), c.value) << c.text;
}

TEST(DupeFileName, DuptagWithAtLeastTwoDigits) {
  EXPECT_EQ(DupeFileName("/base/", 3), "/base/CHECK03.DUP");
  EXPECT_EQ(DupeFileName("/base/", 123), "/base/CHECK123.DUP");
}

TEST(DupeFile, NewFileBytes) {
  std::vector<uint8_t> bytes = EncodeDupeFile(DupeFileImage::New("FIDO.GENERAL"));
  ASSERT_EQ(bytes.size(), 8028u);
  std::string expected = "FIDO.GENERAL" + std::string(12, '\0') + "\xFF\xFF\xFF\xFF" + std::string(8000, '\0');
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
}

TEST(DupeFile, TagOfTwentyFourCharactersHasNoZeroByte) {
  std::string tag(30, 'T');
  DupeFileImage image = DupeFileImage::New(tag);
  EXPECT_EQ(image.TagText(), std::string(24, 'T'));
  std::vector<uint8_t> bytes = EncodeDupeFile(image);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 24), std::string(24, 'T'));
  EXPECT_EQ(bytes[24], 0xFF);
}

TEST(DupeFile, SlotsAndPositionAreLittleEndian) {
  DupeFileImage image = DupeFileImage::New("A");
  image.ringPosition = 1999;
  image.ring[0] = {0x1234, 0xABCD};
  image.ring[1999] = {0x0102, 0x0304};
  std::vector<uint8_t> bytes = EncodeDupeFile(image);
  EXPECT_EQ(bytes[24], 0xCF);  // 1999 = 07CFh
  EXPECT_EQ(bytes[25], 0x07);
  EXPECT_EQ(bytes[26], 0);
  EXPECT_EQ(bytes[27], 0);
  EXPECT_EQ(bytes[28], 0x34);
  EXPECT_EQ(bytes[29], 0x12);
  EXPECT_EQ(bytes[30], 0xCD);
  EXPECT_EQ(bytes[31], 0xAB);
  EXPECT_EQ(bytes[8024], 0x02);
  EXPECT_EQ(bytes[8027], 0x03);

  DupeFileDamage damage;
  DupeFileImage back = DecodeDupeFile(bytes, &damage);
  EXPECT_FALSE(damage.shortFile);
  EXPECT_FALSE(damage.badRingPosition);
  EXPECT_EQ(back.ringPosition, 1999);
  EXPECT_EQ(back.ring[0], (DupeSlot{0x1234, 0xABCD}));
  EXPECT_EQ(back.ring[1999], (DupeSlot{0x0102, 0x0304}));
  EXPECT_EQ(back.TagText(), "A");
}

TEST(DupeFile, ShortFileCountsMissingBytesAsZero) {
  DupeFileImage image = DupeFileImage::New("AREA");
  image.ringPosition = 5;
  image.ring[0] = {1, 2};
  image.ring[3] = {7, 8};
  std::vector<uint8_t> bytes = EncodeDupeFile(image);
  bytes.resize(28 + 4 * 3 + 2);  // slot 3 cut in its middle
  DupeFileDamage damage;
  DupeFileImage back = DecodeDupeFile(bytes, &damage);
  EXPECT_TRUE(damage.shortFile);
  EXPECT_EQ(damage.size, 42u);
  EXPECT_EQ(back.ringPosition, 5);
  EXPECT_EQ(back.ring[0], (DupeSlot{1, 2}));
  EXPECT_EQ(back.ring[3], (DupeSlot{7, 0}));
  EXPECT_EQ(back.ring[4], (DupeSlot{0, 0}));
}

TEST(DupeFile, EmptyFileIsAllZero) {
  DupeFileDamage damage;
  DupeFileImage back = DecodeDupeFile({}, &damage);
  EXPECT_TRUE(damage.shortFile);
  EXPECT_EQ(back.ringPosition, 0);
  EXPECT_EQ(back.TagText(), "");
  EXPECT_EQ(back.ring.size(), 2000u);
}

TEST(DupeFile, RingPositionOutsideTheRingIsTakenAsMinusOne) {
  struct Case {
    uint32_t stored;
    bool bad;
    int32_t used;
  } cases[] = {
      {0xFFFFFFFF, false, -1}, {0, false, 0},        {1999, false, 1999},
      {2000, true, -1},        {0xFFFFFFFE, true, -1}, {0x7FFFFFFF, true, -1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = EncodeDupeFile(DupeFileImage::New("X"));
    for (int i = 0; i < 4; ++i) bytes[24 + i] = static_cast<uint8_t>(c.stored >> (8 * i));
    DupeFileDamage damage;
    DupeFileImage back = DecodeDupeFile(bytes, &damage);
    EXPECT_EQ(damage.badRingPosition, c.bad) << c.stored;
    EXPECT_EQ(damage.ringPosition, static_cast<int32_t>(c.stored));
    EXPECT_EQ(back.ringPosition, c.used) << c.stored;
  }
}

}  // namespace
}  // namespace tw
