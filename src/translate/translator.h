#pragma once
// TWTS122: rewrites a version 1 configuration file in the current format.
// The old file stays beside the new one with the extension ".BAK".

#include <ostream>
#include <string>
#include <vector>

#include "common/platform/platform.h"

namespace tw::translate {

inline constexpr const char kTranslatorName[] = "TWTS122 v1.0";

// The lines of the new file, without line ends, from the lines of the old
// one: the version line renewed, WORK and MAXHANDLES dropped, the creation
// comment renewed, every other line as it was, the lock settings appended.
// The last old line is left out only when it holds no setting (a comment,
// a blank line or an end-of-file mark).
std::vector<std::string> TranslateLines(const std::vector<std::string>& oldLines);

// The backup name: path with the extension of its last component replaced
// by ".BAK" (added when it has none).
std::string BackupName(const std::string& path);

// The whole program: args are the arguments after the program name;
// messages go to err. Returns the exit code: 0 rewritten, 1 when the file
// cannot be read or written, memory runs out, or no name is given.
// A file that cannot be opened is told as "<name>: <system's text>";
// another step that fails is named with its file ("Unable to delete
// backup <name>: <text>", "Unable to rename <name> to <backup>: <text>",
// "Unable to read <name>: ...", "Unable to write <name>: ..."). A step
// that fails after the old file was moved to its backup adds "The old
// file is kept as <backup>".
int RunTranslator(Platform& platform, const std::vector<std::string>& args, std::ostream& err);

}  // namespace tw::translate
