#pragma once
// Names, locks and the shared operations on a conference's three files.
// Every reader and writer follows the same rules, so the board and other
// nodes can work on the files meanwhile:
//   - one pointer record is read or rewritten under a lock of its 256 bytes;
//   - a text is read under a lock of its blocks;
//   - an append holds 32767 bytes from the pointer file's last record and
//     from the ends of the data and index files.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/msgbase/pointer_record.h"
#include "common/runtime.h"
#include "common/share/lock_rec.h"

namespace tw {

enum class BaseFile { kPtr, kDat, kIdx };

// "<messageDir>TWMSGnn.PTR" (DAT, IDX): the conference written with at least
// two digits, messageDir used as a plain prefix. Names as the suite creates them.
std::string BaseFileName(const std::string& messageDir, int conference, BaseFile which);

// The name of an existing file of the conference, found without regard to
// letter case; the created name when there is none.
std::string FindBaseFile(Runtime& rt, int conference, BaseFile which);

// Record k of the pointer file, read under a LockRec lock of its 256 bytes
// that is released at once. Returns none when the lock cannot be had
// (LockRec reports it) or the record is not whole (left to the caller to
// report in its own words).
std::optional<PointerRecord> ReadPointerRecord(Runtime& rt, File& ptr, uint32_t k,
                                               LockPolicy policy = LockPolicy::kWhenSharing);

// Writes record k under a LockRec lock of its 256 bytes. Returns 0, or
// non-zero when the lock or the write failed (not written when the lock
// failed).
int RewritePointerRecord(Runtime& rt, File& ptr, uint32_t k, const PointerRecord& record,
                         LockPolicy policy = LockPolicy::kWhenSharing);

// The text of `count` blocks from block `first`, read under a LockRec lock
// of exactly those blocks (none taken for count 0). Returns none when the
// lock cannot be had (LockRec reports it) or a read fails. When the data
// file ends before the last block, the text is that of the whole blocks
// before its end and *endedEarly, when given, is set.
std::optional<std::string> ReadMessageText(Runtime& rt, File& dat, uint16_t first, uint16_t count,
                                           LockPolicy policy = LockPolicy::kWhenSharing,
                                           bool* endedEarly = nullptr);

// The three ranges an append holds, 32767 bytes each: from the pointer
// file's last record and from the ends of the data and index files, so two
// writers that both lock before appending never append at once, while
// readers of earlier records and texts go on. Destroying the object
// releases what is still held. With sharing off nothing is locked and the
// object only remembers where the ranges would start.
class AppendLock {
 public:
  // conference: the number that names the files, for the reports.
  AppendLock(Runtime& rt, int conference, File& ptr, File& dat, File& idx)
      : rt_(rt), conference_(conference), ptr_(ptr), dat_(dat), idx_(idx) {}
  ~AppendLock() { Release(); }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

  // Takes the pointer, data and index ranges with LockRegion, in that
  // order. When one cannot be had, the ones taken are released and the
  // refused range is logged: returns -1 and nothing is held. A pointer file
  // without a whole record also gives -1, with nothing locked or logged
  // (the caller reports it). Returns 0 when all three are held.
  // sizes, when given, are the pointer, data and index files' sizes as the
  // caller left them with its own last append; the ranges are placed from
  // them instead of from the files' sizes now. The caller must look at
  // the ends again once the ranges are held (another writer may have
  // appended since).
  // REQUIRES: nothing held (a held set is released first).
  int Acquire(const std::array<uint64_t, 3>* sizes = nullptr);
  // Unlocks the held ranges: pointer, data, index. A failed unlock is
  // logged ("Problem unlocking PTR file" and the like). Afterwards nothing
  // is held.
  void Release();

  bool held() const { return held_; }
  // Where the ranges start: the pointer file's last record and the data and
  // index files' ends as they were when locked.
  uint32_t ptrStart() const { return ptrStart_; }
  uint32_t datStart() const { return datStart_; }
  uint32_t idxStart() const { return idxStart_; }

  static constexpr uint32_t kLength = 32767;

 private:
  // Locks kLength bytes of file from its end (known, when given) less
  // back; false when refused (logged) or when the file is shorter than
  // back.
  bool Take(File& file, const char* name, uint64_t back, const uint64_t* known, uint32_t& start, bool& taken);

  Runtime& rt_;
  int conference_;
  File& ptr_;
  File& dat_;
  File& idx_;
  bool held_ = false;
  bool ptrHeld_ = false, datHeld_ = false, idxHeld_ = false;
  uint32_t ptrStart_ = 0, datStart_ = 0, idxStart_ = 0;
};

// Creates conference n's pointer and data files with one seed message,
// replacing files of those names. Returns 0, or -1 when a file cannot be
// created or written (a pointer file already written stays). No index file
// is made: the board makes it.
int CreateSeedBase(Runtime& rt, int conference);

// Creates conference n's index file empty, as the board makes it, unless a
// file of that name is there already. Returns 0, or the errno of the failed
// creation. A conference cannot be opened without its index file, so
// whatever seeds a conference for the tosser makes this one too.
int CreateEmptyIndex(Runtime& rt, int conference);

}  // namespace tw
