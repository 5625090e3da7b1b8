// The tosser's side of the conference appender: flags from the area's
// options, the open conference set aside when another area needs the
// place, a conference that cannot be opened, and a pointer file without a
// record, which ends the run.

#include <gtest/gtest.h>

#include <string>

#include "common/msgbase/base_files.h"
#include "toss/testing/toss_fixture.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

using tw::testing::WriteFileBytes;

std::string U16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string U32(uint32_t v) {
  return U16(static_cast<uint16_t>(v & 0xFFFF)) + U16(static_cast<uint16_t>(v >> 16));
}

class BaseWriterTest : public testing::TossFixture {
 protected:
  BaseWriterTest() { echo = AddArea(AREA_STYLE_TW, 5, "ECHO"); }

  int echo;
};

TEST_F(BaseWriterTest, FlagsFromTheAreaAndTheMessage) {
  struct Case {
    uint16_t options;
    uint16_t attribute;
    uint8_t netmail, sent, priv;
  } cases[] = {
      {0, 0, 1, 1, 0},
      {0, 1, 1, 1, 1},
      {AOPT_NO_NETMAIL_ON_TOSS, 0, 0, 1, 0},
      {AOPT_NO_SENT_ON_TOSS, 0x0101, 1, 0, 1},
  };
  for (const Case& c : cases) {
    MakeBase(5, 1, 0);
    rt.cfg.areas[echo].areatype = AREA_STYLE_TW | c.options;
    run.msg.attribute = c.attribute;
    RouteTo(echo, "Hi\r");
    ASSERT_EQ(WriteBaseMessage(run), 0);
    CloseMessageBase(run);
    std::string record = BaseBytes(5, "PTR").substr(256);
    EXPECT_EQ(static_cast<uint8_t>(record[152]), c.netmail) << c.options;
    EXPECT_EQ(static_cast<uint8_t>(record[153]), c.sent) << c.options;
    EXPECT_EQ(static_cast<uint8_t>(record[157]), c.priv) << c.attribute;
  }
}

TEST_F(BaseWriterTest, TwoAreasAlternating) {
  int other = AddArea(AREA_STYLE_TW, 6, "OTHER");
  MakeBase(5, 41, 1280);
  MakeBase(6, 7, 128);
  for (int place : {echo, other, echo, other}) {
    RouteTo(place, "Hi\r");
    ASSERT_EQ(WriteBaseMessage(run), 0);
    EXPECT_EQ(run.base.area, place);
  }
  std::string ptr5 = BaseBytes(5, "PTR");
  std::string ptr6 = BaseBytes(6, "PTR");
  ASSERT_EQ(ptr5.size(), 768u);
  ASSERT_EQ(ptr6.size(), 768u);
  EXPECT_EQ(ptr5.substr(256 + 166, 4), U32(42));
  EXPECT_EQ(ptr5.substr(512 + 166, 4), U32(43));
  EXPECT_EQ(ptr5.substr(512 + 160, 2), U16(12));
  EXPECT_EQ(ptr6.substr(256 + 166, 4), U32(8));
  EXPECT_EQ(ptr6.substr(512 + 166, 4), U32(9));
  EXPECT_EQ(ptr6.substr(512 + 164, 2), U16(6));
}

TEST_F(BaseWriterTest, SeededConferenceWithoutIndexFails) {
  ASSERT_EQ(CreateSeedBase(rt, 5), 0);
  RouteTo(echo, "Hi\r");
  std::string problem = "Problem opening " + dir.path() + "TWMSG05.IDX: No such file or directory";
  EXPECT_EQ(WriteBaseMessage(run), -1);
  EXPECT_TRUE(Logged(problem)) << Console();
  EXPECT_EQ(run.base.area, -1);
  EXPECT_FALSE(run.base.dat.is_open());
  // The next message for the area tries again.
  platform.fakeConsole.text.clear();
  EXPECT_EQ(WriteBaseMessage(run), -1);
  EXPECT_TRUE(Logged(problem));
  EXPECT_EQ(BaseBytes(5, "PTR").size(), 256u);
  EXPECT_EQ(BaseBytes(5, "DAT").size(), 128u);
}

TEST_F(BaseWriterTest, PointerFileWithoutARecordEndsTheRun) {
  MakeBase(5, 41, 1280);
  WriteFileBytes(BasePath(5, "PTR"), std::string(100, '\0'));
  RouteTo(echo, "Hi\r");
  try {
    WriteBaseMessage(run);
    ADD_FAILURE() << "the run went on";
  } catch (const ProgramExit& end) {
    EXPECT_EQ(end.code, 1);
  }
  EXPECT_TRUE(Logged("Seek Error"));
  EXPECT_EQ(BaseBytes(5, "DAT").size(), 1280u);
}

}  // namespace
}  // namespace tw::toss
