#include "common/msgfile/addressing_lines.h"

#include "common/text/format.h"

namespace tw {

std::string IntlLine(const FtnAddress& dest, const FtnAddress& orig) {
  return Format("\x01INTL %d:%d/%d %d:%d/%d\r", dest.zone, dest.net, dest.node, orig.zone, orig.net, orig.node);
}

std::string FmptLine(int16_t origPoint) {
  return origPoint == 0 ? std::string() : Format("\x01" "FMPT %d\r", origPoint);
}

std::string ToptLine(int16_t destPoint) {
  return destPoint == 0 ? std::string() : Format("\x01TOPT %d\r", destPoint);
}

}  // namespace tw
