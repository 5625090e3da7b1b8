// twbase post: a message appended as the board appends one written on it,
// by the suite's conference appender and under its locks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/base_check.h"
#include "base/testing/base_builder.h"
#include "base/testing/base_fixture.h"
#include "common/msgbase/index_entry.h"
#include "common/testing/lock_child.h"

namespace tw::base {
namespace {

using testing::Ran;

std::string Block(uint8_t count, const std::string& text) {
  return std::string(1, static_cast<char>(count)) + text + std::string(127 - text.size(), '$');
}

class PostTest : public testing::BaseFixture {
 protected:
  PointerRecord Record(size_t k) const {
    std::string ptr = File(5, BaseFile::kPtr);
    EXPECT_GE(ptr.size(), (k + 1) * kPointerRecordSize);
    ptr.resize(std::max(ptr.size(), (k + 1) * kPointerRecordSize));
    return PointerRecord::Decode(std::span<const uint8_t, kPointerRecordSize>(
        reinterpret_cast<const uint8_t*>(ptr.data()) + k * kPointerRecordSize, kPointerRecordSize));
  }
  ConferenceImage Image() const {
    return {File(5, BaseFile::kPtr), File(5, BaseFile::kDat), File(5, BaseFile::kIdx)};
  }
  Ran Post(const std::string& text, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"post", "DIR", "5", "--from", "Jane Doe", "--to", "Joe Sysop",
                                     "--subject", "<NM>C2:250/1 Meeting", "--text", text};
    args.insert(args.end(), more.begin(), more.end());
    return Run(args);
  }
};

TEST_F(PostTest, MissingConferenceIsSeededThenTheMessageAppended) {
  Ran ran = Post("Hello\nsecond line\n", {"--private", "--kill-sent"});
  ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
  EXPECT_EQ(ran.out, "Conference 5 created with its seed message.\nMessage #2 posted in conference 5.\n");

  // The seed, as the editor writes it; then the message, as the board keeps one written on it.
  EXPECT_EQ(Record(0).subject(), "Seed Message");
  EXPECT_EQ(Record(0).Byte(ptr::kSeed), 1);
  PointerRecord r = Record(1);
  EXPECT_EQ(r.number(), 2);
  EXPECT_EQ(r.date(), "03-07-26 14:03:09");  // the fake clock
  EXPECT_EQ(r.fromName(), "Jane Doe");
  EXPECT_EQ(r.toName(), "Joe Sysop");
  EXPECT_EQ(r.Text(ptr::kTo2, ptr::kNameWidth), "Joe Sysop");
  EXPECT_EQ(r.subject(), "<NM>C2:250/1 Meeting");
  EXPECT_EQ(r.Byte(ptr::kNetmail), 1);
  EXPECT_EQ(r.Byte(ptr::kSent), 0);
  EXPECT_EQ(r.Byte(ptr::kPrivate), 1);
  EXPECT_EQ(r.Byte(ptr::kKillSent), 1);
  EXPECT_EQ(r.Byte(ptr::kNoExport), 0);
  EXPECT_EQ(r.conference(), 5);
  EXPECT_EQ(r.firstBlock(), 1);
  EXPECT_EQ(r.blockCount(), 1);
  // No tossed-by line: one block, its count leaving out the last line end.
  EXPECT_EQ(File(5, BaseFile::kDat).substr(128), Block(17, "Hello\1second line\1"));
  auto entry = EncodeIndexEntry(IndexEntryFor(r));
  EXPECT_EQ(File(5, BaseFile::kIdx), std::string(entry.begin(), entry.end()));
  EXPECT_TRUE(FindFaults(5, Image()).empty());
}

TEST_F(PostTest, AppendsBehindWhatIsThere) {
  testing::BaseBuilder(5).Seed().Add({}).Add({}).WriteTo(dir.path());
  const std::string before = File(5, BaseFile::kDat);
  Ran ran = Post("x");
  ASSERT_EQ(ran.code, 0) << ran.out;
  EXPECT_EQ(ran.out, "Message #4 posted in conference 5.\n");
  EXPECT_EQ(Record(3).firstBlock(), 3);
  EXPECT_EQ(Record(3).Byte(ptr::kPrivate), 0);
  EXPECT_EQ(Record(3).Byte(ptr::kKillSent), 0);
  EXPECT_EQ(File(5, BaseFile::kDat), before + Block(1, "x\1"));
  EXPECT_TRUE(FindFaults(5, Image()).empty());
}

TEST_F(PostTest, RecordLeftWithoutItsEntryIsCompletedFirst) {
  // A writer stopped between the record of #3 and its entry.
  testing::BaseBuilder(5).Seed().Add({}).Add({}).WriteTo(dir.path());
  const std::string entries = File(5, BaseFile::kIdx);
  ASSERT_EQ(entries.size(), 2 * kIndexEntrySize);
  tw::testing::WriteFileBytes(BaseFileName(dir.path(), 5, BaseFile::kIdx), entries.substr(0, kIndexEntrySize));
  ASSERT_FALSE(FindFaults(5, Image()).empty());

  Ran ran = Post("x");
  ASSERT_EQ(ran.code, 0) << ran.out;
  EXPECT_NE(ran.out.find(" TBAS Conference 5: #3 had no index entry, an append left unfinished; made from the record\r\n"),
            std::string::npos)
      << ran.out;
  EXPECT_EQ(File(5, BaseFile::kIdx).substr(0, 2 * kIndexEntrySize), entries);
  EXPECT_TRUE(FindFaults(5, Image()).empty());
  ran = Post("y");
  EXPECT_EQ(ran.out.find("had no index entry"), std::string::npos) << ran.out;
  EXPECT_TRUE(FindFaults(5, Image()).empty());
}

TEST_F(PostTest, FullConferenceTakesNoMore) {
  testing::BaseBuilder(5).Seed().WriteTo(dir.path());
  std::filesystem::resize_file(BaseFileName(dir.path(), 5, BaseFile::kDat), 65536 * kBlockSize);
  const std::string before = File(5, BaseFile::kPtr) + File(5, BaseFile::kIdx);
  Ran ran = Post("x");
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.out.find(" TBAS Conference 5 is full: TWMSG05.DAT holds 65536 blocks of 128 bytes, and a record can "
                         "address only blocks 0 to 65535; message not stored\r\n"),
            std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("Nothing posted in conference 5 (see the log).\n"), std::string::npos);
  EXPECT_EQ(File(5, BaseFile::kPtr) + File(5, BaseFile::kIdx), before);
  EXPECT_EQ(File(5, BaseFile::kDat).size(), 65536 * kBlockSize);
  EXPECT_TRUE(FindFaults(5, Image()).empty());
}

