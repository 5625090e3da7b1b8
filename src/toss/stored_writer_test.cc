/*
 * Checks the numbered .MSG files that WriteStoredMessage makes in an area's directory: their
 * bytes, the choice of the next number, and what is left after a failure. Most tests go through
 * Store, which routes to the fixture's one area and calls the writer directly, past StoreMessage.
 * The last number used is kept per area in run.lastStoredNumbers, so calls within a test build on
 * each other. Storing does not sync, which is left to CommitStores.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "toss/testing/toss_fixture.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;

// Low byte first: 0x0100 becomes the bytes 00 01.
std::string U16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// The text must not be longer than the width, because the subtraction is unsigned and would wrap.
std::string Zeroed(const std::string& text, size_t width) { return text + std::string(width - text.size(), '\0'); }

class StoredWriterTest : public testing::TossFixture {
 protected:
  StoredWriterTest() : msgs(dir / "net/") {
    // EXPECT, because the fatal ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_EQ(mkdir(msgs.c_str(), 0755), 0);
    area = AddArea(AREA_STYLE_MSG | AREA_NETMAIL, 0, "1:234/5.0", 1, msgs);
  }

  int Store(const std::string& text) {
    RouteTo(area, text);
    return WriteStoredMessage(run);
  }

  std::string msgs;
  int area;
};

TEST_F(StoredWriterTest, HeaderAndTextByteForByte) {
  run.msg.origNode = 7;
  run.msg.destNode = 5;
  run.msg.origNet = 100;
  run.msg.destNet = 234;
  run.msg.cost = 3;
  run.msg.attribute = 0x0001 | 0x0080;  // private; the other bits are not kept
  // The zones differ, so that a header taking both from one address would show.
  run.packetDestination = FtnAddress{2, 234, 5, 0};
  run.messageOrigin = FtnAddress{1, 100, 7, 0};
  const std::string text = "\1MSGID: 1:100/7 1234\rHello\rSEEN-BY: 1/2\r";
  ASSERT_EQ(Store(text), 0);

  // The text fields take 36 + 36 + 72 + 20 = 164 bytes, and thirteen 16-bit values bring the
  // header to 190. The attribute is the twelfth of them, at offset 186.
  std::string expected = Zeroed("Jane Doe", 36) + Zeroed("All", 36) + Zeroed("Meeting", 72) +
                         Zeroed("07 Mar 94  14:03:09", 20) + U16(0) /* times read */ + U16(5) + U16(7) +
                         U16(3) + U16(100) + U16(234) + U16(2) /* destination zone: the packet's */ +
                         U16(1) /* originating zone */ + U16(0) + U16(0) + U16(0) + U16(0x0101) + U16(0);
  ASSERT_EQ(expected.size(), 190u);
  EXPECT_EQ(ReadFileBytes(msgs + "1.MSG"), expected + text);
}

TEST_F(StoredWriterTest, PublicMessageIsLocalOnly) {
  // This bit is dropped, and just the local bit, 0x0100, is written.
  run.msg.attribute = 0x0002;
  ASSERT_EQ(Store("Hi\r"), 0);
  EXPECT_EQ(ReadFileBytes(msgs + "1.MSG").substr(186, 2), U16(0x0100));
}

TEST_F(StoredWriterTest, NumbersInAnEmptyDirectory) {
  ASSERT_EQ(Store("one\r"), 0);
  ASSERT_EQ(Store("two\r"), 0);
  EXPECT_EQ(ReadFileBytes(msgs + "1.MSG").substr(190), "one\r");
  EXPECT_EQ(ReadFileBytes(msgs + "2.MSG").substr(190), "two\r");
  EXPECT_EQ(run.lastStoredNumbers[area], 2);
}

