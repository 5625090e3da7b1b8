#include "scan/send_plain.h"

#include <gtest/gtest.h>

#include <string>

#include "scan/send_test_fixture.h"

namespace tw::scan {
namespace {

using testing::PacketBytes;
using testing::ReadFileBytes;
using testing::SendTest;
using testing::WriteFileBytes;

constexpr FtnAddress kSource{1, 100, 1, 0};
constexpr FtnAddress kHub{1, 100, 5, 0};

class PlainPacketTest : public SendTest {
 protected:
  std::string source = dir / "work/14030900.PKT";
  std::string target = Out("00640005.OUT");
  std::string ours = PacketBytes(kSource, kHub, {"new one\r", "new two\r"}, true);
};

TEST_F(PlainPacketTest, NewTargetGetsThePacketAsItIs) {
  WriteFileBytes(source, ours);
  EXPECT_EQ(MovePlainPacket(run, source, target, 1), PlainResult::kCreated);
  EXPECT_EQ(ReadFileBytes(target), ours);
  EXPECT_FALSE(Exists(source));
}

TEST_F(PlainPacketTest, ExistingPacketGetsOurMessagesInPlaceOfItsEndWord) {
  std::string theirs = PacketBytes(kSource, kHub, {"waiting\r"}, true);
  WriteFileBytes(target, theirs);
  WriteFileBytes(source, ours);
  EXPECT_EQ(MovePlainPacket(run, source, target, 1), PlainResult::kAppended);
  std::string expected = PacketBytes(kSource, kHub, {"waiting\r", "new one\r", "new two\r"}, true);
  EXPECT_EQ(ReadFileBytes(target), expected);
  EXPECT_FALSE(Exists(source));
}

TEST_F(PlainPacketTest, PacketsLargerThanOnePieceArriveWhole) {
  // Texts of 40 000 bytes: the packet is copied in several pieces, new and
  // added to an existing one alike.
  const std::string a(40000, 'a'), b(40000, 'b'), c(40000, 'c');
  std::string big = PacketBytes(kSource, kHub, {a + "\r", b + "\r"}, true);
  WriteFileBytes(source, big);
  EXPECT_EQ(MovePlainPacket(run, source, target, 1), PlainResult::kCreated);
  EXPECT_EQ(ReadFileBytes(target), big);
  WriteFileBytes(source, PacketBytes(kSource, kHub, {c + "\r"}, true));
  EXPECT_EQ(MovePlainPacket(run, source, target, 1), PlainResult::kAppended);
  EXPECT_EQ(ReadFileBytes(target), PacketBytes(kSource, kHub, {a + "\r", b + "\r", c + "\r"}, true));
  EXPECT_FALSE(Exists(source));
}

TEST_F(PlainPacketTest, AnEmptyTargetIsFilledAsNew) {
  WriteFileBytes(target, "");
  WriteFileBytes(source, ours);
  EXPECT_EQ(MovePlainPacket(run, source, target, 1), PlainResult::kCreated);
  EXPECT_EQ(ReadFileBytes(target), ours);
}

TEST_F(PlainPacketTest, ZeroZonesInAHeaderStandForThePrimaryZone) {
  std::string theirs = PacketBytes({0, 100, 1, 0}, {0, 100, 5, 0}, {"waiting\r"}, true);
  WriteFileBytes(target, theirs);
  WriteFileBytes(source, ours);
  EXPECT_EQ(MovePlainPacket(run, source, target, 1), PlainResult::kAppended);
}

struct RefusedCase {
  const char* name;
  std::string existing;
  const char* reason;
};

class RefusedTargetTest : public PlainPacketTest,
                          public ::testing::WithParamInterface<RefusedCase> {};

// A file that is not a packet of the same two systems is never added to:
// it stays as it was and so does our packet.
TEST_P(RefusedTargetTest, LeavesBothAlone) {
  WriteFileBytes(target, GetParam().existing);
  WriteFileBytes(source, ours);
  EXPECT_EQ(MovePlainPacket(run, source, target, 1), PlainResult::kFailed);
  EXPECT_EQ(ReadFileBytes(target), GetParam().existing);
  EXPECT_EQ(ReadFileBytes(source), ours);
  EXPECT_NE(Log().find("TSCN Compression failure: " + target + GetParam().reason + "\r\n"),
            std::string::npos)
      << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RefusedTargetTest,
    ::testing::Values(
        RefusedCase{"Short", "junk", " is not a packet ending in a zero word; not added to"},
        RefusedCase{"NoEndWord", PacketBytes(kSource, kHub, {"waiting\r"}, false),
                    " is not a packet ending in a zero word; not added to"},
        RefusedCase{"OtherDestination", PacketBytes(kSource, {1, 100, 5, 2}, {"x\r"}, true),
                    " holds a packet from 1:100/1.0 to 1:100/5.2; not added to"},
        RefusedCase{"OtherOrigin", PacketBytes({1, 100, 2, 0}, kHub, {"x\r"}, true),
                    " holds a packet from 1:100/2.0 to 1:100/5.0; not added to"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlainPacketTest, AFailedAdditionPutsTheOldEndBack) {
  std::string theirs = PacketBytes(kSource, kHub, {"waiting\r"}, true);
  WriteFileBytes(target, theirs);
  WriteFileBytes(source, ours);
  platform.failWriteAt = platform.writeCalls + 1;
  EXPECT_EQ(MovePlainPacket(run, source, target, 1), PlainResult::kFailed);
  EXPECT_EQ(ReadFileBytes(target), theirs);
  EXPECT_EQ(ReadFileBytes(source), ours);
  EXPECT_NE(Log().find("TSCN Compression failure: " + target + ": No space left on device\r\n"),
            std::string::npos)
      << Log();
}

TEST_F(PlainPacketTest, AFailedNewFileIsRemoved) {
  WriteFileBytes(source, ours);
  platform.failWriteAt = platform.writeCalls + 1;
  EXPECT_EQ(MovePlainPacket(run, source, target, 1), PlainResult::kFailed);
  EXPECT_FALSE(Exists(target));
  EXPECT_EQ(ReadFileBytes(source), ours);
}

TEST_F(PlainPacketTest, AnUnwritableDirectoryFailsClearly) {
  WriteFileBytes(source, ours);
  std::string nowhere = dir / "missing/00640005.OUT";
  EXPECT_EQ(MovePlainPacket(run, source, nowhere, 1), PlainResult::kFailed);
  EXPECT_EQ(ReadFileBytes(source), ours);
  EXPECT_NE(Log().find("TSCN Compression failure: " + nowhere + ": No such file or directory\r\n"),
            std::string::npos)
      << Log();
}

}  // namespace
}  // namespace tw::scan
