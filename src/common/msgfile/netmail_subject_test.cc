#include "common/msgfile/netmail_subject.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(NetmailSubjectTest, Table) {
  struct Case {
    const char* stored;
    bool valid, stray, crash, hold, immediate;
    int zone, net, node, point;
    const char* subject;
  } cases[] = {
      {"<NM>C2:250/1 Meeting", true, false, true, false, false, 2, 250, 1, 0, "Meeting"},
      {"<nm>h1:2/3 Test", true, false, false, true, false, 1, 2, 3, 0, "Test"},
      {"i1:2/3 Now please", true, false, false, false, true, 1, 2, 3, 0, "Now please"},
      {"1:2/3", true, false, false, false, false, 1, 2, 3, 0, ""},
      {"1:2/3.4 pointed", true, false, false, false, false, 1, 2, 3, 4, "pointed"},
      {"<NM>2:5020/1.7 To a point", true, false, false, false, false, 2, 5020, 1, 7, "To a point"},
      {"c2:5020/1.32767 x", true, false, true, false, false, 2, 5020, 1, 32767, "x"},
      // A dot with no number behind it names no point.
      {"1:2/3. x", true, false, false, false, false, 1, 2, 3, 0, "x"},
      {"1:2/3.-1 x", false, false, false, false, false, 1, 2, 3, -1, "x"},
      {"X1:2/3 x", false, true, false, false, false, 0, 0, 0, 0, "x"},
      {"0:2/3 x", false, false, false, false, false, 0, 2, 3, 0, "x"},
      {"1:0/3 x", false, false, false, false, false, 1, 0, 3, 0, "x"},
      {"1:2/0 x", true, false, false, false, false, 1, 2, 0, 0, "x"},
      {"1:2 x", false, false, false, false, false, 0, 0, 0, 0, "x"},
      {"", false, true, false, false, false, 0, 0, 0, 0, ""},
      {"<NM>", false, true, false, false, false, 0, 0, 0, 0, ""},
      {"Hello world", false, false, false, true, false, 0, 0, 0, 0, "world"},
  };
  for (const Case& c : cases) {
    NetmailSubject s = ParseNetmailSubject(c.stored);
    EXPECT_EQ(s.valid, c.valid) << c.stored;
    EXPECT_EQ(s.strayCharacter, c.stray) << c.stored;
    EXPECT_EQ(s.crash, c.crash) << c.stored;
    EXPECT_EQ(s.hold, c.hold) << c.stored;
    EXPECT_EQ(s.immediate, c.immediate) << c.stored;
    if (c.valid || c.zone != 0 || c.net != 0) {
      EXPECT_EQ(s.zone, c.zone) << c.stored;
      EXPECT_EQ(s.net, c.net) << c.stored;
      EXPECT_EQ(s.node, c.node) << c.stored;
      EXPECT_EQ(s.point, c.point) << c.stored;
    }
    EXPECT_EQ(s.subject, c.subject) << c.stored;
  }
}

}  // namespace
}  // namespace tw
