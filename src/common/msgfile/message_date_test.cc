#include "common/msgfile/message_date.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw {
namespace {

TEST(CheckDateTest, Table) {
  struct Case {
    const char* what;
    const char* date;
    bool checkYear;
    const char* ftn;
    std::vector<std::string> problems;
  } cases[] = {
      {"ordinary", "12-31-94 23:59:59", false, "31 Dec 94  23:59:59", {}},
      {"two blanks and more", "01-02-03    04:05:06", false, "02 Jan 03  04:05:06", {}},
      {"a tab between", "01-02-03\t04:05:06", false, "02 Jan 03  04:05:06", {}},
      {"limits pass", "12-31-26 24:60:60", true, "31 Dec 26  24:60:60", {}},
      {"unreadable", "garbage", false, "01 Jan 80  00:00:00", {"Unable to parse message date garbage"}},
      {"five numbers", "01-02-03 04:05", false, "01 Jan 80  00:00:00",
       {"Unable to parse message date 01-02-03 04:05"}},
      {"every part wrong", "13-32-99 25:61:61", false, "01 Jan 99  00:00:00",
       {"Invalid month in date", "Invalid day in date", "Invalid hour in date", "Invalid minute in date",
        "Invalid seconds in date"}},
      {"month 0, negative day", "00--5-94 00:00:00", false, "01 Jan 94  00:00:00",
       {"Invalid month in date", "Invalid day in date"}},
      {"last year", "12-31-25 23:59:59", true, "31 Dec 26  23:59:59", {"Invalid year in date"}},
      {"unreadable, year checked", "x", true, "01 Jan 26  00:00:00",
       {"Unable to parse message date x", "Invalid year in date"}},
      {"four-digit year kept as two", "03-07-2026 14:03:09", false, "07 Mar 26  14:03:09", {}},
      {"huge numbers", "99999999999999-1-1 0:0:0", false, "01 Jan 01  00:00:00", {"Invalid month in date"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    MessageDate d = CheckDate(c.date, c.checkYear, 26, problems);
    EXPECT_EQ(FtnDate(d), c.ftn) << c.what;
    EXPECT_EQ(problems, c.problems) << c.what;
  }
}

}  // namespace
}  // namespace tw
