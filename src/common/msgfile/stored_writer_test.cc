#include "common/msgfile/stored_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/testing/fake_platform.h"

namespace tw {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;
using Failure = CreatedStoredMessage::Failure;

class CreateStoredMessageTest : public ::testing::Test {
 protected:
  StoredMessageHeader Header() const {
    StoredMessageHeader h;
    h.from = "Jane Doe";
    h.to = "Sysop";
    h.subject = "Meeting";
    h.date = "07 Mar 26  14:03:09";
    SetStoredAddresses(h, FtnAddress{2, 250, 1, 0}, FtnAddress{1, 100, 7, 0});
    h.attribute = MSGATTR_LOCAL | MSGATTR_PRIVATE;
    return h;
  }

  CreatedStoredMessage Create(const std::string& text) {
    return CreateStoredMessage(platform, msgs, Header(), text, lastNumber,
                               [&](const std::string& name) { tried.push_back(name); });
  }

  std::string Bytes(const std::string& text) const {
    auto head = EncodeStoredHeader(Header());
    return std::string(reinterpret_cast<const char*>(head.data()), head.size()) + text;
  }

  testing::FakePlatform platform;
  testing::ScratchDir dir;
  std::string msgs = dir.path();
  int16_t lastNumber = -1;
  std::vector<std::string> tried;
};

TEST_F(CreateStoredMessageTest, HeaderAndTextOnTheDiskWhenItReturns) {
  const std::string text = std::string("\x01INTL 2:250/1 1:100/7\rHello\r") + '\0';
  CreatedStoredMessage made = Create(text);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made.name, msgs + "1.MSG");
  EXPECT_EQ(ReadFileBytes(msgs + "1.MSG"), Bytes(text));
  EXPECT_EQ(platform.syncCalls, 1);
  EXPECT_EQ(platform.writeCalls, 1);
  EXPECT_EQ(lastNumber, 1);
  EXPECT_EQ(tried, (std::vector<std::string>{msgs + "1.MSG"}));
}

TEST_F(CreateStoredMessageTest, NumberedAboveTheHighestAndPastTakenNames) {
  struct Case {
    const char* what;
    std::vector<std::string> present;  // files in the directory
    int16_t lastNumber;
    std::vector<std::string> tried;    // names tried; the last one is written
    int16_t lastAfter;
  } cases[] = {
      {"empty directory", {}, -1, {"1.MSG"}, 1},
      {"highest of any case, other names ignored", {"5.MSG", "17.msg", "README.MSG", "99.TXT"}, -1, {"18.MSG"}, 18},
      {"behind the last one written", {"3.MSG"}, 7, {"8.MSG"}, 8},
      {"made by others since, in either case", {"8.MSG", "9.msg"}, 7, {"10.MSG"}, 10},
      {"made by others since, in mixed case", {"8.Msg", "9.mSg", "10.msG"}, 7, {"11.MSG"}, 11},
      {"beyond 16 bits is not kept", {"40000.MSG"}, -1, {"40001.MSG"}, -1},
      {"long digit runs held at the largest number", {"2147483646.MSG", "99999999999x.MSG"}, -1,
       {"2147483647.MSG"}, -1},
  };
  for (const Case& c : cases) {
    testing::ScratchDir here;
    msgs = here.path();
    for (const std::string& name : c.present) WriteFileBytes(msgs + name, "theirs");
    lastNumber = c.lastNumber;
    tried.clear();
    CreatedStoredMessage made = Create("a\r");
    ASSERT_TRUE(made.ok()) << c.what;
    std::vector<std::string> expected;
    for (const std::string& name : c.tried) expected.push_back(msgs + name);
    EXPECT_EQ(tried, expected) << c.what;
    EXPECT_EQ(made.name, expected.back()) << c.what;
    EXPECT_EQ(ReadFileBytes(made.name), Bytes("a\r")) << c.what;
    for (const std::string& name : c.present) EXPECT_EQ(ReadFileBytes(msgs + name), "theirs") << c.what;
    EXPECT_EQ(lastNumber, c.lastAfter) << c.what;
  }
}

TEST_F(CreateStoredMessageTest, NoNumberLeftIsAFailedOpen) {
  WriteFileBytes(msgs + "2147483647.MSG", "theirs");
  CreatedStoredMessage made = Create("a\r");
  EXPECT_EQ(made.failure, Failure::kOpen);
  EXPECT_EQ(made.err, EEXIST);
  EXPECT_EQ(made.name, msgs + "2147483647.MSG");
  EXPECT_EQ(ReadFileBytes(msgs + "2147483647.MSG"), "theirs");
}

TEST_F(CreateStoredMessageTest, ADirectoryThatIsNotThereUsesTheNumberUp) {
  msgs = dir / "missing/";
  CreatedStoredMessage made = Create("a\r");
  EXPECT_EQ(made.failure, Failure::kOpen);
  EXPECT_EQ(made.err, ENOENT);
  EXPECT_EQ(made.name, msgs + "1.MSG");
  EXPECT_EQ(lastNumber, 1);
}

TEST_F(CreateStoredMessageTest, AFailedWriteOrSyncLeavesNoHalfMessage) {
  struct Case {
    const char* what;
    int failWrite;   // header and text go in one write
    int shortWrite;  // ... of which half reaches the file
    int failSync;
  } cases[] = {{"write", 1, 0, 0}, {"write cut short", 0, 1, 0}, {"sync", 0, 0, 1}};
  for (const Case& c : cases) {
    platform.writeCalls = 0;
    platform.syncCalls = 0;
    platform.failWriteAt = c.failWrite;
    platform.shortWriteAt = c.shortWrite;
    platform.failSyncAt = c.failSync;
    lastNumber = -1;
    CreatedStoredMessage made = Create("a\r");
    EXPECT_EQ(made.failure, Failure::kWrite) << c.what;
    EXPECT_EQ(made.err, ENOSPC) << c.what;
    EXPECT_EQ(made.name, msgs + "1.MSG") << c.what;
    EXPECT_FALSE(platform.Exists(msgs + "1.MSG")) << c.what;
  }
}

}  // namespace
}  // namespace tw
