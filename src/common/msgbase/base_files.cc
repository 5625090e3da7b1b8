// File names of a conference and the locked reads and rewrites of its
// existing records and texts.

#include "common/msgbase/base_files.h"

#include <array>
#include <vector>

#include "common/msgbase/data_blocks.h"
#include "common/text/format.h"

namespace tw {
namespace {

// Records and texts are locked with 32-bit signed offsets; a record
// number whose offset does not fit is past any pointer file the board
// can address.
constexpr uint32_t kMaxRecord = 0x7FFFFFFFu / kPointerRecordSize - 1;

}  // namespace

std::string BaseFileName(const std::string& messageDir, int conference, BaseFile which) {
  const char* format = which == BaseFile::kPtr   ? "%sTWMSG%2.2d.PTR"
                       : which == BaseFile::kDat ? "%sTWMSG%2.2d.DAT"
                                                 : "%sTWMSG%2.2d.IDX";
  return Format(format, messageDir.c_str(), conference);
}

std::string FindBaseFile(Runtime& rt, int conference, BaseFile which) {
  return rt.platform.ResolveCase(BaseFileName(rt.cfg.messageDir, conference, which));
}

std::optional<PointerRecord> ReadPointerRecord(Runtime& rt, File& ptr, uint32_t k, LockPolicy policy) {
  if (k > kMaxRecord) return std::nullopt;
  const auto offset = static_cast<int32_t>(k * kPointerRecordSize);
  const auto length = static_cast<int32_t>(kPointerRecordSize);
  if (LockRec(rt, ptr, offset, length, policy) != 0) return std::nullopt;
  std::array<uint8_t, kPointerRecordSize> bytes;
  auto got = rt.platform.ReadAt(ptr, static_cast<uint64_t>(offset), bytes);
  (void)UnlockRec(rt, ptr, offset, length, policy);
  if (!got.ok() || *got != bytes.size()) return std::nullopt;
  return PointerRecord::Decode(bytes);
}

int RewritePointerRecord(Runtime& rt, File& ptr, uint32_t k, const PointerRecord& record,
                         LockPolicy policy) {
  if (k > kMaxRecord) return -1;
  const auto offset = static_cast<int32_t>(k * kPointerRecordSize);
  const auto length = static_cast<int32_t>(kPointerRecordSize);
  if (int rc = LockRec(rt, ptr, offset, length, policy); rc != 0) return rc;
  Status written = rt.platform.WriteAt(ptr, static_cast<uint64_t>(offset), record.Encode());
  (void)UnlockRec(rt, ptr, offset, length, policy);
  return written.ok() ? 0 : written.err();
}

std::optional<std::string> ReadMessageText(Runtime& rt, File& dat, uint16_t first, uint16_t count,
                                           LockPolicy policy, bool* endedEarly) {
  if (endedEarly != nullptr) *endedEarly = false;
  // A lock of length 0 would reach to the end of the file (and beyond).
  if (count == 0) return std::string();
  const auto offset = static_cast<int32_t>(first * kBlockSize);
  const auto length = static_cast<int32_t>(count * kBlockSize);
  if (LockRec(rt, dat, offset, length, policy) != 0) return std::nullopt;
  std::vector<uint8_t> blocks(static_cast<size_t>(length));
  auto got = rt.platform.ReadAt(dat, static_cast<uint64_t>(offset), blocks);
  (void)UnlockRec(rt, dat, offset, length, policy);
  if (!got.ok()) return std::nullopt;
  if (*got < blocks.size() && endedEarly != nullptr) *endedEarly = true;
  blocks.resize(*got / kBlockSize * kBlockSize);  // whole blocks only
  return DecodeBlocks(blocks);
}

}  // namespace tw
