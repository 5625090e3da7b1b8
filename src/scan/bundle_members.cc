#include "scan/bundle_members.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "common/log/log.h"
#include "common/text/ascii_case.h"
#include "common/text/format.h"
#include "scan/send_archive.h"

namespace tw::scan {
namespace {

constexpr int kSecondsPerDay = 24 * 60 * 60;
// Names tried for a free one: far more than a bundle and the working
// directory ever hold between them.
constexpr int kFreeNameTries = 100000;

std::string Upper(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

// The time of day and counter of a name "HHMMSSnn.PKT" (any letter case);
// false for a name of another shape.
bool ReadShape(const std::string& name, int* seconds, int* counter) {
  if (name.size() != 12 || !SameIgnoringCase(name.substr(8), ".PKT")) return false;
  int digits[8];
  for (int i = 0; i < 8; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    digits[i] = name[i] - '0';
  }
  int hour = digits[0] * 10 + digits[1];
  int minute = digits[2] * 10 + digits[3];
  int second = digits[4] * 10 + digits[5];
  if (hour > 23 || minute > 59 || second > 59) return false;
  *seconds = hour * 3600 + minute * 60 + second;
  *counter = digits[6] * 10 + digits[7];
  return true;
}

std::string ShapeName(int seconds, int counter) {
  return Format("%2.2d%2.2d%2.2d%2.2d.PKT", seconds / 3600, seconds / 60 % 60, seconds % 60, counter);
}

// The whole file, or none with *reason.
std::optional<std::string> ReadWhole(Platform& p, const std::string& path, std::string* reason) {
  Result<File> file = p.Open(path, OpenMode::kRead);
  if (!file.ok()) {
    *reason = path + ": " + std::strerror(file.err());
    return std::nullopt;
  }
  std::string bytes;
  std::array<uint8_t, 4096> piece;
  for (;;) {
    Result<size_t> got = p.ReadAt(*file, bytes.size(), piece);
    if (!got.ok()) {
      *reason = path + ": " + std::strerror(got.err());
      return std::nullopt;
    }
    if (*got == 0) return bytes;
    bytes.append(reinterpret_cast<const char*>(piece.data()), *got);
  }
}

void Keep(ScanRun& run, const std::string& why, const std::string& path) {
  LogLine(run.rt, kSevError, {why, "; packet kept as ", path});
}

}  // namespace

std::optional<std::vector<std::string>> ListCommand(char arcTyp, const std::string& bundle) {
  switch (CompressionOf(arcTyp)) {
    case 'Z': return std::vector<std::string>{"unzip", "-Z1", bundle};
    case 'R': return std::vector<std::string>{"arj", "l", "-y", bundle};
    case 'A':
    case 'X': return std::vector<std::string>{"arc", "l", bundle};
    default: return std::nullopt;
  }
}

std::set<std::string> ListedNames(const std::string& listing) {
  std::set<std::string> names;
  size_t at = 0;
  while (at < listing.size()) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    size_t first = listing.find_first_not_of(" \t\r", at);
    if (first != std::string::npos && first < end) {
      size_t last = listing.find_first_of(" \t\r", first);
      if (last == std::string::npos || last > end) last = end;
      names.insert(Upper(listing.substr(first, last - first)));
    }
    at = end + 1;
  }
  return names;
}

std::string NextPacketName(const std::string& name, const LocalTime& now) {
  int seconds = 0, counter = 0;
  if (!ReadShape(name, &seconds, &counter)) {
    return ShapeName((now.hour * 3600 + now.minute * 60 + now.second) % kSecondsPerDay, 0);
  }
  if (++counter > 99) {
    counter = 0;
    seconds = (seconds + 1) % kSecondsPerDay;
  }
  return ShapeName(seconds, counter);
}

std::optional<std::string> FreePacketName(const std::string& name, const LocalTime& now,
                                          const std::function<bool(const std::string&)>& taken) {
  std::string candidate = name;
  for (int i = 0; i < kFreeNameTries; ++i) {
    candidate = NextPacketName(candidate, now);
    if (!taken(candidate)) return candidate;
  }
  return std::nullopt;
}

bool FreeNameInBundle(ScanRun& run, char arcTyp, const std::string& bundle, std::string* name,
                      std::string* path) {
  std::optional<std::vector<std::string>> argv = ListCommand(arcTyp, bundle);
  if (!argv) return true;
  Platform& p = run.platform();
  SpawnOptions options;
  options.output = *path + ".lst";
  std::string reason;
  std::optional<std::string> listing;
  Result<int> rc = p.Spawn(*argv, options);
  if (!rc.ok()) {
    reason = std::strerror(rc.err());
  } else if (*rc != 0) {
    reason = Format("%s ended with exit code %d", (*argv)[0].c_str(), *rc);
  } else {
    listing = ReadWhole(p, options.output, &reason);
  }
  (void)p.Remove(options.output);
  if (!listing) {
    Keep(run, "Bundle " + bundle + " cannot be listed: " + reason, *path);
    return false;
  }
  std::set<std::string> members = ListedNames(*listing);
  if (members.count(Upper(*name)) == 0) return true;

  std::optional<std::string> free = FreePacketName(*name, p.Now(), [&](const std::string& candidate) {
    return members.count(Upper(candidate)) != 0 || !p.FindFiles(run.workDir, candidate).empty();
  });
  Status renamed = free ? p.RenameNoReplace(*path, run.workDir + *free) : Status::Error(EEXIST, "");
  if (!renamed.ok()) {
    Keep(run, "Packet " + *name + " cannot take a name that " + bundle + " does not hold: " +
                  std::strerror(renamed.err()),
         *path);
    return false;
  }
  LogLine(run.rt, kSevProgress,
          {"Packet ", *name, " renamed ", *free, ": ", bundle, " already holds a member of that name"});
  *name = *free;
  *path = run.workDir + *free;
  run.syncs.AddFile(*path);
  run.syncs.AddDirectory(run.workDir);
  return true;
}

}  // namespace tw::scan
