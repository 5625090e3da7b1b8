#pragma once
// TWToss, the tosser: inbound packets and bundles into the board's
// conferences and *.MSG directories, with duplicate checking. These are
// the steps of a toss, in the order a message meets them; each works on
// the run context, and results follow the tosser's conventions (0 success).

#include <string>
#include <string_view>
#include <vector>

#include "toss/toss_run.h"

namespace tw::toss {

// ---- the packet (packet_toss.cc)
// Tosses one packet file: every message routed and stored, then the packet
// added to the batch (AddToBatch), which deletes it after its sync round
// (CommitBatch, run here when the batch is full); or renamed as bad when
// it is damaged or a message could not be
// stored for a reason the packet or the configuration gives (an unknown
// area without BADMSG, a full conference, a conference or directory that
// is not there). When one of our own files failed instead (KeepPacketForNextRun)
// the packet stays as it is, with its progress record, for the next run:
// '-' "Packet <path> kept for the next run: <reason>". The packet is
// claimed (OpenClaimed) from its opening until it is deleted, renamed or
// kept, through its batch's round. Passed by untouched: a packet claimed by another run (logged once
// a run), one gone since it was listed (quietly), and one of our own
// outgoing packets, from one of our addresses to a configured hub (logged
// once a run). Returns 0 when it dealt with the packet, 2 when it could
// not be opened for a reason of its own (the caller renames it).
int TossPacket(TossRun& run, const std::string& path);
// Notes that the packet being tossed cannot be finished for a reason of
// this system, not of the packet: one of our own files (a conference, a
// duplicate file, a stored message, the progress record) could not be
// opened, read, written, synced or locked. Nothing more of the packet is
// stored; it is kept for the next run, whose progress record passes over
// what this run stored. The first reason noted counts.
void KeepPacketForNextRun(TossRun& run, std::string reason);
// True when err says that a file or directory that the configuration names
// is not there: a fault of the configuration that the next run meets again
// until the sysop mends it, unlike the other failures of our own files.
bool IsMissingFile(int err);
// True when a packet or bundle could not be opened for a reason of its own
// (no file we may read: its permissions, a loop of links, a directory), so
// that it is renamed as bad; any other failure to open or claim it (the
// disk, the system's limits, a claim the file system refused) leaves it
// for the next run.
bool IsUnusableFile(int err);

// Logs '-' "Packet <path> kept for the next run: <reason>"; the run does
// not take the packet again.
void LogPacketKept(TossRun& run, const std::string& path, const std::string& reason);

// ---- the batch (toss_batch.cc)
// Adds the packet just tossed (every message stored) to the batch, still
// claimed through claim; it is deleted after the batch's sync round.
void AddToBatch(TossRun& run, const std::string& path, File claim, uint64_t size);
// True when the batch has reached one of its limits (TossBatch).
bool BatchIsFull(TossRun& run);
// The batch's sync round: everything stored since the last one is put on
// the disk (CommitStores), and only then each packet of the batch deleted
// with its progress record ('*' "<path> deleted, <n> messages, <n> bad,
// <n> dupes."). When the round failed, every packet of the batch is kept
// for the next run (LogPacketKept "what it delivered could not be put on
// the disk"). Nothing when the batch is empty.
void CommitBatch(TossRun& run);
// The run ends without the batch's round (the operator gave up a lock it
// needs): its packets are kept with their progress records for the next
// run, which passes over what they stored.
void KeepBatch(TossRun& run, const std::string& reason);

// ---- routing (route.cc)
// Decides netmail or echomail, finds the area (BADMSG for unknown names),
// scans for the origin line, checks echomail for duplicates and counts.
// Returns run.route.currentArea.
int RouteMessage(TossRun& run);
// The place of the first area whose tag equals name (24 characters, case
// ignored), with the unknown-area handling. Sets run.route.currentArea and bad.
int FindArea(TossRun& run, std::string_view name);
// Stores the routed message as its area's style asks: the message base,
// then a stored-message file. Returns 0, or -1 when a store failed: the
// packet then ends, renamed as bad, or kept for the next run when the
// failure was one of our own files' (run.keepReason set).
int StoreMessage(TossRun& run);

// ---- the progress record (toss_progress.cc)
// Starts the progress record of the packet run.packetPath (open as
// packet, size bytes). A record that a stopped run left of this very
// packet is taken up: logged '*' "Taking up <path> where a stopped run
// left it (<n> stores to confirm)". One that is damaged or belongs to
// another packet is logged ('-' "Progress record <name> is damaged
// (<why>), ignored", "Progress record <name> belongs to another packet,
// ignored") and never believed; this run's first entry writes it anew.
// One that is there but cannot be read keeps the packet for the next run
// (KeepPacketForNextRun).
void BeginProgress(TossRun& run, File& packet, uint64_t size);
// The message just read into run.msg is the next one of the packet: the
// stopped run's entries for it go into run.progress.current, less those
// withdrawn (WithdrawStore). Entries whose
// header check is not this message's make the whole record untrusted
// ('-' "Progress record <name> does not fit message <n> of <path>, ignored").
void BeginMessageProgress(TossRun& run);
// Notes that the message being tossed goes into its area's store of this
// kind at position (its first record, or the *.MSG number), before any
// of it is written: one write, no sync. A write that fails is reported
// and the packet's progress is kept no further ('-' "Progress of <path>
// not kept from here on").
void NoteStore(TossRun& run, StoreKind kind, uint32_t position);
// The store last noted failed and nothing of it stayed (the conference
// was put back, the *.MSG file removed): a withdrawn entry follows it, so
// that a later toss of the packet routes the message afresh (its
// duplicate check made again: a copy may have come in meanwhile) instead
// of taking the stopped run's verdict. Nothing when no entry was written
// for it.
void WithdrawStore(TossRun& run);
// True when the stopped run's record names a store of this kind of the
// message into its area and the store confirms it: the records are there
// with the message's header (FindBaseMessage), or the *.MSG file holds
// the message whole (FindStoredMessage). A store the record names that is
// not found is logged ('*' "Message <n> of <path> not found as ...:
// stored again") and returns false. False too, with nothing more logged,
// when a store could not be looked at (run.keepReason set): the message is
// then not stored, and the packet is kept.
bool ConfirmedBefore(TossRun& run, StoreKind kind);
// Ends the packet's record: removed when the packet is gone (deleted or
// renamed), else kept, so that the next toss of the packet takes it up.
void EndProgress(TossRun& run, bool packetGone);
// Removes the record of the packet at packetPath, which is gone; one that
// cannot be removed is logged (RemoveOrphanProgress takes it later).
void RemoveProgressRecord(TossRun& run, const std::string& packetPath);
// Removes the progress records in dir ("" the working directory) whose
// packet is no longer there (a run stopped between the two removals).
void RemoveOrphanProgress(TossRun& run, const std::string& dir);

// ---- the commit (commit.cc)
// One sync round of everything stored since the last one, every failed
// sync reported ('-' "Problem writing <name>: <system text>"): puts
// everything stored so far on the disk. The packets that delivered it may be deleted
// only after this returned 0.
int CommitStores(TossRun& run);
// Keeps a file that is being closed for the next commit (see CommitSet),
// which syncs it when written (a file kept only for the next turn of its
// area is not). A file of that name kept already covers it: this handle
// is closed. When many are kept, all are synced at once first (a failure
// is reported and fails the next commit). kind and number say what the
// file is, for TakeBackKept.
void KeepForCommit(TossRun& run, File file, const std::string& name, KeptKind kind = KeptKind::kOther,
                   int number = 0, bool written = true);
// The kept handle of that kind and number, taken out of the kept files
// with its name; false when none is kept. When *written (given) is set,
// its writes are not on the disk yet: the caller syncs it at the next
// commit (or keeps it again).
bool TakeBackKept(TossRun& run, KeptKind kind, int number, File& file, std::string& name, bool* written = nullptr);
// Syncs and closes the kept files. Returns 0, or -1 when a sync failed
// (reported with the file's name).
int SyncKeptFiles(TossRun& run);

// Syncs the file or directory path ("" the working directory).
Status SyncPath(Platform& platform, const std::string& path);
// Notes that a file was made in the directory of path since the last
// commit: the commit syncs the directory after the files.
void NoteNewEntry(TossRun& run, const std::string& path);

// ---- the message base (base_writer.cc)
int WriteBaseMessage(TossRun& run);
// A message written on this system, not received: run.msg holds its
// names, subject, date (in the packed-message form), attribute (bit 0
// private) and text (lines ended by CR), and run.route.currentArea its
// area. It is appended exactly as a tossed message is (the same locks,
// blocks, record and index entry), except that its text goes in as
// written (no control line removed, nothing put before it, no tossed-by
// line) and its records have the netmail flag set and the sent flag clear,
// so the scanner exports it; killSent sets their kill-when-sent bit.
// Returns 0, or -1 as WriteBaseMessage does. *lastNumber, when given,
// receives the message number of its last record.
int WriteLocalBaseMessage(TossRun& run, bool killSent, int32_t* lastNumber = nullptr);
void CloseMessageBase(TossRun& run);
// Puts the zero byte behind the origin line that the base copy of a
// message of an area without AOPT_KEEP_CONTROL ends at (the stored copy
// of a dual-style area then holds it too). Running it again changes
// nothing.
void CutTextAtOrigin(TossRun& run);
// True when the conference of the message's area holds the message being
// tossed as a stopped run stored it from firstRecord on: as many records
// as its text makes parts, numbered one after the other, each with the
// message's date, names and subject. The conference is opened as for an
// append; when the message is there, what an unfinished append left at
// the ends (a missing index entry) is mended (ConferenceAppender::Mend),
// and the conference is synced by the next commit. A conference that
// cannot be opened or read (other than missing) keeps the packet for the
// next run (KeepPacketForNextRun): the message may well be there.
bool FindBaseMessage(TossRun& run, uint32_t firstRecord);

// ---- duplicates (dupe_check.cc)
// 0 for a new message, else the matching slot + 1: the message is a copy
// of one the area has (RouteMessage counts it and sends it to DUPLICATES;
// the checker leaves routing and counts alone). A new message's check
// values wait in run.dupe.pending
// until KeepCheckValues: only a message that was stored takes a slot.
// A duplicate file that cannot be opened (other than missing), locked,
// read or written back leaves the message unchecked, and its packet is
// kept for the next run (KeepPacketForNextRun); where the directory is
// missing the check is skipped.
int CheckDuplicate(TossRun& run);
// Puts the check values of the message just stored into the ring (nothing
// when it was not checked or was a duplicate). Called by StoreMessage once
// every store of the message succeeded.
void KeepCheckValues(TossRun& run);
// Writes the open duplicate file back and closes it.
void FlushDupeFile(TossRun& run);
// Writes the open duplicate file back when a message changed it and keeps
// it open for the commit's sync (run.dupe.unsynced tells whether it needs
// one), with its wide-value file, which is started on its way to the disk;
// a file made in this run is no longer held locked afterwards. Returns 0,
// or -1 when the write failed (reported). Writes the due wide-value files
// of the rings set aside first, as WriteWideFilesAside does.
int CommitDupeFile(TossRun& run);
// Writes the wide-value files of the rings set aside since the last
// commit, each under the lock of its duplicate file while that still
// holds what this run wrote into it. The commit calls it while the
// duplicate files set aside are still kept; a failure costs only wide
// values (reported).
void WriteWideFilesAside(TossRun& run);

// ---- stored messages (stored_writer.cc)
int WriteStoredMessage(TossRun& run);
// What the *.MSG file of that number in the area's directory holds of the
// message being tossed: all of it exactly as WriteStoredMessage writes it,
// the start of it only (a write a stop cut short), or something else
// (nothing, another message). name receives the file's name. A whole one
// is synced by the next commit; one that is there but cannot be read keeps
// the packet for the next run (KeepPacketForNextRun) and gives kNone.
enum class StoredFound { kWhole, kUnfinished, kNone };
StoredFound FindStoredMessage(TossRun& run, uint32_t number, std::string& name);

// ---- the order of inbound files (inbound_order.cc)
// Names (not paths) of the ordinary files in dir ("" the working
// directory) that match pattern, oldest first: by modification time, and
// files of the same second by name (byte order), so the base gets its
// mail in the order it arrived whatever order the directory keeps.
std::vector<std::string> FindOldestFirst(Platform& platform, const std::string& dir, std::string_view pattern);

// ---- bundles and bad files (bundles.cc)
// Each weekday code in turn (Monday first), its bundles oldest first.
void ListBundles(TossRun& run);
// UnpackBundle's result when an interrupt arrived while the archiver ran:
// nothing was taken out of the bundle, which stays as it is.
inline constexpr int kUnpackInterrupted = -2;
// UnpackBundle's result when the bundle stays, whole, for the next run,
// and its packets are not taken: it could not be deleted ('-' "Bundle
// <path> not deleted: <system text>"), or it could not be unpacked for a
// reason of this system, not of the bundle: no archiver for it could be
// started, or the unpack directory or its packets could not be made,
// cleared or put on the disk ('-' "Bundle <path> kept for the next run:
// <reason>").
inline constexpr int kBundleKept = -3;
// Extracts the bundle in a private directory below the working directory
// (claimed while in use, removed afterwards), drops what is not a packet,
// puts the packets on the disk with a note naming the bundle
// (unpack_note.h), deletes the bundle ('*' "Bundle <path> deleted.") and
// then moves its packets into the working directory, never over a file
// that is there. A stop at any point leaves either the bundle or its
// packets, never both to be tossed (TakeStaleUnpackDirs). Returns 0 when
// its packets are out, kUnpackInterrupted, kBundleKept, or another
// non-zero result when the bundle could not be unpacked: it is damaged,
// of an unknown kind, or its archiver ran and failed (the caller renames it).
int UnpackBundle(TossRun& run, const std::string& path);
// The private unpack directories that runs stopped on the way left in the
// working directory: one whose bundle was deleted holds the only copy of
// its packets, which move into the working directory (logged '*' "Took
// <n> packets of bundle <path> from <dir>, left behind by a run that was
// stopped"); the others hold nothing of use (their bundle is still there)
// and are removed ('*' "Removed <dir>, left behind by a run that was
// stopped"). One that another run holds claimed is in use and stays.
void TakeStaleUnpackDirs(TossRun& run);
void RenameBadFile(TossRun& run, const std::string& path);

// ---- the per-area lines (echo_stats.cc)
// Logs "ECHO: <tag> - nnn msgs, nnn dupes." for every area the packet
// delivered to, adds the packet's counts to the run's and clears them.
void FlushEchoStats(TossRun& run);

// ---- resend file (resend.cc)
void WriteResendFile(TossRun& run);

// ---- the run (toss_driver.cc)
// The whole program after its banner: returns the exit code.
int RunToss(Runtime& rt, int argc, const char* const* argv);

}  // namespace tw::toss
