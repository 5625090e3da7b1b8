// One packet from its header to its deletion: every message read, routed
// and stored, then the packet deleted once what it delivered is on the
// disk, or renamed as bad when it is damaged or a store failed.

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

// Reads, routes and stores the messages of the packet. Returns false when
// the packet ended in damage or a message could not be stored.
bool TossMessages(TossRun& run, PacketReader& reader, const PacketHeader& header) {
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
    Print(rt, Format("%s: %ld/%ld ", run.packetPath.c_str(), static_cast<long>(run.packetMessages),
                     static_cast<long>(run.messageTotal)));
    RouteMessage(run);
    if (StoreMessage(run) != 0) return false;
    Print(rt, "\r\n");
    run.NoteMemory();
  }
}

}  // namespace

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
  bool tossed = TossMessages(run, reader, header);
  if (run.progress.passedOver > 0) {
    LogLine(rt, kSevProgress,
            {Format("Passed over %d messages of %s that a stopped run stored", run.progress.passedOver, path.c_str())});
  }
  bool renamed = false;
  bool deleted = false;
  if (!tossed) {
    LogLine(rt, kSevError, {"Error reading packet."});
    RenameBadFile(run, path);
    renamed = true;
  }
  FlushEchoStats(run);
  if (tossed) {
    // The packet is the only copy of its messages until they are on the disk.
    if (CommitStores(run) != 0) {
      LogLine(rt, kSevError, {"Error reading packet."});
      RenameBadFile(run, path);
      renamed = true;
    } else if (Status removed = rt.platform.Remove(path); removed.ok()) {
      deleted = true;
      LogLine(rt, kSevProgress,
              {path, " deleted,",
               Format(" %ld messages, %d bad, %d dupes.", static_cast<long>(run.packetMessages), run.packetBad,
                      run.packetDupes)});
    } else {
      LogLine(rt, kSevError, {path, " not deleted: ", std::strerror(removed.err())});
    }
  }
  // A packet that could not be deleted (or renamed) keeps its record: the
  // next run passes over what this one stored.
  EndProgress(run, deleted || (renamed && !rt.platform.Exists(path)));
  run.NoteMemory();
  // Only now is the claim given up with the handle: the packet is gone,
  // renamed, or (when it could not be deleted) taken again by the next run.
  file.Close();
  return 0;
}

}  // namespace tw::toss
