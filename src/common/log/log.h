#pragma once
// The shared log: one line per event, appended by every program of the
// suite to the file named by LOGFILE (standard output until then).
//
//   "- 07 Mar 14:03:09 TTOS Problem opening ..."
//    severity, day, month name, time, program tag, then the texts.

#include <initializer_list>
#include <string_view>

#include "common/runtime.h"

namespace tw {

inline constexpr char kSevNotable = '!';
inline constexpr char kSevProgress = '*';
inline constexpr char kSevError = '-';
inline constexpr char kSevDebug = '@';

// Writes one log line: prefix, the texts one after the other, CR LF. '@'
// lines are written only in debug mode. The line leaves in one write, so
// lines of programs sharing the file never mix; '-' and '@' lines are then
// committed to the disk.
void LogLine(Runtime& rt, char severity, std::initializer_list<std::string_view> texts);

// Writes text into the log stream as it is, without a prefix; line feeds
// become CR LF as in every text file of the suite.
void LogRaw(Runtime& rt, std::string_view text);

// Opens name as the log (appending, created when missing). When the file
// exists but cannot be read and written, or the open fails, the log stays
// on standard output. No message either way.
void OpenLogFile(Runtime& rt, const std::string& name);

// True when log lines go into a log file, not onto the console.
bool LogFileIsOpen(const Runtime& rt);

// Logs '-' "Problem opening <name>: <system text for err>" and shows
// "(error)" on the console.
void ReportOpenProblem(Runtime& rt, std::string_view name, int err);

// Logs '-' "Problem writing <name>: <system text for err>": a write or
// sync that did not reach the disk.
void LogWriteProblem(Runtime& rt, std::string_view name, int err);

// LogWriteProblem, and "(error)" on the console, as a failed open is shown.
void ReportWriteProblem(Runtime& rt, std::string_view name, int err);

// The console, for texts that the operator sees.
void Print(Runtime& rt, std::string_view text);

}  // namespace tw
