// The ends of a conference's three files, held while one message is
// appended.

#include <limits>

#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/share/lock_region.h"
#include "common/text/format.h"

namespace tw {

bool AppendLock::Take(File& file, const char* name, uint64_t back, const uint64_t* known, uint32_t& start,
                      bool& taken) {
  auto size = known != nullptr ? Result<uint64_t>(*known) : rt_.platform.End(file);
  if (!size.ok()) {
    LogLine(rt_, kSevError, {Format("Unable to lock %s of conference %d: ", name, conference_),
                             size.status().what()});
    return false;
  }
  if (*size < back) return false;  // a pointer file without a record: the caller reports it
  uint64_t from = *size - back;
  if (from > std::numeric_limits<uint32_t>::max()) {
    LogLine(rt_, kSevError, {Format("Unable to lock %s of conference %d at %llu, length %u", name,
                                    conference_, static_cast<unsigned long long>(from), kLength)});
    return false;
  }
  start = static_cast<uint32_t>(from);
  if (LockRegion(rt_, file, start, kLength) != 0) {
    LogLine(rt_, kSevError,
            {Format("Unable to lock %s of conference %d at %u, length %u", name, conference_, start, kLength)});
    return false;
  }
  taken = true;
  return true;
}

int AppendLock::Acquire(const std::array<uint64_t, 3>* sizes) {
  Release();
  auto known = [&](size_t i) { return sizes != nullptr ? &(*sizes)[i] : nullptr; };
  if (!Take(ptr_, "TWMsgPtr", kPointerRecordSize, known(0), ptrStart_, ptrHeld_) ||
      !Take(dat_, "TWMsgDat", 0, known(1), datStart_, datHeld_) ||
      !Take(idx_, "TWMsgIdx", 0, known(2), idxStart_, idxHeld_)) {
    Release();
    return -1;
  }
  held_ = true;
  return 0;
}

void AppendLock::Release() {
  struct Range {
    File& file;
    bool& taken;
    uint32_t start;
    const char* problem;
  };
  Range ranges[] = {{ptr_, ptrHeld_, ptrStart_, "Problem unlocking PTR file"},
                    {dat_, datHeld_, datStart_, "Problem unlocking DAT file"},
                    {idx_, idxHeld_, idxStart_, "Problem unlocking IDX file"}};
  for (Range& range : ranges) {
    if (!range.taken) continue;
    if (UnlockRegion(rt_, range.file, range.start, kLength) != 0) LogLine(rt_, kSevError, {range.problem});
    range.taken = false;
  }
  held_ = false;
}

}  // namespace tw
