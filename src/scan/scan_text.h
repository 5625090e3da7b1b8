#pragma once
// The small rules of the scanner that work on texts alone: which records
// are exported, how a message text is cleaned, how the board's record date
// becomes an FTN date, how names are translated and how the board's
// netmail subject carries the destination.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/config/config.h"
#include "common/msgbase/pointer_record.h"

namespace tw::scan {

// Whether the record is to be exported from an area of this areatype:
// not when it is sent or marked not to be exported (byte 158); yes with
// AOPT_IGNORE_SENT_ON_SCAN or the netmail flag; otherwise only with -T
// when the to name equals aliasName or sysopName (SameName).
bool SelectRecord(const Config& cfg, uint16_t areatype, const PointerRecord& record);

// Names compared without regard to letter case over at most 36 characters.
bool SameName(std::string_view a, std::string_view b);

// name, or sysopName when translate is set and name equals aliasName.
std::string TranslateName(const Config& cfg, bool translate, const std::string& name);

// The board's tag line, removed from the end of exported texts.
inline constexpr std::string_view kBoardTagLine = "Via TARNWICK Bulletin Board System";

// The text as it leaves: every 01h becomes CR and every byte of 80h or
// above (and every zero byte, which would end the text early) a space;
// then, when the board's tag line occurs after the first character, the
// text ends behind the last CR before its last occurrence.
std::string CleanText(std::string_view text);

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
std::string FtnDate(const MessageDate& date);

// What the board's netmail subject carries: "<NM>" (any case), an optional
// flavour letter C, H or I (any case), the destination zone:net/node, one
// space, the subject proper.
struct NetmailSubject {
  bool crash = false, hold = false, immediate = false;
  bool strayCharacter = false;  // a character that is neither a flavour nor a digit stood before the address
  bool valid = false;           // zone, net and node read, zone and net not 0
  int zone = 0, net = 0, node = 0;
  std::string subject;  // what follows the first space behind the address's start
};

NetmailSubject ParseNetmailSubject(std::string_view stored);

}  // namespace tw::scan
