#include "common/config/load_config.h"

#include <climits>
#include <optional>
#include <string_view>
#include <vector>

#include "common/log/log.h"
#include "common/text/ascii_case.h"
#include "common/text/format.h"
#include "common/text/text_lines.h"

namespace tw {
namespace {

// The reader's buffer holds 255 characters; longer lines come in pieces.
constexpr size_t kMaxLine = 255;

constexpr std::string_view kBlanks = " \t";  // between a keyword and its word
constexpr std::string_view kSpace = " ";     // between the fields of TITLE, Origin, Area, Hub

// The fields of line separated by runs of delimiters; the first is the
// keyword itself.
std::vector<std::string_view> SplitFields(std::string_view line, std::string_view delimiters) {
  std::vector<std::string_view> fields;
  size_t at = 0;
  while ((at = line.find_first_not_of(delimiters, at)) != std::string_view::npos) {
    size_t end = line.find_first_of(delimiters, at);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

// The word after the keyword, when the line has one.
std::optional<std::string_view> Word(std::string_view line) {
  std::vector<std::string_view> fields = SplitFields(line, kBlanks);
  if (fields.size() < 2) return std::nullopt;
  return fields[1];
}

// A decimal number like atoi, but held wide and clamped instead of wrapped:
// an area position of 65537 is no area, not area 1.
int ParsePosition(std::string_view text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT_MAX / 10) value = INT_MAX / 10;
  }
  return static_cast<int>(negative ? -value : value);
}

// Length of the signed decimal number at the start of text (blanks before
// it included), 0 when there is none.
size_t NumberLength(std::string_view text) {
  size_t i = text.find_first_not_of(" \t");
  if (i == std::string_view::npos) return 0;
  if (text[i] == '-' || text[i] == '+') ++i;
  size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i == digits ? 0 : i;
}

void ToUpper(std::string& text) {
  for (char& c : text) c = AsciiUpper(c);
}

// Keeps at most width characters of text; a cut is logged with the line.
std::string FitText(Runtime& rt, std::string_view text, size_t width, std::string_view line) {
  if (text.size() <= width) return std::string(text);
  LogLine(rt, kSevError,
          {Format("Configuration text too long, cut to %d characters: ", static_cast<int>(width)), line});
  return std::string(text.substr(0, width));
}

void ReadAka(Runtime& rt, std::string_view line) {
  Config& cfg = rt.cfg;
  if (cfg.akaCount >= kMaxAkas) {
    LogRaw(rt, Format("Maximum %d Addresses, skipping\n", kMaxAddresses));
    return;
  }
  std::optional<std::string_view> word = Word(line);
  if (!word) return;
  ++cfg.akaCount;
  ScanAddress(*word, cfg.addresses[cfg.akaCount]);
}

void ReadPrimary(Runtime& rt, std::string_view line) {
  // A domain after '@' stops the scan; it is not kept.
  if (auto word = Word(line)) ScanAddress(*word, rt.cfg.addresses[0]);
}

// Sysop and Alias: everything from the seventh character on, blanks included.
void ReadName(Runtime& rt, std::string_view line, std::string& name) {
  if (line.size() < 6) return;
  name = FitText(rt, line.substr(6), kNameWidth, line);
}

void ReadSysop(Runtime& rt, std::string_view line) { ReadName(rt, line, rt.cfg.sysopName); }
void ReadAlias(Runtime& rt, std::string_view line) { ReadName(rt, line, rt.cfg.aliasName); }
void ReadTranslate(Runtime& rt, std::string_view) { rt.cfg.translateNames = true; }

// Directory and file names are kept exactly as written: names on this
// system are case-sensitive, and a shortened path would name another file.
void ReadWordInto(std::string_view line, std::string& setting) {
  if (auto word = Word(line)) setting = std::string(*word);
}

// The four directories are used as plain prefixes of file names, so each
// gets the separator behind it when the line does not end with one:
// "Inbound /var/spool/in" must not make "/var/spool/inb5a0055f0.pkt".
void ReadDirectoryInto(std::string_view line, std::string& setting) {
  ReadWordInto(line, setting);
  if (!setting.empty() && setting.back() != '/') setting += '/';
}

void ReadNetmail(Runtime& rt, std::string_view line) { ReadDirectoryInto(line, rt.cfg.netmailDir); }
void ReadOutbound(Runtime& rt, std::string_view line) { ReadDirectoryInto(line, rt.cfg.outboundDir); }
void ReadInbound(Runtime& rt, std::string_view line) { ReadDirectoryInto(line, rt.cfg.inboundDir); }
void ReadTarnwick(Runtime& rt, std::string_view line) { ReadDirectoryInto(line, rt.cfg.messageDir); }
void ReadTossStat(Runtime& rt, std::string_view line) { ReadWordInto(line, rt.cfg.tossStatFile); }

// TITLE and Origin: "<keyword> <n> <text>". The text starts one blank after
// the number; further blanks belong to it, trailing blanks do not.
struct NumberedText {
  int position = 0;
  std::string text;
};

std::optional<NumberedText> ReadNumberedText(std::string_view line) {
  size_t at = line.find(' ');
  if (at == std::string_view::npos) return std::nullopt;
  at = line.find_first_not_of(kSpace, at);
  if (at == std::string_view::npos) return std::nullopt;
  size_t end = line.find(' ', at);
  NumberedText result;
  result.position = ParsePosition(line.substr(at, end == std::string_view::npos ? end : end - at));
  if (end != std::string_view::npos) result.text = std::string(line.substr(end + 1));
  TrimTrailingSpaces(result.text);
  return result;
}

// Area positions are 1-based; a TITLE or Origin may come ahead of its Area.
AreaEntry* AreaAt(Config& cfg, int position) {
  if (position < 1 || position > kMaxAreas) return nullptr;
  return &cfg.areas[static_cast<size_t>(position - 1)];
}

void ReadTitle(Runtime& rt, std::string_view line) {
  auto numbered = ReadNumberedText(line);
  if (!numbered || numbered->text.empty()) return;
  if (AreaEntry* area = AreaAt(rt.cfg, numbered->position)) area->title = std::move(numbered->text);
}

void ReadOrigin(Runtime& rt, std::string_view line) {
  auto numbered = ReadNumberedText(line);
  if (!numbered) return;
  if (numbered->position == 0) {
    rt.cfg.defaultOrigin = FitText(rt, numbered->text, kOriginWidth, line);
    return;
  }
  if (numbered->text.empty()) return;
  if (AreaEntry* area = AreaAt(rt.cfg, numbered->position)) area->origin = std::move(numbered->text);
}

int FindHub(const Config& cfg, std::string_view name) {
  for (int i = 0; i < cfg.hubCount; ++i)
    if (SameIgnoringCase(cfg.hubs[static_cast<size_t>(i)].name, name)) return i;
  return -1;
}

void ReadArea(Runtime& rt, std::string_view line) {
  Config& cfg = rt.cfg;
  if (cfg.areaCount >= kMaxAreas) {
    LogLine(rt, kSevError, {"Exceeded Maximum number of Areas allowed"});
    return;
  }
  AreaEntry& area = cfg.areas[static_cast<size_t>(cfg.areaCount++)];
  std::vector<std::string_view> fields = SplitFields(line, kSpace);
  auto field = [&](size_t i) -> std::optional<std::string_view> {
    if (i < fields.size()) return fields[i];
    return std::nullopt;
  };
  if (auto f = field(1)) area.areatype = ParseUInt16(*f);
  if (auto f = field(2)) area.duptag = ParseInt16(*f);

  int kind = area.kind();
  if (kind < 2 || kind > 7) {
    Print(rt, "Unknown mail type");
    LogLine(rt, kSevError, {"Unknown mail type "});
    return;
  }
  bool inBase = (kind & AREA_STYLE_TW) != 0;
  bool inMsgFiles = (kind & AREA_STYLE_MSG) != 0;
  size_t next = 3;
  if (inBase) {
    if (auto f = field(next)) area.conference = ParseInt16(*f);
    ++next;
  } else if (kind & AREA_NETMAIL) {
    area.conference = 0;
  }
  if (inMsgFiles) {
    if (auto f = field(next)) area.msgDirectory = std::string(*f);
    ++next;
  }
  if (auto f = field(next)) area.tag = std::string(*f);
  ++next;

  // The duplicates area takes no hub; the test is made on the tag as
  // written, before it is upper-cased.
  bool echomail = (kind & AREA_NETMAIL) == 0;
  if (echomail && area.tag && area.tag->substr(0, 10) != "DUPLICATES") {
    if (auto hubName = field(next)) {
      int hub = FindHub(cfg, *hubName);
      if (hub >= 0) {
        area.hubs[0] = static_cast<int16_t>(hub);
      } else if (kind == 2) {
        LogLine(rt, kSevError, {*hubName, " may not be a valid hub!"});
        Print(rt, Format("%s MAY BE AN INVALID HUB FOR AREA\r\n", std::string(*hubName).c_str()));
      }
    }
  }
  if (area.tag) ToUpper(*area.tag);
}

void ReadHub(Runtime& rt, std::string_view line) {
  Config& cfg = rt.cfg;
  if (cfg.hubCount >= kMaxHubs) {
    LogLine(rt, kSevError, {"Exceeded Maximum number of Hubs allowed"});
    return;
  }
  std::vector<std::string_view> fields = SplitFields(line, kSpace);
  if (fields.size() < 2) return;  // a hub without a name could never be used
  HubEntry& hub = cfg.hubs[static_cast<size_t>(cfg.hubCount++)];
  hub.name = FitText(rt, fields[1], kHubNameWidth, line);
  if (fields.size() > 2) ScanAddress(fields[2], hub.HubAdd);
  if (fields.size() > 3) hub.ArcTyp = fields[3][0];
  if (fields.size() > 4) hub.MailTy = fields[4][0];
  if (fields.size() > 5) ParseAddress(fields[5], hub.YourAdd);
}

void ReadSecure(Runtime& rt, std::string_view) { rt.cfg.secureMode = true; }

void ReadMailer(Runtime& rt, std::string_view line) {
  auto word = Word(line);
  if (!word) return;
  rt.cfg.mailerName = SameIgnoringCase(*word, "Front") ? "FrontDoor" : std::string(*word);
}

// "major.minor"; a part that is not a number leaves its field alone.
void ReadVersion(Runtime& rt, std::string_view line) {
  auto word = Word(line);
  if (!word) return;
  size_t length = NumberLength(*word);
  if (length == 0) return;
  rt.cfg.versionMajor = ParseInt16(*word);
  std::string_view rest = word->substr(length);
  if (rest.empty() || rest.front() != '.') return;
  rest.remove_prefix(1);
  if (NumberLength(rest) != 0) rt.cfg.versionMinor = ParseInt16(rest);
}

void ReadInt16(std::string_view line, int16_t& setting) {
  if (auto word = Word(line)) setting = ParseInt16(*word);
}

void ReadMaxLines(Runtime& rt, std::string_view line) { ReadInt16(line, rt.cfg.maxLines); }
void ReadMaxLineLen(Runtime& rt, std::string_view line) { ReadInt16(line, rt.cfg.maxLineLen); }
void ReadAbsLineLen(Runtime& rt, std::string_view line) { ReadInt16(line, rt.cfg.absLineLen); }

void ReadLockRetries(Runtime& rt, std::string_view line) {
  ReadInt16(line, rt.cfg.lockRetries);
  if (rt.cfg.lockRetries == 0) rt.cfg.lockRetries = 32767;
}

void ReadLockWait(Runtime& rt, std::string_view line) {
  if (auto word = Word(line)) rt.cfg.lockWait = ParseUInt16(*word);
}

// Kilobytes into a 16-bit byte count; 0 keeps what was there.
void ReadKilobytes(std::string_view line, uint16_t& setting) {
  auto word = Word(line);
  if (!word) return;
  uint16_t kilobytes = ParseUInt16(*word);
  if (kilobytes != 0) setting = static_cast<uint16_t>(kilobytes * 1024u);
}

void ReadBufferSize(Runtime& rt, std::string_view line) { ReadKilobytes(line, rt.cfg.bufferSize); }
void ReadMaxMessage(Runtime& rt, std::string_view line) { ReadKilobytes(line, rt.cfg.maxMessageSize); }

void ReadLogFile(Runtime& rt, std::string_view line) {
  auto word = Word(line);
  if (!word) return;
  rt.cfg.logFileName = std::string(*word);
  OpenLogFile(rt, rt.cfg.logFileName);
}

void Accept(Runtime&, std::string_view) {}

struct Keyword {
  std::string_view name;  // compared over its own length, case ignored
  void (*read)(Runtime& rt, std::string_view line);
};

// Tried in this order; the first keyword that starts the line wins, so any
// word beginning with "Hub" is a Hub line.
constexpr Keyword kKeywords[] = {
    {"Aka", ReadAka},
    {"Primary", ReadPrimary},
    {"Sysop", ReadSysop},
    {"Alias", ReadAlias},
    {"Translate", ReadTranslate},
    {"Netmail", ReadNetmail},
    {"TITLE", ReadTitle},
    {"Origin", ReadOrigin},
    {"Area", ReadArea},
    {"Outbound", ReadOutbound},
    {"Inbound", ReadInbound},
    {"Tarnwick", ReadTarnwick},
    {"TOSSSTAT", ReadTossStat},
    {"Hub", ReadHub},
    {"SECURE", ReadSecure},
    {"MAILER", ReadMailer},
    {"VERSION", ReadVersion},
    {"MAXLINES", ReadMaxLines},
    {"MAXLINELEN", ReadMaxLineLen},
    {"ABSLINELEN", ReadAbsLineLen},
    {"BADMSG", Accept},
    {"LOCKRETRIES", ReadLockRetries},
    {"LOCKWAIT", ReadLockWait},
    {"BUFFERSIZE", ReadBufferSize},
    {"MAXMESSAGE", ReadMaxMessage},
    {"BLACKHOLE", Accept},
    {"LOGFILE", ReadLogFile},
    {"WORK", Accept},
};

void ReadConfigLine(Runtime& rt, std::string_view line) {
  // A C reader sees the line only up to its first NUL.
  line = line.substr(0, line.find('\0'));
  if (line.empty() || line.front() == ';' || line.front() == ' ') return;
  for (const Keyword& keyword : kKeywords) {
    if (StartsIgnoringCase(line, keyword.name)) {
      keyword.read(rt, line);
      return;
    }
  }
  LogLine(rt, kSevProgress, {"Invalid configuration option: ", line});
}

void ParseSwitches(Config& cfg, Runtime& rt, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    if (SameIgnoringCase(arg, "-D")) {
      cfg.debugMode = true;
    } else if (SameIgnoringCase(arg, "-V")) {
      cfg.verboseDump = true;
    } else if (StartsIgnoringCase(arg, "-C")) {
      // "-C file" as well as "-Cfile": the usual shell habit of a blank
      // behind the switch must not silently mean the default file.
      if (arg.size() == 2 && i + 1 < argc) {
        ++i;
        cfg.configFileName = argv[i] != nullptr ? argv[i] : "";
      } else {
        cfg.configFileName = std::string(arg.substr(2));
      }
    } else if (StartsIgnoringCase(arg, "-H")) {
      cfg.optionH = true;
    } else if (StartsIgnoringCase(arg, "-T")) {
      cfg.optionT = true;
    } else if (StartsIgnoringCase(arg, "-U")) {
      cfg.optionU = true;
    } else if (StartsIgnoringCase(arg, "-R")) {
      cfg.optionR = true;
    } else {
      Print(rt, Format("Invalid command line argument: %s\r\n", std::string(arg).c_str()));
    }
  }
}

// The whole file, or nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(Platform& platform, const std::string& path) {
  auto info = platform.Stat(path);
  if (!info.ok() || info->directory) return std::nullopt;
  auto file = platform.Open(path, OpenMode::kRead);
  if (!file.ok()) return std::nullopt;
  auto size = platform.Size(*file);
  if (!size.ok()) return std::nullopt;
  std::string text(static_cast<size_t>(*size), '\0');
  auto got = platform.ReadAt(*file, 0, std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()));
  if (!got.ok()) return std::nullopt;
  text.resize(*got);
  return text;
}

