// The conference appender when things go wrong: a data file at the last
// block a record can address, writes cut short, files that cannot be cut
// back, and records that an earlier append left without index entries.

#include "common/msgbase/conference_appender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "common/msgbase/index_entry.h"
#include "common/testing/append_fixture.h"
#include "common/testing/conference.h"

namespace tw {
namespace {

using tw::testing::ExpectSound;
using tw::testing::ReadConference;
using tw::testing::WriteFileBytes;

class ConferenceAppenderFaultTest : public testing::AppendFixture {
 protected:

  std::string Files() const { return BaseBytes(5, "PTR") + "|" + BaseBytes(5, "DAT") + "|" + BaseBytes(5, "IDX"); }
  size_t Lines(const std::string& text) const {
    size_t n = 0;
    for (size_t at = Console().find(text); at != std::string::npos; at = Console().find(text, at + 1)) ++n;
    return n;
  }
  // A record of the conference: number, first block (one block each).
  static std::string Record(uint32_t number, uint16_t first, bool seed = false) {
    PointerRecord r;
    r.SetText(ptr::kFrom, ptr::kNameWidth, seed ? " Version 2.00 " : "Earlier Writer");
    r.SetText(ptr::kTo, ptr::kNameWidth, "All");
    r.SetByte(ptr::kSeed, seed ? 1 : 0);
    r.SetU16(ptr::kFirstBlock, first);
    r.SetU16(ptr::kBlockCount, 1);
    r.SetU16(ptr::kConference, 5);
    r.SetU32(ptr::kNumber, number);
    r.SetU32(ptr::kNumber2, number);
    return std::string(r.Encode().begin(), r.Encode().end());
  }
  static std::string EntryOf(const std::string& record) {
    auto e = EncodeIndexEntry(IndexEntryFor(PointerRecord::Decode(
        std::span<const uint8_t, kPointerRecordSize>(reinterpret_cast<const uint8_t*>(record.data()), kPointerRecordSize))));
    return std::string(e.begin(), e.end());
  }
};

// ---- a data file at the last block a record can address

TEST_F(ConferenceAppenderFaultTest, MessagePastTheLastAddressableBlockIsNotStored) {
  struct Case {
    uint64_t blocks;  // in the data file before the message
    int maxLines;  // 0: the configuration's
    std::string text;
    bool stored;
  } cases[] = {
      {65534, 0, "Hi\r", true},                // text and tossed-by: blocks 65534 and 65535
      {65535, 0, "Hi\r", false},               // the tossed-by block would be 65536
      {65536, 0, "Hi\r", false},               // not even the first block fits
      {70000, 0, "Hi\r", false},               // a data file grown past the limit
      {65532, 2, "a\rb\rc\rd\r", false},       // part one fits (65532..65534), part two does not
  };
  const int defaultMaxLines = rt.cfg.maxLines;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocks);
    MakeBase(5, 41, 0);
    std::filesystem::resize_file(BasePath(5, "DAT"), c.blocks * kBlockSize);
    rt.cfg.maxLines = c.maxLines != 0 ? c.maxLines : defaultMaxLines;
    platform.fakeConsole.text.clear();
    const std::string before = Files();
    const std::string full = "Conference 5 is full: TWMSG05.DAT holds " + std::to_string(c.blocks) +
                             " blocks of 128 bytes, and a record can address only blocks 0 to 65535; "
                             "message not stored";
    if (c.stored) {
      ASSERT_EQ(Append(5, c.text), 0) << Console();
      PointerRecord r = ReadConference(dir.path(), 5).records.at(1);
      EXPECT_EQ(r.firstBlock(), 65534);
      EXPECT_EQ(r.blockCount(), 2);
      EXPECT_FALSE(Logged(full));
    } else {
      EXPECT_EQ(Append(5, c.text), -1);
      EXPECT_TRUE(Logged(full)) << Console();
      EXPECT_EQ(Files(), before);  // nothing of the message stays, not even a first part
      EXPECT_EQ(outcome.parts, 0);
    }
    Close();
  }
}

// ---- writes cut short

TEST_F(ConferenceAppenderFaultTest, WriteCutShortLeavesNothingOfTheMessage) {
  // A message of two parts: the data of both, then their records, then
  // their entries, each file in one write.
  const char* kFiles[] = {"DAT", "PTR", "IDX"};
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    MakeBase(5, 41, 1280);
    rt.cfg.maxLines = 2;
    platform.fakeConsole.text.clear();
    const std::string before = Files();
    platform.writeCalls = 0;
    platform.shortWriteAt = n;
    EXPECT_EQ(Append(5, "a\rb\rc\rd\r"), -1);
    platform.shortWriteAt = 0;
    EXPECT_TRUE(Logged("Problem writing " + BasePath(5, kFiles[n - 1]) + ": No space left on device")) << Console();
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(outcome.parts, 0);

    // The next message goes where this one would have gone.
    ASSERT_EQ(Append(5, "a\rb\rc\rd\r"), 0);
    Close();
    tw::testing::Conference c = ReadConference(dir.path(), 5);
    ExpectSound(c);
    ASSERT_EQ(c.records.size(), 3u);
    EXPECT_EQ(c.records[1].number(), 42);
    EXPECT_EQ(c.records[1].firstBlock(), 10);
    EXPECT_EQ(c.records[2].number(), 43);
  }
}

