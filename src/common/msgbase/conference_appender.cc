// Appending one message to a conference of the message base.

#include "common/msgbase/conference_appender.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/log/log.h"
#include "common/msgbase/data_blocks.h"
#include "common/msgbase/index_entry.h"
#include "common/msgbase/index_repair.h"
#include "common/msgbase/pointer_record.h"
#include "common/text/format.h"

namespace tw {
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

// Writes one message into the open conference: the data blocks through
// the TextSink calls of ConvertText, and a record and index entry for each
// part. Everything is gathered and written by WriteAll, each file with one
// call: the blocks of every part, then the records, then the index
// entries. The bytes and their order in each file are those of writing
// block by block, part by part; a stop between two of the writes leaves
// blocks without records (never read) or records without entries (which
// the next append completes), never some parts of a message without the
// others. Every write is checked; the first failure is reported and makes
// every later call fail. A part whose blocks a record cannot address (see
// kAddressableBlocks) fails the message before anything of it is written.
// After a failure, Undo puts the files back.
class BlockWriter : public TextSink {
 public:
  BlockWriter(Runtime& rt, const ConferenceFiles& files, const AppendRecord& fields, const PointerRecord& last,
              const Ends& ends, bool& wrote)
      : rt_(rt), files_(files), fields_(fields), wrote_(wrote), record_(last), number_(last.number()),
        start_(ends), ptrEnd_(ends.ptr), idxEnd_(ends.idx) {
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
  // The records written so far.
  int parts() const { return parts_; }
  // The message failed because the conference is full.
  bool full() const { return full_; }
  // The pointer, data and index files' ends after what was written.
  std::array<uint64_t, 3> ends() const { return {ptrEnd_, datPos_, idxEnd_}; }

  int FinishPart() override {
    if (failed_) return -1;
    if (firstBlock_ + blockCount_ > kAddressableBlocks || firstBlock_ >= kAddressableBlocks) {
      ReportFull();
      failed_ = true;
      full_ = true;
      return -1;
    }
    ++number_;
    if (rt_.cfg.debugMode) {
      LogLine(rt_, kSevDebug,
              {Format("Creating TWMSG-type message #%ld in area %d", static_cast<long>(number_), fields_.areaPlace)});
    }

    record_.SetByte(ptr::kDate, ptr::kDateWidth);
    PutField(ptr::kDate + 1, ptr::kDateWidth, fields_.date);
    PutName(ptr::kFrom, ptr::kNameWidth, fields_.from);
    PutName(ptr::kTo, ptr::kNameWidth, fields_.to);
    PutName(ptr::kTo2, ptr::kNameWidth, fields_.to);
    PutName(ptr::kSubject, ptr::kSubjectWidth, fields_.subject);
    record_.SetByte(ptr::kNetmail, fields_.netmail);
    record_.SetByte(ptr::kSent, fields_.sent);
    record_.SetByte(ptr::kKillSent, fields_.killSent);
    for (size_t i = 0; i < ptr::kZeroedWidth; ++i) record_.SetByte(ptr::kZeroed + i, 0);
    record_.SetByte(ptr::kPrivate, fields_.isPrivate ? 1 : 0);
    record_.SetByte(ptr::kNoExport, 0);
    record_.SetByte(ptr::kSeed, 0);
    record_.SetU16(ptr::kFirstBlock, static_cast<uint16_t>(firstBlock_));
    record_.SetU16(ptr::kBlockCount, blockCount_);
    record_.SetU16(ptr::kConference, static_cast<uint16_t>(files_.conference));
    record_.SetU32(ptr::kNumber, static_cast<uint32_t>(number_));
    record_.SetU32(ptr::kNumber2, static_cast<uint32_t>(number_));

    firstBlock_ += blockCount_;
    blockCount_ = 0;
    ++parts_;

    const auto& record = record_.Encode();
    records_.insert(records_.end(), record.begin(), record.end());
    const auto entry = EncodeIndexEntry(IndexEntryFor(record_));
    entries_.insert(entries_.end(), entry.begin(), entry.end());
    return 0;
  }

  // Writes what the parts gathered: blocks, records, index entries.
  int WriteAll() {
    if (failed_) return -1;
    if (FlushBlocks() != 0) return -1;
    if (Append(files_.ptr, files_.ptrName, ptrEnd_, records_) != 0) return -1;
    return Append(files_.idx, files_.idxName, idxEnd_, entries_);
  }

  // After a failure: puts every file written back to its end before the
  // message, the index file first and the data file last, and counts none
  // of the message's parts. When a file cannot be cut back (reported),
  // the files written before it are left as they are, so every record
  // that stays keeps its blocks; what stays is a whole record without its
  // entry or bytes of one unfinished, which the next append completes or
  // cuts off. Returns 0 when all were put back.
  int Undo() {
    parts_ = 0;
    struct Part {
      bool written;
      File& file;
      const std::string& name;
      uint64_t end;
    } parts[] = {{written_[2], files_.idx, files_.idxName, start_.idx},
                 {written_[1], files_.ptr, files_.ptrName, start_.ptr},
                 {written_[0], files_.dat, files_.datName, start_.dat}};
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
    const int conference = files_.conference;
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
    int rc = Append(files_.dat, files_.datName, datPos_, blocks_);
    blocks_.clear();
    return rc;
  }

  int Append(File& file, const std::string& name, uint64_t& at, std::span<const uint8_t> bytes) {
    if (failed_) return -1;
    wrote_ = true;
    written_[&file == &files_.dat ? 0 : &file == &files_.ptr ? 1 : 2] = true;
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

  Runtime& rt_;
  const ConferenceFiles& files_;
  const AppendRecord& fields_;
  bool& wrote_;
  PointerRecord record_;  // the last record, overwritten field by field
  int32_t number_;
  const Ends start_;  // the files' ends before the message
  uint64_t firstBlock_ = 0;  // may pass the addressable blocks: checked per part
  uint16_t blockCount_ = 0;
  int parts_ = 0;
  bool written_[3] = {false, false, false};  // dat, ptr, idx: a write was tried
  std::array<uint8_t, kBlockText> text_;
  std::vector<uint8_t> blocks_;   // the message's blocks not yet written
  std::vector<uint8_t> records_;  // its records not yet written
  std::vector<uint8_t> entries_;  // their index entries
  size_t placed_ = 0;
  uint64_t datPos_ = 0;
  uint64_t ptrEnd_;
  uint64_t idxEnd_;
  bool failed_ = false;
  bool full_ = false;
};

// The locked ends of one append, made ready for the message.
class Preparer {
 public:
  Preparer(Runtime& rt, const ConferenceFiles& files, bool& wrote) : rt_(rt), files_(files), wrote_(wrote) {}

  enum class Ready { kYes, kNo, kNoRecord };

  // Locks the ends of the conference, then looks at them again: another
  // writer may have appended after we looked and before our locks were
  // held. The record that is last now is read into last, and ends tells
  // where this message goes. When an end has moved past the locked range,
  // the locks are released and taken again. Returns kYes with the locks
  // held; kNo or kNoRecord ("Seek Error" logged) with nothing held.
  // Before returning kYes, bytes of an unfinished record or index entry at
  // the ends are cut off, and index entries that an append left unwritten
  // are completed (CompleteIndex); indexWhole tells whether nothing is left
  // to complete.
  Ready Prepare(AppendLock& lock, const AppendHint& hint, PointerRecord& last, Ends& ends, bool& indexWhole) {
    const int conference = files_.conference;
    for (int round = 0; round < kPrepareRounds; ++round) {
      // The ends are most likely where our last message left them; they are
      // looked at again below, under the locks, whichever way was taken.
      const std::array<uint64_t, 3>* guess = round == 0 && hint.ends ? &*hint.ends : nullptr;
      if (lock.Acquire(guess) != 0) {
        // Refused ranges are logged by the lock; a pointer file without a
        // whole record, which the lock takes nothing of, is not.
        uint64_t ptrSize = 0;
        if (EndOf(files_.ptr, files_.ptrName, ptrSize) && ptrSize < kPointerRecordSize) return SeekError();
        return Ready::kNo;
      }
      if (!EndOf(files_.ptr, files_.ptrName, ends.ptr) || !EndOf(files_.dat, files_.datName, ends.dat) ||
          !EndOf(files_.idx, files_.idxName, ends.idx)) {
        lock.Release();
        return Ready::kNo;
      }
      if (ends.ptr < kPointerRecordSize) {
        lock.Release();
        return SeekError();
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
      if (CutUnfinished(files_.ptr, files_.ptrName, BaseFile::kPtr, kPointerRecordSize, "record", ends.ptr) != 0 ||
          CutUnfinished(files_.idx, files_.idxName, BaseFile::kIdx, kIndexEntrySize, "index entry", ends.idx) !=
              0) {
        lock.Release();
        return Ready::kNo;
      }
      if (ends.ptr < kPointerRecordSize) {
        lock.Release();
        return SeekError();
      }
      std::array<uint8_t, kPointerRecordSize> bytes;
      auto got = rt_.platform.ReadAt(files_.ptr, ends.ptr - kPointerRecordSize, bytes);
      if (!got.ok() || *got != bytes.size()) {
        LogLine(rt_, kSevError, {"Problem reading ", files_.ptrName, ": ",
                                 got.ok() ? "the last record is not whole" : std::strerror(got.err())});
        lock.Release();
        return Ready::kNo;
      }
      last = PointerRecord::Decode(bytes);
      if (CompleteTrailingIndex(hint, last, ends, indexWhole) != 0) {
        lock.Release();
        return Ready::kNo;
      }
      return Ready::kYes;
    }
    LogLine(rt_, kSevError,
            {Format("Conference %d kept growing while its ends were locked, message not stored", conference)});
    return Ready::kNo;
  }

 private:
  Ready SeekError() {
    LogLine(rt_, kSevError, {"Seek Error"});
    return Ready::kNoRecord;
  }

  // The end of a file of the open conference; one that cannot be had is
  // reported under the file's name. The conference's files are only read
  // and written at given offsets, so their positions may move.
  bool EndOf(File& file, const std::string& name, uint64_t& size) {
    auto got = rt_.platform.End(file);
    if (!got.ok()) {
      LogLine(rt_, kSevError, {"Problem reading ", name, ": ", std::strerror(got.err())});
      return false;
    }
    size = *got;
    return true;
  }

  // Cuts a file of the conference back to its last whole unit (record or
  // entry) when a writer left part of one behind, logging '-' what was cut.
  // Returns 0, or -1 when the cut failed (logged): nothing may be appended
  // behind those bytes.
  int CutUnfinished(File& file, const std::string& name, BaseFile which, size_t unit, const char* what,
                    uint64_t& end) {
    const int conference = files_.conference;
    const uint64_t tail = end % unit;
    if (tail == 0) return 0;
    Status cut = rt_.platform.Truncate(file, end - tail);
    if (!cut.ok()) {
      LogLine(rt_, kSevError, {Format("Unable to cut %s back to %llu bytes: ", name.c_str(),
                                      static_cast<unsigned long long>(end - tail)),
                               std::strerror(cut.err())});
      return -1;
    }
    LogLine(rt_, kSevError, {Format("Conference %d: %s ended in %llu bytes of an unfinished %s; cut off", conference,
                                    BaseFileName("", conference, which).c_str(),
                                    static_cast<unsigned long long>(tail), what)});
    end -= tail;
    wrote_ = true;
    return 0;
  }

  // Completes the index entries of trailing records (CompleteIndex), unless
  // the ends are those at which the caller last found nothing missing. A
  // failed write is put back. Returns 0, or -1 when the store must fail.
  int CompleteTrailingIndex(const AppendHint& hint, const PointerRecord& last, Ends& ends, bool& whole) {
    if (hint.indexWhole && *hint.indexWhole == std::array<uint64_t, 2>{ends.ptr, ends.idx}) {
      whole = true;
      return 0;
    }
    HeldEnds held{ends.ptr, ends.idx};
    if (CompleteIndex(rt_, files_.conference, files_.ptr, files_.ptrName, files_.idx, files_.idxName, last, held,
                      &whole) != 0) {
      Status cut = rt_.platform.Truncate(files_.idx, ends.idx);
      if (!cut.ok()) {
        LogLine(rt_, kSevError, {Format("Unable to put %s back to its end of %llu bytes: ", files_.idxName.c_str(),
                                        static_cast<unsigned long long>(ends.idx)),
                                 std::strerror(cut.err())});
      }
      return -1;
    }
    if (held.idx != ends.idx) wrote_ = true;
    ends.idx = held.idx;
    return 0;
  }

  Runtime& rt_;
  const ConferenceFiles& files_;
  bool& wrote_;
};

}  // namespace

bool OpenConferenceFile(Runtime& rt, int conference, BaseFile which, File& file, std::string& name) {
  name = FindBaseFile(rt, conference, which);
  auto opened = rt.platform.Open(name, OpenMode::kReadWrite);
  if (!opened.ok()) {
    ReportOpenProblem(rt, name, opened.err());
    return false;
  }
  file = std::move(*opened);
  return true;
}

int SyncConferenceFiles(Runtime& rt, const ConferenceFiles& files) {
  int rc = 0;
  struct Part {
    File& file;
    const std::string& name;
  } parts[] = {{files.dat, files.datName}, {files.ptr, files.ptrName}, {files.idx, files.idxName}};
  for (const Part& part : parts) {
    Status synced = rt.platform.Sync(part.file);
    if (!synced.ok()) {
      ReportWriteProblem(rt, part.name, synced.err());
      rc = -1;
    }
  }
  return rc;
}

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
  // "%2.2d-%.2s-%.2s %2.2d:%2.2d:%2.2d"; a text field ends at a zero byte.
  auto field = [](std::string_view token) {
    token = token.substr(0, 2);
    return token.substr(0, token.find('\0'));
  };
  std::string text;
  text.reserve(24);
  AppendDecimal(text, month, 2);
  text.push_back('-');
  text.append(field(day));
  text.push_back('-');
  text.append(field(year));
  text.push_back(' ');
  AppendDecimal(text, hours, 2);
  text.push_back(':');
  AppendDecimal(text, minutes, 2);
  text.push_back(':');
  AppendDecimal(text, seconds, 2);
  if (text.size() > ptr::kDateWidth) text.resize(ptr::kDateWidth);
  return text;
}

namespace {

// What an append holds once the ends are locked and made ready.
struct LockedEnds {
  PointerRecord last;
  Ends ends;
  bool indexWhole = false;
};

// Locks the conference's ends and makes them ready (Preparer). False, with
// out's result set, when they could not be.
bool LockEnds(Runtime& rt, const ConferenceFiles& files, AppendLock& lock, const AppendHint& hint, AppendOutcome& out,
              LockedEnds& locked) {
  const Preparer::Ready ready =
      Preparer(rt, files, out.wrote).Prepare(lock, hint, locked.last, locked.ends, locked.indexWhole);
  if (ready == Preparer::Ready::kYes) return true;
  out.result =
      ready == Preparer::Ready::kNoRecord ? AppendOutcome::Result::kNoRecord : AppendOutcome::Result::kFailed;
  return false;
}

// The hint for the next append: the ends the files were left at, and
// whether no index entry was found missing there.
void NoteEnds(AppendOutcome& out, const std::array<uint64_t, 3>& ends, bool indexWhole) {
  out.next.ends = ends;
  if (indexWhole) {
    out.next.indexWhole = std::array<uint64_t, 2>{ends[0], ends[2]};
  } else {
    out.next.indexWhole.reset();
  }
}

}  // namespace

AppendOutcome ConferenceAppender::Mend(const AppendHint& hint) {
  AppendOutcome out;
  out.next = hint;
  AppendLock lock(rt_, files_.conference, files_.ptr, files_.dat, files_.idx);
  LockedEnds locked;
  if (!LockEnds(rt_, files_, lock, hint, out, locked)) {
    out.next.indexWhole.reset();
    return out;
  }
  lock.Release();
  out.result = AppendOutcome::Result::kStored;
  out.lastNumber = locked.last.number();
  NoteEnds(out, {locked.ends.ptr, locked.ends.dat, locked.ends.idx}, locked.indexWhole);
  return out;
}

AppendOutcome ConferenceAppender::Append(const AppendRecord& record, const ConvertInput& text,
                                         const AppendHint& hint,
                                         const std::function<void(uint32_t firstRecord)>& placed) {
  AppendOutcome out;
  // A message that is not stored leaves the known ends as they were.
  out.next = hint;
  AppendLock lock(rt_, files_.conference, files_.ptr, files_.dat, files_.idx);
  LockedEnds locked;
  if (!LockEnds(rt_, files_, lock, hint, out, locked)) return out;
  const PointerRecord& last = locked.last;
  const Ends& ends = locked.ends;

  if (placed) placed(static_cast<uint32_t>(ends.ptr / kPointerRecordSize));
  BlockWriter writer(rt_, files_, record, last, ends, out.wrote);
  int rc = ConvertText(rt_, text, writer);
  if (rc == 0) rc = writer.FinishPart();
  if (rc == 0) rc = writer.WriteAll();
  // While the ends are ours, nothing of a message that failed stays.
  if (rc != 0) writer.Undo();
  lock.Release();
  out.lastNumber = writer.number();
  out.parts = writer.parts();
  out.full = writer.full();
  if (rc == 0) {
    out.result = AppendOutcome::Result::kStored;
    NoteEnds(out, writer.ends(), locked.indexWhole);
  } else {
    out.next.indexWhole.reset();
  }
  return out;
}

}  // namespace tw