TEST_F(PostTest, MessageThatCannotBeSyncedIsToldAndFails) {
  // The three files are synced in turn, data, pointer and index file;
  // whichever fails is named, and the others are synced all the same.
  struct Case {
    int failSyncAt;
    BaseFile file;
  } cases[] = {{1, BaseFile::kDat}, {2, BaseFile::kPtr}, {3, BaseFile::kIdx}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failSyncAt);
    testing::BaseBuilder(5).Seed().WriteTo(dir.path());
    platform.syncCalls = 0;
    platform.failSyncAt = c.failSyncAt;
    Ran ran = Post("x");
    EXPECT_EQ(ran.code, 1);
    EXPECT_NE(ran.out.find(" TBAS Problem writing " + BaseFileName(dir.path(), 5, c.file) +
                           ": No space left on device\r\n(error)"),
              std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("Message #2 posted in conference 5, but it could not be committed to the disk.\n"),
              std::string::npos)
        << ran.out;
    EXPECT_EQ(platform.syncCalls, 3);
    EXPECT_TRUE(FindFaults(5, Image()).empty());
  }
  platform.failSyncAt = 0;
}

TEST_F(PostTest, LineEndsOfAFileBecomeTheBasesLineEnds) {
  tw::testing::WriteFileBytes(dir / "text.txt", "one\r\ntwo\nthree");
  Ran ran = Run({"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", "Hi", "--file", dir / "text.txt",
                 "--echo"});
  ASSERT_EQ(ran.code, 0) << ran.out << ran.err;
  EXPECT_EQ(File(5, BaseFile::kDat).substr(128), Block(13, "one\1two\1three\1"));
}

