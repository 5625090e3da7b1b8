// The packer's run: every stored message of the netmail directory that
// waits for packing becomes a packet in its node's plain packet, or, for a
// file attach, lines of its node's routing file; then it is marked sent or
// deleted. A message that cannot be handled is left as it is.

#include "pack/pack_run.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/config/load_config.h"
#include "common/log/log.h"
#include "common/outbound/outbound_files.h"
#include "common/program_main.h"
#include "common/share/lock_region.h"
#include "common/text/format.h"
#include "pack/netmail_hop.h"
#include "pack/netmail_message.h"
#include "pack/netmail_packet.h"
#include "pack/pack_outbound.h"

namespace tw::pack {
namespace {

// A stored message is read whole; one larger than this is not netmail
// that a mailer would carry.
constexpr uint64_t kMaxStoredMessage = 4 * 1024 * 1024;
// The lock that keeps another packer (or a writer that locks) off the
// message while it is handled: the whole file.
constexpr uint32_t kWholeFile = 0x7FFFFFFF;

enum class Outcome { kSkipped, kPacked, kAttached, kLeft };

struct Counts {
  int packed = 0, attached = 0, left = 0, problems = 0;
};

long LeadingNumber(const std::string& name) {
  long value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    value = std::min(value * 10 + (c - '0'), 0x7FFFFFFFL);
  }
  return value;
}

const char* FlavourWord(char flavour) {
  switch (flavour) {
    case 'C': return "crash";
    case 'H': return "hold";
    case 'I': return "immediate";
    default: return "normal";
  }
}

Outcome Leave(Runtime& rt, const std::string& name, const std::string& why) {
  LogLine(rt, kSevError, {name, " not packed: ", why, "; left as it is"});
  return Outcome::kLeft;
}

// The routing file's lines for the attach: each file named in the subject,
// with "^" (delete after sending) for FLAGS KFS or "#" (truncate) for TFS.
std::string RoutingLines(const std::vector<std::string>& files, const Kludges& kludges) {
  const char* prefix = kludges.Flag("KFS") ? "^" : kludges.Flag("TFS") ? "#" : "";
  std::string lines;
  for (const std::string& file : files) {
    if (!lines.empty()) lines += "\r\n";
    lines += prefix + file;
  }
  return lines;
}

class Packer {
 public:
  explicit Packer(Runtime& rt) : rt_(rt), p_(rt.platform), cfg_(rt.cfg) {}

  Outcome PackOne(const std::string& name) {
    const std::string path = cfg_.netmailDir + name;
    Result<File> opened = p_.Open(path, OpenMode::kReadWrite);
    if (!opened.ok()) return Leave(rt_, name, std::string("it cannot be opened: ") + std::strerror(opened.err()));
    File& file = *opened;
    if (LockRegion(rt_, file, 0, kWholeFile) != 0) return Leave(rt_, name, "it is locked by another program");
    Outcome outcome = Handle(name, path, file);
    (void)UnlockRegion(rt_, file, 0, kWholeFile);
    return outcome;
  }

  int problems = 0;  // packed, but not marked as sent or deleted

