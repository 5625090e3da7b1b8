#include "base/conference_area.h"

namespace tw::base {

const AreaEntry* AreaOfConference(const Config& cfg, int conference) {
  for (int i = 0; i < cfg.areaCount; ++i) {
    const AreaEntry& area = cfg.areas[static_cast<size_t>(i)];
    if ((area.areatype & AREA_STYLE_TW) != 0 && area.conference == conference) return &area;
  }
  return nullptr;
}

std::string AreaTitle(const AreaEntry& area) {
  std::string title = (area.areatype & AREA_NETMAIL) != 0 ? "netmail" : "echomail";
  title += ' ';
  title += area.tag ? *area.tag : "(no tag)";
  return title;
}

std::string RecordFlags(const PointerRecord& record, const AreaEntry* area, FlagStyle style) {
  const bool exportFlag =
      record.netmail() || (area != nullptr && (area->areatype & AOPT_IGNORE_SENT_ON_SCAN) != 0);
  std::string flags;
  if (record.sent()) {
    flags = "sent";
  } else if (record.Byte(ptr::kNoExport) == 0 && exportFlag) {
    flags = "unsent";
  } else {
    flags = "local";
  }
  const bool words = style == FlagStyle::kWords;
  if (record.Byte(ptr::kPrivate) != 0) flags += words ? " private" : " P";
  if ((record.Byte(ptr::kKillSent) & 0x01) != 0) flags += words ? " kill-sent" : " K";
  return flags;
}

}  // namespace tw::base
