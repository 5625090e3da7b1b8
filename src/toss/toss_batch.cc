// Packets tossed in batches: each packet waits, claimed, until one sync
// round has put everything its batch stored on the disk, and is deleted
// only then. One round for many packets costs the disk one wait instead
// of one per packet, and nothing a packet delivered is less safe: a stop
// before the round leaves every packet of the batch to be tossed again.

#include <cerrno>
#include <cstring>

#include "common/log/log.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"

namespace tw::toss {

void AddToBatch(TossRun& run, const std::string& path, File claim, uint64_t size) {
  TossBatch& batch = run.batch;
  if (batch.packets.empty()) batch.started = run.rt.platform.ElapsedSeconds();
  batch.packets.push_back(PendingPacket{path, std::move(claim), run.packetMessages, run.packetBad, run.packetDupes});
  batch.messages += run.packetMessages;
  batch.bytes += size;
}

bool BatchIsFull(TossRun& run) {
  const TossBatch& batch = run.batch;
  if (batch.packets.empty()) return false;
  return batch.messages >= kBatchMessages || batch.bytes >= kBatchBytes || batch.packets.size() >= kBatchPackets ||
         run.rt.platform.ElapsedSeconds() - batch.started >= kBatchSeconds;
}

void CommitBatch(TossRun& run) {
  TossBatch& batch = run.batch;
  if (batch.packets.empty()) return;
  Runtime& rt = run.rt;
  // The packets are the only copies of their messages until this is 0.
  const bool onDisk = CommitStores(run) == 0;
  for (PendingPacket& packet : batch.packets) {
    if (!onDisk) {
      LogPacketKept(run, packet.path, "what it delivered could not be put on the disk");
      continue;
    }
    if (Status removed = rt.platform.Remove(packet.path); removed.ok()) {
      LogLine(rt, kSevProgress,
              {packet.path, " deleted,",
               Format(" %ld messages, %d bad, %d dupes.", static_cast<long>(packet.messages), packet.bad,
                      packet.dupes)});
      RemoveProgressRecord(run, packet.path);
    } else {
      // Its record stays: the next run passes over what this one stored.
      LogLine(rt, kSevError, {packet.path, " not deleted: ", std::strerror(removed.err())});
    }
    // The claim goes with the handle, once the packet is gone or left as
    // it is for the next run.
    packet.claim.Close();
  }
  batch = TossBatch{};
}

void KeepBatch(TossRun& run, const std::string& reason) {
  for (PendingPacket& packet : run.batch.packets) LogPacketKept(run, packet.path, reason);
  run.batch = TossBatch{};
}

}  // namespace tw::toss
