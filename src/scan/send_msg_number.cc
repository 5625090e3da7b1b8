#include "scan/send_msg_number.h"

#include <cerrno>

#include "common/text/format.h"

namespace tw::scan {
namespace {

constexpr int kMaxDigits = 9;

// The leading decimal number of name, 0 without digits, -1 when it has
// more than kMaxDigits digits.
int LeadingNumber(const std::string& name) {
  int value = 0;
  size_t i = 0;
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    if (i == kMaxDigits) return -1;
    value = value * 10 + (name[i] - '0');
  }
  return value;
}

}  // namespace

int NextMessageNumber(Platform& platform, const std::string& dir) {
  int highest = 0;
  for (const std::string& name : platform.FindFiles(dir, "*.MSG")) {
    int number = LeadingNumber(name);
    if (number > highest) highest = number;
  }
  return highest + 1;
}

Result<NumberedMessageFile> CreateNextMessageFile(Platform& platform, const std::string& dir) {
  int number = NextMessageNumber(platform, dir);
  Status last;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt, ++number) {
    std::string path = Format("%s%d.MSG", dir.c_str(), number);
    Result<File> file = platform.Open(path, OpenMode::kCreateNew);
    if (file.ok()) return NumberedMessageFile{std::move(*file), path, number};
    last = Status::Error(file.err(), path);
    if (file.err() != EEXIST) break;
  }
  return last;
}

}  // namespace tw::scan
