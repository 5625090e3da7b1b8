#include "common/msgfile/message_date.h"

#include "common/text/format.h"

namespace tw {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One "%d" at text[i]: blanks skipped, an optional sign, at least one
// digit. Values beyond the int range are held at its ends.
bool ScanInt(std::string_view text, size_t& i, int& value) {
  size_t j = i;
  while (j < text.size() && IsBlank(text[j])) ++j;
  bool negative = false;
  if (j < text.size() && (text[j] == '-' || text[j] == '+')) negative = text[j++] == '-';
  long long v = 0;
  size_t digits = 0;
  while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
    if (v < 100000000000LL) v = v * 10 + (text[j] - '0');
    ++j;
    ++digits;
  }
  if (digits == 0) return false;
  if (negative) v = -v;
  if (v > 0x7FFFFFFFLL) v = 0x7FFFFFFFLL;
  if (v < -0x7FFFFFFFLL - 1) v = -0x7FFFFFFFLL - 1;
  value = static_cast<int>(v);
  i = j;
  return true;
}

}  // namespace

int ScanRecordDate(std::string_view text, std::array<int, 6>& numbers) {
  // The separators of "%d-%d-%d  %d:%d:%d"; the blank stands for any run
  // of blanks, none included.
  const char separators[6] = {'-', '-', ' ', ':', ':', '\0'};
  size_t i = 0;
  for (int n = 0; n < 6; ++n) {
    if (!ScanInt(text, i, numbers[n])) return n;
    char sep = separators[n];
    if (sep == ' ') {
      while (i < text.size() && IsBlank(text[i])) ++i;
    } else if (sep != '\0') {
      if (i >= text.size() || text[i] != sep) return n + 1;
      ++i;
    }
  }
  return 6;
}

MessageDate CheckDate(std::string_view text, bool checkYear, int currentYear,
                      std::vector<std::string>& problems) {
  std::array<int, 6> n{};
  MessageDate d;
  if (ScanRecordDate(text, n) == 6) {
    d = MessageDate{n[0], n[1], n[2], n[3], n[4], n[5]};
  } else {
    problems.push_back("Unable to parse message date " + std::string(text));
  }
  if (d.month < 1 || d.month > 12) {
    problems.push_back("Invalid month in date");
    d.month = 1;
  }
  if (d.day < 1 || d.day > 31) {
    problems.push_back("Invalid day in date");
    d.day = 1;
  }
  if (checkYear) {
    if (d.year != currentYear) {
      problems.push_back("Invalid year in date");
      d.year = currentYear;
    }
  } else {
    d.year = ((d.year % 100) + 100) % 100;
  }
  if (d.hour < 0 || d.hour > 24) {
    problems.push_back("Invalid hour in date");
    d.hour = 0;
  }
  if (d.minute < 0 || d.minute > 60) {
    problems.push_back("Invalid minute in date");
    d.minute = 0;
  }
  if (d.second < 0 || d.second > 60) {
    problems.push_back("Invalid seconds in date");
    d.second = 0;
  }
  return d;
}

std::string FtnDate(const MessageDate& d) {
  return Format("%.2d %s %.2d  %.2d:%.2d:%.2d", d.day, kMonths[d.month - 1], d.year, d.hour,
                d.minute, d.second);
}

}  // namespace tw
