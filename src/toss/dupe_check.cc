// Duplicate detection: the check values of the last 2000 new messages of
// the areas that share a duplicate-check file.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "common/log/log.h"
#include "common/msgfile/dupe_file.h"
#include "common/share/lock_region.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"
#include "toss/write_problem.h"

namespace tw::toss {
namespace {

// The whole file is locked while it is read or written.
constexpr uint32_t kWholeFile = 0x7FFFFFFF;

uint16_t HeaderCheckValue(const InboundMessage& msg) {
  std::string_view subject = msg.subject;
  if (subject.size() >= 4 && (subject[0] == 'R' || subject[0] == 'r') && (subject[1] == 'E' || subject[1] == 'e') &&
      subject[2] == ':' && subject[3] == ' ') {
    subject.remove_prefix(4);
  }
  std::string bytes = msg.date + msg.to + msg.from + std::string(subject);
  return DupeCheckValue(bytes);
}

// Writes the image over the start of the open file under a lock of the
// whole file, and with sync puts it on the disk. Returns 0, or -1 when
// it was not written (reported).
int WriteBack(TossRun& run, bool sync = true) {
  Runtime& rt = run.rt;
  DupeState& dupe = run.dupe;
  LockRegionOrAbort(rt, dupe.file, 0, kWholeFile);
  std::vector<uint8_t> bytes = EncodeDupeFile(dupe.image);
  Status done = rt.platform.WriteAt(dupe.file, 0, bytes);
  if (done.ok() && sync) done = rt.platform.Sync(dupe.file);
  // Also ends the hold on a file made in this run: the same handle locked it.
  (void)UnlockRegion(rt, dupe.file, 0, kWholeFile);
  dupe.created = false;
  if (!done.ok()) {
    ReportWriteProblem(rt, dupe.name, done.err());
    return -1;
  }
  return 0;
}

// The first slot of ring equal to slot, ring.size() when none is. Looks
// at the ring in blocks without a branch per slot, which the compiler
// turns into vector compares: every message searches all 2000 slots.
size_t FindSlot(const std::vector<DupeSlot>& ring, DupeSlot slot) {
  static_assert(sizeof(DupeSlot) == sizeof(uint32_t));
  constexpr size_t kBlock = 64;
  const size_t n = ring.size();
  uint32_t key;
  std::memcpy(&key, &slot, sizeof key);
  for (size_t start = 0; start < n; start += kBlock) {
    const size_t end = std::min(n, start + kBlock);
    uint32_t any = 0;
    for (size_t i = start; i < end; ++i) {
      uint32_t value;
      std::memcpy(&value, &ring[i], sizeof value);
      any |= static_cast<uint32_t>(value == key);
    }
    if (any == 0) continue;
    for (size_t i = start; i < end; ++i) {
      if (ring[i] == slot) return i;
    }
  }
  return n;
}

void CloseDupeFile(DupeState& dupe) {
  dupe.file.Close();
  dupe.openDuptag = -1;
  dupe.name.clear();
}

// Writes the open file back and closes it when another area's file is
// needed; the next commit puts it on the disk.
void SetDupeFileAside(TossRun& run) {
  DupeState& dupe = run.dupe;
  if (!dupe.file.is_open()) return;
  if (WriteBack(run, false) == 0) KeepForCommit(run, std::move(dupe.file), dupe.name, KeptKind::kDupe, dupe.openDuptag);
  CloseDupeFile(dupe);
}

// Reads the open file into the image. Returns 0, or -1 (reported) when it
// cannot be read; the file stays open either way.
int ReadImage(TossRun& run, const AreaEntry& area) {
  Runtime& rt = run.rt;
  DupeState& dupe = run.dupe;
  LockRegionOrAbort(rt, dupe.file, 0, kWholeFile);
  std::vector<uint8_t> bytes(kDupeFileSize);
  auto got = rt.platform.ReadAt(dupe.file, 0, bytes);
  (void)UnlockRegion(rt, dupe.file, 0, kWholeFile);
  if (!got.ok()) {
    LogLine(rt, kSevError, {"Problem reading ", dupe.name, ": ", std::strerror(got.err())});
    return -1;
  }
  bytes.resize(*got);
  DupeFileDamage damage;
  dupe.image = DecodeDupeFile(bytes, &damage);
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

// Opens the file of area's duptag, or makes it when there is none.
// Returns 0 with the file open, -1 (reported) when it can be neither.
int OpenDupeFile(TossRun& run, const AreaEntry& area) {
  Runtime& rt = run.rt;
  DupeState& dupe = run.dupe;
  // Set aside earlier in this packet: the same handle, read again, since
  // another tosser may have written the file since.
  if (TakeBackKept(run, KeptKind::kDupe, area.duptag, dupe.file, dupe.name)) {
    if (ReadImage(run, area) != 0) {
      // What it was written with still goes on the disk at the commit.
      KeepForCommit(run, std::move(dupe.file), dupe.name, KeptKind::kDupe, area.duptag);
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
      LogLine(rt, kSevProgress, {"Created dupe file ", dupe.name});
      dupe.image = DupeFileImage::New(area.tag.value_or(""));
      dupe.openDuptag = area.duptag;
      return 0;
    }
    if (file.err() != EEXIST) {
      ReportOpenProblem(rt, dupe.name, file.err());
      dupe.name.clear();
      return -1;
    }
    // Made by someone else a moment ago: read theirs.
  }
  auto file = rt.platform.Open(dupe.name, OpenMode::kReadWrite);
  if (!file.ok()) {
    ReportOpenProblem(rt, dupe.name, file.err());
    dupe.name.clear();
    return -1;
  }
  dupe.file = std::move(*file);
  if (ReadImage(run, area) != 0) {
    CloseDupeFile(dupe);
    return -1;
  }
  dupe.openDuptag = area.duptag;
  return 0;
}

}  // namespace

int CheckDuplicate(TossRun& run) {
  run.dupe.pending.reset();
  const int place = run.route.currentArea;
  if (place < 0 || place == run.badmsgPosition) return 0;
  const AreaEntry& area = run.cfg().areas[place];
  if (area.areatype & AOPT_NO_DUPE_CHECK) return 0;

  DupeState& dupe = run.dupe;
  if (!dupe.file.is_open() || area.duptag != dupe.openDuptag) {
    SetDupeFileAside(run);
    // A file that can be neither opened nor made: the message goes
    // unchecked and nothing is kept for it.
    if (OpenDupeFile(run, area) != 0) return 0;
  }

  const DupeSlot slot{HeaderCheckValue(run.msg), DupeCheckValue(run.route.originText)};
  auto& ring = dupe.image.ring;
  auto match = ring.begin() + static_cast<std::ptrdiff_t>(FindSlot(ring, slot));
  if (match != ring.end()) {
    ++run.packetDupes;
    ++run.dupeTotal;
    run.route.areaName = "DUPLICATES";
    Print(run.rt, " (DUPLICATE)");
    FindArea(run, run.route.areaName);
    return static_cast<int>(match - ring.begin()) + 1;
  }
  dupe.pending = slot;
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
  dupe.image.ring[static_cast<size_t>(dupe.image.ringPosition)] = slot;
}

void FlushDupeFile(TossRun& run) {
  if (!run.dupe.file.is_open()) return;
  (void)WriteBack(run);
  CloseDupeFile(run.dupe);
}

int CommitDupeFile(TossRun& run) {
  if (!run.dupe.file.is_open()) return 0;
  return WriteBack(run);
}

}  // namespace tw::toss
