#include "scan/scan_sync.h"

#include <algorithm>
#include <cerrno>

#include "common/log/log.h"

namespace tw::scan {
namespace {

std::string Normalised(const std::string& dir) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d.empty() ? "." : d;
}

void AddOnce(std::vector<std::string>& list, std::string item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

// The files at paths opened again, each started on its way to the disk,
// then waited for. Names that are gone are passed over.
int SyncPaths(Runtime& rt, const std::vector<std::string>& paths) {
  Platform& p = rt.platform;
  std::vector<File> opened;
  int rc = 0;
  for (const std::string& path : paths) {
    Result<File> file = p.Open(path, OpenMode::kRead);
    if (!file.ok()) {
      if (file.err() != ENOENT) {
        LogWriteProblem(rt, path, file.err());
        rc = 1;
      }
      continue;
    }
    p.StartSync(*file);
    opened.push_back(std::move(*file));
  }
  for (File& file : opened) {
    if (Status synced = p.Sync(file); !synced.ok()) {
      LogWriteProblem(rt, file.path(), synced.err());
      rc = 1;
    }
  }
  return rc;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void RunSyncs::AddFile(const std::string& path) { AddOnce(files_, path); }

void RunSyncs::AddDirectory(const std::string& dir) { AddOnce(directories_, Normalised(dir)); }

void RunSyncs::AddDirectoryOf(const std::string& path) { AddOnce(directories_, DirectoryOf(path)); }

void RunSyncs::AddPointerFile(File file) { pointerFiles_.push_back(std::move(file)); }

int RunSyncs::SyncAll(Runtime& rt) {
  int rc = failed_ ? 1 : 0;
  failed_ = false;
  if (SyncPaths(rt, files_) != 0) rc = 1;
  if (SyncPaths(rt, directories_) != 0) rc = 1;
  // Only now the sent flags: everything they stand for is on the disk.
  Platform& p = rt.platform;
  for (File& file : pointerFiles_) p.StartSync(file);
  for (File& file : pointerFiles_) {
    if (Status synced = p.Sync(file); !synced.ok()) {
      LogWriteProblem(rt, file.path(), synced.err());
      rc = 1;
    }
  }
  files_.clear();
  directories_.clear();
  pointerFiles_.clear();
  return rc;
}

int RunSyncs::SyncNow(Runtime& rt, const std::string& path, bool directoryToo) {
  std::vector<std::string> paths{path};
  if (directoryToo) paths.push_back(DirectoryOf(path));
  if (SyncPaths(rt, paths) == 0) return 0;
  failed_ = true;
  return 1;
}

}  // namespace tw::scan
