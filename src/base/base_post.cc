// post: a message appended the way the board appends one written on it,
// by the tosser's own writer and under its locks.

#include <string>

#include "base/base_run.h"
#include "base/conference_files.h"
#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/msgfile/message_date.h"
#include "common/msgfile/netmail_subject.h"
#include "common/packet/packet_reader.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"

namespace tw::base {
namespace {

// A text file given with --file is read up to this many bytes: more than
// a message holds even when every line end is a CR LF that becomes one CR,
// so a longer file is told apart without reading it all.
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
  std::string path = BaseFileName(rt.cfg.messageDir, conference, BaseFile::kIdx);
  Result<File> made = rt.platform.Open(path, OpenMode::kCreateNew);
  if (made.ok() || made.err() == EEXIST) return true;
  Print(rt, "Unable to create " + path + ": " + made.status().what() + "\n");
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

int PostMessage(Runtime& rt, const BaseRequest& request, std::ostream& err) {
  std::string text;
  if (request.text) {
    text = *request.text;
  } else {
    std::optional<std::string> read = ReadTextFile(rt, *request.file, err);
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

  // The writer works on an area of the configuration: this conference.
  Config& cfg = rt.cfg;
  cfg.areas[0] = AreaEntry{};
  cfg.areas[0].conference = static_cast<int16_t>(request.conference);
  cfg.areas[0].areatype = AREA_STYLE_TW;
  cfg.areaCount = 1;

  toss::TossRun run(rt);
  run.route.currentArea = 0;
  run.msg.date = PacketDateNow(rt.platform);
  run.msg.from = request.from;
  run.msg.to = request.to;
  run.msg.subject = request.subject;
  run.msg.attribute = request.isPrivate ? 1 : 0;
  run.msg.text = text;

  int32_t number = 0;
  int rc = -1;
  try {
    rc = toss::WriteLocalBaseMessage(run, request.killSent, &number);
  } catch (const toss::EndRun&) {
    rc = -1;  // a pointer file without a record: logged
  }
  toss::CloseMessageBase(run);
  if (rc != 0) {
    Print(rt, Format("Nothing posted in conference %d (see the log).\n", request.conference));
    return kExitFailed;
  }
  if (run.base.syncFailed) {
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

int CreateConference(Runtime& rt, const BaseRequest& request) {
  const bool there = rt.platform.Exists(FindBaseFile(rt, request.conference, BaseFile::kPtr)) &&
                     rt.platform.Exists(FindBaseFile(rt, request.conference, BaseFile::kDat)) &&
                     rt.platform.Exists(FindBaseFile(rt, request.conference, BaseFile::kIdx));
  if (!EnsureConference(rt, request.conference)) return kExitFailed;
  if (there) Print(rt, Format("Conference %d is there already.\n", request.conference));
  return kExitDone;
}

}  // namespace tw::base
