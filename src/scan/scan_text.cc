#include "scan/scan_text.h"

#include <cctype>

namespace tw::scan {
namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  a = a.substr(0, 36);
  b = b.substr(0, 36);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

bool SelectRecord(const Config& cfg, uint16_t areatype, const PointerRecord& record) {
  if (record.sent()) return false;
  if (record.Byte(ptr::kNoExport) != 0) return false;
  if (areatype & AOPT_IGNORE_SENT_ON_SCAN) return true;
  if (record.netmail()) return true;
  if (!cfg.optionT) return false;
  std::string to = record.toName();
  return SameName(to, cfg.aliasName) || SameName(to, cfg.sysopName);
}

std::string TranslateName(const Config& cfg, bool translate, const std::string& name) {
  if (translate && SameName(name, cfg.aliasName)) return cfg.sysopName;
  return name;
}

std::string CleanText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == 0x01) {
      c = '\r';
    } else if (byte >= 0x80 || byte == 0) {
      c = ' ';
    }
  }
  // The last occurrence that starts after the first character.
  size_t at = out.size() > 1 ? out.rfind(kBoardTagLine) : std::string::npos;
  if (at != std::string::npos && at >= 1) {
    size_t cr = out.rfind('\r', at - 1);
    if (cr != std::string::npos) out.resize(cr + 1);
  }
  return out;
}

}  // namespace tw::scan
