// post: a message appended the way the board appends one written on it,
// by the suite's one conference appender and under its locks.

#include <cerrno>
#include <cstring>
#include <string>

#include "base/base_run.h"
#include "base/conference_area.h"
#include "base/conference_files.h"
#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/msgbase/conference_appender.h"
#include "common/msgfile/message_date.h"
#include "common/msgfile/netmail_subject.h"
#include "common/packet/packet_reader.h"
#include "common/text/format.h"

namespace tw::base {
namespace {

// A text file given with --file, or the standard input, is read up to
// this many bytes: more than a message holds even when every line end is a
// CR LF that becomes one CR, so a longer text is told apart without
// reading it all.
constexpr size_t kReadLimit = 2 * kPackedTextMax + 2;

std::optional<std::string> ReadTextFile(Runtime& rt, const std::string& path, std::ostream& err) {
  Result<File> file = rt.platform.Open(path, OpenMode::kRead);
  if (!file.ok()) {
    err << "twbase: unable to read " << path << ": " << file.status().what() << "\n";
    return std::nullopt;
  }
  std::string bytes(kReadLimit, '\0');
  Result<size_t> got = rt.platform.ReadAt(*file, 0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
  if (!got.ok()) {
    err << "twbase: unable to read " << path << ": " << got.status().what() << "\n";
    return std::nullopt;
  }
  if (*got == kReadLimit) {
    err << "twbase: " << path << " holds more than a message can; nothing posted\n";
    return std::nullopt;
  }
  bytes.resize(*got);
  return bytes;
}

// The text on the standard input, as ReadTextFile reads a file.
std::optional<std::string> ReadTextInput(TextInput& input, bool pipedIn, std::ostream& err) {
  Result<std::string> read = input.Read(kReadLimit);
  if (!read.ok()) {
    err << "twbase: unable to read the text: " << read.status().what() << "\n";
    return std::nullopt;
  }
  if (read->size() == kReadLimit) {
    err << "twbase: the standard input holds more than a message can; nothing posted\n";
    return std::nullopt;
  }
  // A run from cron or a script without a text has an empty input, not
  // an empty message.
  if (pipedIn && read->empty()) {
    err << "twbase: no text on the standard input; give --text or --file (--text \"\" for an empty message)\n";
    return std::nullopt;
  }
  return std::move(*read);
}

// Line ends as the writer takes them: CR LF and LF become CR, and the
// text ends with one (the writer leaves the last byte of a text out of
// its count: that is the last line's end).
std::string BoardLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i] == '\n' ? '\r' : text[i]);
  }
  if (out.empty() || out.back() != '\r') out.push_back('\r');
  return out;
}

bool MakeEmptyIndex(Runtime& rt, int conference) {
  int err = CreateEmptyIndex(rt, conference);
  if (err == 0) return true;
  Print(rt, "Unable to create " + BaseFileName(rt.cfg.messageDir, conference, BaseFile::kIdx) + ": " +
                std::strerror(err) + "\n");
  return false;
}

// The conference's files as the writer needs them: a missing conference
// is made with its seed message and the empty index file that the board
// adds; a missing index file alone is made empty. False (told on the
// console) when only one of the pointer and data files is there, or when
// a file cannot be made.
bool EnsureConference(Runtime& rt, int conference) {
  Platform& p = rt.platform;
  const bool ptr = p.Exists(FindBaseFile(rt, conference, BaseFile::kPtr));
  const bool dat = p.Exists(FindBaseFile(rt, conference, BaseFile::kDat));
  const bool idx = p.Exists(FindBaseFile(rt, conference, BaseFile::kIdx));
  if (!ptr && !dat) {
    if (CreateSeedBase(rt, conference) != 0) {
      Print(rt, Format("Unable to create conference %d in %s.\n", conference, rt.cfg.messageDir.c_str()));
      return false;
    }
    if (!MakeEmptyIndex(rt, conference)) return false;
    Print(rt, Format("Conference %d created with its seed message.\n", conference));
    return true;
  }
  if (ptr != dat) {
    Print(rt, Format("%s is missing while %s is there; nothing posted.\n",
                     ShortName(conference, ptr ? BaseFile::kDat : BaseFile::kPtr).c_str(),
                     ShortName(conference, ptr ? BaseFile::kPtr : BaseFile::kDat).c_str()));
    return false;
  }
  if (!idx) {
    if (!MakeEmptyIndex(rt, conference)) return false;
    Print(rt, Format("(%s was missing; an empty one was made, as the board makes it)\n",
                     ShortName(conference, BaseFile::kIdx).c_str()));
  }
  return true;
}

std::string PacketDateNow(Platform& p) {
  LocalTime now = p.Now();
  MessageDate d;
  d.month = now.month;
  d.day = now.day;
  d.year = now.year % 100;
  d.hour = now.hour;
  d.minute = now.minute;
  d.second = now.second;
  return FtnDate(d);
}

}  // namespace

