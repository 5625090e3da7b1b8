#pragma once
// Numbers of stored-message files (*.MSG) in a directory that the mailer
// and other programs write into as well: the next number is taken afresh
// from the directory just before each file is created, and the file is
// created only when its name is still free.

#include <string>

#include "common/platform/platform.h"

namespace tw::scan {

// The highest number at the start of the names of the ordinary files in
// dir matching "*.MSG" (letter case ignored; a name without leading digits
// counts 0), at least 0, plus one: 1 for an empty or missing directory.
// A name whose leading digits run past nine places names no file this
// suite would write and is not counted, so the result always fits an int.
int NextMessageNumber(Platform& platform, const std::string& dir);

// A freshly created, empty stored-message file and its name.
struct NumberedMessageFile {
  File file;
  std::string path;  // dir followed by "<number>.MSG"
  int number = 0;
};

// Creates "%s%d.MSG" with dir and NextMessageNumber(dir), never over an
// existing file: when another writer took the number in between, the next
// number is tried (up to kCreateAttempts names). On failure the Status
// names the last path tried and its errno.
inline constexpr int kCreateAttempts = 100;
Result<NumberedMessageFile> CreateNextMessageFile(Platform& platform, const std::string& dir);

}  // namespace tw::scan