 private:
  Outcome Handle(const std::string& name, const std::string& path, File& file) {
    Result<uint64_t> size = p_.Size(file);
    if (!size.ok()) return Leave(rt_, name, std::string("it cannot be read: ") + std::strerror(size.err()));
    if (*size > kMaxStoredMessage) return Leave(rt_, name, "it is larger than any netmail message");
    std::string bytes(static_cast<size_t>(*size), '\0');
    Result<size_t> got = p_.ReadAt(file, 0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    if (!got.ok()) return Leave(rt_, name, std::string("it cannot be read: ") + std::strerror(got.err()));
    bytes.resize(*got);

    std::optional<NetmailMessage> message = DecodeNetmail(bytes);
    if (!message) {
      return Leave(rt_, name, Format("its %u bytes are fewer than a stored message's header",
                                     static_cast<unsigned>(bytes.size())));
    }
    const uint16_t attribute = message->header.attribute;
    if (!WaitsForPacking(message->header)) {
      LogLine(rt_, kSevDebug, {name, Format(" is not for packing (attribute %04X)", attribute)});
      return Outcome::kSkipped;
    }
    Kludges kludges = ReadKludges(message->text);
    std::string problem;
    std::optional<NetmailRoute> route = RouteNetmail(*message, kludges, cfg_.addresses[0].zone, &problem);
    if (!route) return Leave(rt_, name, problem);
    const bool attach = (attribute & MSGATTR_FILE_ATTACHED) != 0;
    std::vector<std::string> files = AttachedFiles(message->header);
    if (attach) {
      if (files.empty()) return Leave(rt_, name, "its subject names no file to send");
      for (const std::string& f : files) {
        Result<FileInfo> info = p_.Stat(f);
        if (!info.ok() || !info->regular) return Leave(rt_, name, "the attached file " + f + " is not there");
      }
    }

    // A file attach travels only in a session with its destination
    // itself: its routing file names the files and nothing that a boss or
    // a hub could carry on by. A netmail message goes to the next system.
    const NetmailHop hop = attach ? NetmailHop{route->dest, route->flavour, NetmailHop::Way::kAttach}
                                  : ChooseHop(cfg_, *route);
    std::optional<OutboundPlace> place = PlaceFor(rt_, hop.to, hop.flavour);
    if (!place) return Leave(rt_, name, "there is no outbound directory");
    if (!MakePlace(rt_, *place)) return Leave(rt_, name, "its outbound directory cannot be made");
    BusyFile busy(rt_, place->busy);
    if (std::string why = busy.Take(); !why.empty()) return Leave(rt_, name, why);

    std::string to = FormatAddress(route->dest);
    if (SameAddress(hop.to, route->dest) == 0) to += " via " + FormatAddress(hop.to);
    std::string done;
    if (attach) {
      std::string lines = RoutingLines(files, kludges);
      if (AppendRoutingLine(rt_, place->routing, lines) != 0) {
        return Leave(rt_, name, "its routing file " + place->routing + " cannot be written");
      }
      done = to + ": " + (files.size() == 1 ? lines : Format("%u files", static_cast<unsigned>(files.size()))) +
             " added to " + place->routing;
    } else {
      std::vector<uint8_t> packet =
          NetmailPacket(*message, kludges, *route, PacketOrigin(cfg_, *route, hop.to), hop.to, p_.Now());
      std::string reason;
      if (AddPacketToFile(p_, packet, place->packet, cfg_.addresses[0].zone, &reason) ==
          PlainResult::kFailed) {
        return Leave(rt_, name, reason);
      }
      done = to + " (" + FlavourWord(hop.flavour) + ") packed into " + place->packet;
    }
    busy.Release();

    if (attribute & MSGATTR_KILL_SENT) {
      Status removed = p_.Remove(path);
      if (!removed.ok()) {
        ++problems;
        LogLine(rt_, kSevError, {name, " to ", done, ", but it could not be deleted: ", std::strerror(removed.err()),
                                 "; it will go again on the next run"});
      } else {
        LogLine(rt_, kSevProgress, {name, " to ", done, ", deleted"});
      }
    } else {
      StoredMessageHeader marked = message->header;
      marked.attribute = static_cast<uint16_t>(attribute | MSGATTR_SENT);
      auto encoded = EncodeStoredHeader(marked);
      std::span<const uint8_t> word(encoded.data() + kStoredAttributeOffset, 2);
      Status written = p_.WriteAt(file, kStoredAttributeOffset, word);
      if (written.ok()) written = p_.Sync(file);
      if (!written.ok()) {
        ++problems;
        LogLine(rt_, kSevError, {name, " to ", done, ", but it could not be marked sent: ",
                                 std::strerror(written.err()), "; it will go again on the next run"});
      } else {
        LogLine(rt_, kSevProgress, {name, " to ", done, ", marked sent"});
      }
    }
    return attach ? Outcome::kAttached : Outcome::kPacked;
  }

  Runtime& rt_;
  Platform& p_;
  Config& cfg_;
};

int End(Runtime& rt, int code) {
  LogLine(rt, kSevProgress, {Format("End, %s rc=%d", kProgramName, code)});
  return code;
}

// The settings without which nothing can be packed; each one missing is logged.
bool Configured(Runtime& rt) {
  bool ok = true;
  auto need = [&](bool there, const char* what) {
    if (there) return;
    LogLine(rt, kSevError, {"Config error: no ", what});
    Print(rt, Format("Config error: no %s\r\n", what));
    ok = false;
  };
  need(!rt.cfg.netmailDir.empty(), "Netmail directory");
  need(!rt.cfg.outboundDir.empty(), "Outbound directory");
  need(rt.cfg.addresses[0].zone > 0, "Primary address");
  return ok;
}

}  // namespace

int RunPack(Runtime& rt, int argc, const char* const* argv) {
  Print(rt, Format("%s - netmail packer\r\n", kProgramName));
  int loaded = 0;
  try {
    loaded = LoadConfig(rt, argc, argv);
  } catch (const ProgramExit&) {
    return End(rt, kExitConfig);  // the reason is told on the console
  }
  if (loaded != 0) return End(rt, kExitVersion);
  LogLine(rt, kSevProgress, {"Start, ", kProgramName});
  if (!Configured(rt)) return End(rt, kExitConfig);

  std::vector<std::string> names = rt.platform.FindFiles(rt.cfg.netmailDir, "*.MSG");
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    long na = LeadingNumber(a), nb = LeadingNumber(b);
    return na != nb ? na < nb : a < b;
  });

  Counts counts;
  Packer packer(rt);
  for (const std::string& name : names) {
    switch (packer.PackOne(name)) {
      case Outcome::kPacked: ++counts.packed; break;
      case Outcome::kAttached: ++counts.attached; break;
      case Outcome::kLeft: ++counts.left; break;
      case Outcome::kSkipped: break;
    }
  }
  std::string summary = Format("%d packed, %d attached, %d left", counts.packed, counts.attached, counts.left);
  LogLine(rt, kSevProgress, {summary});
  Print(rt, summary + ".\r\n");
  return End(rt, counts.left > 0 || packer.problems > 0 ? kExitLeft : kExitDone);
}

}  // namespace tw::pack
