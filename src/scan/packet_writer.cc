// Echomail into FTN type-2 packets, one packet per hub and run.

#include <cerrno>
#include <cstring>

#include "common/log/log.h"
#include "common/msgfile/message_date.h"
#include "common/packet/packed_message.h"
#include "common/packet/packet_header.h"
#include "common/text/format.h"
#include "scan/scan_steps.h"
#include "scan/scan_text.h"

namespace tw::scan {
namespace {

// Packet names end in two digits of the packet counter, so within one
// second at most this many names can be tried.
constexpr int kNameAttempts = 100;

// A new packet is created and claimed in two steps; another run that lists
// the working directory in between may hold the claim of the empty file
// for a moment (it leaves a file that is not a whole packet alone).
constexpr int kClaimAttempts = 20;
constexpr unsigned kClaimWait = 50;  // milliseconds

uint16_t Word(int16_t value) { return static_cast<uint16_t>(value); }

// The hubs of an area, in list order: the list ends at the first -1; an
// index that names no configured hub is passed over.
template <typename Fn>
void ForEachHub(ScanRun& run, const AreaEntry& area, Fn fn) {
  for (int16_t hub : area.hubs) {
    if (hub == -1) break;
    if (hub < 0 || hub >= run.cfg().hubCount) continue;
    fn(static_cast<int>(hub));
  }
}

// Echomail goes from node to node: the header's points stay 0.
PacketHeader HeaderFor(const HubEntry& hub, const LocalTime& now) {
  return OwnPacketHeader(NodeOf(hub.YourAdd), NodeOf(hub.HubAdd), now);
}

void OpenPacket(ScanRun& run, int hubIndex) {
  HubPacket& packet = run.packets[static_cast<size_t>(hubIndex)];
  const HubEntry& hub = run.cfg().hubs[static_cast<size_t>(hubIndex)];
  Platform& platform = run.platform();
  LocalTime now = platform.Now();
  Result<File> opened = Status::Error(EEXIST, "");
  std::string name;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = Format("%2.2d%2.2d%2.2d%2.2d.PKT", now.hour, now.minute, now.second,
                  run.packetCounter % 100);
    ++run.packetCounter;
    opened = platform.OpenClaimed(run.workDir + name, OpenMode::kCreateNew);
    if (opened.ok() || opened.err() != EEXIST) break;
  }
  // Made, but its claim was held by another run looking at it: ours once
  // that run has seen it is empty.
  for (int attempt = 0; !opened.ok() && opened.err() == EWOULDBLOCK && attempt < kClaimAttempts; ++attempt) {
    platform.Sleep(kClaimWait);
    opened = platform.OpenClaimed(run.workDir + name, OpenMode::kReadWrite);
  }
  if (!opened.ok()) {
    ReportOpenProblem(run.rt, name, opened.err());
    throw ProgramExit{1};
  }
  // Synced at the end of the run when it is still here (not handed over),
  // and its name with the directory.
  run.syncs.AddFile(run.workDir + name);
  run.syncs.AddDirectory(run.workDir);
  auto header = EncodePacketHeader(HeaderFor(hub, now));
  Status written = platform.WriteAt(*opened, 0, header);
  if (!written.ok()) {
    LogWriteProblem(run.rt, name, written.err());
    opened->Close();
    (void)platform.Remove(run.workDir + name);
    throw ProgramExit{1};
  }
  packet.file = std::move(*opened);
  packet.name = name;
  packet.path = run.workDir + name;
  packet.open = true;
  packet.size = header.size();
}

}  // namespace

void OpenPacketsForArea(ScanRun& run, int place) {
  const AreaEntry& area = run.cfg().areas[static_cast<size_t>(place)];
  ForEachHub(run, area, [&](int hub) {
    if (!run.packets[static_cast<size_t>(hub)].open) OpenPacket(run, hub);
  });
  run.NoteMemory();
}

int WritePackedMessage(ScanRun& run, int place, const PointerRecord& record,
                       const std::string& text) {
  const Config& cfg = run.cfg();
  const AreaEntry& area = cfg.areas[static_cast<size_t>(place)];
  std::vector<std::string> problems;
  const std::string date = FtnDate(CheckDate(record.date(), false, 0, problems));
  for (const std::string& p : problems) {
    LogLine(run.rt, kSevError, {p, Format(" (Message #%ld)", static_cast<long>(record.number()))});
  }
  const std::string& origin = area.origin ? *area.origin : cfg.defaultOrigin;
  const std::string tag = area.tag.value_or("");
  int result = 0;

  ForEachHub(run, area, [&](int hubIndex) {
    HubPacket& packet = run.packets[static_cast<size_t>(hubIndex)];
    const HubEntry& hub = cfg.hubs[static_cast<size_t>(hubIndex)];
    const FtnAddress& own = hub.YourAdd;
    PackedMessage msg;
    msg.messageType = 2;
    msg.origNode = Word(own.node);
    msg.destNode = Word(hub.HubAdd.node);
    msg.origNet = Word(own.net);
    msg.destNet = Word(hub.HubAdd.net);
    msg.attribute = record.Byte(ptr::kPrivate) != 0 ? 1 : 0;
    msg.cost = 0;
    msg.date = date;
    msg.to = TranslateName(cfg, cfg.translateNames, record.toName());
    msg.from = TranslateName(cfg, cfg.translateNames, record.fromName());
    msg.subject = record.subject();
    msg.text = Format("AREA:%s\r\n", tag.c_str());
    msg.text += Format("\r\n\x01MSGID: %d:%d/%d %lx\r\n", own.zone, own.net, own.node,
                       static_cast<unsigned long>(run.msgidSerial));
    ++run.msgidSerial;
    msg.text += text;
    msg.text += Format("\r\n--- %s\r\n", kProgramName);
    msg.text += Format(" * Origin: %.40s (%d:%d/%d.%d)\r\n", origin.c_str(), own.zone, own.net,
                       own.node, own.point);
    msg.text += Format("SEEN-BY: %d/%d\r\n", own.net, own.node);
    msg.text += Format("\x01PATH: %d/%d\r\n", own.net, own.node);

    if (!packet.open) {
      LogLine(run.rt, kSevError, {"No open packet for hub ", FormatAddress(hub.HubAdd)});
      result = -1;
      return;
    }
    std::vector<uint8_t> bytes = EncodePackedMessage(msg);
    Status written = run.platform().WriteAt(packet.file, packet.size, bytes);
    if (!written.ok()) {
      LogWriteProblem(run.rt, packet.name, written.err());
      result = -1;
      return;
    }
    packet.size += bytes.size();
  });
  run.NoteMemory();
  return result;
}

int ClosePacket(ScanRun& run, int hub) {
  HubPacket& packet = run.packets[static_cast<size_t>(hub)];
  if (!packet.open) return 0;
  Platform& platform = run.platform();
  Status written = platform.WriteAt(packet.file, packet.size, kPacketEndWord);
  int result = 0;
  if (written.ok()) {
    packet.size += kPacketEndWord.size();
    written = platform.Truncate(packet.file, packet.size);
  }
  if (!written.ok()) {
    LogWriteProblem(run.rt, packet.name, written.err());
    result = -1;
  }
  packet.claim = std::move(packet.file);
  packet.open = false;
  return result;
}

}  // namespace tw::scan
