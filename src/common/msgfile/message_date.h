#pragma once
// Message dates: the board's record date ("MM-DD-YY  HH:MM:SS") read and
// checked, and the 19-character FTN date that stored messages and packed
// messages carry. Every program that writes a message's date writes it
// through FtnDate, so the suite has one form of it.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The six numbers of a date text read like "%d-%d-%d  %d:%d:%d" (month,
// day, year, hour, minute, second). Returns how many were read.
int ScanRecordDate(std::string_view text, std::array<int, 6>& numbers);

struct MessageDate {
  int month = 1, day = 1, year = 80, hour = 0, minute = 0, second = 0;
};

// The record's date, read and checked: an unreadable date gives 1-1-80
// 00:00:00; then a month outside 1-12, a day outside 1-31, an hour outside
// 0-24 and a minute or second outside 0-60 are replaced by 1, 1, 0, 0 and 0.
// With checkYear, a year other than currentYear (two digits) becomes
// currentYear; without, the year is kept as two digits. Each repair is
// added to problems with its log text ("Unable to parse message date "
// followed by the date, "Invalid month in date", ...).
MessageDate CheckDate(std::string_view text, bool checkYear, int currentYear,
                      std::vector<std::string>& problems);

// "DD Mon YY  HH:MM:SS", the 19 characters of the FTN date.
// REQUIRES: date.month is 1-12.
std::string FtnDate(const MessageDate& date);

}  // namespace tw
