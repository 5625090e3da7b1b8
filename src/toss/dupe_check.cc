// Duplicate detection: the check values of the last 2000 new messages of
// the areas that share a duplicate-check file.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/log/log.h"
#include "common/msgfile/dupe_file.h"
#include "common/msgfile/dupe_wide.h"
#include "common/share/lock_region.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

// The whole file is locked while it is read or written.
constexpr uint32_t kWholeFile = 0x7FFFFFFF;

// The bytes of the header check value: date, to, from and subject, the
// subject without a leading "Re: " (either letter case).
std::string HeaderBytes(const InboundMessage& msg) {
  std::string_view subject = msg.subject;
  if (subject.size() >= 4 && (subject[0] == 'R' || subject[0] == 'r') && (subject[1] == 'E' || subject[1] == 'e') &&
      subject[2] == ':' && subject[3] == ' ') {
    subject.remove_prefix(4);
  }
  std::string bytes;
  bytes.reserve(msg.date.size() + msg.to.size() + msg.from.size() + subject.size());
  bytes.append(msg.date).append(msg.to).append(msg.from).append(subject);
  return bytes;
}

// Notes that the duplicate file of the ring whose wide values are wide
// was just written back as bytes: unless they are the bytes the
// wide-value file was last written with, and no slot changed since, the
// wide-value file is due, with the ring check of these bytes.
void NoteRingWritten(WideRing& wide, std::vector<uint8_t> bytes) {
  if (!wide.whole && wide.dirtyFirst < 0 && wide.ringBytes == bytes) return;
  wide.ringCheck = DupeHeadTerm(bytes) + wide.slotSum;
  wide.ringBytes = std::move(bytes);
  wide.due = true;
}

// Writes the wide values of a ring into its wide-value file file (named
// name) when it is due, the caller holding the lock of the duplicate
// file, which holds wide.ringBytes: the whole file, or only the slots set
// since it was last written and then the header. A failure is reported
// and costs only the wide values (the ring check no longer fits, and the
// next write writes the file whole).
void WriteWideFile(Runtime& rt, WideRing& wide, File& file, const std::string& name) {
  if (!wide.due) return;
  wide.due = false;
  if (!file.is_open()) {
    wide.whole = true;
    return;
  }
  Status done;
  if (wide.whole) {
    done = rt.platform.WriteAt(file, 0, EncodeDupeWideFile(wide.ringCheck, wide.wide));
  } else {
    if (wide.dirtyFirst >= 0) {
      const auto first = static_cast<size_t>(wide.dirtyFirst);
      const size_t count = static_cast<size_t>(wide.dirtyLast - wide.dirtyFirst) + 1;
      done = rt.platform.WriteAt(file, kDupeWideHeaderSize + kDupeWideSlotSize * first,
                                 EncodeDupeWideSlots(wide.wide, first, count));
    }
    // The header last: the file fits the new ring only once all of it is there.
    if (done.ok()) done = rt.platform.WriteAt(file, 0, EncodeDupeWideHeader(wide.ringCheck));
  }
  wide.dirtyFirst = wide.dirtyLast = -1;
  wide.whole = !done.ok();
  if (!done.ok()) ReportWriteProblem(rt, name, done.err());
}

// Writes the due wide-value file of the ring of duptag that was set aside
// (wide), under the lock of its duplicate file: through the handle kept
// for the commit, or the file opened anew. Only while the duplicate file
// still holds the bytes this run last wrote: when another program has
// written it since, what that program left beside it stands, and the
// area's next turn reads both again.
void WriteWideFileAside(TossRun& run, int duptag, WideRing& wide) {
  if (!wide.due) return;
  Runtime& rt = run.rt;
  if (!wide.file.is_open()) {
    WriteWideFile(rt, wide, wide.file, wide.name);
    return;
  }
  File* dupeFile = run.commits.Find(KeptKind::kDupe, duptag);
  File opened;
  if (dupeFile == nullptr) {
    auto file = rt.platform.Open(wide.dupeName, OpenMode::kReadWrite);
    if (!file.ok()) {
      // The wide-value file keeps a ring check that fits no ring of ours.
      wide.due = false;
      wide.whole = true;
      return;
    }
    opened = std::move(*file);
    dupeFile = &opened;
  }
  if (LockRegionOrAbort(rt, *dupeFile, 0, kWholeFile) != 0) {
    // Not written: the wide-value file keeps a ring check that fits no
    // ring of ours, and its next write writes it whole.
    wide.due = false;
    wide.whole = true;
    return;
  }
  std::vector<uint8_t> bytes(kDupeFileSize);
  auto got = rt.platform.ReadAt(*dupeFile, 0, bytes);
  if (got.ok()) bytes.resize(*got);
  if (got.ok() && bytes == wide.ringBytes) {
    WriteWideFile(rt, wide, wide.file, wide.name);
  } else {
    wide.due = false;
  }
  (void)UnlockRegion(rt, *dupeFile, 0, kWholeFile);
}

