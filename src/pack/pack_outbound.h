#pragma once
// Where the packer puts a node's mail in the outbound area (named as
// outbound_names.h names it), and the busy file it holds meanwhile
// (busy_file.h): the mailer does not send the node's files while it is
// there, and a second packer (or a scanner) waits for its next run.

#include <optional>
#include <string>

#include "common/outbound/busy_file.h"
#include "common/runtime.h"

namespace tw::pack {

// The files of one node and flavour, in the layout of the scanner's plain
// packets: the outbound directory (or the zone's directory beside it),
// and for a point its boss's NNNNnnnn.pnt directory below that.
struct OutboundPlace {
  std::string zoneDir;  // no trailing '/'
  std::string dir;      // the node's directory: zoneDir, or the .pnt directory
  std::string packet;   // dir/NNNNnnnn.?UT by flavour (O normal)
  std::string routing;  // dir/NNNNnnnn.?LO by flavour (F normal)
  std::string busy;     // dir/nnnnnnnn.bsy
};

// The place of dest's mail of this flavour (F, C, H or I). Directories
// and files that are there already under another letter case are used
// under their own names. None when outboundDir is empty.
std::optional<OutboundPlace> PlaceFor(Runtime& rt, const FtnAddress& dest, char flavour);

// Makes the zone and point directories that are not there yet. False
// after reporting when one cannot be made.
bool MakePlace(Runtime& rt, const OutboundPlace& place);

}  // namespace tw::pack
