// Inbound bundles: finding them, recognising their archiver, unpacking them
// safely; renaming bad files.

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/log/log.h"
#include "common/text/format.h"
#include "common/text/wildcard.h"
#include "toss/toss_steps.h"
#include "toss/unpack_note.h"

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
// non-zero result with the reason in why; started tells whether one ran.
int Extract(Runtime& rt, const Archive& archive, const std::string& bundle, const std::string& dir,
            std::string& why, bool& started) {
  started = false;
  // The archiver runs inside dir, one level below the working directory.
  std::string fromThere = !bundle.empty() && bundle[0] == '/' ? bundle : "../" + bundle;
  for (const Extractor& e : archive.extractors) {
    std::vector<std::string> argv = {e.program};
    argv.insert(argv.end(), e.options.begin(), e.options.end());
    argv.push_back(fromThere);
    auto rc = rt.platform.Spawn(argv, SpawnOptions{dir, true});
    if (!rc.ok()) {
      why = Format("%s could not be started: %s", e.program, std::strerror(rc.err()));
      continue;
    }
    started = true;
    if (*rc == 0) return 0;
    why = Format("%s ended with exit code %d", e.program, *rc);
    return *rc;
  }
  return -1;
}

// The name in the working directory for a packet of a bundle: its own
// name when it is free, else the first free one of <stem>-1<ext> to
// <stem>-99<ext>. Returns false when the packet could not be moved in
// (why says why).
bool MoveIn(Runtime& rt, const std::string& from, const std::string& name, std::string& movedAs, int& why) {
  const size_t dot = name.rfind('.');
  const std::string stem = name.substr(0, dot);
  const std::string ext = name.substr(dot);
  for (int n = 0; n <= 99; ++n) {
    movedAs = n == 0 ? name : stem + "-" + std::to_string(n) + ext;
    Status moved = rt.platform.RenameNoReplace(from, movedAs);
    if (moved.ok()) return true;
    why = moved.err();
    if (why != EEXIST) return false;
  }
  return false;
}

// Drops everything of dir that is not a plain packet (logged) and counts
// the packets. Returns false when something could not be removed.
bool DropOthers(Runtime& rt, const std::string& dir, const std::string& bundle, int& packets, std::string& why) {
  packets = 0;
  for (const DirEntry& e : rt.platform.ListDirectory(dir)) {
    if (e.regular && IsPacketName(e.name)) {
      ++packets;
      continue;
    }
    LogLine(rt, kSevError, {"Dropped ", e.name, " from bundle ", bundle, " (not a packet)"});
    Status removed = rt.platform.RemoveTree(dir + e.name);
    if (!removed.ok()) {
      why = Format("%s could not be removed: %s", e.name.c_str(), std::strerror(removed.err()));
      return false;
    }
  }
  return true;
}

