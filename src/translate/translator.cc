#include "translate/translator.h"

#include <cstring>
#include <new>
#include <string_view>

#include "common/text/ascii_case.h"
#include "common/text/text_lines.h"

namespace tw::translate {
namespace {

constexpr size_t kMaxLine = 255;

// A line that the configuration reader passes over.
bool HoldsNoSetting(std::string_view line) {
  return line.empty() || line[0] == ';' || line[0] == ' ' || line[0] == '\t' || line[0] == kCtrlZ;
}

// The system's report for a file: the name, a colon and the error text.
void ReportFileError(std::ostream& err, const std::string& name, int code) {
  err << name << ": " << std::strerror(code) << "\n";
}

// A step other than an open that failed, named with its file:
// "Unable to delete backup twts.BAK: Is a directory".
void ReportFailedStep(std::ostream& err, const std::string& step, int code) {
  err << "Unable to " << step << ": " << std::strerror(code) << "\n";
}

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::vector<std::string> TranslateLines(const std::vector<std::string>& oldLines) {
  size_t keep = oldLines.size();
  if (keep > 0 && HoldsNoSetting(oldLines.back())) --keep;
  std::vector<std::string> out;
  out.reserve(keep + 4);
  for (size_t i = 0; i < keep; ++i) {
    const std::string& line = oldLines[i];
    if (StartsIgnoringCase(line, "VERSION")) {
      out.emplace_back("VERSION 4.1");
    } else if (StartsIgnoringCase(line, "WORK") || StartsIgnoringCase(line, "MAXHANDLES")) {
      continue;
    } else if (StartsIgnoringCase(line, ";Created by")) {
      out.emplace_back(std::string(";Created by ") + kTranslatorName);
    } else {
      out.push_back(line);
    }
  }
  out.emplace_back("; Number of times to retry record lock");
  out.emplace_back("LOCKRETRIES 10");
  out.emplace_back("; Amount of time to wait between retries (milliseconds)");
  out.emplace_back("LOCKWAIT 1000");
  return out;
}

std::string BackupName(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".BAK";
  return path.substr(0, dot) + ".BAK";
}

int RunTranslator(Platform& platform, const std::vector<std::string>& args, std::ostream& err) {
  err << kTranslatorName << " Version 1 to 2 Configuration Translator\n";
  if (args.empty()) {
    err << "Usage: TWTS122 <configuration file>\n";
    return 1;
  }
  const std::string& name = args[0];
  try {
    std::vector<std::string> oldLines;
    {
      auto in = platform.Open(name, OpenMode::kRead);
      if (!in.ok()) {
        ReportFileError(err, name, in.err());
        return 1;
      }
      auto size = platform.Size(*in);
      if (!size.ok()) {
        ReportFailedStep(err, "read " + name, size.err());
        return 1;
      }
      std::string text(*size, '\0');
      auto got = platform.ReadAt(*in, 0, std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()));
      if (!got.ok()) {
        ReportFailedStep(err, "read " + name, got.err());
        return 1;
      }
      text.resize(*got);
      // A reader with a 255-character buffer; unlike the other readers of
      // the suite it keeps a Ctrl-Z as text, so that an end-of-file mark
      // shows up as a last line of its own.
      oldLines = SplitTextLines(text, kMaxLine, CtrlZ::kKept);
    }
    std::vector<std::string> newLines = TranslateLines(oldLines);
    std::string out;
    for (const std::string& line : newLines) {
      out += line;
      out += "\r\n";
    }

    // The old file must be safe in its backup before its name is written
    // again: a rename that fails leaves everything as it was.
    std::string backup = BackupName(name);
    if (backup == name) {
      err << name << ": " << "the backup name is the file's own name\n";
      return 1;
    }
    if (platform.Exists(backup)) {
      Status removed = platform.Remove(backup);
      if (!removed.ok()) {
        ReportFailedStep(err, "delete backup " + backup, removed.err());
        return 1;
      }
    }
    Status moved = platform.RenameNoReplace(name, backup);
    if (!moved.ok()) {
      ReportFailedStep(err, "rename " + name + " to " + backup, moved.err());
      return 1;
    }

    // From here on the old content is only in the backup.
    auto file = platform.Open(name, OpenMode::kCreate);
    if (!file.ok()) {
      ReportFileError(err, name, file.err());
      err << "The old file is kept as " << backup << "\n";
      return 1;
    }
    Status written = platform.Write(*file, Bytes(out));
    if (written.ok()) written = platform.Sync(*file);
    if (!written.ok()) {
      ReportFailedStep(err, "write " + name, written.err());
      err << "The old file is kept as " << backup << "\n";
      return 1;
    }
    return 0;
  } catch (const std::bad_alloc&) {
    err << "Out of memory.\n";
    return 1;
  }
}

}  // namespace tw::translate
