#include "common/outbound/busy_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/log/log.h"

namespace tw {
namespace {

// Where a busy file of ours is written before it takes its name.
std::string MakingName(const std::string& path) { return path + ".new"; }

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::span<const uint8_t> MarkBytes() {
  return std::span(reinterpret_cast<const uint8_t*>(kBusyMark), sizeof kBusyMark - 1);
}

}  // namespace

std::string BusyFile::Busy(const std::string& there) {
  found_ = true;
  return "its node is busy (" + there + ")";
}

std::string BusyFile::TakeOver(const std::string& there) {
  Platform& p = rt_.platform;
  Result<File> claimed = p.OpenClaimed(there, OpenMode::kRead);
  // EWOULDBLOCK: a run of ours holds it; ENOENT: it went meanwhile, and
  // whoever removed it may be making it again.
  if (!claimed.ok()) return Busy(there);
  std::array<uint8_t, sizeof kBusyMark> text{};
  Result<size_t> got = p.ReadAt(*claimed, 0, text);
  if (!got.ok() || *got != sizeof kBusyMark - 1 ||
      std::string_view(reinterpret_cast<const char*>(text.data()), *got) != kBusyMark) {
    return Busy(there);  // the mailer's, or one we cannot tell
  }
  claim_ = std::move(*claimed);
  path_ = there;
  held_ = true;
  LogLine(rt_, kSevProgress, {"Busy file ", there, " was left by an ended run; taken over"});
  return "";
}

std::string BusyFile::Make() {
  Platform& p = rt_.platform;
  const std::string making = MakingName(path_);
  Result<File> made = p.OpenClaimed(making, OpenMode::kCreateNew);
  if (!made.ok() && made.err() == EEXIST) {
    // Another run of ours is making the busy file, or one that ended left
    // its making behind: that one nobody claims.
    Result<File> left = p.OpenClaimed(making, OpenMode::kRead);
    if (!left.ok()) return Busy(path_);
    (void)p.Remove(making);
    left->Close();
    made = p.OpenClaimed(making, OpenMode::kCreateNew);
  }
  if (!made.ok()) {
    // ENOENT in a directory that is there: another run took the name away
    // between our making and our claim, for a making it found unclaimed.
    if (made.err() == EEXIST || made.err() == EWOULDBLOCK || (made.err() == ENOENT && p.Exists(DirectoryOf(path_)))) {
      return Busy(path_);
    }
    return "its busy file " + path_ + " cannot be made: " + std::strerror(made.err());
  }
  Status done = p.WriteAt(*made, 0, MarkBytes());
  // The making takes the busy file's name in one step, never over one
  // that appeared meanwhile: no moment with both names, none with the
  // busy file there but empty.
  bool renamed = false;
  if (done.ok()) {
    done = p.RenameNoReplace(making, path_);
    renamed = done.ok();
    if (!done.ok() && done.err() != EEXIST) {
      // A rename the file system refuses: the name is made directly, and
      // for the moment before it is claimed another run sees it empty and
      // waits.
      Result<File> direct = p.OpenClaimed(path_, OpenMode::kCreateNew);
      if (direct.ok()) {
        done = p.WriteAt(*direct, 0, MarkBytes());
        if (!done.ok()) (void)p.Remove(path_);
        made = std::move(direct);
      } else {
        done = direct.status();
      }
    }
  }
  if (!renamed) (void)p.Remove(making);
  if (!done.ok()) {
    if (done.err() == EEXIST) return Busy(path_);
    return "its busy file " + path_ + " cannot be made: " + std::strerror(done.err());
  }
  claim_ = std::move(*made);
  held_ = true;
  return "";
}

bool BusyFile::ClearMakingLeft() {
  Platform& p = rt_.platform;
  const std::string making = p.ResolveCase(MakingName(path_));
  if (!p.Exists(making)) return true;
  // Claimed: another run of ours is making the busy file right now.
  Result<File> left = p.OpenClaimed(making, OpenMode::kRead);
  if (!left.ok()) return left.err() != EWOULDBLOCK;
  Status removed = p.Remove(making);
  if (!removed.ok()) {
    LogLine(rt_, kSevError, {"Unable to delete ", making, ": ", std::strerror(removed.err())});
    return true;  // in the way of nothing: a busy file is made under another name then
  }
  LogLine(rt_, kSevProgress, {"Busy file ", making, " was left by an ended run; removed"});
  return true;
}

bool BusyFile::LeftBehind(Platform& platform, const std::string& path) {
  return platform.Exists(platform.ResolveCase(path)) || platform.Exists(platform.ResolveCase(MakingName(path)));
}

std::string BusyFile::Take() {
  if (held_) return "";
  found_ = false;
  Platform& p = rt_.platform;
  if (!ClearMakingLeft()) return Busy(path_);
  std::string there = p.ResolveCase(path_);
  if (p.Exists(there)) return TakeOver(there);
  return Make();
}

void BusyFile::Release() {
  if (!held_) return;
  held_ = false;
  // The name goes first: while it is there, the claim says it is held.
  Status removed = rt_.platform.Remove(path_);
  if (!removed.ok()) {
    LogLine(rt_, kSevError, {"Unable to delete ", path_, ": ", std::strerror(removed.err())});
  }
  claim_.Close();
}

}  // namespace tw
