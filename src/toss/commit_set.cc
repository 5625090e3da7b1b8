/*
 * Open handles wait in a vector, matched by name on entry and by kind and number on lookup.
 * TakeBack lends one out for another turn; at commit, HandTo moves the written ones into a
 * SyncRound and empties the set.
 */
#include "toss/commit_set.h"

#include "common/log/log.h"

namespace tw::toss {

void CommitSet::Keep(File file, const std::string& name, KeptKind kind, int number, bool written) {
  for (Kept& kept : files_) {
    if (kept.name != name) continue;
    // Once true it stays true, so a later unwritten handle cannot cancel a sync still due.
    kept.written = kept.written || written;
    return;  // file is closed here
  }
  files_.push_back(Kept{std::move(file), name, kind, number, written});
}

bool CommitSet::TakeBack(KeptKind kind, int number, File& file, std::string& name, bool* written) {
  for (auto kept = files_.begin(); kept != files_.end(); ++kept) {
    if (kept->kind != kind || kept->number != number) continue;
    file = std::move(kept->file);
    name = std::move(kept->name);
    if (written) *written = kept->written;
    files_.erase(kept);
    return true;
  }
  return false;
}

// The pointer reaches into the vector: use it before the next Keep, TakeBack or HandTo, which can
// invalidate it.
File* CommitSet::Find(KeptKind kind, int number) {
  for (Kept& kept : files_) {
    if (kept.kind == kind && kept.number == number && kept.file.is_open()) return &kept.file;
  }
  return nullptr;
}

void CommitSet::HandTo(SyncRound& round) {
  for (Kept& kept : files_) {
    if (kept.written) round.AddFile(std::move(kept.file), std::move(kept.name));
  }
  files_.clear();
}

int CommitSet::SyncAll(Runtime& rt) {
  SyncRound round;
  HandTo(round);
  int rc = 0;
  for (const SyncRound::Failure& failed : round.Run(rt.platform)) {
    ReportWriteProblem(rt, failed.name, failed.err);
    rc = -1;
  }
  return rc;
}

}  // namespace tw::toss
