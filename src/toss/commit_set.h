#pragma once
// The files a batch wrote that wait for its commit. A conference or
// duplicate file that is closed because another area needs the place
// keeps its handle here (nothing locked through it) so that the commit
// puts it on the disk with the others, once per file; while the batch
// lasts the handle also serves the area's next turn, taken back instead
// of the file being looked up and opened again.

#include <string>
#include <vector>

#include "common/runtime.h"
#include "toss/sync_round.h"

namespace tw::toss {

// What a kept file is to the tosser.
enum class KeptKind { kOther, kDat, kPtr, kIdx, kDupe };

class CommitSet {
 public:
  // Keeps file under name until the commit. A file of that name kept
  // already covers it: this handle is closed. kind and number (the
  // conference, or the duptag of a duplicate file) say what it is, for
  // TakeBack.
  // written: it has writes that the commit must put on the disk (else it
  // is only kept open for the next turn of its area).
  void Keep(File file, const std::string& name, KeptKind kind, int number, bool written = true);
  // The kept handle of that kind and number, taken out with its name;
  // false when none is kept. *written (when given) receives whether it
  // has writes not yet on the disk.
  bool TakeBack(KeptKind kind, int number, File& file, std::string& name, bool* written = nullptr);
  // The kept handle of that kind and number, left in the set; null when
  // none is kept.
  File* Find(KeptKind kind, int number);
  // Hands every kept file that was written to the round, to be synced and
  // closed there, and closes the others.
  void HandTo(SyncRound& round);
  // Syncs every kept file that was written, then closes them all. A failed
  // sync is reported with the file's name. Returns 0, or -1 when one failed.
  int SyncAll(Runtime& rt);

  bool empty() const { return files_.empty(); }
  size_t size() const { return files_.size(); }

 private:
  struct Kept {
    File file;
    std::string name;
    KeptKind kind = KeptKind::kOther;
    int number = 0;
    bool written = true;
  };
  std::vector<Kept> files_;  // one entry per name
};

}  // namespace tw::toss