TEST_F(PostTest, TextsThatCannotBePostedWhole) {
  tw::testing::WriteFileBytes(dir / "big.txt", std::string(40000, 'b'));
  tw::testing::WriteFileBytes(dir / "zero.txt", std::string("a\0b", 3));
  struct Case {
    std::vector<std::string> text;
    std::string err;
  } cases[] = {
      {{"--file", dir / "zero.txt"}, "twbase: the text holds a zero byte, which would end it there; nothing posted\n"},
      {{"--text", std::string(16383, 'x')}, "twbase: the text holds more than 16383 characters; nothing posted\n"},
      {{"--file", dir / "big.txt"}, "twbase: " + (dir / "big.txt") + " holds more than a message can; nothing posted\n"},
      {{"--file", dir / "none.txt"}, "twbase: unable to read " + (dir / "none.txt")},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", "Hi", "--echo"};
    args.insert(args.end(), c.text.begin(), c.text.end());
    Ran ran = Run(args);
    EXPECT_EQ(ran.code, 2) << c.err;
    EXPECT_EQ(ran.err.substr(0, c.err.size()), c.err);
    EXPECT_FALSE(std::filesystem::exists(BaseFileName(dir.path(), 5, BaseFile::kPtr))) << c.err;
  }
  // The longest text that fits: 16382 characters and the line end added.
  EXPECT_EQ(Post(std::string(16382, 'x')).code, 0);
}

