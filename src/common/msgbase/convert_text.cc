#include "common/msgbase/convert_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/log/log.h"
#include "common/text/format.h"

namespace tw {
namespace {

constexpr uint8_t kLineEndByte = 0x01;
constexpr char kCr = '\r';
constexpr uint8_t kSoftCr = 0x8D;
constexpr uint8_t kLf = 0x0A;
constexpr size_t kAreaLineSearch = 128;  // bytes searched for the AREA line's CR
constexpr size_t kBreakLookahead = 7;    // bytes from a blank searched for a CR

// The walk over one text, with the two counters of the current part.
class Converter {
 public:
  Converter(Runtime& rt, const ConvertInput& in, TextSink& sink) : rt_(rt), in_(in), sink_(sink) {}

  int Run() {
    std::string_view text = in_.text;
    size_t end = in_.keepControl ? text.size() : std::min(in_.cutPoint, text.size());
    // A zero byte ends the text wherever it stands.
    end = std::min(end, text.find('\0'));

    size_t i = 0;
    if (!in_.keepControl && !in_.bad && text.substr(0, end).starts_with("AREA:")) {
      // The AREA line goes, with its CR. Without a CR near the start the
      // line stays: nothing is skipped that might be text.
      size_t cr = text.substr(0, std::min(end, kAreaLineSearch)).find(kCr);
      if (cr != std::string_view::npos) i = cr + 1;
    }
    if (in_.netmail) {
      std::string prefix = "Message originated at " + in_.originAddress + "\1\1";
      for (char c : prefix)
        if (Place(static_cast<uint8_t>(c)) != 0) return -1;
    }

    while (i < end) {
      uint8_t c = static_cast<uint8_t>(text[i]);
      if (c == kLineEndByte && !in_.keepControl) {
        size_t cr = text.substr(0, end).find(kCr, i + 1);
        if (cr == std::string_view::npos) {
          LogLine(rt_, kSevError, {"Bad ^A Line!"});
          Print(rt_, "Bad ^A Line\r\n");
          break;
        }
        i = cr + 1;
        continue;
      }
      if (c == kSoftCr || c == kLf) {
        ++i;
        continue;
      }
      if (c == kCr) {
        if (LineEnd() != 0) return -1;
        ++column_;
        ++i;
        continue;
      }
      if (c == ' ' && column_ > in_.maxLineLen) {
        size_t window = std::min(end, i + kBreakLookahead);
        size_t cr = text.substr(0, window).find(kCr, i);
        if (cr != std::string_view::npos) {
          // The line ends within a few bytes anyway: keep it whole. When the
          // text ends there too, the rest goes as it is and the walk is over.
          bool endNear = end < i + kBreakLookahead;
          size_t stop = endNear ? end : cr;
          for (; i < stop; ++i) {
            if (Place(static_cast<uint8_t>(text[i])) != 0) return -1;
            ++column_;
          }
          if (endNear) break;
          continue;
        }
        if (LineEnd() != 0) return -1;  // the blank becomes the line end
        ++column_;
        ++i;
        continue;
      }
      if (column_ > in_.absLineLen) {
        if (LineEnd() != 0) return -1;
      }
      // This byte and the ordinary ones behind it that the rules above
      // leave alone go to the sink together.
      // A byte at index j stands at column column_ + (j - i): up to
      // blankFrom a blank is ordinary too, and nothing goes past the
      // column absLineLen.
      const size_t limit = std::min(end, i + 1 + static_cast<size_t>(std::max(0, in_.absLineLen - column_)));
      const size_t blankFrom = std::min(limit, i + 1 + static_cast<size_t>(std::max(0, in_.maxLineLen - column_)));
      size_t run = PlainUpTo(text, i + 1, blankFrom);
      if (run == blankFrom) {
        while (run < limit && IsPlain(static_cast<uint8_t>(text[run])) && text[run] != ' ') ++run;
      }
      if (PlaceRun(text.substr(i, run - i)) != 0) return -1;
      column_ += static_cast<int>(run - i);
      i = run;
    }

    // The block's count leaves out the last byte placed, which is the last
    // line's end; a text that stops without one (its last line not ended
    // by a CR) gets one, so that its last character is kept.
    if (placed_ && last_ != kLineEndByte && last_ != kCr && Place(kLineEndByte) != 0) return -1;
    if (sink_.CloseTextRun() != 0) return -1;
    if (in_.tossedBy.empty()) return 0;
    return sink_.WriteLineBlock(TossedByLine(in_.tossedBy, rt_.platform.Now()));
  }

