#include "base/conference_files.h"

#include <cerrno>
#include <cstring>

#include "common/log/log.h"
#include "common/text/format.h"

namespace tw::base {

std::string ShortName(int conference, BaseFile which) { return BaseFileName("", conference, which); }

std::optional<File> OpenBaseFile(Runtime& rt, int conference, BaseFile which, bool* missing) {
  if (missing != nullptr) *missing = false;
  std::string path = FindBaseFile(rt, conference, which);
  Result<File> file = rt.platform.Open(path, OpenMode::kReadWrite);
  if (file.ok()) return std::move(*file);
  if (file.err() == ENOENT) {
    if (missing != nullptr) *missing = true;
    return std::nullopt;
  }
  if (file.err() == EACCES || file.err() == EROFS) {
    Result<File> readOnly = rt.platform.Open(path, OpenMode::kRead);
    if (readOnly.ok()) {
      if (rt.cfg.sharingEnabled) {
        Print(rt, "(" + path + " may only be read: reading without locks)\n");
        rt.cfg.sharingEnabled = false;
      }
      return std::move(*readOnly);
    }
  }
  Print(rt, Format("Unable to open %s: %s\n", path.c_str(), std::strerror(file.err())));
  return std::nullopt;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == '\t' || (byte >= 0x20 && byte != 0x7F)) {
      out.push_back(c);
    } else {
      out.push_back('^');
      out.push_back(static_cast<char>(byte ^ 0x40));
    }
  }
  return out;
}

}  // namespace tw::base
