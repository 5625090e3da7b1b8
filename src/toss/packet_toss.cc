// One packet from its header to its batch: every message read, routed
// and stored, then the packet left, claimed, for its batch's sync round
// (toss_batch.cc), renamed as bad when it is damaged or a store failed for a reason
// the packet gives, or kept for the next run when one of our own files
// failed.

#include <cerrno>
#include <cstring>

#include "common/log/log.h"
#include "common/log/memory.h"
#include "common/packet/outgoing_packet.h"
#include "common/packet/packet_reader.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

bool FromKnownHub(const Config& cfg, const FtnAddress& origin) {
  for (int i = 0; i < cfg.hubCount && i < kMaxHubs; ++i) {
    if (SameAddress(cfg.hubs[i].HubAdd, origin)) return true;
  }
  return false;
}

void ReportHeader(TossRun& run, const PacketHeader& header, const PacketAddresses& a) {
  std::string line = Format("Packet from %s to %s (%s %u, Type = %s)", FormatAddress(a.origin).c_str(),
                            FormatAddress(a.destination).c_str(), ProductName(header.productLow).c_str(),
                            header.revisionMajor, PacketTypeName(a.type));
  LogLine(run.rt, kSevProgress, {line});
  Print(run.rt, line + "\r\n");
}

// The console's line for each message: "<packet>: <n>/<total> <area>...".
// On a terminal, with the log in its file (so that nothing else comes
// between), each message's line is written over the one before: it ends
// with a carriage return, and the next one first erases what stood there;
// the packet's last one stays, ended with a line end. Elsewhere (a pipe, a
// file, a console that the log shares) each message has a line of its own.
// Either way a message that failed keeps its line, ended.
// Nothing is made for a console that shows nothing.
class MessageLines {
 public:
  explicit MessageLines(Runtime& rt)
      : rt_(rt), shown_(!rt.console().Discards()), inPlace_(rt.console().IsTerminal() && LogFileIsOpen(rt)) {}
  // "%s: %ld/%ld " with the packet's path, the packet's message number and
  // the run's.
  void Begin(const std::string& path, long number, long total) {
    if (!shown_) return;
    std::string text = open_ ? "\x1b[K" : "";
    text.append(path).append(": ").append(std::to_string(number)).append("/").append(std::to_string(total)).append(" ");
    Print(rt_, text);
    open_ = false;
  }
  // The message is stored (or passed over): its line is done.
  void End() {
    if (!shown_) return;
    Print(rt_, inPlace_ ? "\r" : "\r\n");
    open_ = inPlace_;
  }
  // The message failed: its line stays as it is.
  void EndFailed() {
    if (shown_) Print(rt_, "\r\n");
  }
  // No more messages: the last line stays.
  void Finish() {
    if (open_) Print(rt_, "\n");
    open_ = false;
  }

 private:
  Runtime& rt_;
  const bool shown_;
  const bool inPlace_;
  bool open_ = false;  // the last line ended with a carriage return only
};

// Reads, routes and stores the messages of the packet. Returns false when
// the packet ended in damage or a message could not be stored (and then
// run.keepReason says whether the packet is kept for the next run).
bool TossEachMessage(TossRun& run, PacketReader& reader, const PacketHeader& header, MessageLines& lines) {
  Runtime& rt = run.rt;
  const int16_t primaryZone = run.cfg().addresses[0].zone;
  for (;;) {
    switch (reader.ReadMessageHeader(run.msg)) {
      case PacketReader::Next::kEnd: return true;
      case PacketReader::Next::kDamaged: return false;
      case PacketReader::Next::kMessage: break;
    }
    if (!reader.ReadMessageText(run.msg.text)) {
      LogLine(rt, kSevError, {"Unable to load message, terminating"});
      return false;
    }
    // The first zone copy serves every packet type here.
    run.messageOrigin.zone = header.origZone1 == 0 ? primaryZone : static_cast<int16_t>(header.origZone1);
    run.messageOrigin.net = static_cast<int16_t>(run.msg.origNet);
    run.messageOrigin.node = static_cast<int16_t>(run.msg.origNode);
    run.messageOrigin.point = 0;
    ++run.messageTotal;
    ++run.packetMessages;
    BeginMessageProgress(run);
    lines.Begin(run.packetPath, static_cast<long>(run.packetMessages), static_cast<long>(run.messageTotal));
    RouteMessage(run);
    // A duplicate file that failed leaves the message unchecked: not stored.
    if (!run.keepReason.empty() || StoreMessage(run) != 0) {
      lines.EndFailed();
      return false;
    }
    lines.End();
    run.NoteMemory();
  }
}

bool TossMessages(TossRun& run, PacketReader& reader, const PacketHeader& header) {
  MessageLines lines(run.rt);
  const bool tossed = TossEachMessage(run, reader, header, lines);
  lines.Finish();
  return tossed;
}

}  // namespace

void LogPacketKept(TossRun& run, const std::string& path, const std::string& reason) {
  LogLine(run.rt, kSevError, {"Packet ", path, " kept for the next run: ", reason});
  run.keptPackets.insert(path);
}