 private:
  int Place(uint8_t byte) {
    placed_ = true;
    last_ = byte;
    return sink_.PlaceByte(byte);
  }
  int PlaceRun(std::string_view run) {
    placed_ = true;
    last_ = static_cast<uint8_t>(run.back());
    return sink_.PlaceBytes(run);
  }
  // A byte that is copied as it is whatever the column: no line end, no
  // control line, nothing skipped.
  static bool IsPlain(uint8_t c) { return !kSpecial[c]; }
  // The index of the first byte of text[from, to) that is not plain, or to.
  // Eight bytes are looked at together: every byte that is not plain is
  // below 20h once its top bit is set aside, and a word without such a
  // byte, the most common by far, is passed over with a few operations.
  static size_t PlainUpTo(std::string_view text, size_t from, size_t to) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    size_t at = from;
    for (; at + 8 <= to; at += 8) {
      uint64_t w;
      std::memcpy(&w, text.data() + at, sizeof w);
      const uint64_t low = w & ~kHigh;
      // Nonzero exactly when a byte of low is below 20h.
      if (((low - kOnes * 0x20) & ~low & kHigh) == 0) continue;
      for (size_t k = at; k < at + 8; ++k) {
        if (!IsPlain(static_cast<uint8_t>(text[k]))) return k;
      }
    }
    while (at < to && IsPlain(static_cast<uint8_t>(text[at]))) ++at;
    return at;
  }
  static constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> special{};
    for (uint8_t c : {kLineEndByte, kSoftCr, kLf, static_cast<uint8_t>(kCr)}) special[c] = true;
    return special;
  }();

  // Writes a line end; when the part has then more than maxLines lines,
  // closes it and begins the next.
  int LineEnd() {
    if (Place(kLineEndByte) != 0) return -1;
    column_ = 0;
    if (++lines_ <= in_.maxLines) return 0;
    if (sink_.CloseTextRun() != 0) return -1;
    if (sink_.WriteLineBlock(kContinuedNext) != 0) return -1;
    if (!in_.tossedBy.empty() && sink_.WriteLineBlock(TossedByLine(in_.tossedBy, rt_.platform.Now())) != 0) return -1;
    if (sink_.FinishPart() != 0) return -1;
    if (sink_.StartBlockWith(kContinuedFrom) != 0) return -1;
    last_ = static_cast<uint8_t>(std::string_view(kContinuedFrom).back());
    lines_ = 0;
    column_ = 0;
    return 0;
  }

  Runtime& rt_;
  const ConvertInput& in_;
  TextSink& sink_;
  int column_ = 0;  // characters taken on the current line
  int lines_ = 0;   // line ends written in the current part
  bool placed_ = false;  // a byte was placed in this message
  uint8_t last_ = 0;     // the last byte placed
};

}  // namespace

std::string TossedByLine(std::string_view program, const LocalTime& now) {
  // "\1 * Tossed by <program> on %2.2d/%2.2d/%2.2d  %2.2d:%2.2d:%2.2d\1 "
  std::string line = "\1 * Tossed by ";
  line.append(program).append(" on ");
  AppendDecimal(line, now.year % 100, 2);
  line.push_back('/');
  AppendDecimal(line, now.month, 2);
  line.push_back('/');
  AppendDecimal(line, now.day, 2);
  line.append("  ");
  AppendDecimal(line, now.hour, 2);
  line.push_back(':');
  AppendDecimal(line, now.minute, 2);
  line.push_back(':');
  AppendDecimal(line, now.second, 2);
  line.append("\1 ");
  return line;
}

int ConvertText(Runtime& rt, const ConvertInput& in, TextSink& sink) {
  return Converter(rt, in, sink).Run();
}

}  // namespace tw