TEST_F(StoredWriterTest, NextNumberBehindTheHighestAndPastNewFiles) {
  WriteFileBytes(msgs + "5.MSG", "x");
  WriteFileBytes(msgs + "17.msg", "x");
  WriteFileBytes(msgs + "README.MSG", "x");
  WriteFileBytes(msgs + "99.TXT", "x");
  // README has no number and 99.TXT is no message, so 17 is the highest, in spite of its
  // lower-case extension.
  ASSERT_EQ(Store("a\r"), 0);
  EXPECT_TRUE(platform.Exists(msgs + "18.MSG"));
  // Made by another program meanwhile, in either letter case.
  WriteFileBytes(msgs + "19.MSG", "theirs");
  WriteFileBytes(msgs + "20.msg", "theirs");
  // The last number was 18, and 19 and 20 are taken, so the message becomes 21.
  ASSERT_EQ(Store("b\r"), 0);
  EXPECT_EQ(ReadFileBytes(msgs + "19.MSG"), "theirs");
  EXPECT_EQ(ReadFileBytes(msgs + "21.MSG").substr(190), "b\r");
  EXPECT_EQ(run.lastStoredNumbers[area], 21);
}

TEST_F(StoredWriterTest, EchomailOfAStoredOnlyAreaKeepsItsWholeText) {
  // The area has no base style, so no base copy is written and nothing cuts the text at the origin
  // line.
  int echo = AddArea(AREA_STYLE_MSG, -1, "ECHO", 1, msgs);
  const std::string text = "AREA:ECHO\rHi\r * Origin: x (1:100/7)\rSEEN-BY: 100/7\r\1PATH: 100/7\r";
  run.msg.text = text;
  ASSERT_EQ(RouteMessage(run), echo);
  ASSERT_EQ(StoreMessage(run), 0);
  EXPECT_EQ(ReadFileBytes(msgs + "1.MSG").substr(190), text);
}

TEST_F(StoredWriterTest, DirectoryThatCannotBeWrittenFailsTheStore) {
  rt.cfg.areas[area].msgDirectory = dir / "missing/";
  EXPECT_EQ(Store("a\r"), -1);
  EXPECT_TRUE(Logged("Problem opening " + dir.path() + "missing/1.MSG: No such file or directory"));
  // The number stays taken.
  EXPECT_EQ(run.lastStoredNumbers[area], 1);
}

TEST_F(StoredWriterTest, FailedWriteLeavesNoHalfMessage) {
  for (int failAt : {1, 2}) {  // the write refused, the write cut short
    // Starting the count again makes call 1 the first write of this round.
    platform.writeCalls = 0;
    platform.failWriteAt = failAt == 1 ? 1 : 0;
    platform.shortWriteAt = failAt == 2 ? 1 : 0;
    platform.fakeConsole.text.clear();
    EXPECT_EQ(Store("a\r"), -1) << failAt;
    // A failed number is not used again: the rounds fail on 1 and 2, and the message that succeeds
    // gets 3.
    std::string name = msgs + std::to_string(failAt) + ".MSG";
    EXPECT_TRUE(Logged("Problem writing " + name + ": No space left on device")) << Console();
    EXPECT_FALSE(platform.Exists(name));
  }
  platform.failWriteAt = 0;
  platform.shortWriteAt = 0;
  EXPECT_EQ(Store("a\r"), 0);
  EXPECT_TRUE(platform.Exists(msgs + "3.MSG"));
}

// A stored message is synced by the commit, with its directory after it;
// a sync that fails there fails the commit, so its packet is kept.
TEST_F(StoredWriterTest, CommitSyncsTheMessageThenItsDirectory) {
  std::vector<std::string> synced;
  platform.onSync = [&](const File& file) { synced.push_back(file.path()); };
  ASSERT_EQ(Store("a\r"), 0);
  EXPECT_TRUE(synced.empty());
  EXPECT_EQ(CommitStores(run), 0);
  // The order matters: the file's contents go to the disk before the directory entry that names
  // it.
  EXPECT_EQ(synced, (std::vector<std::string>{msgs + "1.MSG", msgs}));

  ASSERT_EQ(Store("b\r"), 0);
  platform.failSyncAt = platform.syncCalls + 1;
  EXPECT_EQ(CommitStores(run), -1);
  EXPECT_TRUE(Logged("Problem writing " + msgs + "2.MSG: No space left on device")) << Console();
}

TEST_F(StoredWriterTest, NameIsLoggedInDebugMode) {
  rt.cfg.debugMode = true;
  ASSERT_EQ(Store("a\r"), 0);
  EXPECT_TRUE(Logged("Opening *.MSG message " + msgs + "1.MSG"));
}

}  // namespace
}  // namespace tw::toss