// Syncs the open duplicate file when it was written since its last sync.
// Returns 0, or -1 when the sync failed (reported).
int SyncDupeFile(TossRun& run) {
  DupeState& dupe = run.dupe;
  if (!dupe.file.is_open() || !dupe.unsynced) return 0;
  Status synced = run.rt.platform.Sync(dupe.file);
  if (!synced.ok()) {
    ReportWriteProblem(run.rt, dupe.name, synced.err());
    return -1;
  }
  dupe.unsynced = false;
  return 0;
}

// How far WriteBack takes the open file.
enum class WriteBackTo {
  kFile,     // written (another area's file is needed)
  kStarted,  // written, and its wide-value file started on its way to the disk (the commit syncs the file)
  kDisk,     // written and synced (the end of the run)
};

// Writes the image over the start of the open file under a lock of the
// whole file, when a message changed it since it was read or written
// (dupe.changed), and its wide-value file after it under the same lock,
// so that a stop finds the two in step but for the moment between the two
// writes (a batch is far longer than that moment: a wide-value file left
// behind for a batch would leave the ring's new slots without wide values
// after a kill). From kStarted on, the wide-value file is started on its
// way to the disk; kDisk also syncs the file (the commit's round does for
// kStarted). Returns 0, or -1 when it was not written (reported).
int WriteBack(TossRun& run, WriteBackTo to = WriteBackTo::kDisk) {
  Runtime& rt = run.rt;
  DupeState& dupe = run.dupe;
  const bool commit = to != WriteBackTo::kFile;
  // An image that no message changed since the file was read or written
  // is not encoded nor written again: the file holds it already, or what
  // another tosser wrote since, which then stands.
  const bool changed = dupe.changed || dupe.created || dupe.wide.ringBytes.empty();
  // Nothing to write, no wide-value file to make due, nothing to sync.
  if (!changed && !dupe.wide.whole && !(commit && dupe.unsynced)) return 0;
  // A lock that cannot be had (reported) leaves the file as it was.
  const bool locked = LockRegionOrAbort(rt, dupe.file, 0, kWholeFile) == 0;
  Status done = locked ? Status() : Status::Error(ENOLCK, dupe.name);
  if (locked && changed) {
    std::vector<uint8_t> bytes = EncodeDupeFile(dupe.image);
    done = rt.platform.WriteAt(dupe.file, 0, bytes);
    if (done.ok()) {
      NoteRingWritten(dupe.wide, std::move(bytes));
      dupe.unsynced = true;
    }
  } else if (locked && dupe.wide.whole) {
    NoteRingWritten(dupe.wide, dupe.wide.ringBytes);  // the wide-value file is still due whole
  }
  if (done.ok()) {
    dupe.changed = false;
    WriteWideFile(rt, dupe.wide, dupe.wideFile, dupe.wideName);
  } else {
    dupe.wide.ringBytes.clear();  // the ring on the disk is not known
    dupe.wide.whole = true;
    dupe.wide.due = false;
  }
  if (done.ok() && commit) {
    // The wide-value file is started on its way but not waited for: what
    // a crash keeps of it either still fits the ring or leaves slots
    // unknown, never wrong, so it need not hold up the commit.
    if (dupe.wideFile.is_open()) rt.platform.StartSync(dupe.wideFile);
  }
  // Also ends the hold on a file made in this run: the same handle locked it.
  (void)UnlockRegion(rt, dupe.file, 0, kWholeFile);
  dupe.created = false;
  if (!locked) return -1;
  if (!done.ok()) {
    ReportWriteProblem(rt, dupe.name, done.err());
    return -1;
  }
  return to == WriteBackTo::kDisk ? SyncDupeFile(run) : 0;
}

