#include "toss/commit_set.h"

#include "common/log/log.h"

namespace tw::toss {

void CommitSet::Keep(File file, const std::string& name, KeptKind kind, int number, bool written) {
  for (Kept& kept : files_) {
    if (kept.name != name) continue;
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

File* CommitSet::Find(KeptKind kind, int number) {
  for (Kept& kept : files_) {
    if (kept.kind == kind && kept.number == number && kept.file.is_open()) return &kept.file;
  }
  return nullptr;
}

void CommitSet::StartSyncs(Platform& platform) {
  for (Kept& kept : files_) {
    if (kept.written) platform.StartSync(kept.file);
  }
}

int CommitSet::SyncAll(Runtime& rt, const std::function<bool(const std::string& name)>& stillOpen) {
  int rc = 0;
  for (Kept& kept : files_) {
    if (!kept.written || (stillOpen && stillOpen(kept.name))) continue;
    Status synced = rt.platform.Sync(kept.file);
    if (!synced.ok()) {
      ReportWriteProblem(rt, kept.name, synced.err());
      rc = -1;
    }
  }
  files_.clear();
  return rc;
}

}  // namespace tw::toss
