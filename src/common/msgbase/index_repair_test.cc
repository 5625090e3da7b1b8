// Completing index entries of trailing records, directly on the files.

#include "common/msgbase/index_repair.h"

#include <gtest/gtest.h>

#include <string>

#include "common/msgbase/base_files.h"
#include "common/msgbase/index_entry.h"
#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::FakePlatform;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;

class IndexRepairTest : public ::testing::Test {
 protected:
  IndexRepairTest() : rt(platform, "TTOS") { rt.cfg.messageDir = dir.path(); }

  static PointerRecord Record(uint32_t number) {
    PointerRecord r;
    r.SetText(ptr::kFrom, ptr::kNameWidth, "From " + std::to_string(number));
    r.SetText(ptr::kTo, ptr::kNameWidth, "All");
    r.SetByte(ptr::kSeed, number == 1 ? 1 : 0);
    r.SetU32(ptr::kNumber, number);
    r.SetU32(ptr::kNumber2, number);
    return r;
  }
  // Pointer file of the seed and #2 to #records; index entries for #2 to #indexed.
  void Make(uint32_t records, uint32_t indexed) {
    std::string ptr, idx;
    for (uint32_t n = 1; n <= records; ++n) {
      const PointerRecord r = Record(n);
      ptr.append(r.Encode().begin(), r.Encode().end());
    }
    for (uint32_t n = 2; n <= indexed; ++n) {
      auto e = EncodeIndexEntry(IndexEntryFor(Record(n)));
      idx.append(e.begin(), e.end());
    }
    WriteFileBytes(Path(BaseFile::kPtr), ptr);
    WriteFileBytes(Path(BaseFile::kIdx), idx);
  }
  std::string Path(BaseFile which) const { return BaseFileName(dir.path(), 5, which); }
  // One completion as an appender makes it, with the files as they stand.
  int Complete(bool& whole) {
    auto ptr = platform.Open(Path(BaseFile::kPtr), OpenMode::kReadWrite);
    auto idx = platform.Open(Path(BaseFile::kIdx), OpenMode::kReadWrite);
    HeldEnds ends{*platform.Size(*ptr), *platform.Size(*idx)};
    const uint64_t before = ends.idx;
    int rc = CompleteIndex(rt, 5, *ptr, Path(BaseFile::kPtr), *idx, Path(BaseFile::kIdx),
                           Record(static_cast<uint32_t>(ends.ptr / kPointerRecordSize)), ends, &whole);
    EXPECT_EQ(ReadFileBytes(Path(BaseFile::kIdx)).size(), ends.idx) << "ends.idx moved by what was written";
    EXPECT_GE(ends.idx, before);
    return rc;
  }
  std::string Expected(uint32_t records) const {
    std::string idx;
    for (uint32_t n = 2; n <= records; ++n) {
      auto e = EncodeIndexEntry(IndexEntryFor(Record(n)));
      idx.append(e.begin(), e.end());
    }
    return idx;
  }

  ScratchDir dir;
  FakePlatform platform;
  Runtime rt;
};

TEST_F(IndexRepairTest, LongGapIsCompletedOverSeveralAppendsThenNothingIsLeft) {
  const uint32_t records = kMostEntriesCompleted + 10;  // the seed, #2 to #1034, none indexed
  Make(records, 1);
  bool whole = true;
  ASSERT_EQ(Complete(whole), 0);
  EXPECT_FALSE(whole);
  EXPECT_NE(platform.fakeConsole.text.find("Conference 5: #2 to #1025 had no index entry"), std::string::npos)
      << platform.fakeConsole.text;
  ASSERT_EQ(Complete(whole), 0);
  EXPECT_TRUE(whole);
  EXPECT_NE(platform.fakeConsole.text.find("Conference 5: #1026 to #1034 had no index entry"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Path(BaseFile::kIdx)), Expected(records));

  platform.fakeConsole.text.clear();
  ASSERT_EQ(Complete(whole), 0);
  EXPECT_TRUE(whole);
  EXPECT_EQ(platform.fakeConsole.text, "");
  EXPECT_EQ(ReadFileBytes(Path(BaseFile::kIdx)), Expected(records));
}

TEST_F(IndexRepairTest, FailedWriteIsReportedUnderTheFilesName) {
  Make(4, 2);
  platform.failWriteAt = 1;
  bool whole = true;
  EXPECT_EQ(Complete(whole), -1);
  EXPECT_FALSE(whole);
  EXPECT_NE(platform.fakeConsole.text.find("Problem writing " + Path(BaseFile::kIdx) + ": No space left on device"),
            std::string::npos)
      << platform.fakeConsole.text;
  EXPECT_EQ(platform.fakeConsole.text.find("had no index entry"), std::string::npos);
}

}  // namespace
}  // namespace tw
