// The scan phase: every area of the message base walked record by record,
// unsent messages marked sent and exported.

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "common/text/format.h"
#include "scan/scan_steps.h"
#include "scan/scan_text.h"

namespace tw::scan {
namespace {

constexpr int32_t kRecord = static_cast<int32_t>(kPointerRecordSize);
// Records are locked with 32-bit signed offsets; nothing past this is read.
constexpr uint64_t kLastRecordOffset = 0x7FFFFFFFu - kPointerRecordSize;

enum class After { kNext, kEndArea };

class AreaScan {
 public:
  AreaScan(ScanRun& run, int place, std::span<uint8_t> buffer)
      : run_(run), rt_(run.rt), place_(place), area_(run.cfg().areas[static_cast<size_t>(place)]),
        buffer_(buffer) {}

  void Scan();

 private:
  bool netmail() const { return (area_.areatype & AREA_NETMAIL) != 0; }
  // Opens the conference's file for reading and writing. A failure is
  // reported under its path, then under name; a file shorter than minimum
  // is logged as undersized.
  bool OpenBaseFile(BaseFile which, const char* name, uint64_t minimum, File& file, std::string& path);
  bool OpenPointerFile() { return OpenBaseFile(BaseFile::kPtr, "TWMsgPtr", kPointerRecordSize, ptr_, ptrPath_); }
  // The offset to start at, or -1 when there is nothing to scan (-H).
  int64_t LocateFirstRecord();
  // 256 at a whole record, 0 at the end (a partial last record included),
  // -1 when the record cannot be locked or read.
  int ReadNextRecord();
  After Export();
  After ExportNetmailRecord();
  bool OpenDataFile();
  int ReadText(std::string& text);
  bool MarkSent();
  void EndOfArea();

