#pragma once
// The tosser's run context: everything one run of TWToss keeps between its
// steps. One instance per run, built by RunToss and passed to every step.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/config/config.h"
#include "common/msgfile/dupe_file.h"
#include "common/msgfile/dupe_wide.h"
#include "common/packet/packed_message.h"
#include "common/program_main.h"
#include "common/runtime.h"
#include "toss/commit_set.h"
#include "toss/progress_record.h"
#include "toss/sync_round.h"

namespace tw::toss {

// "TWToss v2.61" followed by the code page 437 byte E1h.
inline constexpr const char kProgramName[] = "TWToss v2.61\xE1";
inline constexpr const char kLogTag[] = "TTOS";

inline constexpr size_t kTextBufferSize = 16384;  // the text keeps at most 16383 characters
inline constexpr size_t kAreaNameMax = 23;
inline constexpr size_t kOriginTextMax = 31;
inline constexpr int kRememberedUnknownMax = 19;
inline constexpr int kDupeSlots = 2000;

// A run ends early with ProgramExit (1: the configuration cannot be read,
// a pointer file without records; 2: memory exhausted; 3: the operator
// gave up waiting for a duplicate file's lock). RunToss catches it and runs
// the end step, so the duplicate file and the conference are still closed
// properly and the end lines written.

// The exit code of an operator who gave up waiting for a lock.
inline constexpr int kExitLockAbandoned = 3;

// The one message being tossed. Its text holds at most
// kTextBufferSize - 1 bytes.
using InboundMessage = PackedMessage;

// Per-message routing state.
struct RoutingState {
  std::string areaName;  // echo tag, or the packet destination as text
  bool netmail = false;
  int currentArea = -1;  // place in the area table, -1: dropped
  bool bad = false;      // sent to BADMSG because the area is unknown
  bool duplicate = false;  // sent to DUPLICATES (or dropped) by the duplicate check
  std::string originText;  // outlives the message until set again
  size_t cutPoint = 0;     // behind the origin line, or the text's end
  // The echo tag last found in the area table, spelt as the message spelt
  // it, and its place: most messages name the area of the one before, and
  // the table does not change during a run.
  std::string foundName;
  int foundPlace = -1;
};

// What the run knows of the wide values of one duplicate file's ring
// (its wide-value file CHECKnn.DUW, common/msgfile/dupe_wide.h).
struct WideRing {
  std::vector<DupeWide> wide = std::vector<DupeWide>(kDupeRingSlots);  // beside the ring's slots; zero: unknown
  // The bytes of the duplicate file as last read or written with these
  // values (empty: not known), and their ring check: while the file still
  // holds these bytes, the values are its own and the wide-value file need
  // not be read again.
  std::vector<uint8_t> ringBytes;
  uint64_t ringCheck = 0;
  // The sum of the slot terms (DupeSlotTerm) of the ring in memory, kept
  // up to date slot by slot: the ring check of a write-back is its head
  // term plus this.
  uint64_t slotSum = 0;
  // The wide-value file may differ from wide in more than the slots set
  // since: its next write writes it whole.
  bool whole = true;
  int dirtyFirst = -1;  // the slots set since the wide-value file was last written, -1 none
  int dirtyLast = -1;
  // The duplicate file was written back with ringBytes and the wide-value
  // file not yet: it is written right after, under the same lock, or (when
  // that could not be) at the commit, at the end of the run, or when these
  // values are forgotten, whichever comes first. Until then its ring check
  // does not fit the duplicate file, so that what it holds counts for no
  // slot.
  bool due = false;
  // While set aside: the handle of the wide-value file, for the turn that
  // takes the duplicate file's handle back, and the duplicate file's name.
  File file;
  std::string name;
  std::string dupeName;
  // While set aside: the ring that ringBytes encode, taken again instead
  // of decoding the file when it still holds them.
  std::optional<DupeFileImage> image;
  uint64_t lastUse = 0;
};

// The open duplicate-check file and its ring.
struct DupeState {
  File file;          // closed: no file open
  std::string name;   // the open file's name
  int openDuptag = -1;
  DupeFileImage image;  // tag field, ring position and the 2000 slots
  bool created = false;  // made in this run: held locked until first written back
  // The image differs from the bytes the file was last read or written
  // with (wide.ringBytes): only then is it encoded and written back.
  bool changed = false;
  // Written back since it was last synced: the commit syncs it even when
  // no message changed the image since.
  bool unsynced = false;
  // The check values of the message being tossed, found new in the open
  // file's ring: they take a slot only once the message is stored
  // (KeepCheckValues), so a message that could not be stored is not taken
  // for a duplicate when its packet is tossed again.
  std::optional<DupeSlot> pending;
  DupeWide pendingWide;
  int pendingDuptag = -1;

