#include "common/msgfile/stored_writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "common/text/format.h"

namespace tw {
namespace {

// The number at the start of a file name: its leading decimal digits, 0
// when there are none. Very long runs of digits stop growing at INT_MAX.
int LeadingNumber(std::string_view name) {
  long long value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
  }
  return static_cast<int>(value);
}

std::string NameOf(const std::string& dir, int number) { return Format("%s%d.MSG", dir.c_str(), number); }

// True when "<number>.MSG" is there in any letter case. Only the three
// letters of ".MSG" have a case, so its eight spellings are looked up by
// name: a new message does not cost a pass over a directory of thousands.
bool NumberTaken(Platform& platform, const std::string& dir, int number) {
  const std::string name = NameOf(dir, number);
  std::string spelled = name;
  const size_t m = name.size() - 3;
  for (int variant = 0; variant < 8; ++variant) {
    for (int i = 0; i < 3; ++i) {
      const char upper = "MSG"[i];
      spelled[m + static_cast<size_t>(i)] = (variant >> i) & 1 ? static_cast<char>(upper - 'A' + 'a') : upper;
    }
    if (platform.Exists(spelled)) return true;
  }
  return false;
}

// The number for the next stored message in dir: behind the highest one
// of the directory when lastNumber is unknown, behind lastNumber
// otherwise, passing over numbers whose files exist.
int NextStoredNumber(Platform& platform, const std::string& dir, int16_t lastNumber) {
  int number;
  if (lastNumber == -1) {
    int highest = 0;
    for (const std::string& name : platform.FindFiles(dir, "*.MSG")) {
      highest = std::max(highest, LeadingNumber(name));
    }
    number = highest == INT_MAX ? INT_MAX : highest + 1;
  } else {
    number = lastNumber + 1;
    while (number < INT_MAX && NumberTaken(platform, dir, number)) ++number;
  }
  return number;
}

// The number is kept in a 16-bit field; one that does not fit there
// leaves it unknown, so the next message looks at the directory again.
void RememberNumber(int16_t& lastNumber, int number) {
  lastNumber = number <= INT16_MAX ? static_cast<int16_t>(number) : -1;
}

}  // namespace

CreatedStoredMessage CreateStoredMessage(Platform& platform, const std::string& dir,
                                         const StoredMessageHeader& header, std::string_view text,
                                         int16_t& lastNumber,
                                         const std::function<void(const std::string& name)>& beforeOpen,
                                         StoredSync sync) {
  CreatedStoredMessage made;
  int number = NextStoredNumber(platform, dir, lastNumber);
  File file;
  for (;;) {
    RememberNumber(lastNumber, number);
    made.name = NameOf(dir, number);
    if (beforeOpen) beforeOpen(made.name);
    // Never over an existing file, even one made a moment ago by another
    // program: that number is passed over.
    auto opened = NumberTaken(platform, dir, number) ? Result<File>(Status::Error(EEXIST, made.name))
                                                     : platform.Open(made.name, OpenMode::kCreateNew);
    if (opened.ok()) {
      file = std::move(*opened);
      break;
    }
    if (opened.err() != EEXIST || number == INT_MAX) {
      made.failure = CreatedStoredMessage::Failure::kOpen;
      made.err = opened.err();
      return made;
    }
    ++number;
  }

  // Header and text in one write: a process killed at any moment leaves
  // the file empty (which the next run can tell for what it is) or whole,
  // never a header without its text.
  auto head = EncodeStoredHeader(header);
  std::vector<uint8_t> bytes(head.begin(), head.end());
  bytes.insert(bytes.end(), text.begin(), text.end());
  Status done = platform.WriteAt(file, 0, bytes);
  // On the disk before the caller lets go of what the message came from.
  if (done.ok() && sync == StoredSync::kNow) done = platform.Sync(file);
  if (done.ok() && sync == StoredSync::kByCaller) {
    made.file = std::move(file);
    return made;
  }
  file.Close();
  if (!done.ok()) {
    // A half-written message is no message.
    (void)platform.Remove(made.name);
    made.failure = CreatedStoredMessage::Failure::kWrite;
    made.err = done.err();
  }
  return made;
}

}  // namespace tw
