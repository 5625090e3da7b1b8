#pragma once
// The control lines that carry a netmail message's full addresses inside
// its text, for the parts that the packed message's header has no room
// for: the zones (INTL) and the points (FMPT, TOPT). Every program of the
// suite that writes netmail for another system writes them through here.
//
//   01h "INTL " dest zone:net/node " " orig zone:net/node CR
//   01h "FMPT " orig point CR      (only for a point)
//   01h "TOPT " dest point CR      (only for a point)

#include <string>

#include "common/config/ftn_address.h"

namespace tw {

// The INTL line: destination, then origin, each zone:net/node.
std::string IntlLine(const FtnAddress& dest, const FtnAddress& orig);

// The FMPT line of the origin's point; empty for point 0.
std::string FmptLine(int16_t origPoint);

// The TOPT line of the destination's point; empty for point 0.
std::string ToptLine(int16_t destPoint);

// All three, in that order, as they go before a netmail text that has none.
inline std::string AddressingLines(const FtnAddress& dest, const FtnAddress& orig) {
  return IntlLine(dest, orig) + FmptLine(orig.point) + ToptLine(dest.point);
}

}  // namespace tw
