/*
 * Turns the configuration model into the text of the control file and puts that text on disk in
 * place of the old one. Control starts in SaveConfigFile, which completes the directory names in
 * the shared model, has ConfigFileText build every line in memory, and only then touches files.
 * Each change to a file goes through SaveSteps, which asks BeforeStep first and then calls the
 * platform. The new text is written and synced under a temporary name, the old file gains its
 * backup name, and a rename makes the switch. Duplicate-check files are removed last, once the new
 * configuration is in place.
 */
#include "common/config/write_config.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "common/log/log.h"
#include "common/text/format.h"

namespace tw {
namespace {

constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The usual 24-character date text: "Sat Mar  7 14:03:09 2026".
std::string DateText(const LocalTime& now) {
  // Weekday counts from 0 and month from 1, so month 3 reads index 2, "Mar". A value out of range
  // falls back to the first name instead of reading past the table.
  int weekday = now.weekday >= 0 && now.weekday < 7 ? now.weekday : 0;
  int month = now.month >= 1 && now.month <= 12 ? now.month - 1 : 0;
  return Format("%s %s %2d %.2d:%.2d:%.2d %d", kWeekdays[weekday], kMonths[month], now.day, now.hour,
                now.minute, now.second, now.year);
}

// Collects the file in memory, adding the CR LF itself, so callers pass lines without an end.
class Lines {
 public:
  void Add(std::string line) {
    text_ += line;
    text_ += "\r\n";
  }
  // A comment block: the blank comment, the comment itself, the blank again.
  void Block(const char* comment) {
    Add(";");
    Add(comment);
    Add(";");
  }
  // Moves the text out rather than copying it, so it is called once, after the last Add.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

const char* kHubComment[] = {
    ";",
    "; Hub Definitions",
    "; ---------------",
    "; HUB name HubAdd ArcTyp MailTy YourAdd",
    ";",
    ";   name   - Name by which this Hub is referenced",
    ";   HubAdd - Network address of this hub",
    ";   ArcTyp - Compression : Z - ZIP",
    ";                          L - LZH",
    ";                          A - ARC (ARCA)",
    ";                          X - ARC (PKPAK)",
    ";                          P - PAK",
    ";                          R - ARJ",
    ";                          N - PKT",
    ";   MailTy - Flavour:      N - NORMAL",
    ";                          C - CRASH",
    ";                          I - IMMEDIATE",
    ";                          H - HOLD",
    ";",
};

// Writes one area as a label comment, its AREA line and, where set, ORIGIN and TITLE lines. The
// two style bits decide which fields follow duptag: both give conference, directory and tag; TW
// alone drops the directory; MSG alone drops the conference. The netmail bit changes the label and
// suppresses the hub name.
void AddArea(Lines& out, const Config& cfg, const AreaEntry& area, int number) {
  const std::string tag = area.tag.value_or("");
  const char* dir = area.msgDirectory.c_str();
  bool netmail = (area.areatype & AREA_NETMAIL) != 0;
  bool tw = (area.areatype & AREA_STYLE_TW) != 0;
  bool msg = (area.areatype & AREA_STYLE_MSG) != 0;
  std::string head = Format("AREA %u %2d", static_cast<unsigned>(area.areatype), area.duptag);
  std::string label;
  std::string line;
  if (tw && msg) {
    label = netmail ? "Dual TWMSG/*.MSG Netmail Area" : "Dual TWMSG/*.MSG Echomail";
    line = head + Format(" %2d %s %s", area.conference, dir, tag.c_str());
  } else if (tw) {
    label = netmail ? "TWMSG Netmail Area" : "TWMSG Echomail Area";
    line = head + Format(" %2d %s", area.conference, tag.c_str());
  } else if (msg) {
    label = netmail ? "*.MSG Netmail Area" : "*.MSG Echomail Area";
    line = head + Format(" %s %s", dir, tag.c_str());
  } else {
    // No style: only a file made by other means holds such an area. Its
    // line keeps its place, so the areas behind it keep their numbers.
    label = "Undefined mail type";
    line = head;
  }
  // The comparison covers the first ten characters, so "DUPLICATES2" is left without a hub as
  // well. A shorter tag is compared whole and simply differs.
  if (!netmail && (tw || msg) && tag.compare(0, 10, "DUPLICATES") != 0) {
    int hub = area.hubs[0];
    // An echo area without a hub has no name to write; its line ends there.
    if (hub >= 0 && hub < cfg.hubCount) line += " " + cfg.hubs[static_cast<size_t>(hub)].name;
  }
  out.Add(";" + std::string(47, ' ') + label);
  out.Add(line);
  // ORIGIN and TITLE refer to their area by its position among the AREA lines, not by its tag. The
  // origin is padded with blanks to 40 characters; a longer one is written in full.
  if (area.origin && !area.origin->empty()) out.Add(Format("ORIGIN %d %-40s", number, area.origin->c_str()));
  if (area.title && !area.title->empty()) out.Add(Format("TITLE %d %s", number, area.title->c_str()));
}

void TerminateDirectory(std::string& dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
}

}  // namespace

void TerminateDirectories(Config& cfg) {
  TerminateDirectory(cfg.netmailDir);
  TerminateDirectory(cfg.messageDir);
  TerminateDirectory(cfg.outboundDir);
  TerminateDirectory(cfg.inboundDir);
}

// Builds the lines from top to bottom without changing cfg. The order of the areas matters,
// because their ORIGIN and TITLE lines count them from 1.
std::string ConfigFileText(const Config& cfg, const LocalTime& now) {
  Lines out;
  out.Add(";");
  out.Add(Format(";Created by TWCONFIG %s on %s", kEditorVersionText, DateText(now).c_str()));
  out.Add(";");
  out.Block("; File to be used for logging");
  out.Add("LOGFILE " + cfg.logFileName);
  out.Block("; Version compatibility # of this control file");
  out.Add("VERSION 4.1");
  out.Block("; Name of Sysop for translation purposes");
  out.Add("SYSOP " + cfg.sysopName);
  if (!cfg.aliasName.empty()) out.Add("ALIAS " + cfg.aliasName);
  // TRANSLATE takes no value: the presence of the line is the setting, so nothing is written when
  // it is off.
  if (cfg.translateNames) out.Add("TRANSLATE");
  out.Add(";");
  out.Add(";Addresses");
  out.Add(";---------");
  const FtnAddress& primary = cfg.addresses[0];
  // A zone of -1 marks the primary address as not set. A comment then takes the place of the
  // Primary line, and the Aka lines still follow.
  if (primary.zone == -1) {
    out.Add("; *** NO PRIMARY ADDRESS HAS BEEN SPECIFIED! ***");
  } else {
    out.Add(Format("Primary %-26s ; Primary (default) address)", FormatAddress(primary).c_str()));
  }
  // akaCount includes the primary in slot 0, so a count of 3 makes the loop visit slots 1 and 2.
  int listed = std::min(cfg.akaCount, kMaxAddresses);
  for (int i = 1; i < listed; ++i) {
    const FtnAddress& aka = cfg.addresses[static_cast<size_t>(i)];
    // Skips entries equal to the primary, which include the copy that the reader appends;
    // otherwise each load and save would add another Aka line. The number in the comment is the
    // slot, so skipping slot 1 makes the first line say "Address 2".
    if (SameAddress(aka, primary)) continue;
    out.Add(Format("Aka %-26s ; Address %d", FormatAddress(aka).c_str(), i));
  }
  out.Block("; Default *ORIGIN line");
  out.Add("Origin 0 " + cfg.defaultOrigin);
  out.Block("; Type of Front-end mailer in use");
  out.Add("MAILER " + cfg.mailerName);
  out.Block("; Mailer's netmail directory");
  out.Add("NETMAIL " + cfg.netmailDir);
  out.Block("; Location of Tarnwick Message files");
  out.Add("TARNWICK " + cfg.messageDir);
  out.Block("; Root directory for Outbound Holding Area");
  out.Add("OUTBOUND " + cfg.outboundDir);
  out.Block("; Where mail files (*.MO? etc.) are received");
  out.Add("INBOUND " + cfg.inboundDir);
  out.Block("; File which contains toss statistics for TWFLAGS (optional)");
  out.Add("TOSSSTAT " + cfg.tossStatFile);
  for (const char* line : kHubComment) out.Add(line);
  // The smaller of count and table size bounds the loop, and a negative count writes no hubs.
  for (int i = 0; i < std::min(cfg.hubCount, kMaxHubs); ++i) {
    const HubEntry& hub = cfg.hubs[static_cast<size_t>(i)];
    out.Add(Format("HUB %-10s %-20s %c %c %-11s", hub.name.c_str(), FormatAddress(hub.HubAdd).c_str(), hub.ArcTyp,
                   hub.MailTy, FormatAddress(hub.YourAdd).c_str()));
  }
  out.Add(";");
  out.Add(";Area Definitions");
  out.Add(";----------------");
  out.Add(";AREA areatype duptag <type dependent information>");
  out.Add(";See manual for areatype definition.");
  // Areas are numbered from 1, since number 0 belongs to the default origin line above.
  for (int i = 0; i < std::min(cfg.areaCount, kMaxAreas); ++i) AddArea(out, cfg, cfg.areas[static_cast<size_t>(i)], i + 1);
  out.Block("; Number of file handles available for TWTS use");
  out.Add(Format("LOCKRETRIES %d", cfg.lockRetries));
  out.Add(Format("LOCKWAIT %u", static_cast<unsigned>(cfg.lockWait)));
  out.Block("; Size of file buffer (Kilobytes)");
  // The model holds bytes and the file kilobytes. The division drops any remainder: 32768 gives
  // 32, and 33000 gives 32 too.
  out.Add(Format("BUFFERSIZE %d", cfg.bufferSize / 1024));
  out.Block("; Maximum permissable message size (Kilobytes)");
  out.Add(Format("MAXMESSAGE %d", cfg.maxMessageSize / 1024));
  out.Block("; Maximum number of lines in input message");
  out.Add(Format("MAXLINES %d", cfg.maxLines));
  out.Add(Format("MAXLINELEN %d", cfg.maxLineLen));
  out.Add(Format("ABSLINELEN %d", cfg.absLineLen));
  out.Add(";");
  out.Add(";*** END OF FILE ***");
  return out.Take();
}

int OwnAddressCount(const Config& cfg) {
  // Clamping comes first, so a negative count gives 0 and a too large one stops at the table size.
  int count = std::clamp(cfg.akaCount, 0, kMaxAddresses);
  // The reader always appends its copy of the primary; without a Primary
  // and Aka line that copy is all there is, and the list is empty.
  if (count == 1 && cfg.addresses[0].zone == -1) return 0;
  return count;
}

std::string BackupFileName(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A dot counts as an extension only within the last path component: "conf.d/twts" has its dot at
  // 4 and its base at 7, so it becomes "conf.d/twts.bak".
  std::string backup = (dot == std::string::npos || dot < base) ? path + ".bak" : path.substr(0, dot) + ".bak";
  return backup == path ? path + ".bak" : backup;
}

std::string TemporaryFileName(const std::string& path) { return path + ".tmp"; }

Result<File> SaveSteps::Create(const std::string& path) {
  if (Status refused = BeforeStep(SaveStep::kCreate, path); !refused.ok()) return refused;
  return platform_.Open(path, OpenMode::kCreate);
}

Status SaveSteps::Write(File& file, std::string_view bytes) {
  // An open file carries no name here, so BeforeStep gets no path for a write or a file sync.
  if (Status refused = BeforeStep(SaveStep::kWrite, ""); !refused.ok()) return refused;
  return platform_.Write(file, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

Status SaveSteps::Sync(File& file) {
  if (Status refused = BeforeStep(SaveStep::kSync, ""); !refused.ok()) return refused;
  return platform_.Sync(file);
}

Status SaveSteps::Remove(const std::string& path) {
  if (Status refused = BeforeStep(SaveStep::kRemove, path); !refused.ok()) return refused;
  return platform_.Remove(path);
}

Status SaveSteps::Link(const std::string& from, const std::string& to) {
  if (Status refused = BeforeStep(SaveStep::kLink, to); !refused.ok()) return refused;
  Status linked = platform_.Link(from, to);
  if (linked.ok()) return linked;
  const int err = linked.err();
  // These four errors mean that a second name cannot be made here: links not permitted or not
  // supported, two different file systems, or too many links already. Any other error, such as an
  // existing target, is returned as it is.
  if (err != EPERM && err != ENOTSUP && err != EXDEV && err != EMLINK) return linked;
  // No second names here: a committed copy serves as the backup.
  auto in = platform_.Open(from, OpenMode::kRead);
  if (!in.ok()) return in.status();
  auto size = platform_.Size(*in);
  if (!size.ok()) return size.status();
  std::string bytes(static_cast<size_t>(*size), '\0');
  auto got = platform_.ReadAt(*in, 0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  if (!got.ok()) return got.status();
  // Keeps only the bytes that were read, so the copy gets no zero bytes at its end if the file has
  // shrunk since Size.
  bytes.resize(*got);
  // Creating only a new file keeps the rule of a real link, that an existing target is an error.
  auto out = platform_.Open(to, OpenMode::kCreateNew);
  if (!out.ok()) return out.status();
  Status written = platform_.Write(*out, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (written.ok()) written = platform_.Sync(*out);
  return written;
}

Status SaveSteps::Replace(const std::string& from, const std::string& to) {
  if (Status refused = BeforeStep(SaveStep::kReplace, to); !refused.ok()) return refused;
  return platform_.RenameReplace(from, to);
}

void SaveSteps::SyncDirectory(const std::string& path) {
  size_t slash = path.rfind('/');
  // "twts.cfg" gives ".", "/twts.cfg" gives "/", and "/etc/twts.cfg" gives "/etc".
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // By now the rename has been done, so a refusal or failure here is dropped and the save still
  // counts as successful.
  if (!BeforeStep(SaveStep::kSync, dir).ok()) return;
  auto opened = platform_.Open(dir, OpenMode::kRead);
  if (opened.ok()) (void)platform_.Sync(*opened);
}

Status SaveConfigFile(Runtime& rt, SaveSteps& steps, const std::string& path,
                      std::span<const int16_t> dupeRemovals) {
  Platform& platform = rt.platform;
  if (LogFileIsOpen(rt)) LogLine(rt, kSevProgress, {"Updating configuration file ", path, "."});
  // Changes the caller's model, and the added slashes stay even when the save fails later.
  // ConfigFileText and the CHECK file names below rely on them.
  TerminateDirectories(rt.cfg);
  const std::string text = ConfigFileText(rt.cfg, platform.Now());

  const std::string temporary = TemporaryFileName(path);
  Status status;
  {
    // The inner block ends the life of the file object before the temporary file is renamed or
    // removed.
    auto file = steps.Create(temporary);
    if (!file.ok()) return file.status();
    status = steps.Write(*file, text);
    if (status.ok()) status = steps.Sync(*file);
  }
  // Removes the temporary file and passes on the failure that led here; a failed removal does not
  // replace it.
  auto giveUp = [&](Status failed) {
    (void)steps.Remove(temporary);
    return failed;
  };
  if (!status.ok()) return giveUp(status);

  if (platform.Exists(path)) {
    const std::string backup = BackupFileName(path);
    if (platform.Exists(backup)) {
      // The old backup has to go first, because Link refuses a target that exists.
      if (Status removed = steps.Remove(backup); !removed.ok()) return giveUp(removed);
    }
    // Linking leaves path in place, so it names the old file right up to Replace. Moving the old
    // file away would leave a moment with no configuration at all.
    if (Status linked = steps.Link(path, backup); !linked.ok()) return giveUp(linked);
    if (LogFileIsOpen(rt)) LogLine(rt, kSevDebug, {path, " renamed as ", backup});
  }
  if (Status replaced = steps.Replace(temporary, path); !replaced.ok()) return giveUp(replaced);
  steps.SyncDirectory(path);

  // Runs only after the new file is in place. The numbers 3, 12, -1, 7 remove CHECK03.DUP and
  // CHECK12.DUP and stop there. A failed removal does not fail the save.
  for (int16_t number : dupeRemovals) {
    if (number < 0) break;
    std::string dupe = platform.ResolveCase(rt.cfg.messageDir + Format("CHECK%2.2d.DUP", number));
    if (platform.Exists(dupe)) (void)steps.Remove(dupe);
  }
  return Status();
}

}  // namespace tw
