// Appending tossed messages to a conference of the message base.

#include "toss/base_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/config/ftn_address.h"
#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "common/msgbase/index_entry.h"
#include "common/msgbase/index_repair.h"
#include "common/msgbase/pointer_record.h"
#include "common/text/format.h"
#include "toss/convert_text.h"
#include "toss/toss_steps.h"
#include "toss/write_problem.h"

namespace tw::toss {
namespace {

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Another writer that keeps appending more than a locked range between our
// look at the ends and our locks is given this many rounds.
constexpr int kPrepareRounds = 10;

// Splits text the way the C library's strtok does: leading delimiters are
// passed over, the token ends at the next delimiter, which is consumed.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}
  std::string_view Next(std::string_view delimiters) {
    size_t start = text_.find_first_not_of(delimiters, pos_);
    if (start == std::string_view::npos) {
      pos_ = text_.size();
      return {};
    }
    size_t end = text_.find_first_of(delimiters, start);
    if (end == std::string_view::npos) end = text_.size();
    pos_ = std::min(end + 1, text_.size());
    return text_.substr(start, end - start);
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// The ends of the three files as they were when the locks were held.
struct Ends {
  uint64_t ptr = 0;
  uint64_t dat = 0;
  uint64_t idx = 0;
};

// A message's blocks start at the first whole block behind the data
// file's end: bytes of a block left short stay where they are, and the
// new blocks keep their places at multiples of 128.
uint64_t FirstBlockAt(uint64_t datEnd) { return (datEnd + kBlockSize - 1) / kBlockSize; }

// The flags of every record of one message.
struct RecordFlags {
  uint8_t netmail = 1;
  uint8_t sent = 1;
  uint8_t killSent = 0;
};

// Writes one message into the open conference: the data blocks through
// the TextSink calls of ConvertText, and a record and index entry for each
// part. The blocks of a part are gathered and written with one call, just
// before its record; the bytes and their order in each file are those of
// writing block by block. Every write is checked; the first failure is
// reported and makes every later call fail. A part whose blocks a record
// cannot address (see kAddressableBlocks) fails the same way, before
// anything of it is written. After a failure, Undo puts the files back.
class BaseWriter : public TextSink {
 public:
  BaseWriter(TossRun& run, int place, const PointerRecord& last, const Ends& ends, const RecordFlags& flags)
      : run_(run), rt_(run.rt), place_(place), area_(run.cfg().areas[place]), flags_(flags), record_(last),
        number_(last.number()), start_(ends), ptrEnd_(ends.ptr), idxEnd_(ends.idx) {
    firstBlock_ = FirstBlockAt(ends.dat);
    datPos_ = firstBlock_ * kBlockSize;
    text_.fill(kBlockFiller);
  }

  int PlaceByte(uint8_t byte) override {
    if (placed_ == kBlockText) {
      if (WriteBlock(static_cast<uint8_t>(kBlockText)) != 0) return -1;
    }
    text_[placed_++] = byte;
    return 0;
  }

  int PlaceBytes(std::string_view text) override {
    while (!text.empty()) {
      if (placed_ == kBlockText && WriteBlock(static_cast<uint8_t>(kBlockText)) != 0) return -1;
      size_t n = std::min(kBlockText - placed_, text.size());
      std::memcpy(text_.data() + placed_, text.data(), n);
      placed_ += n;
      text.remove_prefix(n);
    }
    return 0;
  }

  int CloseTextRun() override {
    if (placed_ == 0) return 0;
    return WriteBlock(static_cast<uint8_t>(placed_ - 1));
  }

  int WriteLineBlock(std::string_view text) override {
    size_t n = Put(text);
    return WriteBlock(static_cast<uint8_t>(n));
  }

  int StartBlockWith(std::string_view text) override {
    placed_ = Put(text);
    return 0;
  }

  // The number of the last record written (or of the record before).
  int32_t number() const { return number_; }
  // The pointer, data and index files' ends after what was written.
  std::array<uint64_t, 3> ends() const { return {ptrEnd_, datPos_, idxEnd_}; }

  int FinishPart() override {
    const PackedMessage& msg = run_.msg;
    if (failed_) return -1;
    if (firstBlock_ + blockCount_ > kAddressableBlocks || firstBlock_ >= kAddressableBlocks) {
      ReportFull();
      failed_ = true;
      return -1;
    }
    ++number_;
    if (rt_.cfg.debugMode) {
      LogLine(rt_, kSevDebug, {Format("Creating TWMSG-type message #%ld in area %d", static_cast<long>(number_), place_)});
    }

    record_.SetByte(ptr::kDate, ptr::kDateWidth);
    PutField(ptr::kDate + 1, ptr::kDateWidth, ConvertPacketDate(msg.date));
    PutName(ptr::kFrom, ptr::kNameWidth, msg.from);
    PutName(ptr::kTo, ptr::kNameWidth, msg.to);
    PutName(ptr::kTo2, ptr::kNameWidth, msg.to);
    PutName(ptr::kSubject, ptr::kSubjectWidth, msg.subject);
    record_.SetByte(ptr::kNetmail, flags_.netmail);
    record_.SetByte(ptr::kSent, flags_.sent);
    record_.SetByte(ptr::kKillSent, flags_.killSent);
    record_.SetByte(155, 0);
    record_.SetByte(156, 0);
    record_.SetByte(ptr::kPrivate, (msg.attribute & 0x0001) ? 1 : 0);
    record_.SetByte(ptr::kNoExport, 0);
    record_.SetByte(ptr::kSeed, 0);
    record_.SetU16(ptr::kFirstBlock, static_cast<uint16_t>(firstBlock_));
    record_.SetU16(ptr::kBlockCount, blockCount_);
    record_.SetU16(ptr::kConference, static_cast<uint16_t>(area_.conference));
    record_.SetU32(ptr::kNumber, static_cast<uint32_t>(number_));
    record_.SetU32(ptr::kNumber2, static_cast<uint32_t>(number_));

    firstBlock_ += blockCount_;
    blockCount_ = 0;
    ++area_.tossedCount;
    ++partsCounted_;

    if (FlushBlocks() != 0) return -1;
    if (Append(run_.base.ptr, run_.base.ptrName, ptrEnd_, record_.Encode()) != 0) return -1;
    return Append(run_.base.idx, run_.base.idxName, idxEnd_, EncodeIndexEntry(IndexEntryFor(record_)));
  }

  // After a failure: puts every file written back to its end before the
  // message, the index file first and the data file last, and takes the
  // message's parts off the area's count. When a file cannot be cut back
  // (reported), the files written before it are left as they are, so
  // every record that stays keeps its blocks; what stays is a whole
  // record without its entry or bytes of one unfinished, which the next
  // append completes or cuts off. Returns 0 when all were put back.
  int Undo() {
    area_.tossedCount -= partsCounted_;
    partsCounted_ = 0;
    struct Part {
      bool written;
      File& file;
      const std::string& name;
      uint64_t end;
    } parts[] = {{written_[2], run_.base.idx, run_.base.idxName, start_.idx},
                 {written_[1], run_.base.ptr, run_.base.ptrName, start_.ptr},
                 {written_[0], run_.base.dat, run_.base.datName, start_.dat}};
    for (const Part& part : parts) {
      if (!part.written) continue;
      Status cut = rt_.platform.Truncate(part.file, part.end);
      if (!cut.ok()) {
        LogLine(rt_, kSevError, {Format("Unable to put %s back to its end of %llu bytes: ", part.name.c_str(),
                                        static_cast<unsigned long long>(part.end)),
                                 std::strerror(cut.err())});
        return -1;
      }
    }
    return 0;
  }

 private:
  void ReportFull() {
    const int conference = area_.conference;
    LogLine(rt_, kSevError,
            {Format("Conference %d is full: %s holds %llu blocks of 128 bytes, and a record can address only "
                    "blocks 0 to %u; message not stored",
                    conference, BaseFileName("", conference, BaseFile::kDat).c_str(),
                    static_cast<unsigned long long>(FirstBlockAt(start_.dat)), kAddressableBlocks - 1)});
  }

  // Puts text and its zero byte (when there is room) at the start of the
  // block's text bytes. Returns how many text bytes were put.
  size_t Put(std::string_view text) {
    size_t n = std::min(text.size(), kBlockText);
    std::memcpy(text_.data(), text.data(), n);
    if (n < kBlockText) text_[n] = 0;
    return n;
  }

  // Adds the block with this count byte to the part's blocks, then starts
  // the next one empty.
  int WriteBlock(uint8_t count) {
    if (failed_) return -1;
    auto block = EncodeBlock(std::string_view(reinterpret_cast<const char*>(text_.data()), text_.size()), count);
    blocks_.insert(blocks_.end(), block.begin(), block.end());
    text_.fill(kBlockFiller);
    placed_ = 0;
    ++blockCount_;
    return 0;
  }

  // Writes the blocks gathered since the last flush at the data file's end.
  int FlushBlocks() {
    if (blocks_.empty()) return failed_ ? -1 : 0;
    int rc = Append(run_.base.dat, run_.base.datName, datPos_, blocks_);
    blocks_.clear();
    return rc;
  }

  int Append(File& file, const std::string& name, uint64_t& at, std::span<const uint8_t> bytes) {
    if (failed_) return -1;
    run_.base.dirty = true;
    written_[&file == &run_.base.dat ? 0 : &file == &run_.base.ptr ? 1 : 2] = true;
    Status written = rt_.platform.WriteAt(file, at, bytes);
    if (!written.ok()) {
      ReportWriteProblem(rt_, name, written.err());
      failed_ = true;
      return -1;
    }
    at += bytes.size();
    return 0;
  }

  // A name or subject: length byte (at most width), then width bytes: the
  // characters and zero bytes behind them.
  void PutName(size_t offset, size_t width, const std::string& text) {
    record_.SetByte(offset, static_cast<uint8_t>(std::min(text.size(), width)));
    PutField(offset + 1, width, text);
  }

  void PutField(size_t offset, size_t width, std::string_view text) {
    auto& bytes = record_.bytes();
    size_t n = std::min(text.size(), width);
    std::memcpy(bytes.data() + offset, text.data(), n);
    std::memset(bytes.data() + offset + n, 0, width - n);
  }

  TossRun& run_;
  Runtime& rt_;
  int place_;
  AreaEntry& area_;
  RecordFlags flags_;
  PointerRecord record_;  // the last record, overwritten field by field
  int32_t number_;
  const Ends start_;  // the files' ends before the message
  uint64_t firstBlock_ = 0;  // may pass the addressable blocks: checked per part
  uint16_t blockCount_ = 0;
  int partsCounted_ = 0;
  bool written_[3] = {false, false, false};  // dat, ptr, idx: a write was tried
  std::array<uint8_t, kBlockText> text_;
  std::vector<uint8_t> blocks_;  // the part's blocks not yet written
  size_t placed_ = 0;
  uint64_t datPos_ = 0;
  uint64_t ptrEnd_;
  uint64_t idxEnd_;
  bool failed_ = false;
};

int OpenConference(TossRun& run, int place) {
  Runtime& rt = run.rt;
  OpenBase& base = run.base;
  base.ends.reset();
  const int conference = run.cfg().areas[place].conference;
  struct Part {
    BaseFile which;
    KeptKind kind;
    File& file;
    std::string& name;
    bool takenBack = false;
  } parts[] = {{BaseFile::kDat, KeptKind::kDat, base.dat, base.datName},
               {BaseFile::kPtr, KeptKind::kPtr, base.ptr, base.ptrName},
               {BaseFile::kIdx, KeptKind::kIdx, base.idx, base.idxName}};
  for (Part& part : parts) {
    // Written earlier in this packet: the same handle goes on.
    if (TakeBackKept(run, part.kind, conference, part.file, part.name)) {
      part.takenBack = true;
      base.dirty = true;  // its writes still wait for the commit
      continue;
    }
    part.name = FindBaseFile(rt, conference, part.which);
    auto file = rt.platform.Open(part.name, OpenMode::kReadWrite);
    if (!file.ok()) {
      ReportOpenProblem(rt, part.name, file.err());
      // Nothing was written through the ones opened now; those taken
      // back still wait for the commit.
      for (Part& other : parts) {
        if (other.takenBack) KeepForCommit(run, std::move(other.file), other.name, other.kind, conference);
        other.file.Close();
      }
      base.dirty = false;
      base.area = -1;
      return -1;
    }
    part.file = std::move(*file);
  }
  base.area = place;
  return 0;
}

// Cuts a file of the conference back to its last whole unit (record or
// entry) when a writer left part of one behind, logging '-' what was cut.
// Returns 0, or -1 when the cut failed (logged): nothing may be appended
// behind those bytes.
int CutUnfinished(TossRun& run, int conference, File& file, const std::string& name, BaseFile which, size_t unit,
                  const char* what, uint64_t& end) {
  const uint64_t tail = end % unit;
  if (tail == 0) return 0;
  Status cut = run.rt.platform.Truncate(file, end - tail);
  if (!cut.ok()) {
    LogLine(run.rt, kSevError, {Format("Unable to cut %s back to %llu bytes: ", name.c_str(),
                                       static_cast<unsigned long long>(end - tail)),
                                std::strerror(cut.err())});
    return -1;
  }
  LogLine(run.rt, kSevError, {Format("Conference %d: %s ended in %llu bytes of an unfinished %s; cut off", conference,
                                     BaseFileName("", conference, which).c_str(),
                                     static_cast<unsigned long long>(tail), what)});
  end -= tail;
  run.base.dirty = true;
  return 0;
}

// Completes the index entries of trailing records (CompleteIndex), unless
// the ends are those at which this run last found nothing missing. A
// failed write is put back. Returns 0, or -1 when the store must fail.
int CompleteTrailingIndex(TossRun& run, int conference, const PointerRecord& last, Ends& ends, bool& whole) {
  OpenBase& base = run.base;
  auto known = base.indexWhole.find(conference);
  if (known != base.indexWhole.end() && known->second == std::array<uint64_t, 2>{ends.ptr, ends.idx}) {
    whole = true;
    return 0;
  }
  HeldEnds held{ends.ptr, ends.idx};
  if (CompleteIndex(run.rt, conference, base.ptr, base.ptrName, base.idx, base.idxName, last, held, &whole) != 0) {
    Status cut = run.rt.platform.Truncate(base.idx, ends.idx);
    if (!cut.ok()) {
      LogLine(run.rt, kSevError, {Format("Unable to put %s back to its end of %llu bytes: ", base.idxName.c_str(),
                                         static_cast<unsigned long long>(ends.idx)),
                                  std::strerror(cut.err())});
    }
    return -1;
  }
  if (held.idx != ends.idx) base.dirty = true;
  ends.idx = held.idx;
  return 0;
}

[[noreturn]] void SeekError(Runtime& rt) {
  LogLine(rt, kSevError, {"Seek Error"});
  throw EndRun{1};
}

// The size of a file of the open conference; a size that cannot be had is
// reported under the file's name.
bool SizeOf(TossRun& run, File& file, const std::string& name, uint64_t& size) {
  auto got = run.rt.platform.Size(file);
  if (!got.ok()) {
    LogLine(run.rt, kSevError, {"Problem reading ", name, ": ", std::strerror(got.err())});
    return false;
  }
  size = *got;
  return true;
}

// Locks the ends of the conference, then looks at them again: another
// writer may have appended after we looked and before our locks were
// held. The record that is last now is read into last, and ends tells
// where this message goes. When an end has moved past the locked range,
// the locks are released and taken again. Returns 0 with the locks held;
// -1 with nothing held when the store must fail.
// Before returning 0, bytes of an unfinished record or index entry at
// the ends are cut off, and index entries that an append left unwritten
// are completed (CompleteIndex); indexWhole tells whether nothing is left
// to complete.
int Prepare(TossRun& run, AppendLock& lock, PointerRecord& last, Ends& ends, bool& indexWhole) {
  Runtime& rt = run.rt;
  OpenBase& base = run.base;
  const int conference = run.cfg().areas[base.area].conference;
  for (int round = 0; round < kPrepareRounds; ++round) {
    // The ends are most likely where our last message left them; they are
    // looked at again below, under the locks, whichever way was taken.
    const std::array<uint64_t, 3>* guess = round == 0 && base.ends ? &*base.ends : nullptr;
    if (lock.Acquire(guess) != 0) {
      // Refused ranges are logged by the lock; a pointer file without a
      // whole record, which the lock takes nothing of, is not.
      uint64_t ptrSize = 0;
      if (SizeOf(run, base.ptr, base.ptrName, ptrSize) && ptrSize < kPointerRecordSize) SeekError(rt);
      return -1;
    }
    if (!SizeOf(run, base.ptr, base.ptrName, ends.ptr) || !SizeOf(run, base.dat, base.datName, ends.dat) ||
        !SizeOf(run, base.idx, base.idxName, ends.idx)) {
      lock.Release();
      return -1;
    }
    if (ends.ptr < kPointerRecordSize) {
      lock.Release();
      SeekError(rt);
    }
    const uint64_t length = AppendLock::kLength;
    bool inside = ends.ptr - kPointerRecordSize >= lock.ptrStart() && ends.ptr <= lock.ptrStart() + length &&
                  ends.dat >= lock.datStart() && ends.dat < lock.datStart() + length &&
                  ends.idx >= lock.idxStart() && ends.idx < lock.idxStart() + length;
    if (!inside) {
      lock.Release();
      continue;
    }
    // Bytes of a record or entry that a writer left unfinished would put
    // every later one out of place: they go before anything is appended.
    if (CutUnfinished(run, conference, base.ptr, base.ptrName, BaseFile::kPtr, kPointerRecordSize, "record",
                      ends.ptr) != 0 ||
        CutUnfinished(run, conference, base.idx, base.idxName, BaseFile::kIdx, kIndexEntrySize, "index entry",
                      ends.idx) != 0) {
      lock.Release();
      return -1;
    }
    if (ends.ptr < kPointerRecordSize) {
      lock.Release();
      SeekError(rt);
    }
    std::array<uint8_t, kPointerRecordSize> bytes;
    auto got = rt.platform.ReadAt(base.ptr, ends.ptr - kPointerRecordSize, bytes);
    if (!got.ok() || *got != bytes.size()) {
      LogLine(rt, kSevError, {"Problem reading ", base.ptrName, ": ",
                              got.ok() ? "the last record is not whole" : std::strerror(got.err())});
      lock.Release();
      return -1;
    }
    last = PointerRecord::Decode(bytes);
    if (CompleteTrailingIndex(run, conference, last, ends, indexWhole) != 0) {
      lock.Release();
      return -1;
    }
    return 0;
  }
  LogLine(rt, kSevError, {Format("Conference %d kept growing while its ends were locked, message not stored", conference)});
  return -1;
}

}  // namespace

std::string ConvertPacketDate(std::string_view date) {
  Tokens tokens(date);
  std::string_view day = tokens.Next(" ");
  std::string_view monthName = tokens.Next(" ");
  std::string_view year = tokens.Next(" ");
  int hours = ParseInt16(tokens.Next(":"));
  int minutes = ParseInt16(tokens.Next(":"));
  int seconds = ParseInt16(tokens.Next(":"));
  int month = 13;
  for (int m = 0; m < 12; ++m) {
    if (monthName == kMonthNames[m]) {
      month = m + 1;
      break;
    }
  }
  std::string text = Format("%2.2d-%.2s-%.2s %2.2d:%2.2d:%2.2d", month, std::string(day.substr(0, 2)).c_str(),
                            std::string(year.substr(0, 2)).c_str(), hours, minutes, seconds);
  if (text.size() > ptr::kDateWidth) text.resize(ptr::kDateWidth);
  return text;
}

namespace {

// Closes the open conference when another area needs the place; what
// was written to it goes on the disk with the next commit.
void SetConferenceAside(TossRun& run) {
  OpenBase& base = run.base;
  struct Part {
    File& file;
    const std::string& name;
    KeptKind kind;
  } parts[] = {{base.dat, base.datName, KeptKind::kDat},
               {base.ptr, base.ptrName, KeptKind::kPtr},
               {base.idx, base.idxName, KeptKind::kIdx}};
  const int conference = base.area == -1 ? 0 : run.cfg().areas[base.area].conference;
  for (Part& part : parts) {
    if (base.dirty && part.file.is_open()) KeepForCommit(run, std::move(part.file), part.name, part.kind, conference);
    part.file.Close();
  }
  base.dirty = false;
  base.area = -1;
  base.ends.reset();
}

// Opens the area's conference when it is not the open one, locks its ends,
// converts the text into blocks behind them and writes the record and
// index entry of every part, then unlocks. Returns 0, or -1.
int AppendMessage(TossRun& run, const ConvertInput& in, const RecordFlags& flags, int32_t* lastNumber = nullptr) {
  const int place = run.route.currentArea;
  AreaEntry& area = run.cfg().areas[place];
  if (run.base.area != place) {
    if (run.base.area != -1) SetConferenceAside(run);
    if (OpenConference(run, place) != 0) return -1;
  }

  AppendLock lock(run.rt, area.conference, run.base.ptr, run.base.dat, run.base.idx);
  PointerRecord last;
  Ends ends;
  bool indexWhole = false;
  if (Prepare(run, lock, last, ends, indexWhole) != 0) return -1;

  BaseWriter writer(run, place, last, ends, flags);
  int rc = ConvertText(run.rt, in, writer);
  if (rc == 0) rc = writer.FinishPart();
  // While the ends are ours, nothing of a message that failed stays.
  if (rc != 0) writer.Undo();
  lock.Release();
  if (rc == 0) {
    run.base.ends = writer.ends();
    if (indexWhole) {
      run.base.indexWhole[area.conference] = {(*run.base.ends)[0], (*run.base.ends)[2]};
    } else {
      run.base.indexWhole.erase(area.conference);
    }
  } else {
    run.base.indexWhole.erase(area.conference);
  }
  if (lastNumber != nullptr) *lastNumber = writer.number();
  return rc == 0 ? 0 : -1;
}

ConvertInput InputFor(TossRun& run, std::string_view text) {
  ConvertInput in;
  in.text = text;
  in.maxLines = run.cfg().maxLines;
  in.maxLineLen = run.cfg().maxLineLen;
  in.absLineLen = run.cfg().absLineLen;
  return in;
}

}  // namespace

int WriteBaseMessage(TossRun& run) {
  const AreaEntry& area = run.cfg().areas[run.route.currentArea];
  const bool keepControl = (area.areatype & AOPT_KEEP_CONTROL) != 0;
  std::string& text = run.msg.text;
  // The stored-message copy of a dual-style area ends here as well.
  if (!keepControl && run.route.cutPoint < text.size()) text[run.route.cutPoint] = '\0';

  ConvertInput in = InputFor(run, text);
  in.cutPoint = run.route.cutPoint;
  in.keepControl = keepControl;
  in.bad = run.route.bad;
  in.netmail = run.route.netmail;
  in.originAddress = FormatAddress(run.messageOrigin);

  RecordFlags flags;
  flags.netmail = (area.areatype & AOPT_NO_NETMAIL_ON_TOSS) ? 0 : 1;
  flags.sent = (area.areatype & AOPT_NO_SENT_ON_TOSS) ? 0 : 1;
  return AppendMessage(run, in, flags);
}

int WriteLocalBaseMessage(TossRun& run, bool killSent, int32_t* lastNumber) {
  const std::string& text = run.msg.text;
  ConvertInput in = InputFor(run, text);
  in.cutPoint = text.size();
  in.keepControl = true;  // the writer's own text: nothing in it is removed
  in.tossedBy = false;

  RecordFlags flags;
  flags.netmail = 1;
  flags.sent = 0;
  flags.killSent = killSent ? 1 : 0;
  return AppendMessage(run, in, flags, lastNumber);
}

void CloseMessageBase(TossRun& run) {
  // The conference leaves the commit's reach: put its writes on the disk
  // now, with the files closed before it.
  SetConferenceAside(run);
  if (SyncKeptFiles(run, false) != 0) run.base.syncFailed = true;
}

bool TakeBackKept(TossRun& run, KeptKind kind, int number, File& file, std::string& name) {
  for (auto kept = run.unsynced.begin(); kept != run.unsynced.end(); ++kept) {
    if (kept->kind != kind || kept->number != number) continue;
    file = std::move(kept->file);
    name = std::move(kept->name);
    run.unsynced.erase(kept);
    return true;
  }
  return false;
}

void KeepForCommit(TossRun& run, File file, const std::string& name, KeptKind kind, int number) {
  for (const UnsyncedFile& kept : run.unsynced) {
    if (kept.name == name) return;  // file is closed here
  }
  // Handles are not endless (a process commonly has 1024): past this
  // many, the kept files are synced now. A hundred areas in one packet,
  // four files each, stay below it.
  constexpr size_t kMostKept = 400;
  if (run.unsynced.size() >= kMostKept && SyncKeptFiles(run, false) != 0) run.base.syncFailed = true;
  run.unsynced.push_back(UnsyncedFile{std::move(file), name, kind, number});
}

int SyncKeptFiles(TossRun& run, bool skipOpen) {
  const OpenBase& base = run.base;
  int rc = 0;
  for (UnsyncedFile& kept : run.unsynced) {
    const bool open = (base.area != -1 && base.dirty &&
                       (kept.name == base.datName || kept.name == base.ptrName || kept.name == base.idxName)) ||
                      (run.dupe.file.is_open() && kept.name == run.dupe.name);
    if (skipOpen && open) continue;
    Status synced = run.rt.platform.Sync(kept.file);
    if (!synced.ok()) {
      ReportWriteProblem(run.rt, kept.name, synced.err());
      rc = -1;
    }
  }
  run.unsynced.clear();
  return rc;
}

}  // namespace tw::toss
