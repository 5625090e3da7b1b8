// Several tossers and another writer on one conference at the same time,
// and a writer that keeps the conference's ends locked.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/msgbase/base_files.h"
#include "common/platform/posix_platform.h"
#include "common/testing/lock_child.h"
#include "common/testing/packet_builder.h"
#include "toss/testing/toss_system.h"

namespace tw::toss {
namespace {

namespace fs = std::filesystem;
using tw::testing::EchoText;
using tw::testing::PacketBuilder;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;
using tw::testing::Conference;
using tw::testing::ExpectSound;


// Appends count one-block messages to the conference the way the board
// does: the three ends locked, the last record read inside the lock, text,
// record and index entry appended, the ends released. Returns 0 when all
// were written.
int AppendAsTheBoard(const std::string& messageDir, int conference, int count) {
  PosixPlatform platform;
  Runtime rt(platform, "TEST");
  rt.cfg.messageDir = messageDir;
  rt.cfg.sharingEnabled = true;
  rt.cfg.lockRetries = 32767;
  auto open = [&](BaseFile which) { return platform.Open(BaseFileName(messageDir, conference, which), OpenMode::kReadWrite); };
  auto ptr = open(BaseFile::kPtr), dat = open(BaseFile::kDat), idx = open(BaseFile::kIdx);
  if (!ptr.ok() || !dat.ok() || !idx.ok()) return 1;
  for (int i = 0; i < count; ++i) {
    AppendLock lock(rt, conference, *ptr, *dat, *idx);
    if (lock.Acquire() != 0) return 2;
    uint64_t ptrSize = *platform.Size(*ptr), datSize = *platform.Size(*dat), idxSize = *platform.Size(*idx);
    std::array<uint8_t, kPointerRecordSize> last;
    if (!platform.ReadAt(*ptr, ptrSize - kPointerRecordSize, last).ok()) return 3;
    PointerRecord r = PointerRecord::Decode(last);
    std::string text = "\x01" "Board message " + std::to_string(i) + "\x01";
    auto block = EncodeBlock(text, static_cast<uint8_t>(text.size()));
    r.SetText(ptr::kFrom, ptr::kNameWidth, "The Board");
    r.SetText(ptr::kTo, ptr::kNameWidth, "All");
    r.SetU16(ptr::kFirstBlock, static_cast<uint16_t>(datSize / kBlockSize));
    r.SetU16(ptr::kBlockCount, 1);
    r.SetU32(ptr::kNumber, r.U32(ptr::kNumber) + 1);
    r.SetU32(ptr::kNumber2, r.U32(ptr::kNumber));
    auto entry = EncodeIndexEntry(IndexEntryFor(r));
    if (!platform.WriteAt(*dat, datSize, block).ok() || !platform.WriteAt(*ptr, ptrSize, r.Encode()).ok() ||
        !platform.WriteAt(*idx, idxSize, entry).ok()) {
      return 4;
    }
  }
  return 0;
}

class TossConcurrencyTest : public ::testing::Test {
 protected:
  testing::TossSystem sys_;
};

TEST_F(TossConcurrencyTest, TossersAndTheBoardAppendTogether) {
  constexpr int kTossers = 3, kMessages = 40, kBoardMessages = 25;
  // Waiting, never giving up: every message must arrive.
  const std::string config = sys_.StandardConfig("LOCKRETRIES 0\n");
  sys_.SeedStandardBases();
  for (int t = 0; t < kTossers; ++t) {
    std::string work = sys_.Path("work" + std::to_string(t) + "/");
    fs::create_directory(work);
    WriteFileBytes(work + "twts.cfg", config);
    PacketBuilder b;
    b.From("1:2/3").To("1:2/4");
    for (int i = 0; i < kMessages; ++i) {
      std::string mark = "Tosser " + std::to_string(t) + " message " + std::to_string(i) + ".";
      // Origins differ, so no two messages share both check values.
      b.Echo("TEST", EchoText(mark + "\r", "1:" + std::to_string(10 + t) + "/" + std::to_string(i))).Subject(mark);
    }
    b.WriteTo(work + "t.pkt");
  }

  pid_t board = ::fork();
  if (board == 0) ::_exit(AppendAsTheBoard(sys_.Path("base/"), 1, kBoardMessages));
  std::vector<pid_t> tossers;
  for (int t = 0; t < kTossers; ++t) tossers.push_back(sys_.Start({}, "", sys_.Path("work" + std::to_string(t))));
  for (pid_t pid : tossers) EXPECT_EQ(sys_.Wait(pid).exitCode, 0);
  int status = 0;
  ::waitpid(board, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  Conference test = sys_.Read(1);
  ExpectSound(test);
  EXPECT_EQ(test.tossed(), size_t{kTossers * kMessages + kBoardMessages});
  for (int t = 0; t < kTossers; ++t) {
    for (int i = 0; i < kMessages; ++i) {
      std::string mark = "Tosser " + std::to_string(t) + " message " + std::to_string(i) + ".";
      EXPECT_EQ(test.Count(mark), 1) << mark;
    }
    EXPECT_FALSE(fs::exists(sys_.Path("work" + std::to_string(t) + "/t.pkt")));
  }
  for (int i = 0; i < kBoardMessages; ++i) {
    EXPECT_EQ(test.Count("\x01" "Board message " + std::to_string(i) + "\x01"), 1) << i;
  }
  EXPECT_EQ(sys_.Read(4).tossed(), 0u);  // no message was taken for a duplicate
}

TEST_F(TossConcurrencyTest, EndsLockedLongerThanTheRetriesLeaveTheBaseAlone) {
  sys_.WriteConfig(sys_.StandardConfig("LOCKRETRIES 1\n"));
  sys_.SeedStandardBases();
  PacketBuilder b;
  b.From("1:2/3").To("1:2/4").Echo("TEST", EchoText("Must wait\r", "1:2/3"));
  b.WriteTo(sys_.Work("wait.pkt"));
  const std::string ptrName = BaseFileName(sys_.Path("base/"), 1, BaseFile::kPtr);
  const std::string before[] = {ReadFileBytes(ptrName), ReadFileBytes(BaseFileName(sys_.Path("base/"), 1, BaseFile::kDat)),
                                ReadFileBytes(BaseFileName(sys_.Path("base/"), 1, BaseFile::kIdx))};

  tw::testing::ChildLock holder(ptrName, 0, AppendLock::kLength);
  ASSERT_TRUE(holder.locked());

  testing::RunResult r = sys_.Run();
  EXPECT_EQ(holder.Release(), 0);

  EXPECT_EQ(r.exitCode, 0);
  // Kept as it is: the packet is sound, and the next run stores it.
  EXPECT_EQ(sys_.Names("work"), (std::vector<std::string>{"twts.cfg", "wait.pkt"}));
  EXPECT_TRUE(sys_.Logged("- Packet wait.pkt kept for the next run: message 1 could not be stored in conference 1"))
      << sys_.Log();
  EXPECT_FALSE(sys_.Logged("- Error reading packet.")) << sys_.Log();
  EXPECT_TRUE(sys_.Logged("- Unable to lock file")) << sys_.Log();
  EXPECT_EQ(ReadFileBytes(ptrName), before[0]);
  EXPECT_EQ(ReadFileBytes(BaseFileName(sys_.Path("base/"), 1, BaseFile::kDat)), before[1]);
  EXPECT_EQ(ReadFileBytes(BaseFileName(sys_.Path("base/"), 1, BaseFile::kIdx)), before[2]);

  EXPECT_EQ(sys_.Run().exitCode, 0);
  EXPECT_EQ(sys_.Names("work"), (std::vector<std::string>{"twts.cfg"}));
  EXPECT_EQ(sys_.Read(1).Count("Must wait"), 1);
}

}  // namespace
}  // namespace tw::toss
