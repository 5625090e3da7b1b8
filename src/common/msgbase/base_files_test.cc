#include "common/msgbase/base_files.h"

#include <gtest/gtest.h>

#include "common/log/log.h"
#include "common/msgbase/data_blocks.h"
#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::FakePlatform;
using testing::ReadFileBytes;
using testing::ScratchDir;

std::string Record(char fill) { return std::string(kPointerRecordSize, fill); }

std::string Block(std::string_view text) {
  auto block = EncodeBlock(text, static_cast<uint8_t>(text.size()));
  return std::string(block.begin(), block.end());
}

// Reads and rewrites of existing records and texts, each under a lock of
// exactly its range: a neighbour's lock held by another handle is no
// obstacle, a lock on the range itself is.
class BaseAccessTest : public ::testing::Test {
 protected:
  BaseAccessTest() : rt(platform, "TSCN") {
    rt.cfg.sharingEnabled = true;
    rt.cfg.lockRetries = 1;
    testing::WriteFileBytes(dir / "TWMSG01.PTR", Record('a') + Record('b') + Record('c'));
    testing::WriteFileBytes(dir / "TWMSG01.DAT", Block("one\x01") + Block("two") + Block("three\x01") + Block("four"));
    ptr = Open("TWMSG01.PTR");
    dat = Open("TWMSG01.DAT");
  }
  File Open(const std::string& name) {
    auto opened = platform.Open(dir / name, OpenMode::kReadWrite);
    EXPECT_TRUE(opened.ok());
    return opened.ok() ? std::move(*opened) : File();
  }
  // Another handle of name holding [offset, offset + length).
  File HeldElsewhere(const std::string& name, uint32_t offset, uint32_t length) {
    File other = Open(name);
    EXPECT_TRUE(platform.PosixPlatform::LockRange(other, offset, length).ok());
    return other;
  }

  ScratchDir dir;
  FakePlatform platform;
  Runtime rt;
  File ptr, dat;
};

TEST_F(BaseAccessTest, ReadPointerRecordLocksOnlyItsRecord) {
  File other = HeldElsewhere("TWMSG01.PTR", 256, 256);
  auto first = ReadPointerRecord(rt, ptr, 0);
  auto last = ReadPointerRecord(rt, ptr, 2);
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->Byte(0), 'a');
  EXPECT_EQ(first->Byte(255), 'a');
  EXPECT_EQ(last->Byte(0), 'c');
  EXPECT_FALSE(ReadPointerRecord(rt, ptr, 1));
  EXPECT_FALSE(rt.heldLock.held);
  EXPECT_EQ(platform.unlockCalls, 2) << "the two reads unlocked, the refused one had nothing to unlock";
}

TEST_F(BaseAccessTest, RecordThatIsNotWholeIsNotRead) {
  testing::WriteFileBytes(dir / "TWMSG01.PTR", Record('a') + "short");
  EXPECT_FALSE(ReadPointerRecord(rt, ptr, 1));
  EXPECT_FALSE(ReadPointerRecord(rt, ptr, 5));
  EXPECT_FALSE(ReadPointerRecord(rt, ptr, 0xFFFFFFFFu));
  EXPECT_FALSE(rt.heldLock.held);
}

TEST_F(BaseAccessTest, RewriteChangesOnlyItsRecord) {
  auto record = ReadPointerRecord(rt, ptr, 1);
  ASSERT_TRUE(record);
  record->SetByte(ptr::kSent, 1);
  File other = HeldElsewhere("TWMSG01.PTR", 0, 256);
  EXPECT_EQ(RewritePointerRecord(rt, ptr, 1, *record), 0);
  std::string b = Record('b');
  b[ptr::kSent] = 1;
  EXPECT_EQ(ReadFileBytes(dir / "TWMSG01.PTR"), Record('a') + b + Record('c'));
  EXPECT_FALSE(rt.heldLock.held);
}

TEST_F(BaseAccessTest, RewriteThatCannotLockWritesNothing) {
  File other = HeldElsewhere("TWMSG01.PTR", 511, 1);
  EXPECT_NE(RewritePointerRecord(rt, ptr, 1, PointerRecord()), 0);
  EXPECT_EQ(ReadFileBytes(dir / "TWMSG01.PTR"), Record('a') + Record('b') + Record('c'));
}

TEST_F(BaseAccessTest, ReadMessageTextLocksOnlyItsBlocks) {
  File other = HeldElsewhere("TWMSG01.DAT", 0, 128);
  bool endedEarly = true;
  EXPECT_EQ(ReadMessageText(rt, dat, 1, 2, LockPolicy::kWhenSharing, &endedEarly), "twothree\x01");
  EXPECT_FALSE(endedEarly);
  EXPECT_FALSE(ReadMessageText(rt, dat, 0, 2));
  EXPECT_FALSE(rt.heldLock.held);
}

TEST_F(BaseAccessTest, TextBeyondTheDataFileEndsEarly) {
  testing::WriteFileBytes(dir / "TWMSG01.DAT", Block("one\x01") + Block("two").substr(0, 100));
  bool endedEarly = false;
  EXPECT_EQ(ReadMessageText(rt, dat, 0, 3, LockPolicy::kWhenSharing, &endedEarly), "one\x01");
  EXPECT_TRUE(endedEarly);
}

TEST_F(BaseAccessTest, EmptyTextTakesNoLock) {
  EXPECT_EQ(ReadMessageText(rt, dat, 3, 0), "");
  EXPECT_EQ(platform.lockCalls, 0);
}

}  // namespace
}  // namespace tw
