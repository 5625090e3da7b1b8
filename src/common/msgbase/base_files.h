#pragma once
// Names, locks and the shared operations on a conference's three files.
// Every reader and writer follows the same rules, so the board and other
// nodes can work on the files meanwhile:
//   - one pointer record is read or rewritten under a lock of its 256 bytes;
//   - a text is read under a lock of its blocks;
//   - an append holds 32767 bytes from the pointer file's last record and
//     from the ends of the data and index files.

#include <cstdint>
#include <optional>
#include <string>

#include "common/msgbase/pointer_record.h"
#include "common/runtime.h"

namespace tw {

enum class BaseFile { kPtr, kDat, kIdx };

// "<messageDir>TWMSGnn.PTR" (DAT, IDX): the conference written with at least
// two digits, messageDir used as a plain prefix. Names as the suite creates them.
std::string BaseFileName(const std::string& messageDir, int conference, BaseFile which);

// The name of an existing file of the conference, found without regard to
// letter case; the created name when there is none.
std::string FindBaseFile(Runtime& rt, int conference, BaseFile which);

// Who takes record locks when sharing is off: the scanner skips them, the
// flags utility always locks.
enum class LockPolicy { kWhenSharing, kAlways };

// Locks [offset, offset + length) of file for the run's one record lock,
// with lockRetries attempts lockWait milliseconds apart; a key pressed
// between attempts offers "Abort lock attempt (Y/N)? ". Returns 0 when
// locked, else the system's error number. Reports in the log as it goes.
int LockRec(Runtime& rt, File& file, int32_t offset, int32_t length,
            LockPolicy policy = LockPolicy::kWhenSharing);

// Releases the range of LockRec, reporting (not refusing) an unlock that
// does not match the held lock. Returns 0 or the system's error number.
int UnlockRec(Runtime& rt, File& file, int32_t offset, int32_t length,
              LockPolicy policy = LockPolicy::kWhenSharing);

// Record k of the pointer file, read under its lock. Returns none when the
// lock cannot be had or the record is not whole (reports in the log).
std::optional<PointerRecord> ReadPointerRecord(Runtime& rt, File& ptr, uint32_t k,
                                               LockPolicy policy = LockPolicy::kWhenSharing);

// Writes record k under its lock. Returns 0, or non-zero when the lock or
// the write failed (the record is then unchanged).
int RewritePointerRecord(Runtime& rt, File& ptr, uint32_t k, const PointerRecord& record,
                         LockPolicy policy = LockPolicy::kWhenSharing);

// The text of `count` blocks from block `first`, read under their lock.
// Returns none when the lock cannot be had or the read fails.
std::optional<std::string> ReadMessageText(Runtime& rt, File& dat, uint16_t first, uint16_t count,
                                           LockPolicy policy = LockPolicy::kWhenSharing);

// The three ranges an append holds. Destroying the object releases what
// is still held.
class AppendLock {
 public:
  AppendLock(Runtime& rt, File& ptr, File& dat, File& idx) : rt_(rt), ptr_(ptr), dat_(dat), idx_(idx) {}
  ~AppendLock() { Release(); }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;

  // Locks, with LockRegion, 32767 bytes of the pointer file from its last
  // record and of the data and index files from their ends, in that order.
  // When a range cannot be had, what was taken is released and the range
  // is logged: returns -1 and nothing is held. Returns 0 when all three are held.
  int Acquire();
  // Unlocks the held ranges: pointer, data, index.
  void Release();

  bool held() const { return held_; }
  // Where the ranges start: the pointer file's last record and the data and
  // index files' ends as they were when locked.
  uint32_t ptrStart() const { return ptrStart_; }
  uint32_t datStart() const { return datStart_; }
  uint32_t idxStart() const { return idxStart_; }

  static constexpr uint32_t kLength = 32767;

 private:
  Runtime& rt_;
  File& ptr_;
  File& dat_;
  File& idx_;
  bool held_ = false;
  bool ptrHeld_ = false, datHeld_ = false, idxHeld_ = false;
  uint32_t ptrStart_ = 0, datStart_ = 0, idxStart_ = 0;
};

// Creates conference n's pointer and data files with one seed message,
// replacing files of those names. Returns 0, or -1 when a file cannot be
// created (a pointer file already written stays). No index file is made.
int CreateSeedBase(Runtime& rt, int conference);

}  // namespace tw