// The first slot of ring from from on equal to slot, ring.size() when
// none is. Looks at whole blocks of the ring without a branch per slot,
// which the compiler turns into vector compares (a block of fixed length
// is what it needs for that): every message searches all 2000 slots.
size_t FindSlot(const std::vector<DupeSlot>& ring, DupeSlot slot, size_t from) {
  static_assert(sizeof(DupeSlot) == sizeof(uint32_t));
  constexpr size_t kBlock = 64;
  const size_t n = ring.size();
  uint32_t key;
  std::memcpy(&key, &slot, sizeof key);
  size_t start = from;
  for (; start + kBlock <= n; start += kBlock) {
    const DupeSlot* block = ring.data() + start;
    uint32_t any = 0;
    for (size_t i = 0; i < kBlock; ++i) {
      uint32_t value;
      std::memcpy(&value, block + i, sizeof value);
      any |= value == key ? ~0u : 0u;  // all ones: one compare and one or per lane
    }
    if (any == 0) continue;
    for (size_t i = start; i < start + kBlock; ++i) {
      if (ring[i] == slot) return i;
    }
  }
  for (size_t i = start; i < n; ++i) {
    if (ring[i] == slot) return i;
  }
  return n;
}

uint64_t SlotSum(const std::vector<DupeSlot>& ring) {
  uint64_t sum = 0;
  for (size_t i = 0; i < ring.size(); ++i) sum += DupeSlotTerm(i, ring[i]);
  return sum;
}

void CloseDupeFile(DupeState& dupe) {
  dupe.file.Close();
  dupe.wideFile.Close();
  dupe.openDuptag = -1;
  dupe.unsynced = false;
  dupe.name.clear();
  dupe.wideName.clear();
}

