// Inbound bundles: finding them, recognising their archiver, unpacking them
// safely; renaming bad files; the per-area lines that close a packet.

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/log/log.h"
#include "common/platform/posix_platform.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

constexpr const char* kWeekdays[] = {"MO?", "TU?", "WE?", "TH?", "FR?", "SA?", "SU?"};

// One way to run an archiver that extracts every file of the bundle into
// its working directory, overwriting, without the stored directory names,
// and exits non-zero on failure.
struct Extractor {
  const char* program;
  std::vector<std::string> options;  // the bundle's path follows them
};

struct Archive {
  const char* consoleNote;
  const char* logText;
  int backspaces;
  std::vector<Extractor> extractors;  // tried in order while one cannot be started
};


// The archive of a bundle from its first bytes, or null.
const Archive* Recognise(const std::array<uint8_t, 6>& b, size_t n) {
  static const Archive kArc{"PKUNPAK...", " is ARC variant, using PKUNPAK", 10,
                            {{"arc", {"xo"}}, {"nomarch", {}}}};
  static const Archive kZip{"PKUNZIP...", " is ZIP variant, using PKUNZIP", 10,
                            {{"unzip", {"-o", "-j", "-qq"}}}};
  static const Archive kLzh{"LHA...", " is LZH variant, using LHA", 6, {{"lha", {"-efi"}}}};
  static const Archive kArj{"ARJ...", " is ARJ variant, using ARJ", 6, {{"arj", {"e", "-y"}}}};
  if (n >= 1 && b[0] == 0x1A) return &kArc;
  if (n >= 4 && b[0] == 0x50 && b[1] == 0x4B && b[2] == 0x03 && b[3] == 0x04) return &kZip;
  if (n >= 5 && b[2] == '-' && b[3] == 'l' && b[4] == 'h') return &kLzh;
  if (n >= 2 && b[0] == 0x60 && b[1] == 0xEA) return &kArj;
  return nullptr;
}

bool IsPacketName(const std::string& name) {
  return name.find('/') == std::string::npos && WildcardMatch("*.pkt", name);
}

// Runs the archive's extractors in dir until one starts. Returns 0, or a
// non-zero result with the reason in why.
int Extract(Runtime& rt, const Archive& archive, const std::string& bundle, const std::string& dir,
            std::string& why) {
  // The archiver runs inside dir, one level below the working directory.
  std::string fromThere = !bundle.empty() && bundle[0] == '/' ? bundle : "../" + bundle;
  for (const Extractor& e : archive.extractors) {
    std::vector<std::string> argv = {e.program};
    argv.insert(argv.end(), e.options.begin(), e.options.end());
    argv.push_back(fromThere);
    auto rc = rt.platform.Spawn(argv, SpawnOptions{dir, true});
    if (!rc.ok()) {
      why = std::strerror(rc.err());
      continue;
    }
    if (*rc == 0) return 0;
    why = Format("%s ended with exit code %d", e.program, *rc);
    return *rc;
  }
  return -1;
}

// Moves the plain packets of dir into the working directory and logs the
// rest as dropped. Returns false when a packet could not be moved.
bool TakePackets(Runtime& rt, const std::string& dir, const std::string& bundle) {
  bool ok = true;
  for (const DirEntry& e : rt.platform.ListDirectory(dir)) {
    if (!e.regular || !IsPacketName(e.name)) {
      LogLine(rt, kSevError, {"Dropped ", e.name, " from bundle ", bundle, " (not a packet)"});
      continue;
    }
    // Like an archiver extracting here: a file of the same name is replaced.
    if (rt.platform.Exists(e.name)) (void)rt.platform.Remove(e.name);
    Status moved = rt.platform.RenameNoReplace(dir + e.name, e.name);
    if (!moved.ok()) {
      LogLine(rt, kSevError, {"Unable to move ", e.name, " out of bundle ", bundle, ": ",
                              std::strerror(moved.err())});
      ok = false;
    }
  }
  return ok;
}

}  // namespace