int PostMessage(Runtime& rt, const BaseRequest& request, TextInput& input, std::ostream& err) {
  if (!request.configFile.empty() && !request.create && AreaOfConference(rt.cfg, request.conference) == nullptr) {
    err << "twbase: no area of " << request.configFile << " is conference " << request.conference
        << "; nothing posted\n"
           "        (--create posts there all the same, making the conference when it is missing)\n";
    return kExitUsage;
  }
  std::string text;
  if (request.text) {
    text = *request.text;
  } else {
    std::optional<std::string> read = *request.file == "-" ? ReadTextInput(input, request.textPipedIn, err)
                                                           : ReadTextFile(rt, *request.file, err);
    if (!read) return kExitUsage;
    text = std::move(*read);
  }
  if (text.find('\0') != std::string::npos) {
    err << "twbase: the text holds a zero byte, which would end it there; nothing posted\n";
    return kExitUsage;
  }
  text = BoardLines(text);
  if (text.size() > kPackedTextMax) {
    err << "twbase: the text holds more than " << kPackedTextMax << " characters; nothing posted\n";
    return kExitUsage;
  }
  if (!request.echo && !ParseNetmailSubject(request.subject).valid) {
    err << "twbase: a netmail subject begins with its destination, such as \"<NM>C2:250/1 Meeting\";\n"
           "        give --echo for a message of an echomail conference\n";
    return kExitUsage;
  }

  if (!EnsureConference(rt, request.conference)) return kExitFailed;

  // The conference's files, opened as every writer opens them; what was
  // written through them is synced before the message counts as posted.
  File dat, ptr, idx;
  std::string datName, ptrName, idxName;
  const ConferenceFiles files{request.conference, dat, ptr, idx, datName, ptrName, idxName};
  AppendOutcome out;
  if (OpenConferenceFile(rt, request.conference, BaseFile::kDat, dat, datName) &&
      OpenConferenceFile(rt, request.conference, BaseFile::kPtr, ptr, ptrName) &&
      OpenConferenceFile(rt, request.conference, BaseFile::kIdx, idx, idxName)) {
    AppendRecord record;
    record.date = ConvertPacketDate(PacketDateNow(rt.platform));
    record.from = request.from;
    record.to = request.to;
    record.subject = request.subject;
    record.isPrivate = request.isPrivate;
    // Flags that make the scanner export it.
    record.netmail = 1;
    record.sent = 0;
    record.killSent = request.killSent ? 1 : 0;

    // The text goes in as written: nothing removed, no tossed-by line.
    ConvertInput in;
    in.text = text;
    in.cutPoint = text.size();
    in.keepControl = true;
    in.maxLines = rt.cfg.maxLines;
    in.maxLineLen = rt.cfg.maxLineLen;
    in.absLineLen = rt.cfg.absLineLen;
    out = ConferenceAppender(rt, files).Append(record, in);
  }
  const bool syncFailed = out.wrote && SyncConferenceFiles(rt, files) != 0;
  const int32_t number = out.lastNumber;
  if (!out.stored()) {
    Print(rt, Format("Nothing posted in conference %d (see the log).\n", request.conference));
    return kExitFailed;
  }
  if (syncFailed) {
    Print(rt, Format("Message #%ld posted in conference %d, but it could not be committed to the disk.\n",
                     static_cast<long>(number), request.conference));
    return kExitFailed;
  }
  if (LogFileIsOpen(rt)) {
    LogLine(rt, kSevProgress, {Format("Posted message #%ld in conference %d from ", static_cast<long>(number),
                                      request.conference),
                               request.from, " to ", request.to});
  }
  Print(rt, Format("Message #%ld posted in conference %d.\n", static_cast<long>(number), request.conference));
  return kExitDone;
}

namespace {

// One conference made when it is missing; true when it is whole afterwards.
bool CreateOne(Runtime& rt, int conference) {
  const bool there = rt.platform.Exists(FindBaseFile(rt, conference, BaseFile::kPtr)) &&
                     rt.platform.Exists(FindBaseFile(rt, conference, BaseFile::kDat)) &&
                     rt.platform.Exists(FindBaseFile(rt, conference, BaseFile::kIdx));
  if (!EnsureConference(rt, conference)) return false;
  if (there) Print(rt, Format("Conference %d is there already.\n", conference));
  return true;
}

int CreateAll(Runtime& rt, const BaseRequest& request) {
  Result<FileInfo> dir = rt.platform.Stat(rt.cfg.messageDir);
  if (!dir.ok() || !dir->directory) {
    Print(rt, Format("Unable to use the message directory %s: %s\n", rt.cfg.messageDir.c_str(),
                     std::strerror(dir.ok() ? ENOTDIR : dir.err())));
    return kExitFailed;
  }
  bool seen[256] = {};
  bool failed = false;
  int conferences = 0;
  for (int i = 0; i < rt.cfg.areaCount; ++i) {
    const AreaEntry& area = rt.cfg.areas[static_cast<size_t>(i)];
    if ((area.areatype & AREA_STYLE_TW) == 0 || area.conference < 1 || area.conference > 255) continue;
    if (seen[area.conference]) continue;
    seen[area.conference] = true;
    ++conferences;
    if (!CreateOne(rt, area.conference)) failed = true;
  }
  if (conferences == 0) {
    Print(rt, "No area of " + request.configFile + " is kept in the message base; nothing to create.\n");
  }
  return failed ? kExitFailed : kExitDone;
}

}  // namespace

int CreateConference(Runtime& rt, const BaseRequest& request) {
  if (request.all) return CreateAll(rt, request);
  return CreateOne(rt, request.conference) ? kExitDone : kExitFailed;
}

}  // namespace tw::base
