#include "toss/sync_round.h"

#include <map>
#include <utility>

namespace tw::toss {

void SyncRound::AddFile(File file, std::string name) {
  files_.push_back(Entry{std::move(file), nullptr, std::move(name)});
}

void SyncRound::AddOpenFile(File& file, std::string name) { files_.push_back(Entry{File(), &file, std::move(name)}); }

void SyncRound::AddDirectory(std::string dir) { dirs_.push_back(std::move(dir)); }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::vector<SyncRound::Failure> SyncRound::Run(Platform& platform, FileSystemHandles* handles) {
  std::vector<Failure> failures;
  // The vector no longer grows: the owned handles stay where they are.
  for (Entry& e : files_) {
    if (e.file == nullptr) e.file = &e.owned;
  }
  // Every file starts on its way first, so that the syncs below wait for
  // them together rather than one after the other.
  for (Entry& e : files_) platform.StartSync(*e.file);
  std::vector<bool> done(files_.size());
  std::map<uint64_t, std::string> unknown;
  if (handles != nullptr && files_.size() >= kFilesForWholeSync) SyncFileSystems(platform, *handles, done, unknown);
  for (size_t i = 0; i < files_.size(); ++i) {
    Entry& e = files_[i];
    if (!done[i]) {
      Status synced = platform.Sync(*e.file);
      if (!synced.ok()) failures.push_back(Failure{e.name, synced.err()});
    }
    e.owned.Close();
  }
  // A new file is on the disk only once its directory entry is.
  for (const std::string& dir : dirs_) {
    const std::string path = dir.empty() ? "." : dir;
    auto opened = platform.Open(path, OpenMode::kRead);
    Status synced = opened.ok() ? platform.Sync(*opened) : opened.status();
    if (!synced.ok()) failures.push_back(Failure{path, synced.err()});
  }
  // Everything written so far is synced (or reported): a handle opened
  // now sees every failure from here on.
  for (const auto& [fs, dir] : unknown) {
    auto opened = platform.Open(dir.empty() ? "." : dir, OpenMode::kRead);
    if (!opened.ok()) continue;
    auto at = platform.FileSystemOf(*opened);
    if (at.ok() && *at == fs) handles->emplace(fs, std::move(*opened));
  }
  files_.clear();
  dirs_.clear();
  return failures;
}

void SyncRound::SyncFileSystems(Platform& platform, FileSystemHandles& handles, std::vector<bool>& done,
                                std::map<uint64_t, std::string>& unknown) {
  std::map<uint64_t, std::vector<size_t>> held;  // file system: the files it holds
  for (size_t i = 0; i < files_.size(); ++i) {
    auto fs = platform.FileSystemOf(*files_[i].file);
    if (fs.ok()) held[*fs].push_back(i);
  }
  for (const auto& [fs, members] : held) {
    if (members.size() < 2) continue;
    auto handle = handles.find(fs);
    if (handle == handles.end()) {
      unknown.emplace(fs, DirectoryOf(files_[members.front()].name));
      continue;
    }
    if (!platform.SyncFileSystem(handle->second).ok()) continue;
    for (size_t i : members) done[i] = true;
  }
}

}  // namespace tw::toss
