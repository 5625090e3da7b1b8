#pragma once
// A stored netmail message as the packer reads it: its header, its text
// and the control lines that say where it goes and how.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config/ftn_address.h"
#include "common/msgfile/stored_message.h"

namespace tw::pack {

struct NetmailMessage {
  StoredMessageHeader header;
  std::string text;  // up to its first zero byte, or the end of the file
};

// None when bytes are fewer than a header.
std::optional<NetmailMessage> DecodeNetmail(std::string_view bytes);

// For packing: a message written here (local) and not yet sent.
bool WaitsForPacking(const StoredMessageHeader& header);

// The control lines (01h, then the keyword) that the packer reads.
struct Kludges {
  bool intl = false;
  FtnAddress intlDest{0, 0, 0, 0};  // zone:net/node
  FtnAddress intlOrig{0, 0, 0, 0};
  bool hasTopt = false, hasFmpt = false;
  int16_t topt = 0, fmpt = 0;
  std::vector<std::string> flags;  // the words of every FLAGS line, upper case
  // The first of these lines that could not be read; empty when all could.
  std::string problem;

  bool Flag(std::string_view word) const;
};

// Lines end with CR (a LF behind it is passed over). "INTL" takes two
// addresses zone:net/node, "TOPT" and "FMPT" a point number from 0 to
// 32767, "FLAGS" any words.
Kludges ReadKludges(std::string_view text);

// Where a message goes and from where, and its flavour.
struct NetmailRoute {
  FtnAddress dest{0, 0, 0, 0};
  FtnAddress orig{0, 0, 0, 0};
  char flavour = 'F';  // F normal, C crash, H hold, I immediate
  bool direct = false;  // FLAGS DIR: for the destination itself, not to be routed
};

// The destination: the zone of the INTL line when there is one, else the
// header's (0 there standing for primaryZone); net and node from the
// header; the point of the TOPT line, else the header's. The origin alike
// with FMPT. Flavour: I for FLAGS IMM, else C for the crash bit, else H for
// the hold bit, else normal; direct for FLAGS DIR. None with *problem when a control line cannot
// be read or an address holds a zone below 1, a net below 1, or a node or
// point below 0.
std::optional<NetmailRoute> RouteNetmail(const NetmailMessage& message, const Kludges& kludges,
                                         int16_t primaryZone, std::string* problem);

// The paths that a file attach names in its subject, separated by blanks.
std::vector<std::string> AttachedFiles(const StoredMessageHeader& header);

}  // namespace tw::pack
