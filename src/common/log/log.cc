/*
 * Formats log lines and sends them to the open log file or, without one, to the console. LogLine
 * and LogRaw both widen line ends and pass their bytes to WriteStream, which picks the target from
 * the file state in rt.log. The problem reporters build on LogLine.
 */
#include "common/log/log.h"

#include <cstring>
#include <string>

#include "common/text/format.h"

namespace tw {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Every line end of a text file is CR LF; a lone LF is widened.
void AppendTextMode(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // "a\nb" becomes "a\r\nb", while an LF already behind a CR is left alone.
    if (c == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(c);
  }
}

// The commit flag matters only for a file; console output returns before it is looked at.
void WriteStream(Runtime& rt, const std::string& bytes, bool commit) {
  File& file = rt.log.file;
  if (!file.is_open()) {
    rt.console().Write(bytes);
    return;
  }
  auto data = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // A log that cannot be written must not stop the mail; the line is lost.
  (void)rt.platform.Write(file, data);
  if (commit) (void)rt.platform.Sync(file);
}

}  // namespace

void LogLine(Runtime& rt, char severity, std::initializer_list<std::string_view> texts) {
  if (severity == kSevDebug && !rt.cfg.debugMode) return;
  LocalTime now = rt.platform.Now();
  int month = now.month >= 1 && now.month <= 12 ? now.month - 1 : 0;
  std::string line = Format("%c %.2d %s %.2d:%.2d:%.2d %s ", severity, now.day, kMonths[month],
                            now.hour, now.minute, now.second, rt.programTag.c_str());
  for (std::string_view text : texts) AppendTextMode(line, text);
  line += "\r\n";
  // Error and debug lines are synced at once, so they survive if the program stops right after;
  // the others skip that cost.
  WriteStream(rt, line, severity == kSevError || severity == kSevDebug);
}

void LogRaw(Runtime& rt, std::string_view text) {
  std::string bytes;
  AppendTextMode(bytes, text);
  WriteStream(rt, bytes, false);
}

void OpenLogFile(Runtime& rt, const std::string& name) {
  // Closing first means that either failure below leaves logging on the console, not in the
  // previous file.
  rt.log.file.Close();
  if (rt.platform.Exists(name) && !rt.platform.CanReadWrite(name)) return;
  auto file = rt.platform.Open(name, OpenMode::kAppend);
  if (file.ok()) rt.log.file = std::move(*file);
}

bool LogFileIsOpen(const Runtime& rt) { return rt.log.file.is_open(); }

void ReportOpenProblem(Runtime& rt, std::string_view name, int err) {
  LogLine(rt, kSevError, {"Problem opening ", name, ": ", std::strerror(err)});
  rt.console().Write("(error)");
}

void LogWriteProblem(Runtime& rt, std::string_view name, int err) {
  // A failed write of this line is itself dropped in WriteStream, so reporting a problem cannot
  // call itself again.
  LogLine(rt, kSevError, {"Problem writing ", name, ": ", std::strerror(err)});
}

void ReportWriteProblem(Runtime& rt, std::string_view name, int err) {
  LogWriteProblem(rt, name, err);
  rt.console().Write("(error)");
}

void Print(Runtime& rt, std::string_view text) { rt.console().Write(text); }

}  // namespace tw