// Keeps the wide values of the open ring, and the handle of its
// wide-value file, for the area's next turn; the ring forgotten to make
// room has its wide-value file written first when it is due.
void SetWideRingAside(TossRun& run) {
  DupeState& dupe = run.dupe;
  if (dupe.openDuptag < 0) return;
  dupe.wide.file = std::move(dupe.wideFile);
  dupe.wide.name = dupe.wideName;
  dupe.wide.dupeName = dupe.name;
  if (!dupe.wide.ringBytes.empty()) dupe.wide.image = std::move(dupe.image);
  auto& kept = dupe.wideSetAside;
  if (kept.size() >= kWideRingsKept && !kept.contains(dupe.openDuptag)) {
    auto oldest = std::min_element(kept.begin(), kept.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    WriteWideFileAside(run, oldest->first, oldest->second);
    kept.erase(oldest);
  }
  dupe.wide.lastUse = ++dupe.uses;
  // Left empty: the next file read or made fills it.
  kept.insert_or_assign(dupe.openDuptag, std::move(dupe.wide));
}

// The wide values this run last had for duptag's ring, or none known.
WideRing TakeWideRing(DupeState& dupe, int duptag) {
  auto kept = dupe.wideSetAside.find(duptag);
  if (kept == dupe.wideSetAside.end()) return WideRing{};
  WideRing wide = std::move(kept->second);
  dupe.wideSetAside.erase(kept);
  return wide;
}

// Opens the wide-value file beside the open duplicate file, made when
// missing (emptied first when fresh: a new duplicate file has no wide
// values yet). Without it the wide values live only in memory.
void OpenWideFile(TossRun& run, int duptag, bool fresh) {
  Runtime& rt = run.rt;
  DupeState& dupe = run.dupe;
  dupe.wideName = rt.platform.ResolveCase(DupeWideFileName(rt.cfg.messageDir, duptag));
  auto file = rt.platform.Open(dupe.wideName, fresh ? OpenMode::kCreate : OpenMode::kReadWrite);
  bool made = fresh;
  if (!file.ok() && file.err() == ENOENT && !fresh) {
    file = rt.platform.Open(dupe.wideName, OpenMode::kCreate);
    made = true;
  }
  if (!file.ok()) {
    if (dupe.wideUnusable.insert(duptag).second) ReportOpenProblem(rt, dupe.wideName, file.err());
    dupe.wideName.clear();
    return;
  }
  dupe.wideUnusable.erase(duptag);
  dupe.wideFile = std::move(*file);
  if (made) NoteNewEntry(run, dupe.wideName);
}

// Writes the open file back and closes it when another area's file is
// needed; the next commit puts it on the disk and writes its wide-value
// file. A file that could not be written back stays the open one, its
// ring in memory, to be written again by the next change of file or
// commit: the check values of the messages stored meanwhile are not lost,
// so that a copy of one in a later packet is still found. Returns false
// then: the packet is kept (KeepPacketForNextRun).
bool SetDupeFileAside(TossRun& run) {
  DupeState& dupe = run.dupe;
  if (!dupe.file.is_open()) return true;
  if (WriteBack(run, WriteBackTo::kFile) != 0) {
    KeepPacketForNextRun(run, dupe.name + " could not be written back");
    return false;
  }
  // Kept for the area's next turn whether written or not; synced by the
  // commit only when written since its last sync.
  KeepForCommit(run, std::move(dupe.file), dupe.name, KeptKind::kDupe, dupe.openDuptag, dupe.unsynced);
  dupe.unsynced = false;
  SetWideRingAside(run);
  CloseDupeFile(dupe);
  return true;
}

// Reads the open file into the image, and under the same lock its
// wide-value file, unless the wide values in memory (wide) are those of
// the ring as it still stands. Returns 0, or -1 (reported) when the
// duplicate file cannot be locked or read; the files stay open either way.
// wideKept: the wide-value file is the handle that last wrote it.
int ReadImage(TossRun& run, const AreaEntry& area, WideRing wide, bool wideKept) {
  Runtime& rt = run.rt;
  DupeState& dupe = run.dupe;
  if (LockRegionOrAbort(rt, dupe.file, 0, kWholeFile) != 0) {
    KeepPacketForNextRun(run, dupe.name + " could not be locked");  // reported
    return -1;
  }
  std::vector<uint8_t> bytes(kDupeFileSize);
  auto got = rt.platform.ReadAt(dupe.file, 0, bytes);
  std::vector<uint8_t> wideBytes;
  bool wideKnown = false;
  if (got.ok()) {
    bytes.resize(*got);
    wideKnown = !wide.ringBytes.empty() && wide.ringBytes == bytes;
    if (!wideKnown && dupe.wideFile.is_open()) {
      wideBytes.resize(kDupeWideFileSize);
      auto gotWide = rt.platform.ReadAt(dupe.wideFile, 0, wideBytes);
      wideBytes.resize(gotWide.ok() ? *gotWide : 0);
    }
  }
  (void)UnlockRegion(rt, dupe.file, 0, kWholeFile);
  if (!got.ok()) {
    LogLine(rt, kSevError, {"Problem reading ", dupe.name, ": ", std::strerror(got.err())});
    KeepPacketForNextRun(run, dupe.name + " could not be read: " + std::strerror(got.err()));
    return -1;
  }
  DupeFileDamage damage;
  if (wideKnown && wide.image) {
    // The bytes this run wrote from that very ring.
    dupe.image = std::move(*wide.image);
  } else {
    dupe.image = DecodeDupeFile(bytes, &damage);
  }
  // A damaged file is written back whole even when no message changes it.
  dupe.changed = damage.shortFile || damage.badRingPosition;
  wide.image.reset();
  if (wideKnown) {
    // A wide-value file opened anew may not be the one last written.
    if (!wideKept) wide.whole = true;
  } else {
    if (wide.wide.size() != static_cast<size_t>(kDupeRingSlots)) wide.wide.resize(kDupeRingSlots);
    wide.ringCheck = DupeRingCheck(bytes);
    wide.slotSum = SlotSum(dupe.image.ring);
    const DupeWideFit fit = DecodeDupeWideFile(wideBytes, wide.ringCheck, dupe.image.ring, wide.wide);
    wide.whole = fit != DupeWideFit::kFits;
    wide.dirtyFirst = wide.dirtyLast = -1;
    wide.due = false;
    if (fit != DupeWideFit::kFits && dupe.wideFile.is_open()) {
      LogLine(rt, kSevDebug, {dupe.wideName, " does not fit ", dupe.name, ": rebuilt as messages come in"});
    }
    wide.ringBytes = std::move(bytes);
  }
  dupe.wide = std::move(wide);
  if (damage.shortFile) {
    LogLine(rt, kSevError, {Format("Dupe file %s holds %zu of %zu bytes, the rest taken as zero", dupe.name.c_str(),
                                   damage.size, kDupeFileSize)});
  }
  if (damage.badRingPosition) {
    LogLine(rt, kSevError, {Format("Dupe file %s has ring position %ld, taken as -1", dupe.name.c_str(),
                                   static_cast<long>(damage.ringPosition))});
  }
  std::string tag = area.tag.value_or("").substr(0, kDupeTagWidth);
  std::string found = dupe.image.TagText();
  if (found != tag) {
    LogLine(rt, kSevError,
            {Format("Probable incorrect dupe file: Expected %.24s, found %.24s", tag.c_str(), found.c_str())});
  }
  return 0;
}

// After the duplicate file could be neither opened nor made (reported):
// where the directory is not there the check is skipped (the
// configuration's fault, and nothing is written back for the area); any
// other failure leaves the message unchecked, so it is not stored and its
// packet is kept for the next run: a copy stored unchecked would be a
// second copy.
void NotOpened(TossRun& run, int err) {
  DupeState& dupe = run.dupe;
  if (!IsMissingFile(err)) KeepPacketForNextRun(run, dupe.name + " could not be opened: " + std::strerror(err));
  dupe.name.clear();
}

// Opens the file of area's duptag, or makes it when there is none.
// Returns 0 with the file open, -1 (reported) when it can be neither.
int OpenDupeFile(TossRun& run, const AreaEntry& area) {
  Runtime& rt = run.rt;
  DupeState& dupe = run.dupe;
  // The wide values of the area's last turn, and the handle of their file:
  // whatever has been written to it since was written under the lock of
  // the duplicate file, and its ring check tells whether it changed.
  WideRing wide = TakeWideRing(dupe, area.duptag);
  File wideFile = std::move(wide.file);
  std::string wideName = std::move(wide.name);
  // again: false when the duplicate file's handle was taken back, which
  // tries no wide-value file that could not be opened before.
  auto useWideFile = [&](bool again) {
    const bool kept = wideFile.is_open();
    if (kept) {
      dupe.wideFile = std::move(wideFile);
      dupe.wideName = std::move(wideName);
    } else if (again || !dupe.wideUnusable.contains(area.duptag)) {
      OpenWideFile(run, area.duptag, false);
    }
    return kept;
  };
  // Set aside earlier in this batch: the same handle, read again, since
  // another tosser may have written the file since.
  if (TakeBackKept(run, KeptKind::kDupe, area.duptag, dupe.file, dupe.name, &dupe.unsynced)) {
    const bool wideKept = useWideFile(false);
    if (ReadImage(run, area, std::move(wide), wideKept) != 0) {
      // What it was written with still goes on the disk at the commit.
      KeepForCommit(run, std::move(dupe.file), dupe.name, KeptKind::kDupe, area.duptag, dupe.unsynced);
      dupe.unsynced = false;
      CloseDupeFile(dupe);
      return -1;
    }
    dupe.openDuptag = area.duptag;
    return 0;
  }
  dupe.name = rt.platform.ResolveCase(DupeFileName(rt.cfg.messageDir, area.duptag));
  if (!rt.platform.Exists(dupe.name)) {
    auto file = rt.platform.Open(dupe.name, OpenMode::kCreateNew);
    if (file.ok()) {
      dupe.file = std::move(*file);
      // No one else may use the file until it holds a whole image.
      (void)LockRegion(rt, dupe.file, 0, kWholeFile);
      dupe.created = true;
      NoteNewEntry(run, dupe.name);
      LogLine(rt, kSevProgress, {"Created dupe file ", dupe.name});
      dupe.image = DupeFileImage::New(area.tag.value_or(""));
      dupe.wide = WideRing{};
      dupe.wide.slotSum = SlotSum(dupe.image.ring);
      // Whatever stood beside the file that was not there belongs to no ring.
      wideFile.Close();
      OpenWideFile(run, area.duptag, true);
      dupe.openDuptag = area.duptag;
      return 0;
    }
    if (file.err() != EEXIST) {
      ReportOpenProblem(rt, dupe.name, file.err());
      NotOpened(run, file.err());
      return -1;
    }
    // Made by someone else a moment ago: read theirs.
  }
  auto file = rt.platform.Open(dupe.name, OpenMode::kReadWrite);
  if (!file.ok()) {
    ReportOpenProblem(rt, dupe.name, file.err());
    NotOpened(run, file.err());
    return -1;
  }
  dupe.file = std::move(*file);
  const bool wideKept = useWideFile(true);
  if (ReadImage(run, area, std::move(wide), wideKept) != 0) {
    CloseDupeFile(dupe);
    return -1;
  }
  dupe.openDuptag = area.duptag;
  return 0;
}

}  // namespace

