#pragma once
// The area definition form's state and the rules it follows, without the
// screen: what loading an area or clearing for a new one puts in it, what
// the kind and style choices change, which rows need a value, when the
// area is complete, the checks of a typed echo tag and conference number,
// and the area the form delivers.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/config/config.h"

namespace tw::config {

enum class AreaKind { kUndefined, kEchomail, kNetmail, kBadmsg, kDuplicates };
enum class AreaStyle { kUndefined, kTarnwick, kMsg, kDual };

// The option bits of areatype that the advanced options set.
inline constexpr uint16_t kAreaOptionBits = 0xFF80;

// Text sizes of the form's fields, without their terminator.
inline constexpr size_t kAreaTitleSize = 40;
inline constexpr size_t kAreaOriginSize = 40;
inline constexpr size_t kEchoTagSize = 32;
// A Linux path, as for every directory the editor takes.
inline constexpr size_t kAreaDirectorySize = 63;

struct AreaFormState {
  AreaKind kind = AreaKind::kUndefined;
  AreaStyle style = AreaStyle::kUndefined;
  std::string title;
  std::string origin;
  std::string echoTag;
  std::string directory;
  int conference = 0;  // 0: not defined
  int hub = -1;        // position in the hub table, -1: none
  int source = -1;     // entry of the own address list, -1: none
  uint16_t options = 0;
  int underEdit = -1;  // the conference of the area being edited, -1: none
};

// The state for a new area: everything cleared but the custom origin,
// which keeps what the form held last in this run.
void ClearForNewArea(AreaFormState& form);

// The state loaded from an area of cfg's table for editing it.
AreaFormState LoadFromArea(const Config& cfg, const AreaEntry& area);

// The kind and style choices with what they change in the other rows.
void ChooseKind(AreaFormState& form, AreaKind kind);
void ChooseStyle(AreaFormState& form, AreaStyle style);

// Which rows the kind and style use: the field menu offers only these, and
// a missing value of one of them shows as "NOT DEFINED" ("Not needed" for
// the others).
bool NeedsEchoTag(const AreaFormState& form);
bool NeedsDirectory(const AreaFormState& form);
bool NeedsConference(const AreaFormState& form);
bool NeedsHub(const AreaFormState& form);
bool NeedsSource(const AreaFormState& form);

// True when the form may be saved: a defined kind with the values it needs
// and a defined style with its conference (1 to 255) and/or directory.
bool IsComplete(const AreaFormState& form);

// The echo tag as typed, trailing blanks removed and in upper case.
std::string NormalEchoTag(std::string_view typed);

enum class EchoTagCheck { kAccepted, kDuplicate, kHasBlank };

// Checks a normalised echo tag against the table: another area has it
// (unless it equals the previous tag but for letter case), or it holds a
// blank, which would split the AREA line it is written on.
EchoTagCheck CheckEchoTag(const Config& cfg, const std::string& tag, const std::string& previous);

enum class ConferenceCheck {
  kKept,        // 0, the previous number or the edited area's own: no checks
  kDuplicate,   // another area has it: the number becomes 0
  kOutOfRange,  // above 255: the previous number comes back
  kAccepted,    // a new number, checked
};

// Applies a typed conference number to the form by the rules above.
ConferenceCheck EnterConference(const Config& cfg, AreaFormState& form, int typed);

// The directory as stored and shown: a non-empty one ends in '/'.
std::string TerminatedDirectory(const std::string& directory);

// The area the accepted form delivers: areatype, conference, tag, hub slot
// 0, msgDirectory, title and origin (absent when empty). duptag and the
// other hub slots are left as in a new AreaEntry.
AreaEntry DeliveredArea(const Config& cfg, const AreaFormState& form);

}  // namespace tw::config
