// The conference appender: where a message's blocks, records and index
// entries go, what a failed write leaves, and appends of other writers
// between looking at the ends and locking them.

#include "common/msgbase/conference_appender.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "common/msgbase/base_files.h"
#include "common/msgbase/convert_text.h"
#include "common/testing/append_fixture.h"

namespace tw {
namespace {

using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;

std::string U16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string U32(uint32_t v) {
  return U16(static_cast<uint16_t>(v & 0xFFFF)) + U16(static_cast<uint16_t>(v >> 16));
}
// A length-prefixed field of the pointer record: length byte, text, zero bytes.
std::string Field(const std::string& text, size_t width) {
  return std::string(1, static_cast<char>(text.size())) + text + std::string(width - text.size(), '\0');
}
// One data block: count byte, text bytes, '$' filler.
std::string Block(uint8_t count, const std::string& text) {
  return std::string(1, static_cast<char>(count)) + text + std::string(127 - text.size(), '$');
}
std::string Reserved() {
  std::string r;
  for (int i = 0; i < 82; ++i) r.push_back(static_cast<char>(0xA0 + i));
  return r;
}

class ConferenceAppenderTest : public testing::AppendFixture {
 protected:
  // A record as the writer makes it for the fixture's message, behind a
  // last record made by MakeBase.
  std::string ExpectedRecord(uint16_t first, uint16_t count, uint32_t number) {
    return Field("03-07-94 14:03:09", 17) + Field("Jane Doe", 30) + Field("All", 30) + Field("All", 30) +
           Field("Meeting", 40) + std::string{1, 1, 0, 0, 0, 0, 0, 0} + U16(first) + U16(count) + U16(5) +
           U32(number) + U32(number) + Reserved();
  }
};

TEST_F(ConferenceAppenderTest, AppendsBehindRecord41AndBlock10) {
  MakeBase(5, 41, 1280);
  ASSERT_EQ(Append(5, "Line one\rLine two\rLine three\r"), 0);

  std::string ptr = BaseBytes(5, "PTR");
  ASSERT_EQ(ptr.size(), 512u);
  EXPECT_EQ(ptr.substr(256), ExpectedRecord(10, 2, 42));

  std::string dat = BaseBytes(5, "DAT");
  ASSERT_EQ(dat.size(), 1280u + 256u);
  EXPECT_EQ(dat.substr(0, 1280), std::string(1280, '#'));
  EXPECT_EQ(dat.substr(1280, 128), Block(28, "Line one\1Line two\1Line three\1"));
  std::string tossedBy = TossedByLine(kTosser, platform.now);
  EXPECT_EQ(dat.substr(1408), Block(static_cast<uint8_t>(tossedBy.size()), tossedBy + std::string(1, '\0')));

  EXPECT_EQ(BaseBytes(5, "IDX"), U32(0x64714768) + U32(0xFCAAC8C2) + U32(42) + U32(42));
  EXPECT_EQ(outcome.parts, 1);
}

TEST_F(ConferenceAppenderTest, BlockCountsAtTheBlockBoundary) {
  const std::string x60(60, 'x');
  struct Case {
    std::string text;
    std::string blocks;  // the text blocks, without the tossed-by block
  } cases[] = {
      // 128 bytes: a full block, then one that holds only the last line end.
      {x60 + "\r" + std::string(66, 'y') + "\r",
       Block(127, x60 + "\1" + std::string(66, 'y')) + Block(0, "\1")},
      // 127 bytes: one block whose count leaves out the line end.
      {x60 + "\r" + std::string(65, 'y') + "\r", Block(126, x60 + "\1" + std::string(65, 'y') + "\1")},
  };
  for (const Case& c : cases) {
    MakeBase(5, 1, 0);
    ASSERT_EQ(Append(5, c.text), 0);
    Close();
    std::string dat = BaseBytes(5, "DAT");
    ASSERT_EQ(dat.size(), c.blocks.size() + 128);
    EXPECT_EQ(dat.substr(0, c.blocks.size()), c.blocks);
    PointerRecord record = PointerRecord::Decode(
        std::span<const uint8_t, 256>(reinterpret_cast<const uint8_t*>(BaseBytes(5, "PTR").data()) + 256, 256));
    EXPECT_EQ(record.blockCount(), c.blocks.size() / 128 + 1);
    EXPECT_EQ(record.firstBlock(), 0);
  }
}

TEST_F(ConferenceAppenderTest, LongNamesAreCutAndTheIndexCheckRunsOn) {
  MakeBase(5, 41, 1280);
  record.from = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";  // 35 characters
  record.subject = std::string(60, 'S');
  ASSERT_EQ(Append(5, "Hi\r"), 0);
  std::string record = BaseBytes(5, "PTR").substr(256);
  EXPECT_EQ(record.substr(18, 31), std::string(1, 30) + "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
  EXPECT_EQ(record.substr(111, 41), std::string(1, 40) + std::string(40, 'S'));
  EXPECT_EQ(static_cast<uint8_t>(record[152]), 1);  // the subject did not spill
  // A name of the full 30 characters runs on into the to field.
  EXPECT_EQ(BaseBytes(5, "IDX").substr(0, 4), U32(0xBF1C91CB));
}

TEST_F(ConferenceAppenderTest, TwoPartsGetConsecutiveNumbers) {
  MakeBase(5, 41, 1280);
  rt.cfg.maxLines = 2;
  ASSERT_EQ(Append(5, "a\rb\rc\rd\r"), 0);

  std::string ptr = BaseBytes(5, "PTR");
  ASSERT_EQ(ptr.size(), 3u * 256u);
  // Part one: a text block, "Continued next message...", tossed-by.
  EXPECT_EQ(ptr.substr(256, 256), ExpectedRecord(10, 3, 42));
  // Part two starts behind it: its text block and the tossed-by line.
  EXPECT_EQ(ptr.substr(512), ExpectedRecord(13, 2, 43));

  std::string dat = BaseBytes(5, "DAT");
  ASSERT_EQ(dat.size(), 1280u + 5 * 128u);
  EXPECT_EQ(dat.substr(1280, 128), Block(5, "a\1b\1c\1"));
  EXPECT_EQ(dat.substr(1408, 128), Block(28, std::string(kContinuedNext) + std::string(1, '\0')));
  EXPECT_EQ(dat.substr(1664, 128), Block(39, std::string(kContinuedFrom) + "d\1"));

  std::string idx = BaseBytes(5, "IDX");
  std::string names = U32(0x64714768) + U32(0xFCAAC8C2);
  EXPECT_EQ(idx, names + U32(42) + U32(42) + names + U32(43) + U32(43));
  EXPECT_EQ(outcome.parts, 2);
}

TEST_F(ConferenceAppenderTest, FilesAreFoundWhateverTheirLetterCase) {
  MakeBase(5, 41, 1280);
  ASSERT_EQ(std::rename(BasePath(5, "IDX").c_str(), (dir / "twmsg05.idx").c_str()), 0);
  ASSERT_EQ(Append(5, "Hi\r"), 0);
  EXPECT_EQ(ReadFileBytes(dir / "twmsg05.idx").size(), 16u);
  EXPECT_FALSE(platform.Exists(BasePath(5, "IDX")));
}

TEST_F(ConferenceAppenderTest, FailedWriteFailsTheStoreNamingTheFile) {
  // The writes of a three-line message: its two blocks (text and
  // tossed-by line) in one, then the record and the index entry.
  // Whichever fails, the files are put back to their ends before the
  // message: no record stays without its entry or its blocks.
  struct Case {
    int failAt;
    const char* file;
  } cases[] = {{1, "DAT"}, {2, "PTR"}, {3, "IDX"}};
  for (const Case& c : cases) {
    MakeBase(5, 41, 1280);
    platform.writeCalls = 0;
    platform.failWriteAt = c.failAt;
    platform.fakeConsole.text.clear();
    EXPECT_EQ(Append(5, "a\rb\rc\r"), -1) << c.failAt;
    EXPECT_TRUE(Logged("Problem writing " + BasePath(5, c.file) + ": No space left on device")) << Console();
    EXPECT_EQ(BaseBytes(5, "PTR").size(), 256u) << c.failAt;
    EXPECT_EQ(BaseBytes(5, "DAT").size(), 1280u) << c.failAt;
    EXPECT_EQ(BaseBytes(5, "IDX").size(), 0u) << c.failAt;
    EXPECT_EQ(outcome.parts, 0) << c.failAt;
    Close();
  }
  platform.failWriteAt = 0;
}

TEST_F(ConferenceAppenderTest, LockHeldByAnotherProcessLeavesTheBaseUntouched) {
  MakeBase(5, 41, 1280);
  rt.cfg.sharingEnabled = true;
  rt.cfg.lockRetries = 1;
  const std::string before = BaseBytes(5, "PTR") + BaseBytes(5, "DAT") + BaseBytes(5, "IDX");

  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PosixPlatform own;
    auto dat = own.Open(BasePath(5, "DAT"), OpenMode::kReadWrite);
    bool locked = dat.ok() && own.LockRange(*dat, 2000, 10).ok();
    char c = locked ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  EXPECT_EQ(Append(5, "Hi\r"), -1);
  (void)!write(done[1], "x", 1);
  int status = 0;
  waitpid(child, &status, 0);

  EXPECT_TRUE(Logged("Unable to lock TWMsgDat of conference 5 at 1280, length 32767")) << Console();
  EXPECT_EQ(BaseBytes(5, "PTR") + BaseBytes(5, "DAT") + BaseBytes(5, "IDX"), before);
  EXPECT_EQ(outcome.parts, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

// Another writer's message, appended the way the suite appends.
void AppendForeignMessage(const std::string& ptrPath, const std::string& datPath, const std::string& idxPath,
                          uint32_t number, size_t blocks) {
  std::string ptr = ReadFileBytes(ptrPath);
  std::string dat = ReadFileBytes(datPath);
  std::string record(256, '\0');
  record[18] = 7;
  record.replace(19, 7, "Foreign");
  record.replace(160, 2, U16(static_cast<uint16_t>(dat.size() / 128)));
  record.replace(162, 2, U16(static_cast<uint16_t>(blocks)));
  record.replace(166, 4, U32(number));
  record.replace(170, 4, U32(number));
  record.replace(174, 1, "F");
  WriteFileBytes(ptrPath, ptr + record);
  WriteFileBytes(datPath, dat + std::string(128 * blocks, 'f'));
  WriteFileBytes(idxPath, ReadFileBytes(idxPath) + std::string(16, 'i'));
}

TEST_F(ConferenceAppenderTest, AppendBetweenLookingAndLockingIsSeen) {
  MakeBase(5, 41, 1280);
  rt.cfg.sharingEnabled = true;
  platform.refuseLocks = 1;  // the pointer range is refused once
  platform.onSleep = [&](int sleep) {
    if (sleep == 1) AppendForeignMessage(BasePath(5, "PTR"), BasePath(5, "DAT"), BasePath(5, "IDX"), 42, 2);
  };
  ASSERT_EQ(Append(5, "Hi\r"), 0);

  std::string ptr = BaseBytes(5, "PTR");
  ASSERT_EQ(ptr.size(), 768u);
  EXPECT_EQ(ptr.substr(512 + 166, 4), U32(43));
  EXPECT_EQ(ptr.substr(512 + 160, 2), U16(12));
  EXPECT_EQ(ptr[512 + 174], 'F');  // the reserved bytes of the record that is last now
  std::string dat = BaseBytes(5, "DAT");
  EXPECT_EQ(dat.size(), 1280u + 256u + 256u);
  EXPECT_EQ(dat.substr(1536, 3), std::string(1, 2) + "Hi");  // our text block behind the foreign ones
  EXPECT_EQ(BaseBytes(5, "IDX").size(), 32u);
}

TEST_F(ConferenceAppenderTest, EndMovedBeyondTheLockedRangeStartsAgain) {
  MakeBase(5, 41, 1280);
  rt.cfg.sharingEnabled = true;
  platform.refuseLocks = 1;
  platform.onSleep = [&](int sleep) {
    // 320 blocks: far more than the 32767 bytes locked from the old end.
    if (sleep == 1) AppendForeignMessage(BasePath(5, "PTR"), BasePath(5, "DAT"), BasePath(5, "IDX"), 42, 320);
  };
  ASSERT_EQ(Append(5, "Hi\r"), 0);
  std::string ptr = BaseBytes(5, "PTR");
  ASSERT_EQ(ptr.size(), 768u);
  EXPECT_EQ(ptr.substr(512 + 166, 4), U32(43));
  EXPECT_EQ(ptr.substr(512 + 160, 2), U16(330));
  EXPECT_EQ(BaseBytes(5, "DAT").size(), 1280u + 320u * 128u + 256u);
}

TEST_F(ConferenceAppenderTest, AppendBetweenTwoOfOurMessagesIsSeen) {
  // A few blocks land inside the ranges our last message's ends give; 320
  // go beyond them.
  for (size_t blocks : {2u, 320u}) {
    SCOPED_TRACE(blocks);
    MakeBase(5, 41, 1280);
    rt.cfg.sharingEnabled = true;
    ASSERT_EQ(Append(5, "One\r"), 0);
    AppendForeignMessage(BasePath(5, "PTR"), BasePath(5, "DAT"), BasePath(5, "IDX"), 43, blocks);
    ASSERT_EQ(Append(5, "Two\r"), 0);
    Close();

    std::string ptr = BaseBytes(5, "PTR");
    ASSERT_EQ(ptr.size(), 4 * 256u);
    EXPECT_EQ(ptr.substr(768 + 166, 4), U32(44));
    EXPECT_EQ(ptr.substr(768 + 160, 2), U16(static_cast<uint16_t>(12 + blocks)));
    std::string dat = BaseBytes(5, "DAT");
    ASSERT_EQ(dat.size(), 1280u + 256u + 128u * blocks + 256u);
    EXPECT_EQ(dat.substr(1536 + 128 * blocks, 4), std::string(1, 3) + "Two");
    EXPECT_EQ(BaseBytes(5, "IDX").size(), 48u);
  }
}

TEST_F(ConferenceAppenderTest, OutcomeTellsWhatWasWrittenAndWhereTheEndsAre) {
  // A message of two parts behind record 41: both counted, the last
  // number 43, and the next append told the ends and that no entry is missing.
  MakeBase(5, 41, 1280);
  rt.cfg.maxLines = 2;
  ASSERT_EQ(Append(5, "a\rb\rc\rd\r"), 0);
  EXPECT_EQ(outcome.parts, 2);
  EXPECT_EQ(outcome.lastNumber, 43);
  EXPECT_TRUE(outcome.wrote);
  const uint64_t ptrEnd = BaseBytes(5, "PTR").size(), idxEnd = BaseBytes(5, "IDX").size();
  ASSERT_TRUE(outcome.next.ends.has_value());
  EXPECT_EQ(*outcome.next.ends, (std::array<uint64_t, 3>{ptrEnd, BaseBytes(5, "DAT").size(), idxEnd}));
  EXPECT_EQ(outcome.next.indexWhole, (std::array<uint64_t, 2>{ptrEnd, idxEnd}));

  // A write that fails: nothing counted, the files written and put back,
  // and the hint handed on as it came in, less the index check.
  const auto before = outcome.next.ends;
  platform.writeCalls = 0;
  platform.failWriteAt = 1;
  EXPECT_EQ(Append(5, "e\r"), -1);
  platform.failWriteAt = 0;
  EXPECT_EQ(outcome.result, AppendOutcome::Result::kFailed);
  EXPECT_EQ(outcome.parts, 0);
  EXPECT_TRUE(outcome.wrote);
  EXPECT_EQ(outcome.next.ends, before);
  EXPECT_FALSE(outcome.next.indexWhole.has_value());
  EXPECT_EQ(BaseBytes(5, "PTR").size(), ptrEnd);
}

TEST_F(ConferenceAppenderTest, PointerFileWithoutAWholeRecordIsNoRecord) {
  // Nothing is locked, written or cut: the caller decides what such a
  // conference means for its run.
  for (size_t ptrBytes : {0u, 100u, 255u}) {
    SCOPED_TRACE(ptrBytes);
    Close();
    MakeBase(5, 41, 1280);
    WriteFileBytes(BasePath(5, "PTR"), std::string(ptrBytes, '\0'));
    platform.fakeConsole.text.clear();
    EXPECT_EQ(Append(5, "Hi\r"), -1);
    EXPECT_EQ(outcome.result, AppendOutcome::Result::kNoRecord);
    EXPECT_FALSE(outcome.wrote);
    EXPECT_EQ(outcome.parts, 0);
    EXPECT_TRUE(Logged("Seek Error")) << Console();
    EXPECT_EQ(BaseBytes(5, "DAT").size(), 1280u);
    EXPECT_EQ(BaseBytes(5, "PTR").size(), ptrBytes);
  }
}

TEST(ConvertPacketDate, FieldsOfTheRecordDate) {
  struct Case {
    const char* date;
    const char* expected;
  } cases[] = {
      {"07 Mar 94  14:03:09", "03-07-94 14:03:09"},
      {"31 Dec 99  23:59:59", "12-31-99 23:59:59"},
      {"01 Jan 00  00:00:00", "01-01-00 00:00:00"},
      {"07 mar 94  14:03:09", "13-07-94 14:03:09"},  // month names compared exactly
      {"Mon  7 Mar 94 14:03", "13-Mo-Ma 94:03:00"},  // a form beginning with the weekday
      {"", "13-- 00:00:00"},
      {"01 Jan 94  999:99999:1", "01-01-94 999:-310"},  // never beyond 17 characters
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertPacketDate(c.date), c.expected) << c.date;
}

}  // namespace
}  // namespace tw