// Puts the packets of dir on the disk, then the note that names their
// bundle, then dir itself: from then on the bundle may go. Returns false
// with the reason in why.
bool SettlePackets(Runtime& rt, const std::string& dir, const UnpackNote& note, std::string& why) {
  Platform& platform = rt.platform;
  for (const DirEntry& e : platform.ListDirectory(dir)) {
    if (!e.regular || !IsPacketName(e.name)) continue;
    Status synced = SyncPath(platform, dir + e.name);
    if (!synced.ok()) {
      why = Format("%s could not be put on the disk: %s", e.name.c_str(), std::strerror(synced.err()));
      return false;
    }
  }
  const std::string name = dir + kUnpackNoteName;
  const std::string bytes = EncodeUnpackNote(note);
  auto file = platform.Open(name, OpenMode::kCreateNew);
  Status done = file.ok() ? Status() : Status::Error(file.err(), name);
  if (done.ok()) done = platform.WriteAt(*file, 0, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (done.ok()) done = platform.Sync(*file);
  if (done.ok()) done = SyncPath(platform, dir);
  if (!done.ok()) {
    why = Format("%s could not be written: %s", name.c_str(), std::strerror(done.err()));
    return false;
  }
  return true;
}

// Moves the plain packets of dir into the working directory. A file
// already there is never replaced: it may be a packet another run is
// tossing, or one of ours the scanner has yet to send. Returns false when
// a packet could not be moved (logged); it stays in dir.
bool TakePackets(Runtime& rt, const std::string& dir, const std::string& bundle, int& moved) {
  bool ok = true;
  moved = 0;
  for (const DirEntry& e : rt.platform.ListDirectory(dir)) {
    if (!e.regular || !IsPacketName(e.name)) continue;
    std::string movedAs;
    int why = 0;
    if (!MoveIn(rt, dir + e.name, e.name, movedAs, why)) {
      LogLine(rt, kSevError, {"Unable to move ", e.name, " out of bundle ", bundle, ": ", std::strerror(why)});
      ok = false;
      continue;
    }
    ++moved;
    if (movedAs != e.name) {
      LogLine(rt, kSevProgress, {e.name, " of bundle ", bundle, " moved in as ", movedAs, ": the name was taken"});
    }
  }
  return ok;
}

constexpr const char kUnpackPrefix[] = ".unpack-";

// Makes the private directory for one bundle and claims it, so that the
// clean-up of another run never takes it for one left behind. Returns the
// directory's path with its claim, or false with the reason in why.
bool MakeUnpackDir(Runtime& rt, std::string& dir, File& claim, std::string& why) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto made = rt.platform.MakeTempDirectory(kUnpackPrefix);
    if (!made.ok()) {
      why = std::strerror(made.err());
      return false;
    }
    auto held = rt.platform.OpenClaimed(*made, OpenMode::kRead);
    if (held.ok()) {
      dir = *made;
      claim = std::move(*held);
      return true;
    }
    why = std::strerror(held.err());
    // Another run's clean-up took it in the moment before our claim and
    // removes it; any other failure leaves it to us.
    if (held.err() != EWOULDBLOCK && held.err() != ENOENT) {
      (void)rt.platform.RemoveTree(*made);
      return false;
    }
  }
  return false;
}

}  // namespace

