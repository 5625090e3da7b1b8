#include "scan/announce_left.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "common/log/log.h"
#include "common/msgfile/stored_message.h"
#include "common/outbound/busy_file.h"
#include "common/outbound/outbound_files.h"
#include "common/text/ascii_case.h"
#include "scan/scan_steps.h"
#include "scan/send_attach.h"

namespace tw::scan {
namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

// The last component of a path as a routing line or a subject writes it
// (either kind of slash), upper-cased.
std::string LastComponent(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  return Upper(std::string(cut == std::string_view::npos ? path : path.substr(cut + 1)));
}

bool IsWeekdayCode(char a, char b) {
  for (int day = 0; day < 7; ++day) {
    const char* code = WeekdayCode(day);
    if (AsciiUpper(a) == code[0] && AsciiUpper(b) == code[1]) return true;
  }
  return false;
}

struct LeftFile {
  std::string name;
  std::string path;
  int64_t mtime = 0;
};

// The files of base the scan names for the hub, not empty, oldest first.
std::vector<LeftFile> FilesFor(Platform& p, const std::string& base, const std::string& stem, bool plainToo) {
  std::vector<LeftFile> found;
  for (const std::string& name : p.FindFiles(base + "/", stem + ".*")) {
    if (name.size() != stem.size() + 4 || !SameIgnoringCase(std::string_view(name).substr(0, stem.size()), stem)) {
      continue;
    }
    const char* ext = name.c_str() + stem.size() + 1;
    const bool bundle = IsWeekdayCode(ext[0], ext[1]) && ext[2] >= '0' && ext[2] <= '9';
    const bool plain = plainToo && SameIgnoringCase(ext, "PKT");
    if (!bundle && !plain) continue;
    LeftFile file{name, base + "/" + name, 0};
    Result<FileInfo> info = p.Stat(file.path);
    // An empty one was sent and cut to nothing by the mailer.
    if (!info.ok() || !info->regular || info->size == 0) continue;
    file.mtime = info->mtime;
    found.push_back(std::move(file));
  }
  std::sort(found.begin(), found.end(), [](const LeftFile& a, const LeftFile& b) {
    return a.mtime != b.mtime ? a.mtime < b.mtime : a.name < b.name;
  });
  return found;
}

std::string ReadAll(Platform& p, const std::string& path) {
  std::string text;
  Result<File> file = p.Open(path, OpenMode::kRead);
  if (!file.ok()) return text;
  Result<uint64_t> size = p.Size(*file);
  if (!size.ok()) return text;
  text.resize(static_cast<size_t>(*size));
  Result<size_t> got = p.ReadAt(*file, 0, std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()));
  text.resize(got.ok() ? *got : 0);
  return text;
}

// The files the node's routing files still have the mailer send, by last
// component upper-cased: '~' and '!' mark lines already done.
std::set<std::string> RoutedNames(Platform& p, const std::string& base, const HubEntry& hub) {
  std::set<std::string> names;
  for (char flavour : {'F', 'C', 'H', 'I'}) {
    HubEntry as = hub;
    as.MailTy = flavour;
    std::string text = ReadAll(p, p.ResolveCase(RoutingFileName(base, as)));
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find_first_of("\r\n", at);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + at, end - at);
      at = end + 1;
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
      if (line.empty() || line.front() == '~' || line.front() == '!') continue;
      if (line.front() == '^' || line.front() == '#' || line.front() == '-' || line.front() == '@') line.remove_prefix(1);
      names.insert(LastComponent(line));
    }
  }
  return names;
}

// The files that file-attach messages in dir send, by last component
// upper-cased.
std::set<std::string> AttachedNames(Platform& p, const std::string& dir) {
  std::set<std::string> names;
  for (const std::string& name : p.FindFiles(dir, "*.MSG")) {
    Result<File> file = p.Open(dir + name, OpenMode::kRead);
    if (!file.ok()) continue;
    std::array<uint8_t, kStoredHeaderSize> head{};
    Result<size_t> got = p.ReadAt(*file, 0, head);
    if (!got.ok() || *got != head.size()) continue;
    StoredMessageHeader header = DecodeStoredHeader(head);
    if (!(header.attribute & MSGATTR_FILE_ATTACHED)) continue;
    std::string_view subject = header.subject;
    size_t at = 0;
    while (at < subject.size()) {
      size_t end = subject.find(' ', at);
      if (end == std::string_view::npos) end = subject.size();
      if (end > at) names.insert(LastComponent(subject.substr(at, end - at)));
      at = end + 1;
    }
  }
  return names;
}

}  // namespace

