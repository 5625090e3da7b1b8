#pragma once
// Helpers of the message-base writer that tests look at directly.

#include <string>
#include <string_view>

namespace tw::toss {

// The pointer record's date text "MM-DD-YY HH:MM:SS" made from a packed
// message's date ("07 Mar 94  14:03:09"): day, month name and year split
// at blanks, the time at colons. A month name other than "Jan" to "Dec"
// gives month 13. Never longer than the field's 17 characters.
std::string ConvertPacketDate(std::string_view date);

}  // namespace tw::toss
