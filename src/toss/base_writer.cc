// Appending tossed messages to a conference of the message base: the
// tosser's side of ConferenceAppender, which keeps the conference open
// between messages and its written files for the commit.

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/config/ftn_address.h"
#include "common/msgbase/base_files.h"
#include "common/msgbase/conference_appender.h"
#include "common/log/log.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

// Opens the area's conference: each file kept from an earlier turn in this
// packet is taken back, the others are opened. Returns 0, or -1 when one
// could not be opened (reported); the kept ones are kept again.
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
    // Written earlier in this batch: the same handle goes on.
    if (TakeBackKept(run, part.kind, conference, part.file, part.name)) {
      part.takenBack = true;
      base.dirty = true;  // its writes still wait for the commit
      continue;
    }
    part.name = FindBaseFile(rt, conference, part.which);
    auto opened = rt.platform.Open(part.name, OpenMode::kReadWrite);
    if (opened.ok()) {
      part.file = std::move(*opened);
    } else {
      ReportOpenProblem(rt, part.name, opened.err());
      // A conference that is not there is the configuration's fault; any
      // other failure is the system's, and the next run may do better.
      if (!IsMissingFile(opened.err())) {
        KeepPacketForNextRun(run, part.name + " could not be opened: " + std::strerror(opened.err()));
      }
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
  }
  base.area = place;
  // Most likely the conference still ends where this run left it.
  if (auto known = base.endsSetAside.find(conference); known != base.endsSetAside.end()) base.ends = known->second;
  return 0;
}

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
  if (base.area != -1 && base.ends) {
    base.endsSetAside[conference] = *base.ends;
  } else if (base.area != -1) {
    base.endsSetAside.erase(conference);
  }
  for (Part& part : parts) {
    if (base.dirty && part.file.is_open()) KeepForCommit(run, std::move(part.file), part.name, part.kind, conference);
    part.file.Close();
  }
  base.dirty = false;
  base.area = -1;
  base.ends.reset();
}

// Opens the area's conference when it is not the open one and appends
// the message through it (ConferenceAppender), with what this run knows
// of the conference's ends. Returns 0, or -1.
// Makes the area of the message being tossed the open conference.
// Returns 0, or -1 when its files could not be opened (reported).
int UseConference(TossRun& run) {
  const int place = run.route.currentArea;
  OpenBase& base = run.base;
  if (base.area == place) return 0;
  if (base.area != -1) SetConferenceAside(run);
  return OpenConference(run, place);
}

// What this run knows of the open conference's ends.
AppendHint HintFor(TossRun& run) {
  OpenBase& base = run.base;
  AppendHint hint;
  hint.ends = base.ends;
  auto known = base.indexWhole.find(run.cfg().areas[base.area].conference);
  if (known != base.indexWhole.end()) hint.indexWhole = known->second;
  return hint;
}

// Takes in what an append or a mend of the open conference came to.
void NoteOutcome(TossRun& run, const AppendOutcome& out) {
  OpenBase& base = run.base;
  const int conference = run.cfg().areas[base.area].conference;
  if (out.wrote) base.dirty = true;
  // A pointer file without a record: the run cannot go on.
  if (out.result == AppendOutcome::Result::kNoRecord) throw ProgramExit{1};
  base.ends = out.next.ends;
  if (out.next.indexWhole) {
    base.indexWhole[conference] = *out.next.indexWhole;
  } else {
    base.indexWhole.erase(conference);
  }
}

ConferenceFiles FilesOf(TossRun& run) {
  OpenBase& base = run.base;
  return ConferenceFiles{run.cfg().areas[base.area].conference, base.dat, base.ptr, base.idx,
                         base.datName, base.ptrName, base.idxName};
}

