#pragma once
// A conference read back from its three files, and the rules every writer
// of the base keeps, for tests that look at what a program left there.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "common/msgbase/index_entry.h"
#include "common/msgbase/pointer_record.h"
#include "common/testing/fake_platform.h"

namespace tw::testing {

// One conference as the files hold it.
struct Conference {
  std::vector<PointerRecord> records;
  std::vector<IndexEntry> index;
  std::string dat;

  // The text of a record, line ends (01h) as stored.
  std::string Text(const PointerRecord& r) const {
    size_t from = static_cast<size_t>(r.firstBlock()) * kBlockSize;
    size_t length = static_cast<size_t>(r.blockCount()) * kBlockSize;
    if (from > dat.size()) return "";
    length = std::min(length, dat.size() - from);
    return DecodeBlocks(std::span(reinterpret_cast<const uint8_t*>(dat.data()) + from, length));
  }
  // Records behind the seed message.
  size_t tossed() const { return records.empty() ? 0 : records.size() - 1; }
  // Number of tossed records whose text holds needle.
  int Count(const std::string& needle) const {
    int n = 0;
    for (size_t i = 1; i < records.size(); ++i) n += Text(records[i]).find(needle) != std::string::npos;
    return n;
  }
};

// The rules every writer keeps: numbers rise by one from record to record,
// no two records share a block, every block lies inside the data file, and
// each record behind the seed has its index entry.
inline void ExpectSound(const Conference& c) {
  ASSERT_FALSE(c.records.empty());
  EXPECT_EQ(c.dat.size() % kBlockSize, 0u);
  EXPECT_EQ(c.index.size(), c.records.size() - 1);
  std::set<uint32_t> blocks;
  for (size_t k = 0; k < c.records.size(); ++k) {
    const PointerRecord& r = c.records[k];
    EXPECT_EQ(r.number(), c.records[0].number() + static_cast<int32_t>(k)) << "record " << k;
    for (uint32_t b = r.firstBlock(); b < uint32_t{r.firstBlock()} + r.blockCount(); ++b) {
      EXPECT_TRUE(blocks.insert(b).second) << "block " << b << " of record " << k << " used twice";
      EXPECT_LT(size_t{b} * kBlockSize, c.dat.size()) << "record " << k;
    }
    if (k >= 1 && k - 1 < c.index.size()) {
      EXPECT_EQ(EncodeIndexEntry(c.index[k - 1]), EncodeIndexEntry(IndexEntryFor(r))) << "record " << k;
    }
  }
}

// The conference's three files in messageDir as they stand.
inline Conference ReadConference(const std::string& messageDir, int conference) {
  Conference c;
  std::string ptr = ReadFileBytes(BaseFileName(messageDir, conference, BaseFile::kPtr));
  for (size_t at = 0; at + kPointerRecordSize <= ptr.size(); at += kPointerRecordSize) {
    c.records.push_back(PointerRecord::Decode(std::span<const uint8_t, kPointerRecordSize>(
        reinterpret_cast<const uint8_t*>(ptr.data()) + at, kPointerRecordSize)));
  }
  std::string idx = ReadFileBytes(BaseFileName(messageDir, conference, BaseFile::kIdx));
  for (size_t at = 0; at + kIndexEntrySize <= idx.size(); at += kIndexEntrySize) {
    c.index.push_back(DecodeIndexEntry(
        std::span<const uint8_t, kIndexEntrySize>(reinterpret_cast<const uint8_t*>(idx.data()) + at, kIndexEntrySize)));
  }
  c.dat = ReadFileBytes(BaseFileName(messageDir, conference, BaseFile::kDat));
  return c;
}

}  // namespace tw::testing
