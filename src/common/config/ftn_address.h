#pragma once
// FTN addresses and their text forms.

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

struct FtnAddress {
  int16_t zone = -1;  // -1: unset
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;
  // Domain names are accepted in the configuration but never stored, so
  // an address carries no domain.
};

// Reads the first 32 characters of text split at ':' then '/' then '.' then
// a blank: zone (0 when text is empty), net and node (-1 when absent),
// point (0 when absent). Numbers stop at the first non-digit.
void ParseAddress(std::string_view text, FtnAddress& address);

// Reads "zone:net/node.point" in order and stops at the first part that is
// missing or not a number; the parts not read keep their values in address.
// Returns how many parts were read (0 to 4).
int ScanAddress(std::string_view text, FtnAddress& address);

// "zone:net/node.point", the point always written.
std::string FormatAddress(const FtnAddress& address);

// 1 when zone, net, node and point are equal, else 0.
int SameAddress(const FtnAddress& a, const FtnAddress& b);

void CopyAddress(FtnAddress& destination, const FtnAddress& source);

// The node of an address: the same address with point 0, for mail that
// goes from node to node.
inline FtnAddress NodeOf(FtnAddress address) {
  address.point = 0;
  return address;
}

// Reads a signed decimal number the way the C library's atoi does (leading
// blanks, optional sign, digits up to the first non-digit; none gives 0),
// kept in 16 bits as the files' fields are: values beyond the range wrap. Never overflows, however many digits follow.
int16_t ParseInt16(std::string_view text);
// The same for an unsigned 16-bit number.
uint16_t ParseUInt16(std::string_view text);

}  // namespace tw
