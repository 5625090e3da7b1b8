#pragma once
// The board's netmail subject, which carries the destination in front of
// the subject proper: "<NM>" (any case), an optional flavour letter C, H
// or I (any case), the destination zone:net/node with an optional .point,
// one space, the subject. The scanner reads it to export a netmail;
// twbase checks it before it posts one.

#include <string>
#include <string_view>

namespace tw {

struct NetmailSubject {
  bool crash = false, hold = false, immediate = false;
  bool strayCharacter = false;  // a character that is neither a flavour nor a digit stood before the address
  bool valid = false;           // zone, net and node read, zone and net not 0, point not negative
  int zone = 0, net = 0, node = 0;
  int point = 0;        // 0 when the address names none
  std::string subject;  // what follows the first space behind the address's start
};

// Any text parses; valid says whether it names a destination.
NetmailSubject ParseNetmailSubject(std::string_view stored);

}  // namespace tw