  // The open file's wide-value file (closed when it could not be opened)
  // and the wide values of its ring.
  File wideFile;
  std::string wideName;
  WideRing wide;
  // The wide values of the rings set aside in this run, by duptag; at
  // most kWideRingsKept, the least recently used forgotten first (its
  // wide-value file written first when due).
  std::map<int, WideRing> wideSetAside;
  uint64_t uses = 0;
  // Duptags whose wide-value file could not be opened in this run: reported
  // once, and tried again only when the duplicate file is opened anew.
  std::set<int> wideUnusable;
};
inline constexpr size_t kWideRingsKept = 64;

// The open conference of the message base. Nothing is locked between
// messages: the ends are locked only while one message is appended.
struct OpenBase {
  File dat, ptr, idx;
  std::string datName, ptrName, idxName;
  int area = -1;  // place of the area whose files are open, -1 none
  // Where this run's last append to the open conference left the ends of
  // its pointer, data and index files; none when not known.
  std::optional<std::array<uint64_t, 3>> ends;
  // Per conference number: where this run's last append left the ends of
  // a conference that was set aside, for the first lock of its next turn.
  std::map<int, std::array<uint64_t, 3>> endsSetAside;
  // Per conference number: the pointer and index files' ends at which this
  // run last found no index entry missing; the check is not made again
  // while the ends stand there.
  std::map<int, std::array<uint64_t, 2>> indexWhole;
  bool dirty = false;       // written since the last commit to disk
  bool syncFailed = false;  // a conference closed since the last commit could not be synced
};

// The progress record of the packet being tossed (progress_record.h):
// what a stopped run's record says, and this run's own entries.
struct PacketProgress {
  std::string name;  // the record's path; empty between packets
  std::array<uint8_t, kProgressHeaderSize> header{};  // the header of the packet's record
  File file;          // open once this run wrote to the record
  uint64_t end = 0;   // where this run's next entry goes
  bool failed = false;  // a write failed: no further entries for this packet
  // The entries of a stopped run's record of this packet, by message; the
  // record's file is written on behind them.
  std::map<uint32_t, std::vector<ProgressEntry>> earlier;
  bool found = false;  // such a record is in use
  // The message being tossed: its place in the packet, its header check
  // and the stopped run's entries for it (less those withdrawn).
  uint32_t message = 0;
  uint32_t headerCheck = 0;
  std::vector<ProgressEntry> current;
  std::optional<ProgressEntry> lastNoted;  // this run's last entry, for WithdrawStore
  int passedOver = 0;  // messages of the packet found stored, not stored again
};

// A packet whose messages are all stored, waiting, claimed, for the sync
// round of its batch: only after it is deleted.
struct PendingPacket {
  std::string path;
  File claim;  // held until the packet is deleted or kept
  int32_t messages = 0;
  uint16_t bad = 0;
  uint16_t dupes = 0;
};

// The packets tossed since the last sync round (CommitBatch). A batch
// ends after kBatchMessages messages, kBatchBytes bytes of packets,
// kBatchPackets packets or kBatchSeconds seconds, whichever comes first,
// and at the end of every bundle and inbound directory. One round puts
// everything the batch stored on the disk; a stop before it leaves every
// packet of the batch to be tossed again, its progress record passing over
// what is stored already. A round syncs every file its batch wrote (three
// per conference, a duplicate file per area, each stored message): with
// twenty areas about eighty, a tenth of a millisecond each on a fast disk
// and ten on a spinning one, so a batch is as large as a run of mail can
// bear to toss again after a power cut.
inline constexpr int32_t kBatchMessages = 5000;
inline constexpr uint64_t kBatchBytes = 16u << 20;
inline constexpr size_t kBatchPackets = 200;  // each holds its claim's handle
inline constexpr double kBatchSeconds = 10.0;

struct TossBatch {
  std::vector<PendingPacket> packets;
  int32_t messages = 0;
  uint64_t bytes = 0;
  double started = 0;  // ElapsedSeconds when its first packet was tossed
};

struct TossRun {
  explicit TossRun(Runtime& rt_) : rt(rt_) {}