TEST_F(PostTest, NetmailNeedsItsDestinationInTheSubject) {
  for (const char* subject : {"Meeting", "<NM>0:250/1 x", "X2:250/1 x", ""}) {
    Ran ran = Run({"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", subject, "--text", "x"});
    EXPECT_EQ(ran.code, 2) << subject;
    EXPECT_NE(ran.err.find("a netmail subject begins with its destination"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(BaseFileName(dir.path(), 5, BaseFile::kPtr)));
  for (const char* subject : {"<nm>h1:2/3 Test", "2:250/1", "I1:2/0 x"}) {
    EXPECT_EQ(Run({"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", subject, "--text", "x"}).code, 0)
        << subject;
  }
  EXPECT_EQ(Run({"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", "Meeting", "--text", "x", "--echo"})
                .code,
            0);
}

TEST_F(PostTest, HalfAConferenceIsNotCompleted) {
  testing::BaseBuilder(5).Seed().WriteTo(dir.path());
  std::filesystem::remove(BaseFileName(dir.path(), 5, BaseFile::kDat));
  Ran ran = Post("x");
  EXPECT_EQ(ran.code, 1);
  EXPECT_EQ(ran.out, "TWMSG05.DAT is missing while TWMSG05.PTR is there; nothing posted.\n");
  EXPECT_EQ(File(5, BaseFile::kPtr).size(), kPointerRecordSize);
}

TEST_F(PostTest, MissingIndexFileIsMadeAsTheBoardMakesIt) {
  ConferenceImage seeded = testing::BaseBuilder(5).Seed().Image();
  seeded.idx.reset();
  testing::BaseBuilder(5).WriteTo(dir.path(), seeded);
  Ran ran = Post("x");
  ASSERT_EQ(ran.code, 0);
  EXPECT_EQ(ran.out,
            "(TWMSG05.IDX was missing; an empty one was made, as the board makes it)\n"
            "Message #2 posted in conference 5.\n");
  EXPECT_EQ(File(5, BaseFile::kIdx).size(), kIndexEntrySize);
}

TEST_F(PostTest, PointerFileWithoutRecord) {
  testing::BaseBuilder(5).Seed().WriteTo(dir.path());
  tw::testing::WriteFileBytes(BaseFileName(dir.path(), 5, BaseFile::kPtr), "");
  Ran ran = Post("x");
  EXPECT_EQ(ran.code, 1);
  EXPECT_NE(ran.out.find(" TBAS Seek Error\r\n"), std::string::npos);
  EXPECT_NE(ran.out.find("Nothing posted in conference 5 (see the log).\n"), std::string::npos);
  EXPECT_EQ(File(5, BaseFile::kDat).size(), kBlockSize);
}

// Another program appending to the conference holds the ends: nothing is
// written until it lets go.
TEST_F(PostTest, WaitsForTheAppendLockOfAnotherProgram) {
  testing::BaseBuilder(5).Seed().Add({}).WriteTo(dir.path());
  const std::string ptrBefore = File(5, BaseFile::kPtr);
  const std::string datBefore = File(5, BaseFile::kDat);
  tw::testing::ChildLock other(BaseFileName(dir.path(), 5, BaseFile::kDat), static_cast<uint32_t>(datBefore.size()),
                              32767);
  ASSERT_TRUE(other.locked());

  Ran refused = Post("x");
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.out.find("Unable to lock TWMsgDat of conference 5"), std::string::npos) << refused.out;
  EXPECT_EQ(File(5, BaseFile::kPtr), ptrBefore);
  EXPECT_EQ(File(5, BaseFile::kDat), datBefore);
  EXPECT_EQ(File(5, BaseFile::kIdx).size(), kIndexEntrySize);
  EXPECT_FALSE(platform.sleeps.empty());  // it retried before giving up

  other.Release();
  Ran posted = Post("x");
  EXPECT_EQ(posted.code, 0) << posted.out;
  EXPECT_EQ(Record(2).number(), 3);
  EXPECT_TRUE(FindFaults(5, Image()).empty());
}

TEST_F(PostTest, WithAConfigurationThePostIsLogged) {
  tw::testing::WriteFileBytes(dir / "twts.cfg", "VERSION 4.0\nSysop Joe Sysop\nTarnwick " + dir.path() +
                                                   "\nLOGFILE " + (dir / "tw.log") + "\nArea 2 1 5 FIVE\n");
  Ran ran = Run({"-C" + (dir / "twts.cfg"), "post", "DIR", "5", "--from", "Jane Doe", "--to", "All", "--subject",
                 "Hi", "--text", "x", "--echo"});
  ASSERT_EQ(ran.code, 0) << ran.out;
  EXPECT_EQ(tw::testing::ReadFileBytes(dir / "tw.log"),
            "* 07 Mar 14:03:09 TBAS Posted message #2 in conference 5 from Jane Doe to All\r\n");
  EXPECT_EQ(Record(0).toName(), "Joe Sysop");  // the seed is addressed to the sysop

  tw::testing::WriteFileBytes(dir / "old.cfg", "VERSION 3.0\n");
  Ran old = Run({"-C" + (dir / "old.cfg"), "post", "DIR", "5", "--from", "A", "--to", "B", "--subject", "Hi",
                 "--text", "x", "--echo"});
  EXPECT_EQ(old.code, 1);
  EXPECT_NE(old.out.find("This is not a Version 4 Config File"), std::string::npos);
}

// With a configuration, only its areas' conferences take posts; --create
// is the way into another one.
TEST_F(PostTest, ConferenceThatNoAreaHasIsRefusedUnlessCreateIsGiven) {
  tw::testing::WriteFileBytes(dir / "twts.cfg", "VERSION 4.0\nPrimary 1:100/1\nTarnwick " + dir.path() +
                                                   "\nArea 2 1 5 FIVE\nArea 4 6 /msg/ SIX\n");
  auto post = [&](const std::string& conference, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"-C", dir / "twts.cfg", "post", conference, "--from", "A", "--to", "B",
                                     "--subject", "Hi", "--text", "x", "--echo"};
    args.insert(args.end(), more.begin(), more.end());
    return Run(args);
  };
  // Conference 6 is not in the message base: the area keeps its mail as *.MSG files only.
  for (const char* conference : {"6", "7"}) {
    Ran refused = post(conference);
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.err, "twbase: no area of " + (dir / "twts.cfg") + " is conference " + conference +
                               "; nothing posted\n"
                               "        (--create posts there all the same, making the conference when it is "
                               "missing)\n");
    EXPECT_EQ(refused.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(BaseFileName(dir.path(), 6, BaseFile::kPtr)));
  EXPECT_FALSE(std::filesystem::exists(BaseFileName(dir.path(), 7, BaseFile::kPtr)));

  Ran created = post("7", {"--create"});
  EXPECT_EQ(created.code, 0) << created.err;
  EXPECT_EQ(created.out, "Conference 7 created with its seed message.\nMessage #2 posted in conference 7.\n");
  Ran named = post("5");
  EXPECT_EQ(named.code, 0) << named.err;
  EXPECT_EQ(named.out, "Conference 5 created with its seed message.\nMessage #2 posted in conference 5.\n");
  EXPECT_EQ(File(5, BaseFile::kDat).substr(128), Block(1, "x\1"));
  // Without a configuration there are no areas to hold it to.
  EXPECT_EQ(Run({"post", "DIR", "8", "--from", "A", "--to", "B", "--subject", "Hi", "--text", "x", "--echo"}).code,
            0);
}

