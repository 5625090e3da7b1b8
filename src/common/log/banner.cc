/*
 * Prepares the banner as a list of coloured pieces, then clears the screen, writes them in order
 * and confines later output to the window below. The window is set last, so the banner is written
 * before the limits apply.
 */
#include "common/log/banner.h"

#include <string>

namespace tw {

void WriteBanner(Console& console, std::string_view programName, std::string_view role, std::string_view buildDate,
                 std::string_view buildTime) {
  struct Piece {
    uint8_t attribute;
    std::string text;
  };
  // Built by append: gcc 12 warns falsely about operator+ on these strings.
  const Piece pieces[] = {
      {0x1F, std::string(" ").append(programName).append(" ")},
      {0x1F, "- "},
      {0x1E, "TARNWICK"},
      {0x17, "(tm)"},
      {0x1F, std::string(" FTN-Compatible Message ").append(role).append(" \r\n")},
      {0x8C, " Released Beta Version \xFE USE AT OWN RISK! \xFE Please report errors\r\n"},
      {0x03, std::string(35, '\xC4').append("[ Compiled: ")},
      {0x0B, std::string(buildDate).append(" ")},
      {0x03, "at "},
      {0x0B, std::string(buildTime).append(" ")},
      {0x03, std::string("]").append(8, '\xC4').append(console.IsTerminal() ? "" : "\r\n")},
  };
  console.ClearScreen();
  // No attribute byte equals -1, so the first piece sets its colour. After that a colour is sent
  // only when it changes: the first two pieces share 0x1F and need one call.
  int current = -1;
  for (const Piece& piece : pieces) {
    if (piece.attribute != current) console.SetAttribute(piece.attribute);
    current = piece.attribute;
    console.Write(piece.text);
  }
  console.SetWindow(6, 23);
  console.SetAttribute(0x07);
}

}  // namespace tw
