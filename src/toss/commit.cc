// The commit: everything stored since the last one put on the disk, in one
// sync round, before the packets that delivered it may go.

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
  if (run.commits.size() >= kMostKept && SyncKeptFiles(run) != 0) run.base.syncFailed = true;
  run.commits.Keep(std::move(file), name, kind, number, written);
}

int SyncKeptFiles(TossRun& run) { return run.commits.SyncAll(run.rt); }

Status SyncPath(Platform& platform, const std::string& path) {
  auto file = platform.Open(path.empty() ? "." : path, OpenMode::kRead);
  if (!file.ok()) return Status::Error(file.err(), path);
  return platform.Sync(*file);
}

void NoteNewEntry(TossRun& run, const std::string& path) { run.newEntryDirs.insert(DirectoryOf(path)); }

namespace {

// Makes ready the sync round of everything stored since the last one: the
// wide-value files of the rings set aside and the open duplicate file are
// written back now; into round go the written files closed since the last
// commit (run.commits: conferences, duplicate files, stored messages), the
// open conference's files when written, the open duplicate file when
// written since its last sync, and the directories in which files were
// made. Each file once, however often its area came back. False when
// something failed already (reported): the round then cannot make the
// batch safe, whatever it does.
bool PrepareRound(TossRun& run, SyncRound& round) {
  OpenBase& base = run.base;
  DupeState& dupe = run.dupe;
  bool ok = true;
  // The wide values of the rings set aside, while their duplicate files'
  // handles are still kept, and the open duplicate file written back.
  WriteWideFilesAside(run);
  if (CommitDupeFile(run) != 0) ok = false;
  // The files closed since the last commit, then the open conference's
  // and the open duplicate file.
  run.commits.HandTo(round);
  if (base.dirty) {
    struct Part {
      File& file;
      const std::string& name;
    } parts[] = {{base.dat, base.datName}, {base.ptr, base.ptrName}, {base.idx, base.idxName}};
    for (Part& part : parts) {
      if (part.file.is_open()) round.AddOpenFile(part.file, part.name);
    }
    base.dirty = false;
  }
  if (dupe.file.is_open() && dupe.unsynced) {
    round.AddOpenFile(dupe.file, dupe.name);
    dupe.unsynced = false;
  }
  // Then the entries of the files made: a new stored message is on the
  // disk only once its directory is.
  for (const std::string& dir : run.newEntryDirs) round.AddDirectory(dir);
  run.newEntryDirs.clear();
  if (base.syncFailed) {
    base.syncFailed = false;
    ok = false;
  }
  return ok;
}

}  // namespace

int CommitStores(TossRun& run) {
  SyncRound round;
  int rc = PrepareRound(run, round) ? 0 : -1;
  for (const SyncRound::Failure& failed : round.Run(run.rt.platform, &run.fileSystems)) {
    ReportWriteProblem(run.rt, failed.name, failed.err);
    rc = -1;
  }
  return rc;
}

}  // namespace tw::toss
