#pragma once
// The banner that TWToss and TWScan write at the top of a cleared screen,
// and the window below it that their output scrolls in.

#include <string_view>

#include "common/platform/platform.h"

namespace tw {

// Clears the screen and writes the five banner rows of programName (the
// program name string) with role ("Tosser", "Scanner") in
// " FTN-Compatible Message <role> ", the build date and time as given,
// each piece in its colour; then restricts output to rows 6 to 23 with the
// text attribute 07h. Without a terminal a line end follows the banner,
// since there is no window to start in.
void WriteBanner(Console& console, std::string_view programName, std::string_view role, std::string_view buildDate,
                 std::string_view buildTime);

}  // namespace tw
