// The progress record of the packet being tossed: taken up from a stopped
// run, written on store by store, removed with its packet.
//
// Why an entry is written before its store and never synced: a stop (a
// kill, the OOM killer, a crash of the program) keeps every write made
// before it, so an entry written before the store's first byte names every
// store that may have begun, and the next run looks there. A store the
// entry names that never happened, or that a power cut took back, is not
// found, and the message is stored again. What the record cannot prevent
// is a power cut that keeps a store but not its entry (neither is synced
// before its batch's sync round): such a message is stored twice. Syncing
// the record per message would cost as much as the toss itself.

#include <cerrno>
#include <cstring>

#include "common/log/log.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

// Reads the whole record at name; false when there is none (or an empty
// one: a stop came between its creation and its header). One that is
// there but cannot be read keeps the packet for the next run: without it
// the messages a stopped run stored would be stored again.
bool ReadRecord(TossRun& run, const std::string& name, std::vector<uint8_t>& bytes) {
  Runtime& rt = run.rt;
  auto unreadable = [&](int err) {
    LogLine(rt, kSevError, {"Problem reading ", name, ": ", std::strerror(err)});
    KeepPacketForNextRun(run, "its progress record " + name + " could not be read: " + std::strerror(err));
    return false;
  };
  auto file = rt.platform.Open(name, OpenMode::kRead);
  if (!file.ok()) return file.err() == ENOENT ? false : unreadable(file.err());
  auto size = rt.platform.Size(*file);
  if (!size.ok()) return unreadable(size.err());
  if (*size == 0) return false;
  bytes.resize(static_cast<size_t>(*size));
  auto got = rt.platform.ReadAt(*file, 0, bytes);
  if (!got.ok()) return unreadable(got.err());
  bytes.resize(*got);
  return !bytes.empty();
}

void GiveUp(TossRun& run, int err) {
  PacketProgress& p = run.progress;
  ReportWriteProblem(run.rt, p.name, err);
  LogLine(run.rt, kSevError, {"Progress of ", run.packetPath, " not kept from here on"});
  p.failed = true;
  p.file.Close();
}

// Opens the record for this run's entries: the stopped run's file written
// on behind its entries, or a new one that first gets the header (and the
// stopped run's entries, when its file could not be opened, so none is
// lost), written with the first entry in one piece into lead.
bool OpenForEntries(TossRun& run, std::vector<uint8_t>& lead) {
  PacketProgress& p = run.progress;
  Platform& platform = run.rt.platform;
  if (p.found) {
    auto file = platform.Open(p.name, OpenMode::kReadWrite);
    if (file.ok()) {
      p.file = std::move(*file);
      return true;
    }
  }
  auto file = platform.Open(p.name, OpenMode::kCreate);
  if (!file.ok()) {
    GiveUp(run, file.err());
    return false;
  }
  p.file = std::move(*file);
  lead.assign(p.header.begin(), p.header.end());
  for (const auto& [message, entries] : p.earlier) {
    for (const ProgressEntry& e : entries) {
      auto b = EncodeProgressEntry(p.header, e);
      lead.insert(lead.end(), b.begin(), b.end());
    }
  }
  p.end = 0;
  return true;
}

// Writes one entry behind the others (opening the record first when this
// run has not written to it yet). False when it was not written.
bool WriteEntry(TossRun& run, const ProgressEntry& e) {
  PacketProgress& p = run.progress;
  if (p.name.empty() || p.failed) return false;
  std::vector<uint8_t> bytes;
  if (!p.file.is_open() && !OpenForEntries(run, bytes)) return false;
  const auto entry = EncodeProgressEntry(p.header, e);
  bytes.insert(bytes.end(), entry.begin(), entry.end());
  Status written = run.rt.platform.WriteAt(p.file, p.end, bytes);
  if (!written.ok()) {
    GiveUp(run, written.err());
    return false;
  }
  p.end += bytes.size();
  return true;
}

}  // namespace

void BeginProgress(TossRun& run, File& packet, uint64_t size) {
  Runtime& rt = run.rt;
  run.progress = PacketProgress{};
  PacketProgress& p = run.progress;
  p.name = ProgressRecordName(run.packetPath);
  std::vector<uint8_t> first(kProgressPacketBytes);
  auto got = rt.platform.ReadAt(packet, 0, first);
  first.resize(got.ok() ? *got : 0);
  const PacketIdentity identity{size, PacketCheck(first)};
  p.header = EncodeProgressHeader(identity);

  std::vector<uint8_t> bytes;
  if (!ReadRecord(run, p.name, bytes)) return;
  DecodedProgress record = DecodeProgressRecord(bytes);
  if (!record.fault.empty()) {
    LogLine(rt, kSevError, {"Progress record ", p.name, " is damaged (", record.fault, "), ignored"});
    return;
  }
  if (!(record.identity == identity)) {
    LogLine(rt, kSevError, {"Progress record ", p.name, " belongs to another packet, ignored"});
    return;
  }
  for (const ProgressEntry& e : record.entries) p.earlier[e.message].push_back(e);
  p.found = true;
  p.end = record.used;
  LogLine(rt, kSevProgress, {Format("Taking up %s where a stopped run left it (%zu stores to confirm)",
                                    run.packetPath.c_str(), record.entries.size())});
}

