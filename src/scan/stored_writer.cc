// Stored-message files in a directory shared with the mailer and other
// writers: numbered above every number found, created only when the name
// is free.

#include <cerrno>
#include <cstring>

#include "common/log/log.h"
#include "common/text/format.h"
#include "scan/scan_steps.h"

namespace tw::scan {
namespace {

// Names taken by others while we try: give up after this many.
constexpr int kCreateAttempts = 100;
constexpr long kMaxNumber = 0x7FFFFFFF;

long LeadingNumber(const std::string& name) {
  long value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > kMaxNumber / 10) return kMaxNumber / 10;
  }
  return value;
}

}  // namespace

int NextMessageNumber(ScanRun& run, const std::string& dir) {
  long highest = 0;
  for (const std::string& name : run.platform().FindFiles(dir, "*.MSG")) {
    long n = LeadingNumber(name);
    if (n > highest) highest = n;
  }
  return static_cast<int>(highest + 1);
}

int StoreMessageFile(ScanRun& run, const std::string& dir, const StoredMessageHeader& header,
                     const std::string& body, std::string* name) {
  Platform& platform = run.platform();
  int number = NextMessageNumber(run, dir);
  std::string fileName;
  Result<File> opened = Status::Error(EEXIST, "");
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt, ++number) {
    fileName = Format("%s%d.MSG", dir.c_str(), number);
    opened = platform.Open(fileName, OpenMode::kCreateNew);
    if (opened.ok() || opened.err() != EEXIST) break;
  }
  if (!opened.ok()) {
    ReportOpenProblem(run.rt, fileName, opened.err());
    return 1;
  }
  File file = std::move(*opened);
  std::string bytes;
  auto head = EncodeStoredHeader(header);
  bytes.assign(reinterpret_cast<const char*>(head.data()), head.size());
  bytes += body;
  Status written =
      platform.WriteAt(file, 0, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  file.Close();
  if (!written.ok()) {
    LogLine(run.rt, kSevError, {"Problem writing ", fileName, ": ", std::strerror(written.err())});
    (void)platform.Remove(fileName);
    return 1;
  }
  if (name != nullptr) *name = fileName;
  return 0;
}

}  // namespace tw::scan