std::string CommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += ' ';
    if (argv[i] != nullptr) line += argv[i];
  }
  return line;
}

}  // namespace

void TrimTrailingSpaces(std::string& text) {
  size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
}

void InitConfig(Config& cfg) {
  Config fresh;
  fresh.debugMode = cfg.debugMode;
  fresh.verboseDump = cfg.verboseDump;
  fresh.configFileName = std::move(cfg.configFileName);
  fresh.optionH = cfg.optionH;
  fresh.optionT = cfg.optionT;
  fresh.optionU = cfg.optionU;
  fresh.optionR = cfg.optionR;
  fresh.skipCommandLine = cfg.skipCommandLine;
  fresh.missingConfigIsNew = cfg.missingConfigIsNew;
  cfg = std::move(fresh);
}

int LoadConfig(Runtime& rt, int argc, const char* const* argv) {
  Config& cfg = rt.cfg;
  if (!cfg.skipCommandLine) ParseSwitches(cfg, rt, argc, argv);
  InitConfig(cfg);
  rt.log.file.Close();  // a log of an earlier reading: standard output until LOGFILE

  std::string path = rt.platform.ResolveCase(cfg.configFileName);
  if (!rt.platform.Exists(path) && cfg.missingConfigIsNew) return 0;
  std::optional<std::string> text = ReadWholeFile(rt.platform, path);
  if (!text) {
    Print(rt, Format("Unable to open configuration file %s.\r\n", cfg.configFileName.c_str()));
    throw ProgramExit{1};
  }
  for (const std::string& line : SplitTextLines(*text, kMaxLine)) ReadConfigLine(rt, line);

  if (cfg.versionMajor != kConfigVersion) {
    Print(rt, Format("This is not a Version %d Config File\r\n", kConfigVersion));
    LogLine(rt, kSevError, {"Wrong version configuration file"});
    return -1;
  }
  if (cfg.verboseDump) PrintConfigDump(rt);
  if (cfg.addresses[0].zone == -1) Print(rt, "\r\n*** Warning - no Primary Address defined! ***\r\n");
  ++cfg.akaCount;
  CopyAddress(cfg.addresses[static_cast<size_t>(cfg.akaCount)], cfg.addresses[0]);

  if (cfg.debugMode) LogLine(rt, kSevDebug, {CommandLine(argc, argv)});
  CheckSharing(rt);
  if (cfg.sharingEnabled) LogLine(rt, kSevDebug, {"File sharing enabled."});
  return 0;
}

}  // namespace tw