  ScanRun& run_;
  Runtime& rt_;
  int place_;
  const AreaEntry& area_;
  std::span<uint8_t> buffer_;
  File ptr_, dat_;
  std::string ptrPath_, datPath_;
  uint64_t position_ = 0;  // the next record to read
  PointerRecord record_;
  uint64_t recordOffset_ = 0;  // where record_ was read
  bool rewritten_ = false;     // a record of this area was written back
  int16_t count_ = 0;
};

bool AreaScan::OpenBaseFile(BaseFile which, const char* name, uint64_t minimum, File& file, std::string& path) {
  path = FindBaseFile(rt_, area_.conference, which);
  auto opened = rt_.platform.Open(path, OpenMode::kReadWrite);
  if (!opened.ok()) {
    ReportOpenProblem(rt_, path, opened.err());
    ReportOpenProblem(rt_, name, opened.err());
    return false;
  }
  file = std::move(*opened);
  auto size = rt_.platform.Size(file);
  if (size.ok() && *size < minimum) LogLine(rt_, kSevError, {path, " undersized."});
  return true;
}

int64_t AreaScan::LocateFirstRecord() {
  if (!run_.cfg().optionH) return 0;
  auto size = rt_.platform.Size(ptr_);
  // From the last whole record: a partial one behind it is never scanned.
  int64_t whole = size.ok() ? static_cast<int64_t>(*size / kPointerRecordSize) : 0;
  int64_t offset = (whole - 1) * kRecord;
  if (offset < 0 || !size.ok()) {
    LogLine(rt_, kSevError, {"(LocateFirstRec) Can't seek to last record."});
    return -1;
  }
  offset = std::min<int64_t>(offset, static_cast<int64_t>(kLastRecordOffset / kPointerRecordSize) * kRecord);
  bool moved = false;
  std::array<uint8_t, kPointerRecordSize> bytes;
  for (;;) {
    const auto at = static_cast<int32_t>(offset);
    if (LockRec(rt_, ptr_, at, kRecord) != 0) {
      LogLine(rt_, kSevError, {"(LocateFirstRec) Unsuccesful lock."});
      return -1;
    }
    auto got = rt_.platform.ReadAt(ptr_, static_cast<uint64_t>(offset), bytes);
    (void)UnlockRec(rt_, ptr_, at, kRecord);
    if (!got.ok() || *got < kPointerRecordSize) {
      offset = 0;
      break;
    }
    if (PointerRecord::Decode(bytes).sent()) {
      if (moved) offset += kRecord;
      break;
    }
    offset -= kRecord;
    moved = true;
    if (offset <= 0) break;
  }
  if (offset < 0) offset = 0;
  return moved ? offset : -1;
}

int AreaScan::ReadNextRecord() {
  if (position_ > kLastRecordOffset) return 0;
  const auto at = static_cast<int32_t>(position_);
  if (LockRec(rt_, ptr_, at, kRecord) != 0) {
    LogLine(rt_, kSevDebug, {"(GetPtrRec)"});
    return -1;
  }
  auto& bytes = record_.bytes();
  auto got = rt_.platform.ReadAt(ptr_, position_, bytes);
  (void)UnlockRec(rt_, ptr_, at, kRecord);
  if (!got.ok()) {
    LogLine(rt_, kSevError, {"Error reading TWMsgPtr"});
    return -1;
  }
  if (*got == 0) return 0;
  if (*got < kPointerRecordSize) {
    // The board may be writing it right now: left for the next run.
    LogLine(rt_, kSevError,
            {ptrPath_, Format(" ends in a partial record of %zu bytes, passed over.", *got)});
    return 0;
  }
  recordOffset_ = position_;
  position_ += *got;
  return static_cast<int>(*got);
}

bool AreaScan::OpenDataFile() {
  if (dat_.is_open()) return true;
  // Never written, but opened for writing too: the texts are read under
  // record locks, and those are write locks that only a handle open for
  // writing may take.
  return OpenBaseFile(BaseFile::kDat, "TWMsgDat", kBlockSize, dat_, datPath_);
}

int AreaScan::ReadText(std::string& text) {
  text.clear();
  const uint32_t first = record_.firstBlock();
  const uint32_t count = record_.blockCount();
  if (count == 0) return 0;  // a lock of length 0 would reach past the end
  const auto offset = static_cast<int32_t>(first * kBlockSize);
  const auto length = static_cast<int32_t>(count * kBlockSize);
  if (LockRec(rt_, dat_, offset, length) != 0) {
    LogLine(rt_, kSevDebug, {"(ReadMsgTxt)"});
    return -1;
  }
  const size_t chunkBlocks = buffer_.size() / kBlockSize;
  const size_t limit = kTextBufferSize - 1;
  bool bigCount = false, cut = false;
  for (uint32_t done = 0; done < count && !cut;) {
    const size_t blocks = std::min<size_t>(count - done, chunkBlocks);
    auto chunk = buffer_.first(blocks * kBlockSize);
    auto got = rt_.platform.ReadAt(dat_, static_cast<uint64_t>(offset) + done * kBlockSize, chunk);
    if (!got.ok()) {
      LogLine(rt_, kSevError, {"Error reading TWMsgDat"});
      break;
    }
    const size_t whole = *got / kBlockSize;
    for (size_t b = 0; b < whole; ++b) bigCount |= chunk[b * kBlockSize] > kBlockText;
    std::string piece = DecodeBlocks(chunk.first(whole * kBlockSize));
    if (text.size() + piece.size() > limit) {
      piece.resize(limit - text.size());
      cut = true;
    }
    text += piece;
    done += static_cast<uint32_t>(whole);
    if (whole < blocks) {
      LogLine(rt_, kSevError, {"EOF loading message"});
      break;
    }
  }
  (void)UnlockRec(rt_, dat_, offset, length);
  const long number = static_cast<long>(record_.number());
  if (bigCount) {
    LogLine(rt_, kSevError,
            {Format("Block count above 127 in Message #%ld: 127 bytes taken from that block", number)});
  }
  if (cut) {
    LogLine(rt_, kSevError,
            {Format("Message #%ld too large, cut to %zu characters", number, limit)});
  }
  return 0;
}

// Marks the current record sent (unless the area keeps it unsent) and
// writes it back. False when it could not be written: the record stays
// as it was on the disk.
bool AreaScan::MarkSent() {
  if (!(area_.areatype & AOPT_NO_SENT_ON_SCAN)) record_.SetByte(ptr::kSent, 1);
  const auto k = static_cast<uint32_t>(recordOffset_ / kPointerRecordSize);
  if (RewritePointerRecord(rt_, ptr_, k, record_) != 0) return false;
  rewritten_ = true;
  return true;
}

// Echomail goes out before its record is marked sent: the message is in
// every packet of the area's hubs (written into the files, not held in
// memory) before the sent flag is written, so a run that dies between
// the two leaves the message unsent and exports it again (the hubs'
// duplicate checks drop the second copy), never marked sent and lost. A
// message that cannot be written into every packet, or whose record
// cannot be marked, is taken out of the packets again (the next message
// and the terminating word go where it began), so the next run's export
// is the only one.
After AreaScan::Export() {
  const long number = static_cast<long>(record_.number());
  if (netmail() && record_.subject().empty()) {
    LogLine(rt_, kSevError, {Format("(Netmail) Short subject header Message #%ld", number)});
    return After::kNext;
  }
  if (!OpenDataFile()) return After::kEndArea;
  if (netmail()) return ExportNetmailRecord();

  std::string text;
  (void)ReadText(text);
  text = CleanText(text);

  if (!run_.packetsOpenedFor[static_cast<size_t>(place_)]) {
    try {
      OpenPacketsForArea(run_, place_);
    } catch (const ProgramExit&) {
      LogLine(rt_, kSevError, {Format("Echomail export of Message #%ld failed, left unsent for the next run", number)});
      throw;
    }
    run_.packetsOpenedFor[static_cast<size_t>(place_)] = true;
  }
  std::array<uint64_t, kMaxHubs> ends{};
  for (size_t h = 0; h < ends.size(); ++h) ends[h] = run_.packets[h].size;
  auto takeBack = [&] {
    for (size_t h = 0; h < ends.size(); ++h) run_.packets[h].size = ends[h];
  };
  if (WritePackedMessage(run_, place_, record_, text) != 0) {
    takeBack();
    LogLine(rt_, kSevError, {Format("Echomail export of Message #%ld failed, left unsent for the next run", number)});
    return After::kNext;
  }
  if (!MarkSent()) {
    // Not marked on the disk: taken out again, so the next run finds it
    // and sends it once.
    takeBack();
    LogLine(rt_, kSevError, {"Skipping remainder of file"});
    return After::kEndArea;
  }
  ++count_;
  ++run_.totalCount;
  Print(rt_, Format("#%ld ", number));

  const bool dual = (area_.areatype & AREA_STYLE_MSG) != 0;
  if (run_.cfg().optionU && dual) (void)CopyToAreaDirectory(run_, place_, record_, text);
  ++run_.echoCount;
  return After::kNext;
}

// Netmail goes out before its record is marked sent: the stored message
// is whole and on the disk (the writer syncs it) before the sent flag is
// written, so a run that dies between the two leaves the message unsent,
// to be exported again, never marked sent and lost. A record that cannot
// be marked has its file taken back, so the next run's export is the only
// one.
After AreaScan::ExportNetmailRecord() {
  const long number = static_cast<long>(record_.number());
  ++count_;
  ++run_.totalCount;
  Print(rt_, Format("#%ld ", number));

  std::string text;
  (void)ReadText(text);
  text = CleanText(text);

  std::string created;
  if (ExportNetmail(run_, place_, record_, text, &created) == 1) {
    LogLine(rt_, kSevError, {Format("Netmail export of Message #%ld failed, left unsent for the next run", number)});
  } else {
    if (!MarkSent()) {
      if (!created.empty()) (void)rt_.platform.Remove(created);
      --count_;
      --run_.totalCount;
      LogLine(rt_, kSevError, {"Skipping remainder of file"});
      return After::kEndArea;
    }
  }
  const bool dual = (area_.areatype & AREA_STYLE_MSG) != 0;
  if ((run_.cfg().optionU || (area_.areatype & AOPT_UPDATE_MSG)) && dual)
    (void)CopyToAreaDirectory(run_, place_, record_, text);
  ++run_.netCount;
  return After::kNext;
}

void AreaScan::EndOfArea() {
  Print(rt_, Format(" %d messages sent", count_));
  if (count_ > 0) {
    LogLine(rt_, kSevProgress,
            {Format("%s area %d (%s) - %d messages sent", netmail() ? "Netmail" : "Echomail",
                    area_.conference, area_.tag.value_or("").c_str(), count_)});
  }
  dat_.Close();
  // Its sent flags go to the disk at the end of the run, after everything
  // they stand for.
  if (rewritten_) {
    run_.syncs.AddPointerFile(std::move(ptr_));
  } else {
    ptr_.Close();
  }
}

void AreaScan::Scan() {
  const std::string tag = area_.tag.value_or("");
  Print(rt_, Format("\r\nScanning %s area %d %s... ", netmail() ? "netmail" : "echomail",
                    area_.conference, tag.c_str()));
  LogLine(rt_, kSevDebug, {"Scanning ", tag});
  if (!OpenPointerFile()) return;
  int64_t first = LocateFirstRecord();
  if (first >= 0) {
    position_ = static_cast<uint64_t>(first);
    while (ReadNextRecord() > 0) {
      if (!SelectRecord(run_.cfg(), area_.areatype, record_)) continue;
      if (Export() == After::kEndArea) break;
    }
  }
  EndOfArea();
}

// Whether the area is one the scan walks; areas that cannot be are told
// in the log.
bool Scannable(ScanRun& run, int place) {
  const AreaEntry& area = run.cfg().areas[static_cast<size_t>(place)];
  if (!(area.areatype & AREA_STYLE_TW)) return false;
  const std::string tag = area.tag.value_or("");
  if (area.areatype & AREA_NETMAIL) {
    if (tag.compare(0, 6, "BADMSG") == 0) return false;
  } else if (tag.compare(0, 10, "DUPLICATES") == 0) {
    return false;
  }
  const int kind = area.kind();
  if (kind != AREA_KIND_ECHO_BASE && kind != AREA_KIND_NETMAIL_BASE && kind != AREA_KIND_ECHO_DUAL &&
      kind != AREA_KIND_NETMAIL_DUAL) {
    LogLine(run.rt, kSevError, {Format("Area %d has the undefined kind %d, not scanned", place + 1, kind)});
    return false;
  }
  if (!(area.areatype & AREA_NETMAIL)) {
    // Without a hub its messages would be marked sent and go nowhere.
    bool hub = false;
    for (int16_t h : area.hubs) {
      if (h == -1) break;
      hub |= h >= 0 && h < run.cfg().hubCount;
    }
    if (!hub) {
      LogLine(run.rt, kSevError, {Format("Echomail area %d (%s) has no hub, not scanned", place + 1, tag.c_str())});
      return false;
    }
  }
  if (area.conference < 1 || area.conference > 255) {
    LogLine(run.rt, kSevError,
            {Format("Area %d has no valid conference number (%d), not scanned", place + 1,
                    area.conference)});
    return false;
  }
  return true;
}

}  // namespace

int RunScanPhase(ScanRun& run) {
  std::unique_ptr<uint8_t[]> buffer = run.platform().Allocate(kTextBufferSize);
  if (!buffer) {
    LogLine(run.rt, kSevError, {"Unable to allocate text buffer."});
    throw ProgramExit{2};
  }
  run.NoteMemory();
  for (int place = 0; place < run.cfg().areaCount; ++place) {
    if (!Scannable(run, place)) continue;
    AreaScan(run, place, std::span(buffer.get(), kTextBufferSize)).Scan();
    if (run.PollInterrupt()) break;
  }
  Print(run.rt, "\r\n");
  run.NoteMemory();
  return 0;
}

}  // namespace tw::scan
