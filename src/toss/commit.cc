// The commit: everything stored since the last one put on the disk before
// the packets that delivered it may go, and the kept files that wait for it.

#include "common/log/log.h"
#include "toss/toss_steps.h"

namespace tw::toss {

bool TakeBackKept(TossRun& run, KeptKind kind, int number, File& file, std::string& name, bool* written) {
  return run.commits.TakeBack(kind, number, file, name, written);
}

void KeepForCommit(TossRun& run, File file, const std::string& name, KeptKind kind, int number, bool written) {
  // Handles are not endless (a process commonly has 1024, and each packet
  // of the batch holds one): past this many, the kept files are synced
  // now. A hundred areas in one batch, four files each, stay below it.
  constexpr size_t kMostKept = 400;
  if (run.commits.size() >= kMostKept && SyncKeptFiles(run, false) != 0) run.base.syncFailed = true;
  run.commits.Keep(std::move(file), name, kind, number, written);
}

int SyncKeptFiles(TossRun& run, bool skipOpen) {
  const OpenBase& base = run.base;
  auto open = [&](const std::string& name) {
    return (base.area != -1 && base.dirty && (name == base.datName || name == base.ptrName || name == base.idxName)) ||
           (run.dupe.file.is_open() && name == run.dupe.name);
  };
  return skipOpen ? run.commits.SyncAll(run.rt, open) : run.commits.SyncAll(run.rt, nullptr);
}

Status SyncPath(Platform& platform, const std::string& path) {
  auto file = platform.Open(path.empty() ? "." : path, OpenMode::kRead);
  if (!file.ok()) return Status::Error(file.err(), path);
  return platform.Sync(*file);
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void NoteNewEntry(TossRun& run, const std::string& path) { run.newEntryDirs.insert(DirectoryOf(path)); }

int CommitStores(TossRun& run) {
  Runtime& rt = run.rt;
  OpenBase& base = run.base;
  int rc = 0;
  // The wide values of the rings set aside, while their duplicate files'
  // handles are still kept, and the open duplicate file written back.
  WriteWideFilesAside(run);
  if (CommitDupeFile(run) != 0) rc = -1;
  // Every file to be synced starts on its way to the disk first, so that
  // the syncs below wait for them together.
  run.commits.StartSyncs(rt.platform);
  if (base.dirty) {
    for (File* file : {&base.dat, &base.ptr, &base.idx}) {
      if (file->is_open()) rt.platform.StartSync(*file);
    }
  }
  // The files closed since the last commit; those of the open conference
  // and the open duplicate file are synced with them below.
  if (SyncKeptFiles(run, true) != 0) rc = -1;
  if (base.dirty) {
    struct Part {
      File& file;
      const std::string& name;
    } parts[] = {{base.dat, base.datName}, {base.ptr, base.ptrName}, {base.idx, base.idxName}};
    for (Part& part : parts) {
      if (!part.file.is_open()) continue;
      Status synced = rt.platform.Sync(part.file);
      if (!synced.ok()) {
        ReportWriteProblem(rt, part.name, synced.err());
        rc = -1;
      }
    }
    base.dirty = false;
  }
  if (SyncDupeFile(run) != 0) rc = -1;
  // Then the entries of the files made: a new stored message is on the
  // disk only once its directory is.
  // One that fails is tried again by the next commit.
  for (auto dir = run.newEntryDirs.begin(); dir != run.newEntryDirs.end();) {
    Status synced = SyncPath(rt.platform, *dir);
    if (synced.ok()) {
      dir = run.newEntryDirs.erase(dir);
      continue;
    }
    ReportWriteProblem(rt, dir->empty() ? "." : *dir, synced.err());
    rc = -1;
    ++dir;
  }
  if (base.syncFailed) {
    base.syncFailed = false;
    rc = -1;
  }
  return rc;
}

}  // namespace tw::toss
