#include "scan/send_attach.h"

#include <gtest/gtest.h>

#include <string>

#include "scan/send_test_fixture.h"

namespace tw::scan {
namespace {

using testing::ReadFileBytes;
using testing::SendTest;
using testing::WriteFileBytes;

// The stored-message bytes written out by hand, field by field.
std::string Text(const std::string& text, size_t width) {
  std::string field = text;
  field.resize(width, '\0');
  return field;
}

std::string Word(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string ExpectedAttach(const std::string& path, const std::string& date, uint16_t attribute,
                           const std::string& flags) {
  std::string b = Text("TWScan v2.61\xE1", 36) + Text("Sysop", 36) + Text(path, 72) +
                  Text(date, 20);
  b += Word(0);           // times read
  b += Word(5);           // destination node
  b += Word(1);           // originating node
  b += Word(0);           // cost
  b += Word(100);         // originating net
  b += Word(200);         // destination net
  b += Word(2);           // destination zone
  b += Word(1);           // originating zone
  b += Word(0) + Word(0);  // points
  b += Word(0);           // reply to
  b += Word(attribute);
  b += Word(0);  // next reply
  b += "\x01INTL 2:200/5 1:100/1\r\x01" "FLAGS KFS" + flags + "\r";
  b.push_back('\0');
  return b;
}

struct AttachCase {
  char flavour;
  uint16_t attribute;
  const char* flags;
};

class FileAttachTest : public SendTest, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(FileAttachTest, BytesByFlavour) {
  int hub = AddHub({2, 200, 5, 0}, 'Z', GetParam().flavour, {});
  std::string path = "/fido/out.002/FF9CFFFC.SA0";
  ASSERT_EQ(WriteFileAttach(run, hub, path), 0);
  EXPECT_EQ(ReadFileBytes(dir / "netmail/1.MSG"),
            ExpectedAttach(path, "07 Mar 26  14:03:09", GetParam().attribute, GetParam().flags));
}

INSTANTIATE_TEST_SUITE_P(Flavours, FileAttachTest,
                         ::testing::Values(AttachCase{'F', 0x0191, ""},
                                           AttachCase{'N', 0x0191, ""},
                                           AttachCase{'C', 0x0193, ""},
                                           AttachCase{'H', 0x0391, ""},
                                           AttachCase{'I', 0x0191, " IMM"}),
                         [](const auto& info) { return std::string(1, info.param.flavour); });

TEST(FileAttachHeader, YearModuloOneHundred) {
  HubEntry hub;
  LocalTime now{2000, 12, 31, 23, 59, 58, 0};
  EXPECT_EQ(FileAttachHeader(hub, "p", now).date, "31 Dec 00  23:59:58");
  now.year = 1999;
  now.month = 1;
  now.day = 2;
  EXPECT_EQ(FileAttachHeader(hub, "p", now).date, "02 Jan 99  23:59:58");
}

TEST_F(SendTest, FileAttachTakesTheNumberAfterTheHighest) {
  WriteFileBytes(dir / "netmail/7.MSG", "old");
  WriteFileBytes(dir / "netmail/3.MSG", "old");
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F', {});
  ASSERT_EQ(WriteFileAttach(run, hub, "/o/0000FFFC.SA0"), 0);
  EXPECT_TRUE(Exists(dir / "netmail/8.MSG"));
  EXPECT_EQ(ReadFileBytes(dir / "netmail/7.MSG"), "old");
}

TEST_F(SendTest, APathTooLongForTheSubjectWritesNothing) {
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F', {});
  std::string path = "/" + std::string(66, 'd') + "/0000FFFC.SA0";
  EXPECT_EQ(WriteFileAttach(run, hub, path), -1);
  EXPECT_FALSE(Exists(dir / "netmail/1.MSG"));
  EXPECT_NE(Log().find("- 07 Mar 14:03:09 TSCN File attach NOT created, path too long: " + path),
            std::string::npos)
      << Log();
  // 71 characters still fit.
  EXPECT_EQ(WriteFileAttach(run, hub, std::string(71, 'p')), 0);
}

TEST_F(SendTest, AFileAttachThatCannotBeCreatedEndsTheRun) {
  rt.cfg.netmailDir = dir / "missing/";
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F', {});
  try {
    WriteFileAttach(run, hub, "/o/0000FFFC.SA0");
    FAIL() << "no ProgramExit";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.code, 1);
  }
  EXPECT_NE(Log().find("TSCN Problem opening " + (dir / "missing/1.MSG") + ": No such file or directory"),
            std::string::npos)
      << Log();
}

TEST_F(SendTest, AFileAttachThatCannotBeSyncedEndsTheRunAndLeavesNoFile) {
  int hub = AddHub({1, 100, 5, 0}, 'Z', 'F', {});
  platform.failSyncAt = platform.syncCalls + 1;
  try {
    WriteFileAttach(run, hub, "/o/0000FFFC.SA0");
    FAIL() << "no ProgramExit";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.code, 1);
  }
  EXPECT_NE(Log().find("TSCN Problem writing " + (dir / "netmail/1.MSG") + ": No space left on device"),
            std::string::npos)
      << Log();
  EXPECT_FALSE(Exists(dir / "netmail/1.MSG"));
}

}  // namespace
}  // namespace tw::scan
