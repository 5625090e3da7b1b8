// list and show: the records of a conference and one message's text, each
// read under the lock that every program of the suite takes for it.

#include <string>

#include "base/base_run.h"
#include "base/conference_area.h"
#include "base/conference_files.h"
#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "common/text/format.h"

namespace tw::base {
namespace {

// The columns of list: narrow enough for a terminal of 80 columns (79
// characters, so no terminal wraps the line), or with every field whole.
struct Columns {
  int number, date, from, to, subject;
  FlagStyle flags;
};
constexpr Columns kNarrow{6, 8, 14, 12, 24, FlagStyle::kShort};
constexpr Columns kWide{6, 17, 30, 30, 40, FlagStyle::kWords};

// text shown safely and cut to width.
std::string Cell(std::string_view text, int width) {
  std::string shown = Printable(text);
  if (shown.size() > static_cast<size_t>(width)) shown.resize(static_cast<size_t>(width));
  return shown;
}

std::string ListLine(const Columns& c, const std::string& number, const std::string& date, const std::string& from,
                     const std::string& to, const std::string& subject, const std::string& flags) {
  const char* gap = c.flags == FlagStyle::kShort ? " " : "  ";
  return Format("%*s%s%-*s%s%-*s%s%-*s%s%-*s%s%s\n", c.number, number.c_str(), gap, c.date, date.c_str(), gap,
                c.from, from.c_str(), gap, c.to, to.c_str(), gap, c.subject, subject.c_str(), gap, flags.c_str());
}

// "Conference 5: echomail DEMO.CHAT" when a configuration was read.
void ShowArea(Runtime& rt, const BaseRequest& request) {
  if (request.configFile.empty()) return;
  const AreaEntry* area = AreaOfConference(rt.cfg, request.conference);
  Print(rt, Format("Conference %d: %s\n", request.conference,
                   area != nullptr ? AreaTitle(*area).c_str() : "no area of the configuration"));
}

// The pointer file, or none after telling why on the console.
std::optional<File> OpenPointerFile(Runtime& rt, int conference) {
  bool missing = false;
  std::optional<File> ptr = OpenBaseFile(rt, conference, BaseFile::kPtr, &missing);
  if (!ptr && missing) {
    Print(rt, Format("There is no conference %d in %s (no %s).\n", conference, rt.cfg.messageDir.c_str(),
                     ShortName(conference, BaseFile::kPtr).c_str()));
  }
  return ptr;
}

uint32_t RecordCount(Runtime& rt, File& ptr, uint64_t* size) {
  Result<uint64_t> got = rt.platform.Size(ptr);
  *size = got.ok() ? *got : 0;
  return static_cast<uint32_t>(std::min<uint64_t>(*size / kPointerRecordSize, UINT32_MAX));
}

void CouldNotRead(Runtime& rt, uint32_t k) {
  Print(rt, Format("Record %u could not be read.\n", k));
}

// The record whose message number is `number`: looked for where the
// numbers rising by one put it, then from the start. None when no record
// has it (told on the console).
std::optional<PointerRecord> FindRecord(Runtime& rt, File& ptr, uint32_t count, int32_t number,
                                        int conference) {
  std::optional<PointerRecord> first = ReadPointerRecord(rt, ptr, 0);
  if (first) {
    int64_t guess = int64_t{number} - first->number();
    if (guess >= 0 && guess < count) {
      std::optional<PointerRecord> r = ReadPointerRecord(rt, ptr, static_cast<uint32_t>(guess));
      if (r && r->number() == number) return r;
    }
  }
  for (uint32_t k = 0; k < count; ++k) {
    std::optional<PointerRecord> r = ReadPointerRecord(rt, ptr, k);
    if (r && r->number() == number) return r;
  }
  Print(rt, Format("There is no message #%ld in conference %d.\n", static_cast<long>(number), conference));
  return std::nullopt;
}

}  // namespace

int ListConference(Runtime& rt, const BaseRequest& request) {
  std::optional<File> ptr = OpenPointerFile(rt, request.conference);
  if (!ptr) return kExitFailed;
  uint64_t size = 0;
  const uint32_t count = RecordCount(rt, *ptr, &size);
  const Columns& c = request.wide ? kWide : kNarrow;
  const AreaEntry* area = AreaOfConference(rt.cfg, request.conference);
  ShowArea(rt, request);
  Print(rt, ListLine(c, "Msg", "Date", "From", "To", "Subject", "Flags"));
  int rc = kExitDone;
  for (uint32_t k = 0; k < count; ++k) {
    std::optional<PointerRecord> r = ReadPointerRecord(rt, *ptr, k);
    if (!r) {
      CouldNotRead(rt, k);
      rc = kExitFailed;
      continue;
    }
    Print(rt, ListLine(c, std::to_string(r->number()), Cell(r->date(), c.date), Cell(r->fromName(), c.from),
                       Cell(r->toName(), c.to), Cell(r->subject(), c.subject), RecordFlags(*r, area, c.flags)));
  }
  if (size % kPointerRecordSize != 0) {
    Print(rt, Format("(%u bytes behind the last whole record; twbase check tells more)\n",
                     static_cast<unsigned>(size % kPointerRecordSize)));
  }
  return rc;
}

int ShowMessage(Runtime& rt, const BaseRequest& request) {
  std::optional<File> ptr = OpenPointerFile(rt, request.conference);
  if (!ptr) return kExitFailed;
  uint64_t size = 0;
  const uint32_t count = RecordCount(rt, *ptr, &size);
  std::optional<PointerRecord> r = FindRecord(rt, *ptr, count, request.number, request.conference);
  if (!r) return kExitFailed;

  const AreaEntry* area = AreaOfConference(rt.cfg, request.conference);
  std::string where = Format("Message #%ld of conference %d", static_cast<long>(r->number()), request.conference);
  if (area != nullptr) where += " (" + AreaTitle(*area) + ")";
  Print(rt, where + "\n");
  Print(rt, "Date:    " + Printable(r->date()) + "\n");
  Print(rt, "From:    " + Printable(r->fromName()) + "\n");
  Print(rt, "To:      " + Printable(r->toName()) + "\n");
  Print(rt, "Subject: " + Printable(r->subject()) + "\n");
  Print(rt, "Flags:   " + RecordFlags(*r, area, FlagStyle::kWords) + "\n");
  Print(rt, Format("Blocks:  %u from block %u\n\n", r->blockCount(), r->firstBlock()));

  bool missing = false;
  std::optional<File> dat = OpenBaseFile(rt, request.conference, BaseFile::kDat, &missing);
  if (!dat) {
    if (missing) Print(rt, Format("(%s is missing: no text)\n", ShortName(request.conference, BaseFile::kDat).c_str()));
    return kExitFailed;
  }
  bool endedEarly = false;
  std::optional<std::string> text =
      ReadMessageText(rt, *dat, r->firstBlock(), r->blockCount(), LockPolicy::kWhenSharing, &endedEarly);
  if (!text) {
    Print(rt, "(the text could not be read)\n");
    return kExitFailed;
  }
  std::string shown;
  size_t start = 0;
  while (start <= text->size()) {
    size_t end = text->find(static_cast<char>(kLineEnd), start);
    if (end == std::string::npos) end = text->size();
    shown += Printable(std::string_view(*text).substr(start, end - start));
    if (end < text->size()) shown += '\n';
    start = end + 1;
  }
  if (!shown.empty() && shown.back() != '\n') shown += '\n';
  Print(rt, shown);
  if (endedEarly) Print(rt, "(the data file ends inside this message's blocks)\n");
  return endedEarly ? kExitFailed : kExitDone;
}

}  // namespace tw::base
