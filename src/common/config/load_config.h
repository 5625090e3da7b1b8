#pragma once
// Reading TWTS.CFG and the common command-line switches.

#include <string>

#include "common/program_main.h"
#include "common/runtime.h"

namespace tw {

// Sets the initial state of everything in rt.cfg except the run options
// taken from the command line (debugMode, verboseDump, configFileName,
// optionH/T/U/R, skipCommandLine, missingConfigIsNew).
void InitConfig(Config& cfg);

// Parses the common switches (unless skipCommandLine), reads the
// configuration file into rt.cfg, prints the dump with -V, logs the
// command line with -D and runs CheckSharing.
// "-C" takes the file name from the rest of its argument, or from the next
// argument when nothing follows it. Returns 0 when the file was read (or,
// with missingConfigIsNew, does not exist), -1 when it is not of version
// 4. Ends the program with exit code 1 (throws ProgramExit) after
// "Unable to open configuration file %s." when the file cannot be read or
// does not exist.
int LoadConfig(Runtime& rt, int argc, const char* const* argv);

// Decides sharingEnabled: always 1 on this system, because the board and
// other programs use the same files at the same time. Logs '-' "No message
// directory specified" when messageDir is empty; with -V notes a message
// directory on a network file system.
void CheckSharing(Runtime& rt);

// Removes trailing spaces (0x20 only) in place.
void TrimTrailingSpaces(std::string& text);

// Prints the configuration dump on the console.
void PrintConfigDump(Runtime& rt);

}  // namespace tw