void WriteWideFilesAside(TossRun& run) {
  for (auto& [duptag, wide] : run.dupe.wideSetAside) WriteWideFileAside(run, duptag, wide);
}

int CheckDuplicate(TossRun& run) {
  run.dupe.pending.reset();
  const int place = run.route.currentArea;
  if (place < 0 || place == run.badmsgPosition) return 0;
  const AreaEntry& area = run.cfg().areas[place];
  if (area.areatype & AOPT_NO_DUPE_CHECK) return 0;

  DupeState& dupe = run.dupe;
  if (!dupe.file.is_open() || area.duptag != dupe.openDuptag) {
    if (!SetDupeFileAside(run)) return 0;
    // A file that can be neither opened nor made: the message goes
    // unchecked and nothing is kept for it. The run may end without
    // another file open: the rings set aside have their wide-value files
    // written now.
    if (OpenDupeFile(run, area) != 0) {
      WriteWideFilesAside(run);
      return 0;
    }
  }

  const std::string header = HeaderBytes(run.msg);
  const std::string& origin = run.route.originText;
  const DupeSlot slot{DupeCheckValue(header), DupeCheckValue(origin)};
  const DupeWide wide{DupeWideValue(header, slot.header), DupeWideValue(origin, slot.origin)};
  const auto& ring = dupe.image.ring;
  const auto& known = dupe.wide.wide;
  // A slot with both 16-bit values is a duplicate, unless its wide values
  // are known and tell the two messages apart.
  size_t match = FindSlot(ring, slot, 0);
  while (match < ring.size() && known[match].known() && known[match] != wide) match = FindSlot(ring, slot, match + 1);
  if (match < ring.size()) {
    return static_cast<int>(match) + 1;
  }
  dupe.pending = slot;
  dupe.pendingWide = wide;
  dupe.pendingDuptag = dupe.openDuptag;
  return 0;
}

