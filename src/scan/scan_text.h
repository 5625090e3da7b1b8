#pragma once
// The small rules of the scanner that work on texts alone: which records
// are exported, how a message text is cleaned and how names are
// translated. (Dates and netmail subjects, which other programs read and
// write too, are in common/msgfile/.)

#include <string>
#include <string_view>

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

}  // namespace tw::scan