void ListBundles(TossRun& run) {
  Runtime& rt = run.rt;
  const std::string& inbound = run.cfg().inboundDir;
  for (const char* day : kWeekdays) {
    for (const std::string& name : FindOldestFirst(rt.platform, inbound, std::string("*.") + day)) {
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
  UnpackNote note;
  note.bundle = path;
  if (auto info = rt.platform.Stat(path); info.ok()) {
    note.size = info->size;
    note.mtime = info->mtime;
  }

  Print(rt, archive->consoleNote);
  LogLine(rt, kSevProgress, {path, archive->logText});
  std::string why;
  int rc = -1;
  std::string dir;
  File claim;  // held while the directory is in use
  // A failure of this system's, not of the bundle (no archiver could be
  // started, the unpack directory or its packets could not be made, cleared
  // or put on the disk): the bundle stays, whole, for the next run.
  bool keep = false;
  const bool made = MakeUnpackDir(rt, dir, claim, why);
  if (made) {
    bool started = false;
    rc = Extract(rt, *archive, path, dir, why, started);
    keep = !started;
  } else {
    why = "its unpack directory could not be made: " + why;
    keep = true;
  }
  Print(rt, std::string(static_cast<size_t>(archive->backspaces), '\b'));
  // Stopped while the archiver ran (which an interrupt from the terminal
  // may have ended too): nothing is taken out, the bundle stays for the
  // next run.
  const bool interrupted = run.PollInterrupt();
  int packets = 0;
  if (interrupted) {
    rc = kUnpackInterrupted;
  } else if (rc == 0 && (!DropOthers(rt, dir, path, packets, why) || !SettlePackets(rt, dir, note, why))) {
    rc = -1;
    keep = true;
  }
  // The packets are on the disk, and the note says whose they are: only
  // now may the bundle go. A stop from here on leaves the directory to the
  // next run, which tosses its packets once the bundle is gone.
  bool keepDir = false;
  if (rc == 0) {
    Status removed = rt.platform.Remove(path);
    if (removed.ok() || removed.err() == ENOENT) {
      LogLine(rt, kSevProgress, {"Bundle ", path, " deleted."});
      // Gone for good before any of its packets is tossed: a bundle that
      // came back after a power cut would bring them all again. Until the
      // deletion is on the disk the packets wait where they are, and the
      // next run takes them only when the bundle is still gone.
      Status synced = SyncPath(rt.platform, DirectoryOf(path));
      if (synced.ok()) {
        int moved = 0;
        keepDir = !TakePackets(rt, dir, path, moved);
      } else {
        ReportWriteProblem(rt, DirectoryOf(path), synced.err());
        LogLine(rt, kSevError, {"Packets of bundle ", path, " left in ", dir, " for the next run"});
        keepDir = true;
      }
    } else {
      // Its packets are not tossed: the bundle, still whole, is taken
      // again by the next run.
      LogLine(rt, kSevError, {"Bundle ", path, " not deleted: ", std::strerror(removed.err())});
      rc = kBundleKept;
    }
  }
  if (made && !keepDir) {
    Status removed = rt.platform.RemoveTree(dir);
    if (!removed.ok()) LogLine(rt, kSevError, {"Unable to remove ", dir, ": ", std::strerror(removed.err())});
  }
  claim.Close();
  run.NoteMemory();
  if (rc != 0 && rc != kBundleKept && !interrupted) {
    Print(rt, why + "\r\n");
    if (keep) {
      LogLine(rt, kSevError, {"Bundle ", path, " kept for the next run: ", why});
      rc = kBundleKept;
    } else {
      LogLine(rt, kSevError, {"Unable to uncompress ", path, ": ", why});
    }
  }
  return rc;
}

void TakeStaleUnpackDirs(TossRun& run) {
  Runtime& rt = run.rt;
  Platform& platform = rt.platform;
  for (const DirEntry& e : platform.ListDirectory("")) {
    if (!e.directory || !e.name.starts_with(kUnpackPrefix)) continue;
    const std::string dir = e.name + "/";
    auto held = platform.OpenClaimed(dir, OpenMode::kRead);
    if (!held.ok()) {
      // EWOULDBLOCK: another run is unpacking there. ENOENT: gone meanwhile.
      if (held.err() != EWOULDBLOCK && held.err() != ENOENT) {
        LogLine(rt, kSevError, {"Unable to remove ", dir, ": ", std::strerror(held.err())});
      }
      continue;
    }
    std::optional<UnpackNote> note;
    if (auto file = platform.Open(dir + kUnpackNoteName, OpenMode::kRead); file.ok()) {
      std::vector<uint8_t> bytes(4096);
      auto got = platform.ReadAt(*file, 0, bytes);
      if (got.ok()) note = DecodeUnpackNote(std::string_view(reinterpret_cast<const char*>(bytes.data()), *got));
    }
    // The bundle still there, as it was when it was unpacked: it is
    // unpacked again, and this copy of its packets is of no use.
    bool bundleThere = false;
    if (note) {
      auto info = platform.Stat(note->bundle);
      bundleThere = info.ok() && info->size == note->size && info->mtime == note->mtime;
    }
    if (note && !bundleThere) {
      int moved = 0;
      const bool all = TakePackets(rt, dir, note->bundle, moved);
      LogLine(rt, kSevProgress, {Format("Took %d packets of bundle %s from %s, left behind by a run that was stopped",
                                        moved, note->bundle.c_str(), dir.c_str())});
      if (!all) continue;  // what is left waits for the next run
      Status removed = platform.RemoveTree(dir);
      if (!removed.ok()) LogLine(rt, kSevError, {"Unable to remove ", dir, ": ", std::strerror(removed.err())});
      continue;
    }
    Status removed = platform.RemoveTree(dir);
    if (removed.ok()) {
      LogLine(rt, kSevProgress, {"Removed ", dir, ", left behind by a run that was stopped"});
    } else {
      LogLine(rt, kSevError, {"Unable to remove ", dir, ": ", std::strerror(removed.err())});
    }
  }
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

}  // namespace tw::toss