  Runtime& rt;
  Config& cfg() { return rt.cfg; }

  // Run counters.
  int32_t messageTotal = 0;
  int32_t badTotal = 0;
  int32_t dupeTotal = 0;
  int badmsgPosition = -1;
  uint64_t minFreeMemory = UINT64_MAX;
  std::array<uint16_t, kMaxAreas> areaPacketCounts{};
  std::array<uint16_t, kMaxAreas> areaPacketDupes{};
  std::array<uint16_t, kMaxAreas> areaRunCounts{};

  // The packet being tossed.
  std::unique_ptr<uint8_t[]> readBlock;  // its read buffer, kPacketBufferSize bytes
  std::string packetPath;
  FtnAddress packetOrigin;
  FtnAddress packetDestination;
  int32_t packetMessages = 0;
  uint16_t packetBad = 0;
  uint16_t packetDupes = 0;
  // Why the packet being tossed is kept as it is for the next run (set by
  // KeepPacketForNextRun): one of our own files failed, not the packet.
  // Empty while nothing did.
  std::string keepReason;
  // The packets kept so in this run: it does not take them again.
  std::set<std::string> keptPackets;

  // The message being tossed.
  InboundMessage msg;
  FtnAddress messageOrigin;
  RoutingState route;
  std::vector<std::string> unknownNames;  // at most kRememberedUnknownMax

  DupeState dupe;
  OpenBase base;
  CommitSet commits;  // the files closed since the last commit
  PacketProgress progress;
  TossBatch batch;
  // The directories in which files were made since the last commit (stored
  // messages, duplicate-check files): the commit syncs them after the files.
  std::set<std::string> newEntryDirs;
  // The file systems the rounds may sync whole (SyncRound).
  FileSystemHandles fileSystems;

  std::vector<std::string> bundles;

  // By area place: the number of the last *.MSG file this run stored in
  // the area's directory, -1 before the first (the directory is looked at
  // then).
  std::array<int16_t, kMaxAreas> lastStoredNumbers = [] {
    std::array<int16_t, kMaxAreas> numbers;
    numbers.fill(-1);
    return numbers;
  }();

  // Packets passed by and reported in this run (our own outgoing packets,
  // files claimed by another run): the working directory is looked at again
  // after every bundle, and each is reported once.
  std::set<std::string> reportedOwnPackets;
  std::set<std::string> reportedClaimed;

  // Set once the operator's interrupt has been noticed (PollInterrupt).
  bool interrupted = false;

  // Refreshes minFreeMemory from the platform.
  void NoteMemory();
  // True once SIGINT, SIGTERM or SIGHUP arrived. The first time it is
  // noticed, writes "\r\n*** Interrupted by user ***\r\n" on the console
  // and logs '*' "Interrupted by user.". The run finishes the packet it is
  // in and takes no further one.
  bool PollInterrupt();
};

}  // namespace tw::toss
