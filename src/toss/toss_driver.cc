// The tosser's run: banner, start-up, the inbound files in their order,
// and the end step with its report and exit code.

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "common/config/load_config.h"
#include "common/log/banner.h"
#include "common/log/log.h"
#include "common/log/memory.h"
#include "common/packet/packet_reader.h"
#include "common/text/ascii_case.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {


int FindBadmsg(const Config& cfg) {
  for (int i = 0; i < cfg.areaCount && i < kMaxAreas; ++i) {
    if (cfg.areas[i].tag && SameIgnoringCaseOver(*cfg.areas[i].tag, "BADMSG", 24)) return i;
  }
  return -1;
}

// Every "*.pkt" of dir ("" the working directory), oldest first; none
// after an interrupt.
// The batch under way ends with the directory, so that its packets are
// deleted before the directory is looked at again.
void TossDirectory(TossRun& run, const std::string& dir) {
  for (const std::string& name : FindOldestFirst(run.rt.platform, dir, "*.pkt")) {
    if (run.PollInterrupt()) break;
    std::string path = dir + name;
    if (run.keptPackets.contains(path)) continue;  // waits for the next run
    if (TossPacket(run, path) == 2) RenameBadFile(run, path);
  }
  CommitBatch(run);
}

void TossBundles(TossRun& run) {
  Runtime& rt = run.rt;
  for (const std::string& bundle : run.bundles) {
    if (run.PollInterrupt()) return;
    // Claimed until it is deleted or renamed, so that it is unpacked once
    // however many tossers look at the inbound directory.
    auto claimed = rt.platform.OpenClaimed(bundle, OpenMode::kRead);
    if (!claimed.ok() && claimed.err() == ENOENT) continue;  // taken by another run meanwhile
    if (!claimed.ok() && claimed.err() == EWOULDBLOCK) {
      LogLine(rt, kSevProgress, {"Bundle ", bundle, " is claimed by another run, passed by"});
      continue;
    }
    // Not its own fault (that shows when it is opened to be unpacked): the
    // disk or the system, and the next run may do better.
    if (!claimed.ok() && !IsUnusableFile(claimed.err())) {
      LogLine(rt, kSevError,
              {"Bundle ", bundle, " kept for the next run: it could not be opened: ", std::strerror(claimed.err())});
      continue;
    }
    LogLine(rt, kSevProgress, {"Processing bundle ", bundle});
    const int unpacked = UnpackBundle(run, bundle);
    if (unpacked == kUnpackInterrupted) return;
    if (unpacked == kBundleKept) continue;
    if (unpacked != 0) {
      // An archiver ended by the interrupt that also reached us has not
      // shown the bundle to be bad: it stays for the next run.
      if (run.PollInterrupt()) return;
      RenameBadFile(run, bundle);
      continue;
    }
    // The bundle is gone and every packet of it lies in the working
    // directory: those an interrupt leaves untossed are taken by the next run.
    TossDirectory(run, "");
    run.NoteMemory();
  }
}

// Start-up and the inbound files. Returns the exit code for the end step.
int Toss(TossRun& run, int argc, const char* const* argv) {
  Runtime& rt = run.rt;
  if (LoadConfig(rt, argc, argv) == -1) return -1;
  run.NoteMemory();
  LogLine(rt, kSevNotable, {"Start, ", kProgramName});
  run.badmsgPosition = FindBadmsg(run.cfg());
  // What a stopped run left: records of packets gone, and unpacked
  // packets of deleted bundles, which are tossed with the working
  // directory's own.
  RemoveOrphanProgress(run, "");
  RemoveOrphanProgress(run, run.cfg().inboundDir);
  TakeStaleUnpackDirs(run);
  ListBundles(run);

  run.readBlock = SafeMalloc(rt, kPacketBufferSize);
  if (!run.readBlock) return 2;
  try {
    run.msg.text.reserve(kTextBufferSize);
  } catch (const std::bad_alloc&) {
    LogLine(rt, kSevError, {"Unable to allocate memory for message text"});
    ReportOutOfMemory(rt);
    return 2;
  }
  run.NoteMemory();

  TossDirectory(run, "");
  TossDirectory(run, run.cfg().inboundDir);
  TossBundles(run);
  // What was tossed before an interrupt still goes into the resend file.
  if (run.cfg().optionR) {
    LogLine(rt, kSevDebug, {"Processing resend file"});
    WriteResendFile(run);
  }
  return 0;
}

// Returns rc, or the code of an early end that the end step itself met.
int EndStep(TossRun& run, int rc) {
  Runtime& rt = run.rt;
  run.NoteMemory();
  // A duplicate file whose lock the operator gave up on is not waited for
  // again: this run's new slots are not written back. The packet under way
  // and those of its batch are not deleted and are tossed again by the
  // next run. After any other early end the batch still has its round.
  const char* const unsynced = "the run ended before what it delivered was on the disk";
  if (rc == kExitLockAbandoned) {
    run.dupe.file.Close();
    KeepBatch(run, unsynced);
  }
  try {
    CommitBatch(run);
    if (run.dupe.file.is_open()) FlushDupeFile(run);
  } catch (const ProgramExit& exit) {
    rc = exit.code;
    run.dupe.file.Close();
    KeepBatch(run, unsynced);
  }
  if (run.base.dat.is_open() || run.base.ptr.is_open() || run.base.idx.is_open() || !run.commits.empty()) {
    CloseMessageBase(run);
  }
  double seconds = rt.platform.ElapsedSeconds();
  Print(rt, Format("\r\n%-s ends, %ld msgs, %ld bad, %ld dupes, %.0f seconds, rc = %d.\r\n", kProgramName,
                   static_cast<long>(run.messageTotal), static_cast<long>(run.badTotal),
                   static_cast<long>(run.dupeTotal), seconds, rc));
  LogLine(rt, kSevProgress,
          {Format("Minimum core remaining = %lu bytes.", static_cast<unsigned long>(run.minFreeMemory))});
  LogLine(rt, kSevProgress,
          {Format("%ld msgs, %ld bad, %ld dupes, %.0f seconds.", static_cast<long>(run.messageTotal),
                  static_cast<long>(run.badTotal), static_cast<long>(run.dupeTotal), seconds)});
  LogLine(rt, kSevNotable, {Format("End, %s rc=%d", kProgramName, rc)});
  return rc;
}

// The process result: 254 for a run that an interrupt stopped and that
// would have ended with 0. The end lines show the result before that.
int ExitCode(TossRun& run, int rc) { return rc == 0 && run.interrupted ? 254 : rc; }

}  // namespace

int RunToss(Runtime& rt, int argc, const char* const* argv) {
  WriteBanner(rt.console(), kProgramName, "Tosser", "Dec 02 1994", "17:35:42");
  // From here an interrupt ends the run at its next safe point: between
  // packets, with the end step, the terminal restored.
  rt.platform.CatchInterrupts();
  TossRun run(rt);
  int rc;
  try {
    rc = Toss(run, argc, argv);
  } catch (const ProgramExit& end) {
    rc = end.code;
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(rt);
    rc = 2;
  }
  run.PollInterrupt();
  return ExitCode(run, EndStep(run, rc));
}

}  // namespace tw::toss
