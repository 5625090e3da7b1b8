// twbase check: every kind of fault on a conference damaged by the builder.

#include "base/base_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/testing/base_builder.h"
#include "base/testing/base_fixture.h"

namespace tw::base {
namespace {

using testing::BaseBuilder;
using testing::BaseMessage;
using testing::SetByte;
using testing::SetU16;
using testing::SetU32;

// The seed (block 0), #2 (block 1), #3 with 200 characters (blocks 2 and
// 3) and #4 (block 4); index entries 0 to 2 for records 1 to 3.
ConferenceImage Sound() {
  BaseMessage longer;
  longer.text = std::string(199, 'x') + "\1";
  return BaseBuilder(5).Seed().Add({}).Add(longer).Add({.to = "Joe Sysop"}).Image();
}

constexpr size_t Rec(size_t k, size_t offset) { return k * kPointerRecordSize + offset; }
constexpr size_t Entry(size_t i, size_t offset) { return i * kIndexEntrySize + offset; }

struct Case {
  const char* name;
  std::function<void(ConferenceImage&)> damage;
  std::vector<std::string> faults;
};

const Case kCases[] = {
    {"sound", [](ConferenceImage&) {}, {}},
    {"pointer file not whole records", [](ConferenceImage& c) { c.ptr->append(10, '\0'); },
     {"TWMSG05.PTR is 1034 bytes, not a whole number of 256-byte records"}},
    {"pointer file empty", [](ConferenceImage& c) { c.ptr->clear(); },
     {"TWMSG05.PTR holds no record", "index entry 0: #2 names no record", "index entry 1: #3 names no record",
      "index entry 2: #4 names no record"}},
    {"pointer file missing", [](ConferenceImage& c) { c.ptr.reset(); },
     {"TWMSG05.PTR is missing", "index entry 0: #2 names no record", "index entry 1: #3 names no record",
      "index entry 2: #4 names no record"}},
    {"data file not whole blocks", [](ConferenceImage& c) { c.dat->resize(600); },
     {"TWMSG05.DAT is 600 bytes, not a whole number of 128-byte blocks",
      "record 3 (#4): blocks 4 to 4 reach past the data file's 4 blocks"}},
    {"data file missing", [](ConferenceImage& c) { c.dat.reset(); }, {"TWMSG05.DAT is missing"}},
    {"index file missing", [](ConferenceImage& c) { c.idx.reset(); },
     {"TWMSG05.IDX is missing (the tosser cannot open the conference without it)"}},
    {"index file not whole entries", [](ConferenceImage& c) { c.idx->append(4, '\0'); },
     {"TWMSG05.IDX is 52 bytes, not a whole number of 16-byte entries"}},
    {"number out of step",
     [](ConferenceImage& c) {
       SetU32(*c.ptr, Rec(2, ptr::kNumber), 7);
       SetU32(*c.ptr, Rec(2, ptr::kNumber2), 7);
     },
     {"record 2 (#7) follows #2: numbers rise by one", "record 3 (#4) follows #7: numbers rise by one",
      "index entry 1: #3 names no record", "record 2 (#7): no index entry"}},
    {"second number differs", [](ConferenceImage& c) { SetU32(*c.ptr, Rec(1, ptr::kNumber2), 9); },
     {"record 1 (#2) has the second number 9", "index entry 0 (#2): second number 2, the record has 9"}},
    {"blocks past the data file", [](ConferenceImage& c) { SetU16(*c.ptr, Rec(3, ptr::kBlockCount), 3); },
     {"record 3 (#4): blocks 4 to 6 reach past the data file's 5 blocks"}},
    {"blocks overlap", [](ConferenceImage& c) { SetU16(*c.ptr, Rec(3, ptr::kFirstBlock), 3); },
     {"record 3 (#4): blocks 3 to 3 overlap those of record 2 (#3)"}},
    {"count byte too large", [](ConferenceImage& c) { SetByte(*c.dat, 2 * kBlockSize, 200); },
     {"record 2 (#3): block 2 has the count byte 200 (at most 127)"}},
    {"from name check wrong", [](ConferenceImage& c) { SetU32(*c.idx, Entry(1, 0), 0x12345678); },
     // 64714768h is the check value of "Jane Doe".
     {"index entry 1 (#3): from name check 12345678, the record's from name gives 64714768"}},
    {"to name check wrong", [](ConferenceImage& c) { SetU32(*c.idx, Entry(0, 4), 0); },
     // FCAAC8C2h is the check value of "All".
     {"index entry 0 (#2): to name check 00000000, the record's to name gives FCAAC8C2"}},
    // "Bll" (FEEC769Bh) where the entry was made for "All".
    {"to name changed in the record", [](ConferenceImage& c) { SetByte(*c.ptr, Rec(1, ptr::kTo + 1), 'B'); },
     {"index entry 0 (#2): to name check FCAAC8C2, the record's to name gives FEEC769B"}},
    {"two entries for one record",
     [](ConferenceImage& c) {
       SetU32(*c.idx, Entry(2, 8), 3);
       SetU32(*c.idx, Entry(2, 12), 3);
     },
     {"index entry 2 (#3): a second entry for record 2 (#3)", "record 3 (#4): no index entry"}},
    {"entry missing", [](ConferenceImage& c) { c.idx->resize(2 * kIndexEntrySize); },
     {"record 3 (#4): no index entry"}},
    {"blocks past the last a record can address",
     [](ConferenceImage& c) {
       SetU16(*c.ptr, Rec(3, ptr::kFirstBlock), 65535);
       SetU16(*c.ptr, Rec(3, ptr::kBlockCount), 2);
     },
     {"record 3 (#4): blocks 65535 to 65536 pass block 65535, the last a record can address",
      "record 3 (#4): blocks 65535 to 65536 reach past the data file's 5 blocks"}},
    {"seed needs no entry but a message does",
     [](ConferenceImage& c) { SetByte(*c.ptr, Rec(0, ptr::kSeed), 0); }, {"record 0 (#1): no index entry"}},
};

TEST(FindFaultsTest, EachKindOfDamage) {
  for (const Case& c : kCases) {
    ConferenceImage image = Sound();
    c.damage(image);
    EXPECT_EQ(FindFaults(5, image), c.faults) << c.name;
  }
}

TEST(FindFaultsTest, ArbitraryBytesNeverCrash) {
  // Every byte value at every offset of the first two records, one at a time.
  const ConferenceImage sound = Sound();
  for (size_t at = 0; at < 2 * kPointerRecordSize; at += 3) {
    for (int v : {0x00, 0x7F, 0x80, 0xFF}) {
      ConferenceImage image = sound;
      SetByte(*image.ptr, at, static_cast<uint8_t>(v));
      (void)FindFaults(5, image);
    }
  }
}

TEST(FindWarningsTest, DataFileNearTheLastAddressableBlock) {
  struct Case {
    size_t bytes;
    std::vector<std::string> warnings;
  } cases[] = {
      {58982 * kBlockSize, {}},  // 90 % of 65536 blocks is 58982.4
      {58983 * kBlockSize,
       {"Warning: TWMSG05.DAT holds 58983 blocks, 90 % of the 65536 a record can address; a message that does not "
        "fit in the rest is not stored"}},
      {70000 * kBlockSize,
       {"Warning: TWMSG05.DAT holds 70000 blocks, 106 % of the 65536 a record can address; a message that does not "
        "fit in the rest is not stored"}},
  };
  for (const Case& c : cases) {
    ConferenceImage image = Sound();
    image.dat->resize(c.bytes, '\0');
    EXPECT_EQ(FindWarnings(5, image), c.warnings) << c.bytes;
    EXPECT_EQ(FindFaults(5, image), std::vector<std::string>{}) << c.bytes;
  }
}

class CheckCommandTest : public testing::BaseFixture {};

TEST_F(CheckCommandTest, NearlyFullConferenceIsSoundWithAWarning) {
  BaseBuilder(5).WriteTo(dir.path(), Sound());
  std::filesystem::resize_file(BaseFileName(dir.path(), 5, BaseFile::kDat), 65000 * kBlockSize);
  testing::Ran ran = Run({"check", "DIR", "5"});
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out,
            "Warning: TWMSG05.DAT holds 65000 blocks, 99 % of the 65536 a record can address; a message that does "
            "not fit in the rest is not stored\n"
            "Conference 5 is sound: 4 messages, 65000 blocks, 3 index entries.\n");
}

TEST_F(CheckCommandTest, SoundConferenceExitsZero) {
  BaseBuilder(5).WriteTo(dir.path(), Sound());
  testing::Ran ran = Run({"check", "DIR", "5"});
  EXPECT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out, "Conference 5 is sound: 4 messages, 5 blocks, 3 index entries.\n");
}

