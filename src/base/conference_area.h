#pragma once
// What the configuration says about a conference, and a record's state as
// the board and the scanner see it.

#include <string>

#include "common/config/config.h"
#include "common/msgbase/pointer_record.h"

namespace tw::base {

// The first area of the configuration that keeps conference in the
// message base, or none. Without a configuration there is none.
const AreaEntry* AreaOfConference(const Config& cfg, int conference);

// The area's kind and name as the configuration gives them: "echomail
// DEMO.CHAT", or for a netmail area its own address ("netmail 1:100/1.0").
std::string AreaTitle(const AreaEntry& area);

// The state of a record, in words ("unsent private kill-sent") or short
// ("unsent P K", at most 10 characters). The first word is always there:
//   - "sent": the sent flag is set; the scanner leaves it (tossed mail has
//     it, so that nothing goes back where it came from);
//   - "unsent": the next scan exports it: the sent flag is clear, the
//     record is not kept from export, and its netmail flag is set or
//     area (when given) has "Ignore Sent Flag on Scan";
//   - "local": neither; it stays on this system.
// The netmail flag is the board's mark for mail that goes out, set in
// echomail as in netmail, so it is never shown as "netmail": the area
// tells what kind of mail a conference holds.
enum class FlagStyle { kWords, kShort };
std::string RecordFlags(const PointerRecord& record, const AreaEntry* area, FlagStyle style);

}  // namespace tw::base
