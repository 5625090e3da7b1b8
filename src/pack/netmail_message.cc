#include "pack/netmail_message.h"

#include <span>

namespace tw::pack {
namespace {

constexpr char kKludge = '\x01';

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while ((at = text.find_first_not_of(" \t", at)) != std::string_view::npos) {
    size_t end = text.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

std::string Upper(std::string_view word) {
  std::string out(word);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// A point number: digits only, 0 to 32767.
bool ReadPoint(std::string_view rest, int16_t& point) {
  std::vector<std::string_view> words = Words(rest);
  if (words.size() != 1 || words[0].size() > 5) return false;
  int value = 0;
  for (char c : words[0]) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 32767) return false;
  point = static_cast<int16_t>(value);
  return true;
}

// zone:net/node, all three there.
bool ReadNodeAddress(std::string_view word, FtnAddress& address) {
  address = FtnAddress{0, 0, 0, 0};
  return ScanAddress(word, address) >= 3;
}

bool StartsWithWord(std::string_view line, std::string_view keyword, std::string_view& rest) {
  if (!line.starts_with(keyword)) return false;
  rest = line.substr(keyword.size());
  if (!rest.empty() && rest.front() != ' ' && rest.front() != ':') return false;
  if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
  return true;
}

bool Valid(const FtnAddress& a) { return a.zone >= 1 && a.net >= 1 && a.node >= 0 && a.point >= 0; }

}  // namespace

std::optional<NetmailMessage> DecodeNetmail(std::string_view bytes) {
  if (bytes.size() < kStoredHeaderSize) return std::nullopt;
  NetmailMessage m;
  m.header = DecodeStoredHeader(
      std::span<const uint8_t, kStoredHeaderSize>(reinterpret_cast<const uint8_t*>(bytes.data()), kStoredHeaderSize));
  std::string_view text = bytes.substr(kStoredHeaderSize);
  m.text = std::string(text.substr(0, text.find('\0')));
  return m;
}

bool WaitsForPacking(const StoredMessageHeader& header) {
  return (header.attribute & MSGATTR_LOCAL) != 0 && (header.attribute & MSGATTR_SENT) == 0;
}

bool Kludges::Flag(std::string_view word) const {
  for (const std::string& f : flags)
    if (f == word) return true;
  return false;
}

Kludges ReadKludges(std::string_view text) {
  Kludges k;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (start < text.size() && text[start] == '\n') ++start;
    if (line.empty() || line.front() != kKludge) continue;
    line.remove_prefix(1);
    std::string_view rest;
    bool ok = true;
    if (StartsWithWord(line, "INTL", rest)) {
      std::vector<std::string_view> words = Words(rest);
      ok = words.size() == 2 && ReadNodeAddress(words[0], k.intlDest) && ReadNodeAddress(words[1], k.intlOrig);
      k.intl = ok;
    } else if (StartsWithWord(line, "TOPT", rest)) {
      ok = k.hasTopt = ReadPoint(rest, k.topt);
    } else if (StartsWithWord(line, "FMPT", rest)) {
      ok = k.hasFmpt = ReadPoint(rest, k.fmpt);
    } else if (StartsWithWord(line, "FLAGS", rest)) {
      for (std::string_view word : Words(rest)) k.flags.push_back(Upper(word));
    }
    if (!ok && k.problem.empty()) k.problem = std::string(line);
  }
  return k;
}

std::optional<NetmailRoute> RouteNetmail(const NetmailMessage& message, const Kludges& kludges,
                                         int16_t primaryZone, std::string* problem) {
  if (!kludges.problem.empty()) {
    *problem = "its control line \"" + kludges.problem + "\" cannot be read";
    return std::nullopt;
  }
  const StoredMessageHeader& h = message.header;
  auto zone = [&](uint16_t field) { return field == 0 ? primaryZone : static_cast<int16_t>(field); };
  NetmailRoute r;
  r.dest = FtnAddress{zone(h.destZone), static_cast<int16_t>(h.destNet), static_cast<int16_t>(h.destNode),
                      static_cast<int16_t>(h.destPoint)};
  r.orig = FtnAddress{zone(h.origZone), static_cast<int16_t>(h.origNet), static_cast<int16_t>(h.origNode),
                      static_cast<int16_t>(h.origPoint)};
  if (kludges.intl) {
    r.dest.zone = kludges.intlDest.zone;
    r.orig.zone = kludges.intlOrig.zone;
  }
  if (kludges.hasTopt) r.dest.point = kludges.topt;
  if (kludges.hasFmpt) r.orig.point = kludges.fmpt;
  if (!Valid(r.dest)) {
    *problem = "no valid destination (" + FormatAddress(r.dest) + ")";
    return std::nullopt;
  }
  if (!Valid(r.orig)) {
    *problem = "no valid origin (" + FormatAddress(r.orig) + ")";
    return std::nullopt;
  }
  if (kludges.Flag("IMM")) {
    r.flavour = 'I';
  } else if (h.attribute & MSGATTR_CRASH) {
    r.flavour = 'C';
  } else if (h.attribute & MSGATTR_HOLD) {
    r.flavour = 'H';
  }
  r.direct = kludges.Flag("DIR");
  return r;
}

std::vector<std::string> AttachedFiles(const StoredMessageHeader& header) {
  std::vector<std::string> files;
  for (std::string_view word : Words(header.subject)) files.emplace_back(word);
  return files;
}

}  // namespace tw::pack