void ListBundles(TossRun& run) {
  Runtime& rt = run.rt;
  const std::string& inbound = run.cfg().inboundDir;
  for (const char* day : kWeekdays) {
    for (const std::string& name : rt.platform.FindFiles(inbound, std::string("*.") + day)) {
      run.bundles.push_back(inbound + name);
      run.NoteMemory();
    }
  }
  for (const std::string& path : run.bundles) LogLine(rt, kSevProgress, {"Incoming bundle ", path});
  if (run.bundles.empty()) LogLine(rt, kSevProgress, {"No incoming bundles."});
}

int UnpackBundle(TossRun& run, const std::string& path) {
  Runtime& rt = run.rt;
  std::array<uint8_t, 6> head{};
  size_t got = 0;
  {
    auto file = rt.platform.Open(path, OpenMode::kRead);
    if (!file.ok()) {
      ReportOpenProblem(rt, path, file.err());
      return 2;
    }
    auto size = rt.platform.Size(*file);
    if (size.ok() && *size == 0) return 1;
    auto n = rt.platform.ReadAt(*file, 0, head);
    got = n.ok() ? *n : 0;
  }
  if (got < 2) {
    LogLine(rt, kSevProgress, {"Bad file read, skipping ", path});
    return 2;
  }
  const Archive* archive = Recognise(head, got);
  if (archive == nullptr) {
    std::string id(reinterpret_cast<const char*>(head.data()), got);
    id = id.substr(0, id.find('\0'));
    LogLine(rt, kSevError, {"Unknown compression method Bundle ", path});
    LogLine(rt, kSevError, {Format("Compression ID is >%.6s<", id.c_str())});
    return 1;
  }

  Print(rt, archive->consoleNote);
  LogLine(rt, kSevProgress, {path, archive->logText});
  std::string why;
  int rc;
  auto dir = rt.platform.MakeTempDirectory(".unpack-");
  if (!dir.ok()) {
    why = std::strerror(dir.err());
    rc = -1;
  } else {
    rc = Extract(rt, *archive, path, *dir, why);
  }
  Print(rt, std::string(static_cast<size_t>(archive->backspaces), '\b'));
  if (rc == 0 && !TakePackets(rt, *dir, path)) {
    why = "a packet could not be moved out";
    rc = -1;
  }
  if (dir.ok()) {
    Status removed = rt.platform.RemoveTree(*dir);
    if (!removed.ok()) LogLine(rt, kSevError, {"Unable to remove ", *dir, ": ", std::strerror(removed.err())});
  }
  run.NoteMemory();
  if (rc != 0) {
    Print(rt, why + "\r\n");
    LogLine(rt, kSevError, {"Unable to uncompress ", path, ": ", why});
  }
  return rc;
}

void RenameBadFile(TossRun& run, const std::string& path) {
  Runtime& rt = run.rt;
  FlushEchoStats(run);
  size_t nameStart = path.rfind('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind('.');
  std::string stem = dot == std::string::npos || dot < nameStart ? path : path.substr(0, dot);
  std::string candidate;
  for (int n = 0; n <= 9; ++n) {
    candidate = stem + Format(".BA%d", n);
    if (!rt.platform.Exists(rt.platform.ResolveCase(candidate))) break;
  }
  Status renamed = rt.platform.RenameNoReplace(path, candidate);
  if (renamed.ok()) {
    LogLine(rt, kSevError, {"Renaming ", path, " to ", candidate, "."});
  } else {
    LogLine(rt, kSevError, {"Unable to rename ", path, " to ", candidate, ": ", std::strerror(renamed.err())});
  }
  run.NoteMemory();
}

void FlushEchoStats(TossRun& run) {
  const Config& cfg = run.cfg();
  for (int i = 0; i < cfg.areaCount && i < kMaxAreas; ++i) {
    uint16_t count = run.areaPacketCounts[i];
    if (count == 0) continue;
    std::string tag = cfg.areas[i].tag.value_or("");
    LogLine(run.rt, kSevProgress,
            {Format("ECHO: %-24s - %3.3d msgs, %3.3d dupes.", tag.c_str(), count, run.areaPacketDupes[i])});
    run.areaPacketDupes[i] = 0;
    run.areaRunCounts[i] = static_cast<uint16_t>(run.areaRunCounts[i] + count);
    run.areaPacketCounts[i] = 0;
  }
}

}  // namespace tw::toss
