#pragma once
// One sync round: a set of files, then directories, put on the disk
// together: every file started on its way first, then each synced once,
// then the directories. A round of many files syncs the file systems that
// hold two or more of them whole, one sync each instead of one per file
// (each file sync waits for the disk's cache to be emptied); where that
// is not offered or fails, those files are synced one by one, so that a
// failure names its file. The round closes the handles handed to it;
// those it borrows (files the toss goes on writing through) stay open.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/platform/platform.h"

namespace tw::toss {

// The directory of path with its '/', "" for the working directory.
std::string DirectoryOf(const std::string& path);

// Handles of the file systems that earlier rounds synced, by FileSystemOf:
// each opened (on the directory of a file synced) once a round had put
// its files on the disk, before anything later was written, so that
// syncing it whole reports every write-back failure on it since. Lives
// for the run.
using FileSystemHandles = std::map<uint64_t, File>;

class SyncRound {
 public:
  // A file to sync and close, named name in the reports.
  void AddFile(File file, std::string name);
  // A file to sync that stays open with its owner, who keeps it alive
  // until Run returns.
  void AddOpenFile(File& file, std::string name);
  // A directory ("" the working directory) to sync after the files.
  void AddDirectory(std::string dir);

  struct Failure {
    std::string name;
    int err;
  };
  // Syncs everything added, in that order, and returns what failed, in
  // the order met; empty when all of it is on the disk. With handles, a
  // round of many files syncs whole each file system that holds two or
  // more of them and has a handle there; a file system that has none yet
  // gets one after this round, for the next.
  std::vector<Failure> Run(Platform& platform, FileSystemHandles* handles = nullptr);

  // From this many files on, a round syncs whole file systems. A whole
  // sync also writes what else is waiting on the file system (the batch's
  // progress records, for one), so it pays only for rounds of many files:
  // measured, a hundred areas (over 300 files a round) gained a fifth, 80
  // files a round of small packets lost as much.
  static constexpr size_t kFilesForWholeSync = 128;

 private:
  // Syncs whole the file systems that hold two or more of the files and
  // have a handle, and marks their files done; into unknown go the file
  // systems without one, with a directory of theirs.
  void SyncFileSystems(Platform& platform, FileSystemHandles& handles, std::vector<bool>& done,
                       std::map<uint64_t, std::string>& unknown);

  struct Entry {
    File owned;
    File* file;  // &owned, or the borrowed handle
    std::string name;
  };
  std::vector<Entry> files_;
  std::vector<std::string> dirs_;
};

}  // namespace tw::toss
