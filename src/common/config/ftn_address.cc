#include "common/config/ftn_address.h"

#include "common/text/format.h"

namespace tw {
namespace {

// Value of the decimal number at the start of text, modulo 2^32, and how
// many characters it took (0 when there is none).
struct Number {
  uint32_t value = 0;
  bool negative = false;
  size_t length = 0;
};

Number ReadNumber(std::string_view text, bool skipBlanks) {
  Number n;
  size_t i = 0;
  if (skipBlanks) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
      ++i;
  }
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    n.negative = text[i] == '-';
    ++i;
  }
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    n.value = n.value * 10u + static_cast<uint32_t>(text[i] - '0');
    ++i;
    ++digits;
  }
  n.length = digits == 0 ? 0 : i;
  if (digits == 0) n.value = 0;
  return n;
}

uint32_t Signed(const Number& n) { return n.negative ? 0u - n.value : n.value; }

// strtok over a view: skips leading delimiters, returns the token and
// leaves rest behind the delimiter that ended it.
bool NextToken(std::string_view& rest, std::string_view delimiters, std::string_view& token) {
  size_t start = rest.find_first_not_of(delimiters);
  if (start == std::string_view::npos) {
    rest = {};
    return false;
  }
  size_t end = rest.find_first_of(delimiters, start);
  if (end == std::string_view::npos) {
    token = rest.substr(start);
    rest = {};
  } else {
    token = rest.substr(start, end - start);
    rest = rest.substr(end + 1);
  }
  return true;
}

}  // namespace

int16_t ParseInt16(std::string_view text) {
  return static_cast<int16_t>(static_cast<uint16_t>(Signed(ReadNumber(text, true))));
}

uint16_t ParseUInt16(std::string_view text) {
  return static_cast<uint16_t>(Signed(ReadNumber(text, true)));
}

void ParseAddress(std::string_view text, FtnAddress& address) {
  std::string_view rest = text.substr(0, 32);
  rest = rest.substr(0, rest.find('\0'));
  std::string_view token;
  address.zone = NextToken(rest, ":", token) ? ParseInt16(token) : 0;
  address.net = NextToken(rest, "/", token) ? ParseInt16(token) : -1;
  address.node = NextToken(rest, ".", token) ? ParseInt16(token) : -1;
  address.point = NextToken(rest, " ", token) ? ParseInt16(token) : 0;
}

int ScanAddress(std::string_view text, FtnAddress& address) {
  int16_t* parts[] = {&address.zone, &address.net, &address.node, &address.point};
  const char separators[] = {':', '/', '.'};
  int read = 0;
  for (int i = 0; i < 4; ++i) {
    Number n = ReadNumber(text, true);
    if (n.length == 0) break;
    *parts[i] = static_cast<int16_t>(static_cast<uint16_t>(Signed(n)));
    ++read;
    text.remove_prefix(n.length);
    if (i == 3 || text.empty() || text.front() != separators[i]) break;
    text.remove_prefix(1);
  }
  return read;
}

std::string FormatAddress(const FtnAddress& address) {
  // "%d:%d/%d.%d"
  std::string text;
  text.reserve(24);
  AppendDecimal(text, address.zone);
  text.push_back(':');
  AppendDecimal(text, address.net);
  text.push_back('/');
  AppendDecimal(text, address.node);
  text.push_back('.');
  AppendDecimal(text, address.point);
  return text;
}

int SameAddress(const FtnAddress& a, const FtnAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point ? 1 : 0;
}

void CopyAddress(FtnAddress& destination, const FtnAddress& source) { destination = source; }

}  // namespace tw
