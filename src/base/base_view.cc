// list and show: the records of a conference and one message's text, each
// read under the lock that every program of the suite takes for it.

#include <string>

#include "base/base_run.h"
#include "base/conference_files.h"
#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "common/text/format.h"

namespace tw::base {
namespace {

std::string FlagWords(const PointerRecord& r) {
  std::string words;
  auto add = [&](bool set, const char* word) {
    if (!set) return;
    if (!words.empty()) words += ' ';
    words += word;
  };
  add(r.netmail(), "netmail");
  add(r.sent(), "sent");
  add(r.Byte(ptr::kPrivate) != 0, "private");
  add((r.Byte(ptr::kKillSent) & 0x01) != 0, "kill-sent");
  return words.empty() ? "-" : words;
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
  Print(rt, Format("%6s  %-17s  %-30s  %-30s  %-40s  %s\n", "Msg", "Date", "From", "To", "Subject", "Flags"));
  int rc = kExitDone;
  for (uint32_t k = 0; k < count; ++k) {
    std::optional<PointerRecord> r = ReadPointerRecord(rt, *ptr, k);
    if (!r) {
      CouldNotRead(rt, k);
      rc = kExitFailed;
      continue;
    }
    Print(rt, Format("%6ld  %-17s  %-30s  %-30s  %-40s  %s\n", static_cast<long>(r->number()),
                     Printable(r->date()).c_str(), Printable(r->fromName()).c_str(),
                     Printable(r->toName()).c_str(), Printable(r->subject()).c_str(), FlagWords(*r).c_str()));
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

  Print(rt, Format("Message #%ld of conference %d\n", static_cast<long>(r->number()), request.conference));
  Print(rt, "Date:    " + Printable(r->date()) + "\n");
  Print(rt, "From:    " + Printable(r->fromName()) + "\n");
  Print(rt, "To:      " + Printable(r->toName()) + "\n");
  Print(rt, "Subject: " + Printable(r->subject()) + "\n");
  Print(rt, "Flags:   " + FlagWords(*r) + "\n");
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