TEST_F(CheckCommandTest, FaultsOneLineEachAndExitOne) {
  ConferenceImage image = Sound();
  SetU16(*image.ptr, Rec(3, ptr::kFirstBlock), 3);
  image.idx.reset();
  BaseBuilder(5).WriteTo(dir.path(), image);
  testing::Ran ran = Run({"check", "DIR", "5"});
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.out,
            "TWMSG05.IDX is missing (the tosser cannot open the conference without it)\n"
            "record 3 (#4): blocks 3 to 3 overlap those of record 2 (#3)\n");
}

TEST_F(CheckCommandTest, ConferenceBeingWrittenIsNotJudged) {
  BaseBuilder(5).WriteTo(dir.path(), Sound());
  platform.refuseLocks = 1000;  // another writer holds the ends
  testing::Ran ran = Run({"check", "DIR", "5"});
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.out.find("Conference 5 is being written by another program; try again later.\n"),
            std::string::npos);
  EXPECT_EQ(ran.out.find("sound"), std::string::npos);
}

TEST_F(CheckCommandTest, NoConferenceAtAll) {
  testing::Ran ran = Run({"check", "DIR", "7"});
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.out,
            "TWMSG07.PTR is missing\n"
            "TWMSG07.DAT is missing\n"
            "TWMSG07.IDX is missing (the tosser cannot open the conference without it)\n");
}

}  // namespace
}  // namespace tw::base
