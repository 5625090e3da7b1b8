#pragma once
// Opening a conference's files for the operator's commands, and the texts
// they show.

#include <optional>
#include <string>
#include <string_view>

#include "common/msgbase/base_files.h"
#include "common/runtime.h"

namespace tw::base {

// "TWMSGnn.PTR" (DAT, IDX), without the directory.
std::string ShortName(int conference, BaseFile which);

// The conference's existing file, found without regard to letter case and
// opened for reading and writing, so that its ranges can be locked as
// every program of the suite locks them. A file this process may only read
// is opened read-only; locks cannot be taken through it, so sharing is
// turned off for the rest of the run and the console says so. None when it
// does not exist (*missing set) or cannot be opened (the console says why).
std::optional<File> OpenBaseFile(Runtime& rt, int conference, BaseFile which, bool* missing = nullptr);

// text with every control byte but the tab shown in caret notation (01h
// as "^A", ESC as "^["), so nothing stored in the base can move the
// terminal's cursor or change its modes. Bytes of 80h and above stay: the
// console shows them in the terminal's character set.
std::string Printable(std::string_view text);

}  // namespace tw::base