void KeepCheckValues(TossRun& run) {
  DupeState& dupe = run.dupe;
  if (!dupe.pending) return;
  const DupeSlot slot = *dupe.pending;
  dupe.pending.reset();
  // Storing never changes the open file; should it have, the values have
  // no ring of theirs left to go into.
  if (!dupe.file.is_open() || dupe.openDuptag != dupe.pendingDuptag) return;
  dupe.image.ringPosition = (dupe.image.ringPosition + 1) % kDupeRingSlots;
  const int at = dupe.image.ringPosition;
  DupeSlot& old = dupe.image.ring[static_cast<size_t>(at)];
  WideRing& wide = dupe.wide;
  wide.slotSum += DupeSlotTerm(static_cast<size_t>(at), slot) - DupeSlotTerm(static_cast<size_t>(at), old);
  old = slot;
  dupe.changed = true;
  wide.wide[static_cast<size_t>(at)] = dupe.pendingWide;
  if (wide.dirtyFirst < 0 || at < wide.dirtyFirst) wide.dirtyFirst = at;
  if (at > wide.dirtyLast) wide.dirtyLast = at;
}

void FlushDupeFile(TossRun& run) {
  WriteWideFilesAside(run);
  for (auto& [duptag, wide] : run.dupe.wideSetAside) wide.file.Close();
  if (!run.dupe.file.is_open()) return;
  (void)WriteBack(run);
  CloseDupeFile(run.dupe);
}

int CommitDupeFile(TossRun& run) {
  WriteWideFilesAside(run);
  if (!run.dupe.file.is_open()) return 0;
  return WriteBack(run, WriteBackTo::kStarted);
}

}  // namespace tw::toss
