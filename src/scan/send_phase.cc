// The send phase: every hub's packet closed, put into the outbound area
// and announced to the mailer in its own way, together with the packets
// that earlier runs left in the working directory.

#include <cerrno>
#include <cstring>
#include <optional>

#include "common/log/log.h"
#include "common/outbound/busy_file.h"
#include "common/outbound/outbound_files.h"
#include "common/outbound/outbound_names.h"
#include "common/text/format.h"
#include "scan/announce_left.h"
#include "scan/bundle_members.h"
#include "scan/left_behind.h"
#include "scan/leftover_packets.h"
#include "scan/scan_steps.h"
#include "scan/send_archive.h"
#include "scan/send_attach.h"
#include "scan/send_bundle.h"
#include "scan/send_plain.h"

namespace tw::scan {
namespace {

// What handing one packet over came to: go on with the next one, or end
// the send phase with this result.
constexpr int kNextHub = 0;

// Two runs hand over into one outbound area one after the other: the
// second waits this many times this long for the first to finish.
constexpr int kOutboundClaimTries = 60;
constexpr unsigned kOutboundClaimWait = 1000;  // milliseconds

// One packet on its way to a hub: this run's own, or one an earlier run
// left in the working directory.
struct Outgoing {
  std::string name;
  std::string path;
  bool leftOver = false;
};

std::string HubAddressText(const HubEntry& hub) {
  return Format("%d:%d/%d.%d", hub.HubAdd.zone, hub.HubAdd.net, hub.HubAdd.node, hub.HubAdd.point);
}

void KeepPacket(ScanRun& run, const std::string& path, std::string_view why) {
  LogLine(run.rt, kSevError, {why, "; packet kept as ", path});
}

void AttachOrSayOld(ScanRun& run, int hub, const std::string& path, bool isNew) {
  if (isNew) {
    Print(run.rt, "Creating file attach.\r\n");
    (void)WriteFileAttach(run, hub, path);
  } else {
    LogLine(run.rt, kSevProgress, {"Bundle already existed. File attach NOT created."});
    Print(run.rt, "Bundle already existed. File attach NOT created.\r\n");
  }
}

// The mailer step for a bundle that now holds the packet.
int AnnounceBundle(ScanRun& run, int hub, Mailer mailer, const std::string& base,
                   const BundleChoice& bundle) {
  switch (mailer) {
    case Mailer::kFrontDoor:
      AttachOrSayOld(run, hub, bundle.path, bundle.isNew);
      return kNextHub;
    case Mailer::kBinkleyTerm:
      if (!bundle.isNew) {
        LogLine(run.rt, kSevProgress, {"Bundle already existed. Routing file NOT created."});
        Print(run.rt, "Bundle already existed. Routing file not created.\r\n");
        return kNextHub;
      }
      Print(run.rt, "Creating routing file.\r\n");
      return AnnounceInRoutingFile(run, RoutingFileName(base, run.cfg().hubs[hub]), bundle.path);
    case Mailer::kDBridge:
      LogLine(run.rt, kSevProgress, {"Created/Updated ", bundle.path});
      return kNextHub;
    case Mailer::kUnknown:
      break;
  }
  return CheckMailer(run);
}

// Compression N and O: the packet itself goes to the mailer.
int SendPlainPacket(ScanRun& run, int hub, Mailer mailer, const std::string& base, const Outgoing& packet) {
  const HubEntry& entry = run.cfg().hubs[hub];
  const FtnAddress& primary = run.cfg().addresses[0];
  switch (mailer) {
    case Mailer::kBinkleyTerm: {
      std::string target = PlainPacketName(base, entry);
      if (MovePlainPacket(run, packet.path, target, primary.zone) != PlainResult::kFailed) {
        LogLine(run.rt, kSevProgress, {"Created/Updated ", target});
      }
      return kNextHub;
    }
    case Mailer::kFrontDoor: {
      std::string target = AttachedPacketName(base, primary, entry.HubAdd);
      PlainResult result = MovePlainPacket(run, packet.path, target, primary.zone);
      if (result != PlainResult::kFailed) {
        AttachOrSayOld(run, hub, target, result == PlainResult::kCreated);
      }
      return kNextHub;
    }
    case Mailer::kDBridge:
      LogLine(run.rt, kSevError, {"Config error: Invalid compression type",
                                  " (D'Bridge queues compressed bundles only); packet kept as ",
                                  packet.path});
      return kNextHub;
    case Mailer::kUnknown:
      break;
  }
  return CheckMailer(run);
}

// One closed packet into the outbound area and announced.
int HandOver(ScanRun& run, int hub, Mailer mailer, const std::string& base, Outgoing& packet) {
  const HubEntry& entry = run.cfg().hubs[hub];
  if (IsPlainPacketType(entry.ArcTyp)) return SendPlainPacket(run, hub, mailer, base, packet);

  BundleChoice bundle;
  if (mailer == Mailer::kDBridge) {
    std::optional<std::string> queue = QueueName(entry);
    if (!queue) {
      KeepPacket(run, packet.path, "Config error: no D'Bridge queue name for " + HubAddressText(entry));
      return kNextHub;
    }
    bundle = BundleChoice{base + "/" + *queue, true};
  } else {
    bundle = ChooseArcmailBundle(run.platform(), base, ArcmailStem(run.cfg().addresses[0], entry.HubAdd),
                                 run.platform().Now().weekday);
  }
  if (run.platform().Exists(bundle.path) &&
      !FreeNameInBundle(run, entry.ArcTyp, bundle.path, &packet.name, &packet.path)) {
    return kNextHub;
  }
  if (RunCompression(run, bundle.path, packet.path, entry.ArcTyp) != 0) return kNextHub;
  // The archiver moved the packet into the bundle (written anew under its
  // name); the bundle is on the disk before the mailer is told of it.
  run.syncs.AddDirectoryOf(packet.path);
  (void)run.syncs.SyncNow(run.rt, bundle.path, true);
  return AnnounceBundle(run, hub, mailer, base, bundle);
}

// The hub's packets, oldest first: those left by earlier runs, then this
// run's own. Under BinkleyTerm the node's busy file is held while its
// files are changed; a busy node keeps every packet for the next run.
int SendHub(ScanRun& run, int hub, Mailer mailer, std::vector<LeftOverPacket>& leftOvers) {
  const HubEntry& entry = run.cfg().hubs[hub];
  HubPacket& own = run.packets[hub];
  std::vector<Outgoing> queue;
  for (const LeftOverPacket& left : leftOvers) queue.push_back(Outgoing{left.name, left.path, true});
  if (own.open) {
    if (ClosePacket(run, hub) != 0) {
      KeepPacket(run, own.path, "Packet " + own.name + " could not be ended");
    } else {
      queue.push_back(Outgoing{own.name, own.path, false});
    }
  }

  const std::string address = HubAddressText(entry);
  std::optional<std::string> base = BaseDirectory(run.cfg(), entry, mailer);
  std::optional<BusyFile> busy;
  for (Outgoing& packet : queue) {
    if (packet.leftOver) LogLine(run.rt, kSevProgress, {"Left-over packet ", packet.name, " from an earlier run"});
    LogLine(run.rt, kSevNotable, {"Packet ", packet.name, " to ", address});
    Print(run.rt, Format("Packet %s to %s\r\n", packet.name.c_str(), address.c_str()));

    if (!base) {
      KeepPacket(run, packet.path, "Config error: no outbound directory");
      continue;
    }
    const bool baseExisted = run.platform().Exists(*base);
    if (!EnsureOutboundDirectory(run.rt, run.cfg().outboundDir, *base)) continue;
    if (!baseExisted) run.syncs.AddDirectoryOf(*base);
    if (mailer == Mailer::kBinkleyTerm) {
      if (!busy) busy.emplace(run.rt, BusyFileName(*base, entry.HubAdd.net, entry.HubAdd.node));
      if (std::string why = busy->Take(); !why.empty()) {
        if (busy->found()) {
          KeepPacket(run, packet.path, "Packet " + packet.name + " to " + address + " waits, " + why);
          continue;
        }
        // Where no busy file can be made, no bundle can be either: the
        // hand-over fails on its own and says why.
        LogLine(run.rt, kSevDebug, {why});
      }
    }
    run.busyClaim = busy && busy->held() ? &busy->claim() : nullptr;
    int rc = HandOver(run, hub, mailer, *base, packet);
    run.busyClaim = nullptr;
    if (rc != kNextHub) return rc;
  }
  return kNextHub;
}

// Holds the outbound directory for this send phase, waiting for another
// run that holds it. False (logged) when it does not come free, or when an
// interrupt comes while waiting. True without a claim when there is no
// outbound directory to claim.
bool ClaimOutbound(ScanRun& run, File* claim) {
  std::string outbound = run.cfg().outboundDir;
  if (!outbound.empty() && outbound.back() == '/') outbound.pop_back();
  if (outbound.empty()) return true;  // nothing to share: every packet is kept for want of it
  const bool interruptedBefore = run.interrupted;
  for (int attempt = 1;; ++attempt) {
    Result<File> claimed = run.platform().OpenClaimed(outbound, OpenMode::kRead);
    if (claimed.ok()) {
      *claim = std::move(*claimed);
      return true;
    }
    if (claimed.err() != EWOULDBLOCK) {
      // A missing or unreadable outbound: nothing can be written into it
      // either, and the hand-over of each packet fails on its own and says
      // why.
      LogLine(run.rt, kSevDebug, {"Outbound ", outbound, " not claimed: ", std::strerror(claimed.err())});
      return true;
    }
    if (attempt == kOutboundClaimTries || (run.PollInterrupt() && !interruptedBefore)) break;
    if (attempt == 1) {
      LogLine(run.rt, kSevProgress, {"Outbound ", outbound, " in use by another run; waiting"});
      Print(run.rt, "Waiting for the outbound area, in use by another run.\r\n");
    }
    run.platform().Sleep(kOutboundClaimWait);
  }
  LogLine(run.rt, kSevError, {"Outbound ", outbound, " stayed in use by another run; nothing handed over"});
  return false;
}

// The outbound directory claimed at once, or false (no waiting).
bool ClaimOutboundNow(ScanRun& run, File* claim) {
  std::string outbound = run.cfg().outboundDir;
  if (!outbound.empty() && outbound.back() == '/') outbound.pop_back();
  if (outbound.empty()) return false;
  Result<File> claimed = run.platform().OpenClaimed(outbound, OpenMode::kRead);
  if (!claimed.ok()) return false;
  *claim = std::move(*claimed);
  return true;
}

// Left-over packets that a bundle of their hub holds already, byte for
// byte: their run ended after the archiver had put the packet into the
// bundle and before the packet was deleted. They are removed, not sent a
// second time; the bundle goes to the mailer like any other that a run
// left (announce_left.h). Looked at before any bundle of the run is
// announced, so that the mailer cannot have sent and removed it yet.
void DropBundledLeftOvers(ScanRun& run, Mailer mailer, std::vector<LeftOverPacket>& leftOvers) {
  std::erase_if(leftOvers, [&](LeftOverPacket& packet) {
    const char arcTyp = run.cfg().hubs[packet.hub].ArcTyp;
    if (IsPlainPacketType(arcTyp) || !ListCommand(arcTyp, "")) return false;
    for (const std::string& bundle : BundlesOf(run, packet.hub, mailer)) {
      if (!BundleHoldsPacket(run, arcTyp, bundle, packet.name, packet.path)) continue;
      Status removed = run.platform().Remove(packet.path);
      if (!removed.ok()) {
        LogLine(run.rt, kSevError, {"Unable to delete ", packet.path, ": ", std::strerror(removed.err())});
        return false;
      }
      run.syncs.AddDirectoryOf(packet.path);
      LogLine(run.rt, kSevProgress,
              {"Left-over packet ", packet.name, " is in ", bundle, " already; its run ended before it deleted it"});
      return true;
    }
    return false;
  });
}

}  // namespace

int CheckMailer(ScanRun& run) {
  if (MailerOf(run.cfg().mailerName) != Mailer::kUnknown) return 0;
  LogLine(run.rt, kSevError, {"Unknown mailer ", run.cfg().mailerName});
  Print(run.rt, Format("*** UNKNOWN MAILER %s\r\n", run.cfg().mailerName.c_str()));
  return -1;
}

void KeepOpenPackets(ScanRun& run) {
  int hubs = std::min(run.cfg().hubCount, kMaxHubs);
  for (int hub = 0; hub < hubs; ++hub) {
    HubPacket& packet = run.packets[hub];
    if (!packet.open) continue;
    if (ClosePacket(run, hub) != 0) {
      KeepPacket(run, packet.path, "Packet " + packet.name + " could not be ended");
    } else {
      KeepPacket(run, packet.path,
                 "Packet " + packet.name + " to " + HubAddressText(run.cfg().hubs[hub]) + " not handed over");
    }
    packet.claim.Close();
  }
}

int RunSendPhase(ScanRun& run) {
  Mailer mailer = MailerOf(run.cfg().mailerName);
  RemoveEmptyStoredMessages(run);
  RemoveLeftBusyFiles(run, mailer);
  int hubs = std::min(run.cfg().hubCount, kMaxHubs);
  bool anyOpen = false;
  for (int hub = 0; hub < hubs; ++hub) anyOpen = anyOpen || run.packets[hub].open;
  std::vector<std::string> candidates = LeftOverCandidates(run);
  File outbound;
  if (!anyOpen && candidates.empty()) {
    // Nothing to hand over; bundles an ended run left unannounced still
    // are, when the outbound is free now (else the next run does it).
    int rc = 0;
    if (hubs > 0 && ClaimOutboundNow(run, &outbound)) rc = AnnounceLeftBundles(run, mailer);
    run.NoteMemory();
    return rc;
  }

  if (!ClaimOutbound(run, &outbound)) {
    KeepOpenPackets(run);
    run.NoteMemory();
    return 0;
  }
  run.outboundClaim = &outbound;
  struct LetGo {
    ScanRun& run;
    ~LetGo() {
      run.outboundClaim = nullptr;
      run.busyClaim = nullptr;
    }
  } letGo{run};
  // First what ended runs left: packets not handed over (less those a
  // bundle holds already), bundles without their announcement; then the
  // packets.
  std::vector<LeftOverPacket> leftOvers = ClaimLeftOverPackets(run, candidates);
  DropBundledLeftOvers(run, mailer, leftOvers);
  int announced = AnnounceLeftBundles(run, mailer);
  for (int hub = 0; hub < hubs; ++hub) {
    std::vector<LeftOverPacket> mine;
    for (LeftOverPacket& left : leftOvers) {
      if (left.hub == hub) mine.push_back(std::move(left));
    }
    if (mine.empty() && !run.packets[hub].open) continue;
    int rc = SendHub(run, hub, mailer, mine);
    run.packets[hub].claim.Close();
    (void)run.PollInterrupt();
    if (rc != kNextHub) return rc;
  }
  run.NoteMemory();
  return announced;
}

}  // namespace tw::scan
