// Routing one message to its area and handing it to the stores its area asks for.

#include <algorithm>
#include <cctype>

#include "common/config/ftn_address.h"
#include "common/log/log.h"
#include "common/text/ascii_case.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

constexpr std::string_view kDuplicatesTag = "DUPLICATES";
constexpr std::string_view kOriginMark = " * Origin:";
constexpr size_t kTagCompare = 24;    // characters of a tag compared with a name
constexpr size_t kNameCompare = 36;   // characters of the to name compared with the sysop's

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Sets the cut point and, when the origin line gives one, the origin text.
void ScanOrigin(TossRun& run) {
  RoutingState& route = run.route;
  const std::string& text = run.msg.text;
  route.cutPoint = text.size();
  if (route.netmail) {
    route.originText = FormatAddress(run.messageOrigin);
    return;
  }
  if (text.empty()) LogLine(run.rt, kSevError, {"NULL-length message?"});
  size_t mark = text.rfind(kOriginMark);
  if (mark == std::string::npos) {
    LogLine(run.rt, kSevError, {"No Origin Line"});
    return;
  }
  size_t cr = text.find('\r', mark);
  if (cr == std::string::npos) return;
  route.cutPoint = cr + 1;
  std::string_view line = std::string_view(text).substr(mark, cr - mark);
  size_t open = line.rfind('(');
  if (open == std::string_view::npos) return;
  std::string_view inside = line.substr(open + 1);
  inside = inside.substr(0, std::min({inside.find(')'), kOriginTextMax, inside.size()}));
  route.originText = std::string(inside);
}

}  // namespace

int FindArea(TossRun& run, std::string_view name) {
  RoutingState& route = run.route;
  Config& cfg = run.cfg();
  route.bad = false;
  route.currentArea = -1;
  if (route.foundPlace >= 0 && name == route.foundName) {
    route.currentArea = route.foundPlace;
    return route.foundPlace;
  }
  for (int place = 0; place < cfg.areaCount; ++place) {
    const auto& tag = cfg.areas[place].tag;
    if (tag && SameIgnoringCaseOver(*tag, name, kTagCompare)) {
      route.currentArea = place;
      route.foundName.assign(name);
      route.foundPlace = place;
      return place;
    }
  }
  auto& known = run.unknownNames;
  if (std::find(known.begin(), known.end(), name) == known.end()) {
    LogLine(run.rt, kSevError, {"Unknown echo area: ", name});
    if (known.size() < static_cast<size_t>(kRememberedUnknownMax)) known.emplace_back(name);
  }
  Print(run.rt, " (UNKNOWN)");
  if (SameIgnoringCaseOver(name, kDuplicatesTag, kTagCompare)) return -1;
  ++run.badTotal;
  ++run.packetBad;
  route.currentArea = run.badmsgPosition;
  route.bad = true;
  return route.currentArea;
}

int RouteMessage(TossRun& run) {
  RoutingState& route = run.route;
  const std::string& text = run.msg.text;
  route.currentArea = -1;
  route.bad = false;
  route.duplicate = false;
  route.cutPoint = text.size();
  run.dupe.pending.reset();
  if (!text.starts_with("AREA:")) {
    LogLine(run.rt, kSevProgress, {"Netmail message from ", FormatAddress(run.messageOrigin)});
    route.netmail = true;
    Print(run.rt, "Netmail ");
    route.areaName = FormatAddress(run.packetDestination).substr(0, kAreaNameMax);
  } else {
    route.netmail = false;
    size_t start = 5;
    size_t end = start;
    while (end < text.size() && end - start < kAreaNameMax && !IsWhite(text[end]) && text[end] != '\0') ++end;
    route.areaName = text.substr(start, end - start);
  }
  Print(run.rt, route.areaName);

  const int found = FindArea(run, route.areaName);
  if (found == -1) return -1;
  ScanOrigin(run);
  // A message that a stopped run stored from this packet keeps the
  // verdict it had then: its own check values may be in the ring by now.
  // Checked again all the same when it was new, so that its values go in
  // (once it is stored or found stored) when the ring lacks them.
  const std::vector<ProgressEntry>& before = run.progress.current;
  if (!route.netmail && !before.empty()) {
    route.duplicate = before.back().duplicate;
    if (!route.duplicate) (void)CheckDuplicate(run);
  } else if (!route.netmail) {
    route.duplicate = CheckDuplicate(run) != 0;
  }
  if (route.duplicate) {
    // A copy of a message the area has: it goes to DUPLICATES, or is
    // dropped when there is none.
    ++run.areaPacketDupes[found];
    ++run.packetDupes;
    ++run.dupeTotal;
    route.areaName = "DUPLICATES";
    Print(run.rt, " (DUPLICATE)");
    FindArea(run, route.areaName);
  }
  ++run.areaPacketCounts[found];
  return route.currentArea;
}

int StoreMessage(TossRun& run) {
  RoutingState& route = run.route;
  Config& cfg = run.cfg();
  if (route.currentArea == -1) {
    // A duplicate without a DUPLICATES area is dropped: the area has it.
    if (SameIgnoringCaseOver(route.areaName, kDuplicatesTag, kDuplicatesTag.size())) return 0;
    // Mail of an unknown area has no other copy: its packet is kept, so
    // that it can be tossed again once the area (or BADMSG) exists.
    LogLine(run.rt, kSevError, {"No badmsg area, ", run.packetPath, " kept"});
    return -1;
  }
  AreaEntry& area = cfg.areas[route.currentArea];
  if (route.netmail) LogLine(run.rt, kSevDebug, {"Netmail Message"});
  const bool base = (area.areatype & AREA_STYLE_TW) != 0;
  const bool stored = (area.areatype & AREA_STYLE_MSG) != 0;
  if (base && stored) LogLine(run.rt, kSevDebug, {"Dual-style Message Base"});

  if ((cfg.translateNames || (area.areatype & AOPT_FORCE_ALIAS)) &&
      SameIgnoringCaseOver(run.msg.to, cfg.sysopName, kNameCompare)) {
    run.msg.to = cfg.aliasName.substr(0, kNameCompare - 1);
  }
  bool toBase = base;
  bool toStored = stored;
  if (!run.progress.current.empty()) {
    // Stored by a stopped run: only what the area does not hold is stored
    // again. The stored copy of a dual-style area is the one cut for the
    // base, whichever of the two is found.
    if (base) CutTextAtOrigin(run);
    toBase = base && !ConfirmedBefore(run, StoreKind::kBase);
    toStored = stored && !ConfirmedBefore(run, StoreKind::kStored);
    // A store that could not be looked for may be there: not stored again.
    if (!run.keepReason.empty()) return -1;
    if (!toBase && !toStored) {
      ++run.progress.passedOver;
      Print(run.rt, " (ALREADY STORED)");
    }
  }
  if (toBase && WriteBaseMessage(run) != 0) return -1;
  if (toStored && WriteStoredMessage(run) != 0) return -1;
  KeepCheckValues(run);
  return 0;
}

}  // namespace tw::toss
