#pragma once
// Lines of the suite's text files (configuration, resend list, routing
// files). Readers accept CR LF or LF; a Ctrl-Z (1Ah) ends the text, as
// the board's own programs expect. Writers end every line with CR LF.

#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr char kCtrlZ = 0x1A;

// What a Ctrl-Z means to a reader: the end of the text, or a character
// like any other (a reader that shows an end-of-file mark as a line).
enum class CtrlZ { kEndsText, kKept };

// Splits text into lines without their line ends. A line longer than
// maxLine characters comes out in pieces of maxLine (0: no limit), each its
// own line, as a reader with a fixed buffer sees it. A text that does not
// end with a line end still yields its last line.
std::vector<std::string> SplitTextLines(std::string_view text, size_t maxLine = 0,
                                        CtrlZ ctrlZ = CtrlZ::kEndsText);

}  // namespace tw
