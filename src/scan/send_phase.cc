// The send phase: every hub's packet closed, put into the outbound area
// and announced to the mailer in its own way.

#include <optional>

#include "common/log/log.h"
#include "common/text/format.h"
#include "scan/outbound_files.h"
#include "scan/scan_steps.h"
#include "scan/send_archive.h"
#include "scan/send_attach.h"
#include "scan/send_bundle.h"
#include "scan/send_names.h"
#include "scan/send_plain.h"

namespace tw::scan {
namespace {

// What handing one hub's packet over came to: go on with the next hub, or
// end the send phase with this result.
constexpr int kNextHub = 0;

std::string HubAddressText(const HubEntry& hub) {
  return Format("%d:%d/%d.%d", hub.HubAdd.zone, hub.HubAdd.net, hub.HubAdd.node, hub.HubAdd.point);
}

void KeepPacket(ScanRun& run, const HubPacket& packet, std::string_view why) {
  LogLine(run.rt, kSevError, {why, "; packet kept as ", packet.path});
}

int UnknownMailer(ScanRun& run) {
  LogLine(run.rt, kSevError, {"Unknown mailer ", run.cfg().mailerName});
  Print(run.rt, Format("*** UNKNOWN MAILER %s\r\n", run.cfg().mailerName.c_str()));
  return -1;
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
      return AppendRoutingLine(run.rt, RoutingFileName(base, run.cfg().hubs[hub]), "^" + bundle.path);
    case Mailer::kDBridge:
      LogLine(run.rt, kSevProgress, {"Created/Updated ", bundle.path});
      return kNextHub;
    case Mailer::kUnknown:
      break;
  }
  return UnknownMailer(run);
}

// Compression N and O: the packet itself goes to the mailer.
int SendPlainPacket(ScanRun& run, int hub, Mailer mailer, const std::string& base) {
  const HubEntry& entry = run.cfg().hubs[hub];
  const HubPacket& packet = run.packets[hub];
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
  return UnknownMailer(run);
}

int SendHub(ScanRun& run, int hub, Mailer mailer) {
  const HubEntry& entry = run.cfg().hubs[hub];
  const HubPacket& packet = run.packets[hub];
  std::optional<std::string> base = BaseDirectory(run.cfg(), entry, mailer);

  if (ClosePacket(run, hub) != 0) {
    KeepPacket(run, packet, "Packet " + packet.name + " could not be ended");
    return kNextHub;
  }
  std::string address = HubAddressText(entry);
  LogLine(run.rt, kSevNotable, {"Packet ", packet.name, " to ", address});
  Print(run.rt, Format("Packet %s to %s\r\n", packet.name.c_str(), address.c_str()));

  if (!base) {
    KeepPacket(run, packet, "Config error: no outbound directory");
    return kNextHub;
  }
  if (!EnsureOutboundDirectory(run.rt, run.cfg().outboundDir, *base)) return kNextHub;
  if (IsPlainPacketType(entry.ArcTyp)) return SendPlainPacket(run, hub, mailer, *base);

  BundleChoice bundle;
  if (mailer == Mailer::kDBridge) {
    std::optional<std::string> queue = QueueName(entry);
    if (!queue) {
      KeepPacket(run, packet, "Config error: no D'Bridge queue name for " + address);
      return kNextHub;
    }
    bundle = BundleChoice{*base + "/" + *queue, true};
  } else {
    bundle = ChooseArcmailBundle(run.platform(), *base,
                                 ArcmailStem(run.cfg().addresses[0], entry.HubAdd),
                                 run.platform().Now().weekday);
  }
  if (RunCompression(run, bundle.path, packet.path, entry.ArcTyp) != 0) return kNextHub;
  return AnnounceBundle(run, hub, mailer, *base, bundle);
}

}  // namespace

int RunSendPhase(ScanRun& run) {
  Mailer mailer = MailerOf(run.cfg().mailerName);
  int hubs = std::min(run.cfg().hubCount, kMaxHubs);
  for (int hub = 0; hub < hubs; ++hub) {
    if (!run.packets[hub].open) continue;
    int rc = SendHub(run, hub, mailer);
    (void)run.PollInterrupt();
    if (rc != kNextHub) return rc;
  }
  run.NoteMemory();
  return 0;
}

}  // namespace tw::scan