// Opens the area's conference when it is not the open one and appends
// the message through it (ConferenceAppender), with what this run knows
// of the conference's ends. placed, when given, hears where the message's
// first record goes. Returns 0, or -1.
int AppendMessage(TossRun& run, const ConvertInput& in, const AppendRecord& record, int32_t* lastNumber = nullptr,
                  const std::function<void(uint32_t firstRecord)>& placed = {}) {
  if (UseConference(run) != 0) return -1;
  AppendOutcome out = ConferenceAppender(run.rt, FilesOf(run)).Append(record, in, HintFor(run), placed);
  NoteOutcome(run, out);
  if (lastNumber != nullptr) *lastNumber = out.lastNumber;
  if (out.stored()) return 0;
  // Reported by the appender. Only a full conference refuses the message
  // for good; locks that stayed refused and files that failed may do
  // better in the next run.
  if (!out.full) {
    KeepPacketForNextRun(run, Format("message %ld could not be stored in conference %d",
                                     static_cast<long>(run.packetMessages), run.cfg().areas[run.base.area].conference));
  }
  return -1;
}

// Counts the parts that ConvertText makes of a text, writing nothing.
class PartCounter : public TextSink {
 public:
  int PlaceByte(uint8_t) override { return 0; }
  int PlaceBytes(std::string_view) override { return 0; }
  int CloseTextRun() override { return 0; }
  int WriteLineBlock(std::string_view) override { return 0; }
  int StartBlockWith(std::string_view) override { return 0; }
  int FinishPart() override {
    ++parts;
    return 0;
  }
  int parts = 0;
};

// The record's text field at offset as the appender writes it: a length
// byte (the field's whole width for the date), then width bytes, the text
// cut to width and zero behind.
bool SameField(const PointerRecord& record, size_t offset, size_t width, std::string_view text) {
  const auto& bytes = record.Encode();
  const size_t n = std::min(text.size(), width);
  if (bytes[offset] != (offset == ptr::kDate ? width : n)) return false;
  for (size_t i = 0; i < width; ++i) {
    const uint8_t want = i < n ? static_cast<uint8_t>(text[i]) : 0;
    if (bytes[offset + 1 + i] != want) return false;
  }
  return true;
}

ConvertInput InputFor(TossRun& run, std::string_view text) {
  ConvertInput in;
  in.text = text;
  in.maxLines = run.cfg().maxLines;
  in.maxLineLen = run.cfg().maxLineLen;
  in.absLineLen = run.cfg().absLineLen;
  return in;
}

// The record's fields from the message being tossed.
AppendRecord RecordFor(const TossRun& run) {
  AppendRecord record;
  record.date = ConvertPacketDate(run.msg.date);
  record.from = run.msg.from;
  record.to = run.msg.to;
  record.subject = run.msg.subject;
  record.isPrivate = (run.msg.attribute & 0x0001) != 0;
  record.areaPlace = run.route.currentArea;
  return record;
}

// The text of the message being tossed as its base copy takes it.
ConvertInput TossedInput(TossRun& run) {
  const AreaEntry& area = run.cfg().areas[run.route.currentArea];
  CutTextAtOrigin(run);
  ConvertInput in = InputFor(run, run.msg.text);
  in.cutPoint = run.route.cutPoint;
  in.keepControl = (area.areatype & AOPT_KEEP_CONTROL) != 0;
  in.bad = run.route.bad;
  in.netmail = run.route.netmail;
  in.originAddress = FormatAddress(run.messageOrigin);
  in.tossedBy = kProgramName;
  return in;
}

}  // namespace

void CutTextAtOrigin(TossRun& run) {
  const AreaEntry& area = run.cfg().areas[run.route.currentArea];
  std::string& text = run.msg.text;
  // The stored-message copy of a dual-style area ends here as well.
  if ((area.areatype & AOPT_KEEP_CONTROL) == 0 && run.route.cutPoint < text.size()) text[run.route.cutPoint] = '\0';
}