TEST_F(ConferenceAppenderFaultTest, FileThatCannotBeCutBackIsCompletedByTheNextAppend) {
  struct Case {
    int shortWrite;       // the write cut short: 2 the record, 3 the index entry
    const char* file;     // the file that then cannot be put back
    uint64_t end;         // its end before the message
    std::string repairs;  // what the next append logs before its message
  } cases[] = {
      {3, "IDX", 0, "Conference 5: TWMSG05.IDX ended in 8 bytes of an unfinished index entry; cut off"},
      {2, "PTR", 256, "Conference 5: TWMSG05.PTR ended in 128 bytes of an unfinished record; cut off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MakeBase(5, 41, 1280);
    platform.fakeConsole.text.clear();
    platform.writeCalls = 0;
    platform.shortWriteAt = c.shortWrite;
    platform.failTruncates = 1;
    EXPECT_EQ(Append(5, "One\r"), -1);
    platform.shortWriteAt = 0;
    EXPECT_TRUE(Logged("Unable to put " + BasePath(5, c.file) + " back to its end of " + std::to_string(c.end) +
                       " bytes: No space left on device"))
        << Console();
    // What was written before the file that stayed is kept: the blocks of
    // the record, the record of the entry.
    EXPECT_EQ(BaseBytes(5, "DAT").size(), 1280u + 256u);

    ASSERT_EQ(Append(5, "Two\r"), 0);
    EXPECT_TRUE(Logged(c.repairs)) << Console();
    ASSERT_EQ(Append(5, "Three\r"), 0);
    Close();
    tw::testing::Conference conf = ReadConference(dir.path(), 5);
    ExpectSound(conf);
    EXPECT_EQ(Lines(c.repairs), 1u);
    if (c.shortWrite == 3) {
      // The record of "One" stayed whole: its entry is made, once.
      EXPECT_EQ(Lines("Conference 5: #42 had no index entry, an append left unfinished; made from the record"), 1u);
      ASSERT_EQ(conf.records.size(), 4u);
      EXPECT_NE(conf.Text(conf.records[1]).find("One"), std::string::npos);
    } else {
      EXPECT_EQ(Lines("had no index entry"), 0u);
      ASSERT_EQ(conf.records.size(), 3u);
      EXPECT_EQ(conf.records[1].firstBlock(), 12);  // behind the blocks that stayed
    }
    EXPECT_NE(conf.Text(conf.records.back()).find("Three"), std::string::npos);
  }
}

// ---- records without their index entries

TEST_F(ConferenceAppenderFaultTest, MissingTrailingEntriesAreMadeFromTheirRecords) {
  const std::string seed = Record(1, 0, true), r2 = Record(2, 1), r3 = Record(3, 2), r4 = Record(4, 3);
  struct Case {
    const char* name;
    std::string ptr, idx;
    std::string logged;  // the repair line, or "" for none
    std::string idxBefore;  // the index file as it is before the new message's entry
  } cases[] = {
      {"a fresh seed base", seed, "", "", ""},
      {"the last record without its entry", seed + r2 + r3, EntryOf(r2), "#3 had no index entry", EntryOf(r2) + EntryOf(r3)},
      {"an index left empty behind the seed", seed + r2 + r3 + r4, "", "#2 to #4 had no index entry",
       EntryOf(r2) + EntryOf(r3) + EntryOf(r4)},
      {"a first record that is no seed", Record(1, 0), "", "", ""},
      {"the seed with its entry too", seed + r2, EntryOf(seed) + EntryOf(r2), "", EntryOf(seed) + EntryOf(r2)},
      {"an entry that names no record", seed + r2 + r3, EntryOf(Record(9, 0)), "",
       EntryOf(Record(9, 0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t records = c.ptr.size() / kPointerRecordSize;
    WriteFileBytes(BasePath(5, "PTR"), c.ptr);
    WriteFileBytes(BasePath(5, "DAT"), std::string(records * kBlockSize, '\0'));
    WriteFileBytes(BasePath(5, "IDX"), c.idx);
    platform.fakeConsole.text.clear();
    ASSERT_EQ(Append(5, "Hi\r"), 0);
    ASSERT_EQ(Append(5, "Again\r"), 0);
    Close();

    std::string ptr = BaseBytes(5, "PTR");
    ASSERT_EQ(ptr.size(), c.ptr.size() + 2 * kPointerRecordSize);
    const std::string added = EntryOf(ptr.substr(records * kPointerRecordSize, kPointerRecordSize)) +
                              EntryOf(ptr.substr((records + 1) * kPointerRecordSize, kPointerRecordSize));
    EXPECT_EQ(BaseBytes(5, "IDX"), c.idxBefore + added);
    if (c.logged.empty()) {
      EXPECT_EQ(Lines("had no index entry"), 0u) << Console();
    } else {
      EXPECT_EQ(Lines("Conference 5: " + c.logged + ", an append left unfinished; made from the record"), 1u)
          << Console();
    }
  }
}

}  // namespace
}  // namespace tw
