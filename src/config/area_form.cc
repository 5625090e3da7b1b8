#include "config/area_form.h"

#include <algorithm>

#include "common/config/ftn_address.h"
#include "common/text/ascii_case.h"
#include "config/editor.h"

namespace tw::config {
namespace {

int AreaCount(const Config& cfg) { return std::clamp(cfg.areaCount, 0, kMaxAreas); }
int AddressListSize(const Config& cfg) { return std::clamp(cfg.akaCount, 0, kMaxAddresses); }

bool HasTarnwick(AreaStyle style) { return style == AreaStyle::kTarnwick || style == AreaStyle::kDual; }
bool HasMsg(AreaStyle style) { return style == AreaStyle::kMsg || style == AreaStyle::kDual; }

}  // namespace

void ClearForNewArea(AreaFormState& form) {
  std::string origin = std::move(form.origin);
  form = AreaFormState{};
  form.origin = std::move(origin);
}

AreaFormState LoadFromArea(const Config& cfg, const AreaEntry& area) {
  AreaFormState form;
  form.title = area.title.value_or("");
  form.echoTag = area.tag.value_or("");
  form.directory = area.msgDirectory;
  form.origin = area.origin.value_or("");
  form.options = area.areatype & kAreaOptionBits;
  const bool tw = (area.areatype & AREA_STYLE_TW) != 0;
  const bool msg = (area.areatype & AREA_STYLE_MSG) != 0;
  form.style = tw && msg ? AreaStyle::kDual : tw ? AreaStyle::kTarnwick : msg ? AreaStyle::kMsg : AreaStyle::kUndefined;
  if (tw) {
    form.conference = std::max<int>(area.conference, 0);
    form.underEdit = area.conference;
  }
  if (IsBadmsgArea(area)) {
    form.kind = AreaKind::kBadmsg;
  } else if ((area.areatype & AREA_NETMAIL) != 0) {
    form.kind = AreaKind::kNetmail;
    form.echoTag = "NETMAIL";
    FtnAddress own;
    ParseAddress(area.tag.value_or(""), own);
    for (int i = 0; i < AddressListSize(cfg); ++i) {
      if (SameAddress(cfg.addresses[static_cast<size_t>(i)], own)) {
        form.source = i;
        break;
      }
    }
  } else if (IsDuplicatesArea(area)) {
    form.kind = AreaKind::kDuplicates;
  } else {
    form.kind = AreaKind::kEchomail;
    const int hub = area.hubs[0];
    form.hub = hub >= 0 && hub < std::clamp(cfg.hubCount, 0, kMaxHubs) ? hub : -1;
  }
  return form;
}

void ChooseKind(AreaFormState& form, AreaKind kind) {
  form.kind = kind;
  switch (kind) {
    case AreaKind::kEchomail:
      form.source = -1;
      break;
    case AreaKind::kNetmail:
      form.echoTag = "NETMAIL";
      form.hub = -1;
      break;
    case AreaKind::kBadmsg:
      form.echoTag.clear();
      form.hub = -1;
      form.source = -1;
      break;
    case AreaKind::kDuplicates:
      form.echoTag = "DUPLICATES";
      form.hub = -1;
      form.source = -1;
      break;
    case AreaKind::kUndefined:
      break;
  }
}

void ChooseStyle(AreaFormState& form, AreaStyle style) {
  form.style = style;
  if (style == AreaStyle::kTarnwick) form.directory.clear();
  if (style == AreaStyle::kMsg) form.conference = 0;
}

bool NeedsEchoTag(const AreaFormState& form) { return form.kind == AreaKind::kEchomail; }
bool NeedsDirectory(const AreaFormState& form) { return HasMsg(form.style); }
bool NeedsConference(const AreaFormState& form) { return HasTarnwick(form.style); }
bool NeedsHub(const AreaFormState& form) { return form.kind == AreaKind::kEchomail; }
bool NeedsSource(const AreaFormState& form) { return form.kind == AreaKind::kNetmail; }

bool IsComplete(const AreaFormState& form) {
  bool kind = false;
  switch (form.kind) {
    case AreaKind::kEchomail: kind = !form.echoTag.empty() && form.hub >= 0; break;
    case AreaKind::kNetmail: kind = form.source >= 0; break;
    case AreaKind::kBadmsg:
    case AreaKind::kDuplicates: kind = true; break;
    case AreaKind::kUndefined: break;
  }
  if (form.style == AreaStyle::kUndefined) return false;
  const bool conference = !HasTarnwick(form.style) || (form.conference >= 1 && form.conference <= 255);
  const bool directory = !HasMsg(form.style) || !form.directory.empty();
  return kind && conference && directory;
}

std::string NormalEchoTag(std::string_view typed) {
  std::string tag(typed.substr(0, typed.find_last_not_of(' ') + 1));
  if (typed.find_first_not_of(' ') == std::string_view::npos) tag.clear();
  for (char& c : tag) c = AsciiUpper(c);
  return tag;
}

EchoTagCheck CheckEchoTag(const Config& cfg, const std::string& tag, const std::string& previous) {
  if (tag.find(' ') != std::string::npos) return EchoTagCheck::kHasBlank;
  if (SameIgnoringCase(tag, previous)) return EchoTagCheck::kAccepted;
  for (int a = 0; a < AreaCount(cfg); ++a) {
    const std::optional<std::string>& other = cfg.areas[static_cast<size_t>(a)].tag;
    if (other && *other == tag) return EchoTagCheck::kDuplicate;
  }
  return EchoTagCheck::kAccepted;
}

ConferenceCheck EnterConference(const Config& cfg, AreaFormState& form, int typed) {
  const int previous = form.conference;
  form.conference = typed;
  if (typed == 0 || typed == previous || typed == form.underEdit) return ConferenceCheck::kKept;
  for (int a = 0; a < AreaCount(cfg); ++a) {
    if (cfg.areas[static_cast<size_t>(a)].conference == typed) {
      form.conference = 0;
      return ConferenceCheck::kDuplicate;
    }
  }
  if (typed > 255) {
    form.conference = previous;
    return ConferenceCheck::kOutOfRange;
  }
  return ConferenceCheck::kAccepted;
}

std::string TerminatedDirectory(const std::string& directory) {
  if (directory.empty() || directory.back() == '/') return directory;
  return directory + '/';
}

AreaEntry DeliveredArea(const Config& cfg, const AreaFormState& form) {
  AreaEntry area;
  area.areatype = form.options & kAreaOptionBits;
  if (HasTarnwick(form.style)) area.areatype |= AREA_STYLE_TW;
  if (HasMsg(form.style)) area.areatype |= AREA_STYLE_MSG;
  if (form.kind == AreaKind::kNetmail || form.kind == AreaKind::kBadmsg) area.areatype |= AREA_NETMAIL;
  area.conference = static_cast<int16_t>(HasTarnwick(form.style) ? form.conference : 0);
  if (HasMsg(form.style)) area.msgDirectory = TerminatedDirectory(form.directory);
  switch (form.kind) {
    case AreaKind::kEchomail: area.tag = form.echoTag; break;
    case AreaKind::kNetmail:
      if (form.source >= 0 && form.source < AddressListSize(cfg)) {
        area.tag = FormatAddress(cfg.addresses[static_cast<size_t>(form.source)]);
      }
      break;
    case AreaKind::kBadmsg: area.tag = "BADMSG"; break;
    case AreaKind::kDuplicates: area.tag = "DUPLICATES"; break;
    case AreaKind::kUndefined: break;
  }
  area.hubs[0] = static_cast<int16_t>(form.kind == AreaKind::kEchomail ? form.hub : -1);
  if (!form.title.empty()) area.title = form.title;
  if (!form.origin.empty()) area.origin = form.origin;
  return area;
}

}  // namespace tw::config