void BeginMessageProgress(TossRun& run) {
  PacketProgress& p = run.progress;
  p.message = static_cast<uint32_t>(run.packetMessages - 1);
  p.headerCheck = MessageHeaderCheck(run.msg.from, run.msg.to, run.msg.subject, run.msg.date);
  p.current.clear();
  p.lastNoted.reset();
  auto it = p.earlier.find(p.message);
  if (it == p.earlier.end()) return;
  for (const ProgressEntry& e : it->second) {
    if (e.headerCheck == p.headerCheck) continue;
    // Not this packet's record after all: nothing more in it is believed.
    // This run's own entries go on behind it.
    LogLine(run.rt, kSevError, {Format("Progress record %s does not fit message %u of %s, ignored", p.name.c_str(),
                                       p.message + 1, run.packetPath.c_str())});
    p.earlier.clear();
    return;
  }
  // A withdrawn store, and every earlier entry for that store, names
  // nothing: the store failed and was taken back.
  for (const ProgressEntry& e : it->second) {
    if (!e.withdrawn) {
      p.current.push_back(e);
      continue;
    }
    std::erase_if(p.current, [&](const ProgressEntry& d) { return d.kind == e.kind && d.area == e.area; });
  }
}

void NoteStore(TossRun& run, StoreKind kind, uint32_t position) {
  PacketProgress& p = run.progress;
  p.lastNoted.reset();
  const int place = run.route.currentArea;
  ProgressEntry e;
  e.message = p.message;
  e.kind = kind;
  e.duplicate = run.route.duplicate;
  e.area = static_cast<uint16_t>(place);
  e.conference = kind == StoreKind::kBase ? static_cast<uint16_t>(run.cfg().areas[place].conference) : 0;
  e.position = position;
  e.headerCheck = p.headerCheck;
  if (WriteEntry(run, e)) p.lastNoted = e;
}

void WithdrawStore(TossRun& run) {
  PacketProgress& p = run.progress;
  if (!p.lastNoted) return;
  ProgressEntry e = *p.lastNoted;
  p.lastNoted.reset();
  e.withdrawn = true;
  (void)WriteEntry(run, e);
}

bool ConfirmedBefore(TossRun& run, StoreKind kind) {
  PacketProgress& p = run.progress;
  const int place = run.route.currentArea;
  bool named = false;
  std::string where;
  // Any entry may be the one: a store found missing by an earlier restart
  // was stored again, and its new entry follows the old one.
  for (auto e = p.current.rbegin(); e != p.current.rend(); ++e) {
    if (e->kind != kind || e->area != place) continue;
    named = true;
    if (kind == StoreKind::kBase) {
      where = Format("record %u of conference %u", e->position + 1, e->conference);
      // An area given another conference since: not this store.
      if (e->conference == run.cfg().areas[place].conference && FindBaseMessage(run, e->position)) return true;
      if (!run.keepReason.empty()) return false;  // not known: the packet is kept
    } else {
      std::string name;
      const StoredFound found = FindStoredMessage(run, e->position, name);
      if (found == StoredFound::kWhole) return true;
      if (!run.keepReason.empty()) return false;
      if (found == StoredFound::kUnfinished) {
        // Ours, cut short by the stop: no half message stays.
        if (run.rt.platform.Remove(name).ok()) {
          LogLine(run.rt, kSevError, {"Removed ", name, ", a stored message that a stopped run left unfinished"});
        }
      }
      where = name;
    }
  }
  if (named) {
    LogLine(run.rt, kSevProgress, {Format("Message %u of %s not found as %s: stored again", p.message + 1,
                                          run.packetPath.c_str(), where.c_str())});
  }
  return false;
}

namespace {

void RemoveRecord(TossRun& run, const std::string& name) {
  Status removed = run.rt.platform.Remove(name);
  if (!removed.ok() && removed.err() != ENOENT) {
    LogLine(run.rt, kSevError, {name, " not deleted: ", std::strerror(removed.err())});
  }
}

}  // namespace

void EndProgress(TossRun& run, bool packetGone) {
  PacketProgress& p = run.progress;
  p.file.Close();
  if (packetGone && !p.name.empty()) RemoveRecord(run, p.name);
  run.progress = PacketProgress{};
}

void RemoveProgressRecord(TossRun& run, const std::string& packetPath) {
  RemoveRecord(run, ProgressRecordName(packetPath));
}

void RemoveOrphanProgress(TossRun& run, const std::string& dir) {
  Platform& platform = run.rt.platform;
  const std::string suffix = kProgressSuffix;
  for (const std::string& name : platform.FindFiles(dir, "*" + suffix)) {
    if (name.size() <= suffix.size()) continue;
    const std::string packet = dir + name.substr(0, name.size() - suffix.size());
    if (platform.Exists(packet)) continue;
    if (platform.Remove(dir + name).ok()) LogLine(run.rt, kSevDebug, {"Removed ", dir + name, ", its packet is gone"});
  }
}

}  // namespace tw::toss
