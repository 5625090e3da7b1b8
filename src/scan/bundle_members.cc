#include "scan/bundle_members.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/log/log.h"
#include "common/text/ascii_case.h"
#include "common/text/format.h"
#include "scan/left_behind.h"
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

// Where scratch directories go: TMPDIR, else /tmp.
std::string TempDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}
constexpr char kScratchStem[] = "twscan-";

// Removes the scratch directories of ours in dir that runs stopped while
// they used them left: nobody claims them, and they are older than a
// moment (a run claims its own right after making it).
void RemoveLeftScratch(Platform& p, const std::string& dir) {
  const std::string stem = kScratchStem;
  for (const DirEntry& entry : p.ListDirectory(dir)) {
    if (!entry.directory || entry.name.size() != stem.size() + 6 || entry.name.compare(0, stem.size(), stem) != 0) {
      continue;
    }
    const std::string path = dir + entry.name;
    Result<FileInfo> info = p.Stat(path);
    if (!info.ok() || p.EpochSeconds() - info->mtime < kLeftBehindAge) continue;
    Result<File> claim = p.OpenClaimed(path, OpenMode::kRead);
    if (claim.ok()) (void)p.RemoveTree(path);
  }
}

// True when the files at a and b hold the same bytes.
bool SameBytes(Platform& p, const std::string& a, const std::string& b) {
  Result<File> fa = p.Open(a, OpenMode::kRead);
  Result<File> fb = p.Open(b, OpenMode::kRead);
  if (!fa.ok() || !fb.ok()) return false;
  Result<uint64_t> sa = p.Size(*fa);
  Result<uint64_t> sb = p.Size(*fb);
  if (!sa.ok() || !sb.ok() || *sa != *sb) return false;
  std::array<uint8_t, 4096> pa, pb;
  for (uint64_t at = 0; at < *sa;) {
    Result<size_t> ga = p.ReadAt(*fa, at, pa);
    Result<size_t> gb = p.ReadAt(*fb, at, pb);
    if (!ga.ok() || !gb.ok() || *ga != *gb || *ga == 0) return false;
    if (std::memcmp(pa.data(), pb.data(), *ga) != 0) return false;
    at += *ga;
  }
  return true;
}

// Runs argv with its standard output into output; the listing, or none.
std::optional<std::string> ListingOf(Platform& p, const std::vector<std::string>& argv, const std::string& output,
                                     std::string* reason) {
  SpawnOptions options;
  options.output = output;
  std::optional<std::string> listing;
  Result<int> rc = p.Spawn(argv, options);
  if (!rc.ok()) {
    *reason = std::strerror(rc.err());
  } else if (*rc != 0) {
    *reason = Format("%s ended with exit code %d", argv[0].c_str(), *rc);
  } else {
    listing = ReadWhole(p, output, reason);
  }
  (void)p.Remove(output);
  return listing;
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
  std::string reason;
  std::optional<std::string> listing = ListingOf(p, *argv, *path + ".lst", &reason);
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

std::optional<UnpackCommand> ExtractCommand(char arcTyp, const std::string& bundle, const std::string& dir) {
  switch (CompressionOf(arcTyp)) {
    case 'Z': return UnpackCommand{{"unzip", "-o", "-j", "-qq", bundle, "-d", dir}, ""};
    case 'R': return UnpackCommand{{"arj", "e", "-y", bundle, dir}, ""};
    case 'A':
    case 'X': return UnpackCommand{{"arc", "xo", bundle}, dir};
    default: return std::nullopt;
  }
}

bool BundleHoldsPacket(ScanRun& run, char arcTyp, const std::string& bundle, const std::string& name,
                       const std::string& path) {
  std::optional<std::vector<std::string>> list = ListCommand(arcTyp, bundle);
  if (!list) return false;
  Platform& p = run.platform();
  const std::string temp = TempDirectory();
  RemoveLeftScratch(p, temp);
  Result<std::string> scratch = p.MakeTempDirectory(temp + kScratchStem);
  if (!scratch.ok()) return false;
  // Claimed while in use: one that a stopped run left, nobody claims.
  Result<File> claim = p.OpenClaimed(*scratch, OpenMode::kRead);
  bool held = false;
  std::string reason;
  std::optional<std::string> listing = ListingOf(p, *list, *scratch + "list", &reason);
  if (listing && ListedNames(*listing).count(Upper(name)) != 0) {
    const std::string into = *scratch + "members/";
    std::optional<UnpackCommand> unpack = ExtractCommand(arcTyp, bundle, into);
    if (unpack && p.MakeDirectory(into).ok()) {
      SpawnOptions options(unpack->directory, true);
      Result<int> rc = p.Spawn(unpack->argv, options);
      std::vector<std::string> found = p.FindFiles(into, name);
      held = rc.ok() && *rc == 0 && found.size() == 1 && SameBytes(p, into + found.front(), path);
    }
  }
  (void)p.RemoveTree(*scratch);
  return held;
}

}  // namespace tw::scan
