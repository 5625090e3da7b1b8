#pragma once
// The text of a message as it goes into a conference's data blocks:
// control information removed (unless the area keeps it), line ends turned
// into the byte 01h, long lines broken, and a long message split into
// parts that each end with the tossed-by line (when one is asked for).
// ConvertText promises the same sink calls, byte for byte, for the same
// input; where they go is the sink's business (ConferenceAppender).

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform/platform.h"
#include "common/runtime.h"

namespace tw {

// Where the converted text goes: the data blocks of a conference. Each
// operation returns 0, or -1 when it failed; the conversion then stops at
// once and reports -1.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // One text byte behind the ones placed (a full block is written first).
  virtual int PlaceByte(uint8_t byte) = 0;
  // The bytes of text one after the other, as PlaceByte would place them.
  virtual int PlaceBytes(std::string_view text) {
    for (char c : text) {
      if (PlaceByte(static_cast<uint8_t>(c)) != 0) return -1;
    }
    return 0;
  }
  // Writes the block being filled, its count leaving out the last byte placed.
  virtual int CloseTextRun() = 0;
  // Writes text as a block of its own, its count the text's length.
  virtual int WriteLineBlock(std::string_view text) = 0;
  // Starts the next block with text, as if its bytes had been placed.
  virtual int StartBlockWith(std::string_view text) = 0;
  // Ends a message part: its record and index entry are written.
  virtual int FinishPart() = 0;
};

struct ConvertInput {
  std::string_view text;
  size_t cutPoint = 0;       // behind the origin line, or the end of the text
  bool keepControl = false;  // the area keeps control lines (AOPT_KEEP_CONTROL)
  bool bad = false;          // the message goes to BADMSG: its AREA line stays
  bool netmail = false;
  std::string originAddress;  // netmail: the message origin as text
  int maxLines = 90;
  int maxLineLen = 73;
  int absLineLen = 80;
  // The program named in the tossed-by line that ends every part; empty:
  // no tossed-by line (a message written on this system, not tossed).
  std::string_view tossedBy;
};

inline constexpr const char kContinuedNext[] = "\1\1Continued next message...\1";
inline constexpr const char kContinuedFrom[] = "\1... Continued from previous message\1\1";

// The line that closes every part: 01h, " * Tossed by ", the program name
// and " on yy/mm/dd  hh:mm:ss", then 01h and a blank. The year is written
// modulo 100.
std::string TossedByLine(std::string_view program, const LocalTime& now);

// Converts in.text into sink. Ends with the last text run closed and the
// tossed-by line written (unless in.tossedBy is empty); the caller finishes the last part. Parts before
// it are finished here whenever a line end makes the lines of a part
// exceed maxLines. A control line that the text ends inside is logged
// ("Bad ^A Line!"). Returns 0, or -1 when the sink failed.
int ConvertText(Runtime& rt, const ConvertInput& in, TextSink& sink);

}  // namespace tw
