#pragma once
// A log file as tests read it: each line "c dd Mon hh:mm:ss TAG text"
// without its date, time and tag, so that "* Start, ..." can be compared
// whatever the clock said.

#include <string>
#include <vector>

namespace tw::testing {

// The lines of log (ended by CR LF), each as its severity character, a
// blank and its text. A line too short to hold a date and tag is kept as
// it is.
std::vector<std::string> LogLinesOf(const std::string& log);

// True when one of the lines of log is line.
bool HasLogLine(const std::string& log, const std::string& line);

}  // namespace tw::testing
