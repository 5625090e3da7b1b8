// The real twtoss and twbase over a scratch system: a conference whose
// data file reaches the last block a record can address, and one that a
// stopped run left with a record without its index entry.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/msgbase/data_blocks.h"
#include "common/testing/packet_builder.h"
#include "toss/testing/toss_system.h"

namespace tw::toss {
namespace {

using tw::testing::Conference;
using tw::testing::EchoText;
using tw::testing::ExpectSound;
using tw::testing::PacketBuilder;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;

class AppendFaultsE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys_.WriteConfig(sys_.StandardConfig());
    sys_.SeedStandardBases();
  }
  static std::string Packet(const std::vector<std::string>& texts) {
    PacketBuilder b;
    b.From("1:2/3").To("1:2/4");
    for (const std::string& text : texts) b.Echo("TEST", EchoText(text, "1:2/3")).Subject(text.substr(0, 6));
    return b.Bytes();
  }
  // twbase check of a conference: its exit code and console.
  testing::RunResult Check(int conference) {
    return tw::testing::FinishProgram(tw::testing::StartProgram(
        std::string(TW_BIN_DIR) + "/twbase", {"check", sys_.Path("base/"), std::to_string(conference)},
        sys_.Path("work")));
  }
  void ExpectLogged(const std::string& line) { EXPECT_TRUE(sys_.Logged(line)) << line << "\n" << sys_.Log(); }

  testing::TossSystem sys_;
};

TEST_F(AppendFaultsE2eTest, FullConferenceKeepsThePacketAndStaysSound) {
  // The data file two blocks short of the limit (a sparse file): the first
  // message (text and tossed-by block) fills it, the second finds it full.
  const std::string dat = sys_.Path("base/TWMSG01.DAT");
  std::filesystem::resize_file(dat, (kAddressableBlocks - 2) * kBlockSize);
  const std::string packet = Packet({"First one\r", "Second one\r", "Third one\r"});
  WriteFileBytes(sys_.Work("0001.pkt"), packet);
  EXPECT_EQ(sys_.Run().exitCode, 0);

  ExpectLogged("- Conference 1 is full: TWMSG01.DAT holds 65536 blocks of 128 bytes, and a record can address "
               "only blocks 0 to 65535; message not stored");
  ExpectLogged("- Renaming 0001.pkt to 0001.BA0.");
  // The packet is kept whole: the messages not stored are still in it.
  EXPECT_EQ(ReadFileBytes(sys_.Work("0001.BA0")), packet);
  Conference test = sys_.Read(1);
  ExpectSound(test);
  ASSERT_EQ(test.tossed(), 1u);
  EXPECT_EQ(test.records[1].firstBlock(), 65534);
  EXPECT_EQ(test.Count("First one"), 1);
  EXPECT_EQ(test.Count("Second one"), 0);
  EXPECT_EQ(test.dat.size(), uint64_t{kAddressableBlocks} * kBlockSize);

  testing::RunResult check = Check(1);
  EXPECT_EQ(check.exitCode, 0) << check.out;
  EXPECT_EQ(check.out,
            "Warning: TWMSG01.DAT holds 65536 blocks, 100 % of the 65536 a record can address; a message that does "
            "not fit in the rest is not stored\n"
            "Conference 1 is sound: 2 messages, 65536 blocks, 1 index entry.\n");

  // A second run finds it full again and loses nothing either.
  ASSERT_EQ(std::rename(sys_.Work("0001.BA0").c_str(), sys_.Work("0002.pkt").c_str()), 0);
  EXPECT_EQ(sys_.Run().exitCode, 0);
  EXPECT_EQ(ReadFileBytes(sys_.Work("0002.BA0")), packet);
  EXPECT_EQ(sys_.Read(1).tossed(), 1u);
  EXPECT_EQ(Check(1).exitCode, 0);
}

TEST_F(AppendFaultsE2eTest, RecordLeftWithoutItsEntryIsCompletedByTheNextToss) {
  WriteFileBytes(sys_.Work("0001.pkt"), Packet({"First one\r", "Second one\r"}));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  // Fresh seed bases are no unfinished appends: nothing was completed.
  EXPECT_EQ(sys_.Log().find("had no index entry"), std::string::npos) << sys_.Log();
  EXPECT_EQ(Check(1).exitCode, 0);

  // A run stopped between the second record and its entry.
  const std::string idx = sys_.Path("base/TWMSG01.IDX");
  const std::string entries = ReadFileBytes(idx);
  ASSERT_EQ(entries.size(), 32u);
  WriteFileBytes(idx, entries.substr(0, 16));
  testing::RunResult stopped = Check(1);
  EXPECT_EQ(stopped.exitCode, 1);
  EXPECT_EQ(stopped.out, "record 2 (#3): no index entry\n");

  WriteFileBytes(sys_.Work("0002.pkt"), Packet({"Third one\r"}));
  EXPECT_EQ(sys_.Run().exitCode, 0);
  ExpectLogged("- Conference 1: #3 had no index entry, an append left unfinished; made from the record");
  Conference test = sys_.Read(1);
  ExpectSound(test);
  ASSERT_EQ(test.tossed(), 3u);
  EXPECT_EQ(ReadFileBytes(idx).substr(0, 32), entries);
  testing::RunResult check = Check(1);
  EXPECT_EQ(check.exitCode, 0) << check.out;

  // Nothing is left to complete: the next run logs no repair.
  WriteFileBytes(sys_.Work("0003.pkt"), Packet({"Fourth one\r"}));
  const size_t before = sys_.Log().size();
  EXPECT_EQ(sys_.Run().exitCode, 0);
  EXPECT_EQ(sys_.Log().find("had no index entry", before), std::string::npos) << sys_.Log();
  EXPECT_EQ(Check(1).exitCode, 0);
}

}  // namespace
}  // namespace tw::toss
