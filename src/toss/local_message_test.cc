// Messages written on this system rather than tossed: the same writer,
// without the tossed-by line, with the flags that make the scanner send them.

#include <gtest/gtest.h>

#include <string>

#include "common/msgbase/data_blocks.h"
#include "common/msgbase/index_entry.h"
#include "common/msgbase/convert_text.h"
#include "toss/testing/toss_fixture.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

std::string Block(uint8_t count, const std::string& text) {
  return std::string(1, static_cast<char>(count)) + text + std::string(127 - text.size(), '$');
}

class LocalMessageTest : public testing::TossFixture {
 protected:
  LocalMessageTest() {
    place = AddArea(AREA_STYLE_TW, 5, "LOCAL");
    run.route.currentArea = place;
  }

  PointerRecord Record(size_t k) const {
    std::string ptr = BaseBytes(5, "PTR");
    EXPECT_GE(ptr.size(), (k + 1) * kPointerRecordSize);
    return PointerRecord::Decode(std::span<const uint8_t, kPointerRecordSize>(
        reinterpret_cast<const uint8_t*>(ptr.data()) + k * kPointerRecordSize, kPointerRecordSize));
  }

  int place;
};

TEST_F(LocalMessageTest, TextAsWrittenWithoutTossedByLineAndFlagsForTheScanner) {
  MakeBase(5, 41, 1280);
  run.msg.attribute = 1;
  // An AREA line and a 01h byte stay: nothing of the writer's own text goes.
  run.msg.text = "AREA:NOT A TAG\rfirst\1second\r";
  ASSERT_EQ(WriteLocalBaseMessage(run, true), 0);
  CloseMessageBase(run);

  std::string dat = BaseBytes(5, "DAT");
  ASSERT_EQ(dat.size(), 1280u + 128u);
  EXPECT_EQ(dat.substr(1280), Block(27, "AREA:NOT A TAG\1first\1second\1"));

  PointerRecord r = Record(1);
  EXPECT_EQ(r.number(), 42);
  EXPECT_EQ(r.firstBlock(), 10);
  EXPECT_EQ(r.blockCount(), 1);
  EXPECT_EQ(r.Byte(ptr::kNetmail), 1);
  EXPECT_EQ(r.Byte(ptr::kSent), 0);
  EXPECT_EQ(r.Byte(ptr::kKillSent), 1);
  EXPECT_EQ(r.Byte(ptr::kPrivate), 1);
  EXPECT_EQ(r.date(), "03-07-94 14:03:09");
  EXPECT_EQ(r.fromName(), "Jane Doe");
  EXPECT_EQ(r.toName(), "All");
  EXPECT_EQ(r.subject(), "Meeting");

  std::string idx = BaseBytes(5, "IDX");
  ASSERT_EQ(idx.size(), kIndexEntrySize);
  auto entry = EncodeIndexEntry(IndexEntryFor(r));
  EXPECT_EQ(idx, std::string(entry.begin(), entry.end()));
}

TEST_F(LocalMessageTest, KillSentClearAndATossedMessageKeepsItsTossedByLine) {
  MakeBase(5, 1, 0);
  run.msg.text = "Hi\r";
  ASSERT_EQ(WriteLocalBaseMessage(run, false), 0);
  // A tossed message after it still gets its tossed-by line and its flags.
  RouteTo(place, "Ho\r");
  ASSERT_EQ(WriteBaseMessage(run), 0);
  CloseMessageBase(run);

  EXPECT_EQ(Record(1).Byte(ptr::kKillSent), 0);
  EXPECT_EQ(Record(1).Byte(ptr::kSent), 0);
  EXPECT_EQ(Record(1).blockCount(), 1);
  EXPECT_EQ(Record(2).Byte(ptr::kSent), 1);
  EXPECT_EQ(Record(2).blockCount(), 2);
  std::string dat = BaseBytes(5, "DAT");
  ASSERT_EQ(dat.size(), 3 * kBlockSize);
  EXPECT_EQ(dat.substr(0, 128), Block(2, "Hi\1"));
  std::string tossedBy = TossedByLine(kProgramName, platform.now);
  EXPECT_EQ(dat.substr(256), Block(static_cast<uint8_t>(tossedBy.size()), tossedBy + std::string(1, '\0')));
}

TEST_F(LocalMessageTest, LongMessageIsSplitIntoPartsWithoutTossedByLines) {
  MakeBase(5, 7, 0);
  rt.cfg.maxLines = 2;
  run.msg.text = "one\rtwo\rthree\rfour\r";
  int32_t last = 0;
  ASSERT_EQ(WriteLocalBaseMessage(run, false, &last), 0);
  CloseMessageBase(run);

  EXPECT_EQ(last, 9);
  EXPECT_EQ(Record(1).number(), 8);
  EXPECT_EQ(Record(2).number(), 9);
  std::string dat = BaseBytes(5, "DAT");
  std::string all = DecodeBlocks(std::span(reinterpret_cast<const uint8_t*>(dat.data()), dat.size()));
  EXPECT_EQ(all.find("Tossed by"), std::string::npos);
  EXPECT_NE(all.find("Continued next message"), std::string::npos);
  EXPECT_NE(all.find("Continued from previous message"), std::string::npos);
  EXPECT_EQ(BaseBytes(5, "IDX").size(), 2 * kIndexEntrySize);
}

TEST_F(LocalMessageTest, RefusedEndsWriteNothing) {
  MakeBase(5, 1, 0);
  rt.cfg.sharingEnabled = true;
  platform.refuseLocks = 1000;
  run.msg.text = "Hi\r";
  EXPECT_EQ(WriteLocalBaseMessage(run, false), -1);
  CloseMessageBase(run);
  EXPECT_EQ(BaseBytes(5, "PTR").size(), kPointerRecordSize);
  EXPECT_EQ(BaseBytes(5, "DAT").size(), 0u);
  EXPECT_EQ(BaseBytes(5, "IDX").size(), 0u);
}

}  // namespace
}  // namespace tw::toss
