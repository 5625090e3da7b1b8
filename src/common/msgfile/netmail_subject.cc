#include "common/msgfile/netmail_subject.h"

#include "common/config/ftn_address.h"
#include "common/text/ascii_case.h"

namespace tw {

NetmailSubject ParseNetmailSubject(std::string_view stored) {
  NetmailSubject s;
  std::string_view rest = stored;
  if (rest.size() >= 4 && AsciiUpper(rest[0]) == '<' && AsciiUpper(rest[1]) == 'N' && AsciiUpper(rest[2]) == 'M' &&
      rest[3] == '>')
    rest.remove_prefix(4);
  if (!rest.empty()) {
    char c = AsciiUpper(rest[0]);
    if (c == 'C' || c == 'H' || c == 'I') {
      s.crash = c == 'C';
      s.hold = c == 'H';
      s.immediate = c == 'I';
      rest.remove_prefix(1);
    } else if (c < '0' || c > '9') {
      s.strayCharacter = true;
    }
  } else {
    s.strayCharacter = true;
  }
  FtnAddress address{0, 0, 0, 0};
  if (ScanAddress(rest, address) >= 3) {
    s.zone = address.zone;
    s.net = address.net;
    s.node = address.node;
    s.point = address.point;
    s.valid = s.zone != 0 && s.net != 0 && s.point >= 0;
  }
  size_t space = rest.find(' ');
  if (space != std::string_view::npos) s.subject = std::string(rest.substr(space + 1));
  return s;
}

}  // namespace tw