int WriteBaseMessage(TossRun& run) {
  const AreaEntry& area = run.cfg().areas[run.route.currentArea];
  ConvertInput in = TossedInput(run);
  AppendRecord record = RecordFor(run);
  record.netmail = (area.areatype & AOPT_NO_NETMAIL_ON_TOSS) ? 0 : 1;
  record.sent = (area.areatype & AOPT_NO_SENT_ON_TOSS) ? 0 : 1;
  std::optional<uint32_t> placed;
  if (AppendMessage(run, in, record, nullptr, [&run, &placed](uint32_t first) {
        placed = first;
        NoteStore(run, StoreKind::kBase, first);
      }) == 0) {
    return 0;
  }
  // Put back whole (the pointer file ends where the message's first record
  // would have gone): its entry is withdrawn.
  if (placed && run.base.area != -1) {
    auto size = run.rt.platform.Size(run.base.ptr);
    if (size.ok() && *size <= uint64_t{*placed} * kPointerRecordSize) WithdrawStore(run);
  }
  return -1;
}

bool FindBaseMessage(TossRun& run, uint32_t firstRecord) {
  if (UseConference(run) != 0) return false;
  Runtime& rt = run.rt;
  OpenBase& base = run.base;
  const int conference = run.cfg().areas[base.area].conference;
  ConvertInput in = TossedInput(run);
  PartCounter counter;
  if (ConvertText(rt, in, counter) != 0) return false;
  const size_t parts = static_cast<size_t>(counter.parts) + 1;  // the caller finishes the last one
  const AppendRecord fields = RecordFor(run);

  std::vector<uint8_t> bytes(parts * kPointerRecordSize);
  auto got = rt.platform.ReadAt(base.ptr, uint64_t{firstRecord} * kPointerRecordSize, bytes);
  if (!got.ok()) {
    // Not known whether it is there: it is not stored a second time.
    LogLine(rt, kSevError, {"Problem reading ", base.ptrName, ": ", std::strerror(got.err())});
    KeepPacketForNextRun(run, base.ptrName + " could not be read: " + std::strerror(got.err()));
    return false;
  }
  if (*got != bytes.size()) return false;
  int32_t number = 0;
  for (size_t i = 0; i < parts; ++i) {
    const PointerRecord record = PointerRecord::Decode(
        std::span<const uint8_t, kPointerRecordSize>(bytes.data() + i * kPointerRecordSize, kPointerRecordSize));
    if (i == 0) number = record.number();
    if (record.conference() != conference || record.number() != number + static_cast<int32_t>(i) ||
        !SameField(record, ptr::kDate, ptr::kDateWidth, fields.date) ||
        !SameField(record, ptr::kFrom, ptr::kNameWidth, fields.from) ||
        !SameField(record, ptr::kTo, ptr::kNameWidth, fields.to) ||
        !SameField(record, ptr::kSubject, ptr::kSubjectWidth, fields.subject)) {
      return false;
    }
  }
  // The stop may have come between a record and its index entry.
  NoteOutcome(run, ConferenceAppender(rt, FilesOf(run)).Mend(HintFor(run)));
  // What the stopped run wrote may not be on the disk yet: the commit
  // syncs the conference before the packet goes.
  base.dirty = true;
  return true;
}

int WriteLocalBaseMessage(TossRun& run, bool killSent, int32_t* lastNumber) {
  const std::string& text = run.msg.text;
  ConvertInput in = InputFor(run, text);
  in.cutPoint = text.size();
  in.keepControl = true;  // the writer's own text: nothing in it is removed
  // and no tossed-by line (in.tossedBy left empty)

  AppendRecord record = RecordFor(run);
  record.netmail = 1;
  record.sent = 0;
  record.killSent = killSent ? 1 : 0;
  return AppendMessage(run, in, record, lastNumber);
}

void CloseMessageBase(TossRun& run) {
  // The conference leaves the commit's reach: put its writes on the disk
  // now, with the files closed before it.
  SetConferenceAside(run);
  if (SyncKeptFiles(run) != 0) run.base.syncFailed = true;
}

}  // namespace tw::toss