TEST_F(PostTest, TextFromTheStandardInput) {
  struct Case {
    const char* name;
    bool terminal;
    std::string input;
    std::vector<std::string> more;
    std::string block;  // the message's data block, or empty when refused
    std::string err;
  } cases[] = {
      {"piped in", false, "one\r\ntwo\n", {}, Block(7, "one\1two\1"), ""},
      {"--file - from a pipe", false, "piped", {"--file", "-"}, Block(5, "piped\1"), ""},
      {"--file - from the terminal", true, "typed\n", {"--file", "-"}, Block(5, "typed\1"), ""},
      {"--file - empty", false, "", {"--file", "-"}, Block(0, "\1"), ""},
      {"--text wins over the pipe", false, "piped", {"--text", "given"}, Block(5, "given\1"), ""},
      {"nothing piped in", false, "", {}, "",
       "twbase: no text on the standard input; give --text or --file (--text \"\" for an empty message)\n"},
      {"too much piped in", false, std::string(40000, 'b'), {}, "",
       "twbase: the standard input holds more than a message can; nothing posted\n"},
      {"a zero byte", false, std::string("a\0b", 3), {}, "",
       "twbase: the text holds a zero byte, which would end it there; nothing posted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(BaseFileName(dir.path(), 5, BaseFile::kPtr));
    std::filesystem::remove(BaseFileName(dir.path(), 5, BaseFile::kDat));
    std::filesystem::remove(BaseFileName(dir.path(), 5, BaseFile::kIdx));
    input.terminal = c.terminal;
    input.text = c.input;
    input.reads = 0;
    std::vector<std::string> args = {"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", "Hi", "--echo"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    Ran ran = Run(args);
    EXPECT_EQ(ran.err, c.err);
    if (c.block.empty()) {
      EXPECT_EQ(ran.code, 2);
      EXPECT_FALSE(std::filesystem::exists(BaseFileName(dir.path(), 5, BaseFile::kPtr)));
    } else {
      EXPECT_EQ(ran.code, 0);
      EXPECT_EQ(File(5, BaseFile::kDat).substr(128), c.block);
    }
    EXPECT_EQ(input.reads, c.more.empty() || c.more[0] == "--file" ? 1 : 0);
  }

  input.terminal = false;
  input.failWith = EIO;
  Ran failed = Run({"post", "DIR", "5", "--from", "A", "--to", "B", "--subject", "Hi", "--echo"});
  EXPECT_EQ(failed.code, 2);
  EXPECT_EQ(failed.err, "twbase: unable to read the text: standard input: read failed\n");
}

}  // namespace
}  // namespace tw::base