bool IsMissingFile(int err) { return err == ENOENT || err == ENOTDIR; }

bool IsUnusableFile(int err) {
  return err == EACCES || err == EPERM || err == ELOOP || err == ENAMETOOLONG || err == ENOTDIR || err == EISDIR;
}

void KeepPacketForNextRun(TossRun& run, std::string reason) {
  if (run.keepReason.empty()) run.keepReason = std::move(reason);
}

int TossPacket(TossRun& run, const std::string& path) {
  Runtime& rt = run.rt;
  if (!run.readBlock) {
    run.readBlock = SafeMalloc(rt, kPacketBufferSize);
    if (!run.readBlock) throw ProgramExit{2};
  }
  // The claim is held until the packet is deleted or renamed, so that a
  // second tosser on the same directory never tosses it too.
  auto opened = rt.platform.OpenClaimed(path, OpenMode::kRead);
  if (!opened.ok()) {
    // Gone since the directory was listed: the run that held it dealt with it.
    if (opened.err() == ENOENT) return 0;
    if (opened.err() == EWOULDBLOCK) {
      if (run.reportedClaimed.insert(path).second) {
        LogLine(rt, kSevProgress, {"Packet ", path, " is claimed by another run, passed by"});
      }
      return 0;
    }
    if (!IsUnusableFile(opened.err())) {
      LogPacketKept(run, path, std::string("it could not be opened: ") + std::strerror(opened.err()));
      return 0;
    }
    ReportOpenProblem(rt, path, opened.err());
    return 2;
  }
  File file = std::move(*opened);
  auto size = rt.platform.Size(file);

  PacketReader reader(rt, file, std::span<uint8_t>(run.readBlock.get(), kPacketBufferSize));
  PacketHeader header;
  const bool headerRead = reader.ReadPacketHeader(header);
  PacketAddresses addresses;
  if (headerRead) {
    addresses = DecodePacketAddresses(header, run.cfg().addresses[0].zone);
    // A packet of ours the scanner could not hand over yet: its messages
    // are in our base already, and the packet is their only way out.
    if (OutgoingPacketHub(run.cfg(), addresses) >= 0) {
      if (run.reportedOwnPackets.insert(path).second) {
        LogLine(rt, kSevError, {"Packet ", path, " from ", FormatAddress(addresses.origin), " to ",
                                FormatAddress(addresses.destination), " is our own outgoing mail, left for the scanner"});
      }
      return 0;
    }
  }

  LogLine(rt, kSevProgress,
          {Format("Tossing %s (%ld bytes).", path.c_str(), size.ok() ? static_cast<long>(*size) : 0L)});
  run.packetPath = path;
  run.packetMessages = 0;
  run.packetBad = 0;
  run.packetDupes = 0;
  run.keepReason.clear();

  if (!headerRead) {
    RenameBadFile(run, path);
    LogLine(rt, kSevError, {"Grunged Packet Header"});
    EndProgress(run, true);
    return 0;
  }
  run.packetOrigin = addresses.origin;
  run.packetDestination = addresses.destination;
  ReportHeader(run, header, addresses);

  if (run.cfg().secureMode && !FromKnownHub(run.cfg(), run.packetOrigin)) {
    LogLine(rt, kSevError, {"Packet ", path, " from ", FormatAddress(run.packetOrigin),
                            " is from no known hub, refused (secure mode)"});
    RenameBadFile(run, path);
    EndProgress(run, true);
    return 0;
  }

  // Until the packet is gone its record tells a run that follows a stop
  // which of its messages are stored already.
  BeginProgress(run, file, size.ok() ? *size : 0);
  const bool tossed = run.keepReason.empty() && TossMessages(run, reader, header);
  if (run.progress.passedOver > 0) {
    LogLine(rt, kSevProgress,
            {Format("Passed over %d messages of %s that a stopped run stored", run.progress.passedOver, path.c_str())});
  }
  bool renamed = false;
  if (!tossed && !run.keepReason.empty()) {
    LogPacketKept(run, path, run.keepReason);
  } else if (!tossed) {
    LogLine(rt, kSevError, {"Error reading packet."});
    RenameBadFile(run, path);
    renamed = true;
  }
  FlushEchoStats(run);
  if (tossed) {
    // The packet is the only copy of its messages until they are on the
    // disk: it waits, claimed and with its record, for its batch's round.
    EndProgress(run, false);
    AddToBatch(run, path, std::move(file), size.ok() ? *size : 0);
    if (BatchIsFull(run)) CommitBatch(run);
    run.NoteMemory();
    return 0;
  }
  // A packet that could not be renamed keeps its record: the next run
  // passes over what this one stored.
  EndProgress(run, renamed && !rt.platform.Exists(path));
  run.NoteMemory();
  // Only now is the claim given up with the handle: the packet is renamed,
  // or kept and taken again by the next run.
  file.Close();
  return 0;
}

}  // namespace tw::toss
