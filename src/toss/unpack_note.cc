#include "toss/unpack_note.h"

#include <charconv>
#include <vector>

namespace tw::toss {
namespace {

constexpr std::string_view kFirstLine = "TWTOSS UNPACKED 1";
constexpr std::string_view kLastLine = "END";

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  if (text.empty() || text.size() > 20) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string EncodeUnpackNote(const UnpackNote& note) {
  std::string out(kFirstLine);
  out += '\n';
  out += std::to_string(note.size) + '\n';
  out += std::to_string(note.mtime) + '\n';
  out += note.bundle + '\n';
  out += kLastLine;
  out += '\n';
  return out;
}

std::optional<UnpackNote> DecodeUnpackNote(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    lines.push_back(bytes.substr(0, end));
    bytes.remove_prefix(end + 1);
  }
  if (lines.size() != 5 || lines[0] != kFirstLine || lines[4] != kLastLine || lines[3].empty()) return std::nullopt;
  UnpackNote note;
  if (!ParseNumber(lines[1], note.size) || !ParseNumber(lines[2], note.mtime)) return std::nullopt;
  note.bundle = std::string(lines[3]);
  return note;
}

}  // namespace tw::toss
