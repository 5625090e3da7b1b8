#pragma once
// Where the packer hands a netmail message to the mailer: the system
// whose outbound files take it. The message itself keeps its whole
// destination (the INTL and TOPT lines), so whoever gets it can carry it
// on; this only picks the next system, as binkd users route netmail:
//
//  1. netmail for this system itself or for one of its points goes to
//     that address: a point's files lie in its own directory below its
//     boss (this system), where the point collects them;
//  2. netmail for a configured hub's address, or for a point of the
//     hub's node, goes to that hub, in the message's own flavour;
//  3. netmail flagged crash, immediate, hold or direct goes straight to
//     the destination's node (a point's boss), in its own flavour:
//     the sysop asked for that system and no other;
//  4. all other netmail goes, normal, to the hub that serves the
//     destination's zone: the first hub of that zone, else the first hub;
//  5. with no hub at all, it goes to the destination's node.
//
// A point is reached through its boss: the node's files carry the
// message, its TOPT line names the point.

#include "common/config/config.h"
#include "pack/netmail_message.h"

namespace tw::pack {

struct NetmailHop {
  enum class Way {
    kOwn,        // rule 1
    kHub,        // rule 2
    kFlavour,    // rule 3
    kZoneHub,    // rule 4, a hub of the destination's zone
    kFirstHub,   // rule 4, no hub in that zone
    kNoHub,      // rule 5
    kAttach,     // a file attach: always its destination itself
  };
  FtnAddress to{0, 0, 0, 0};  // the system whose outbound files get the message
  char flavour = 'F';         // of those files: F normal, C crash, H hold, I immediate
  Way way = Way::kNoHub;
};

// The next system for the netmail message that route describes (its
// destination and flavour), among the hubs of cfg.
NetmailHop ChooseHop(const Config& cfg, const NetmailRoute& route);

}  // namespace tw::pack
