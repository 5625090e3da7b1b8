// Completing the index entries of the records an append left without.

#include "common/msgbase/index_repair.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/log/log.h"
#include "common/msgbase/index_entry.h"
#include "common/text/format.h"

namespace tw {
namespace {

void ReportRead(Runtime& rt, const std::string& name, const Result<size_t>& got) {
  LogLine(rt, kSevError, {"Problem reading ", name, ": ", got.ok() ? "it ended early" : std::strerror(got.err())});
}

}  // namespace

int CompleteIndex(Runtime& rt, int conference, File& ptr, const std::string& ptrName, File& idx,
                  const std::string& idxName, const PointerRecord& last, HeldEnds& ends, bool* whole) {
  if (whole != nullptr) *whole = true;
  const uint64_t records = ends.ptr / kPointerRecordSize;
  const uint64_t entries = ends.idx / kIndexEntrySize;
  if (records <= entries || records < 2) return 0;

  // The gap: records [first, records). With entries, the record before it
  // must be the one the last entry names.
  uint64_t first = 1;
  bool anchored = false;
  uint32_t anchorNumber = 0;
  if (entries > 0) {
    std::array<uint8_t, kIndexEntrySize> bytes;
    auto got = rt.platform.ReadAt(idx, ends.idx - kIndexEntrySize, bytes);
    if (!got.ok() || *got != bytes.size()) {
      ReportRead(rt, idxName, got);
      if (whole != nullptr) *whole = false;
      return -1;
    }
    anchorNumber = DecodeIndexEntry(bytes).number;
    const uint32_t gap = last.U32(ptr::kNumber) - anchorNumber;
    if (gap == 0 || gap >= records) return 0;  // the last record has its entry, or the entry is no anchor
    first = records - gap;
    anchored = true;
  }
  const uint64_t missing = records - first;
  const uint64_t taken = std::min<uint64_t>(missing, kMostEntriesCompleted);
  const uint64_t from = anchored ? first - 1 : first;
  std::vector<uint8_t> bytes((first + taken - from) * kPointerRecordSize);
  auto got = rt.platform.ReadAt(ptr, from * kPointerRecordSize, bytes);
  if (!got.ok() || *got != bytes.size()) {
    ReportRead(rt, ptrName, got);
    if (whole != nullptr) *whole = false;
    return -1;
  }
  auto recordAt = [&](uint64_t k) {
    return PointerRecord::Decode(
        std::span<const uint8_t, kPointerRecordSize>(bytes.data() + (k - from) * kPointerRecordSize, kPointerRecordSize));
  };
  if (anchored && recordAt(first - 1).U32(ptr::kNumber) != anchorNumber) return 0;

  std::vector<uint8_t> made;
  int32_t lowest = 0, highest = 0;
  for (uint64_t k = first; k < first + taken; ++k) {
    PointerRecord record = recordAt(k);
    if (record.Byte(ptr::kSeed) == 1) continue;
    if (made.empty()) lowest = record.number();
    highest = record.number();
    auto entry = EncodeIndexEntry(IndexEntryFor(record));
    made.insert(made.end(), entry.begin(), entry.end());
  }
  if (taken < missing && whole != nullptr) *whole = false;
  if (made.empty()) return 0;
  Status written = rt.platform.WriteAt(idx, ends.idx, made);
  if (!written.ok()) {
    LogWriteProblem(rt, idxName, written.err());
    if (whole != nullptr) *whole = false;
    return -1;
  }
  ends.idx += made.size();
  const std::string which = lowest == highest ? Format("#%ld", static_cast<long>(lowest))
                                              : Format("#%ld to #%ld", static_cast<long>(lowest), static_cast<long>(highest));
  LogLine(rt, kSevError,
          {Format("Conference %d: %s had no index entry, an append left unfinished; made from the %s", conference,
                  which.c_str(), lowest == highest ? "record" : "records")});
  return 0;
}

}  // namespace tw