std::vector<std::string> BundlesOf(ScanRun& run, int hub, Mailer mailer) {
  std::vector<std::string> paths;
  Platform& p = run.platform();
  const Config& cfg = run.cfg();
  const HubEntry& entry = cfg.hubs[hub];
  std::optional<std::string> base = BaseDirectory(cfg, entry, mailer);
  if (!base) return paths;
  if (mailer == Mailer::kDBridge) {
    std::optional<std::string> queue = QueueName(entry);
    if (queue && p.Exists(*base + "/" + *queue)) paths.push_back(*base + "/" + *queue);
    return paths;
  }
  for (const LeftFile& file : FilesFor(p, *base, ArcmailStem(cfg.addresses[0], entry.HubAdd), false)) {
    paths.push_back(file.path);
  }
  return paths;
}

int AnnounceInRoutingFile(ScanRun& run, const std::string& routing, const std::string& bundle) {
  const bool existed = run.platform().Exists(routing);
  if (AppendRoutingLine(run.rt, routing, "^" + bundle) != 0) return 1;
  run.syncs.AddFile(routing);
  if (!existed) run.syncs.AddDirectoryOf(routing);
  return 0;
}

int AnnounceLeftBundles(ScanRun& run, Mailer mailer) {
  if (mailer != Mailer::kBinkleyTerm && mailer != Mailer::kFrontDoor) return 0;
  Platform& p = run.platform();
  const Config& cfg = run.cfg();
  const int hubs = std::min(cfg.hubCount, kMaxHubs);
  std::set<std::string> looked;  // base and stem: hubs of one address share their files
  std::optional<std::set<std::string>> attached;
  int rc = 0;
  for (int hub = 0; hub < hubs; ++hub) {
    const HubEntry& entry = cfg.hubs[hub];
    std::optional<std::string> base = BaseDirectory(cfg, entry, mailer);
    if (!base) continue;
    const std::string stem = ArcmailStem(cfg.addresses[0], entry.HubAdd);
    if (!looked.insert(*base + "/" + stem).second) continue;
    std::vector<LeftFile> files = FilesFor(p, *base, stem, mailer == Mailer::kFrontDoor);
    if (files.empty()) continue;

    if (mailer == Mailer::kFrontDoor) {
      if (!attached) attached = AttachedNames(p, cfg.netmailDir);
      for (const LeftFile& file : files) {
        if (attached->count(Upper(file.name)) != 0) continue;
        LogLine(run.rt, kSevProgress, {"Bundle ", file.path, " of an earlier run had no file attach; one is made"});
        Print(run.rt, "Creating file attach.\r\n");
        if (WriteFileAttach(run, hub, file.path) == 0) attached->insert(Upper(file.name));
      }
      continue;
    }

    // BinkleyTerm: the node's routing files are read and added to only
    // while its busy file is held.
    BusyFile busy(run.rt, BusyFileName(*base, entry.HubAdd.net, entry.HubAdd.node));
    if (std::string why = busy.Take(); !why.empty()) {
      LogLine(run.rt, kSevDebug, {"Bundles of ", *base, "/", stem, " not looked at: ", why});
      continue;
    }
    std::set<std::string> routed = RoutedNames(p, *base, entry);
    const std::string routing = RoutingFileName(*base, entry);
    for (const LeftFile& file : files) {
      if (routed.count(Upper(file.name)) != 0) continue;
      if (AnnounceInRoutingFile(run, routing, file.path) != 0) {
        rc = 1;
        break;
      }
      LogLine(run.rt, kSevProgress,
              {"Bundle ", file.path, " of an earlier run had no routing line; added to ", routing});
    }
  }
  return rc;
}

}  // namespace tw::scan
