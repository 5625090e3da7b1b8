// Netmail written on the board, as stored messages for the mailer, and
// the stored-message copies that dual-style areas keep.
//
// A netmail message leaves with its whole destination, point included:
// the header's destination point and a TOPT line say which point of the
// node it is for, so that it reaches the point rather than its boss. Its
// text also begins with the INTL line (and FMPT when the board is a
// point), since mailers and trackers that read *.MSG files take zones
// and points from those lines rather than from the header.

#include "common/config/ftn_address.h"
#include "common/log/log.h"
#include "common/msgfile/addressing_lines.h"
#include "common/msgfile/message_date.h"
#include "common/msgfile/netmail_subject.h"
#include "common/text/format.h"
#include "scan/scan_steps.h"
#include "scan/scan_text.h"

namespace tw::scan {
namespace {

struct Addresses {
  FtnAddress dest{0, 0, 0, 0};
  FtnAddress orig{0, 0, 0, 0};
};

void LogProblems(ScanRun& run, const std::vector<std::string>& problems) {
  for (const std::string& p : problems) LogLine(run.rt, kSevError, {p});
}

StoredMessageHeader BaseHeader(ScanRun& run, const AreaEntry& area, const PointerRecord& record,
                               const Addresses& a) {
  const Config& cfg = run.cfg();
  bool translate = cfg.translateNames || (area.areatype & AOPT_FORCE_ALIAS);
  StoredMessageHeader h;
  h.from = TranslateName(cfg, translate, record.fromName());
  h.to = TranslateName(cfg, translate, record.toName());
  SetStoredAddresses(h, a.dest, a.orig);
  h.attribute = MSGATTR_LOCAL;
  if (record.Byte(ptr::kPrivate) & 0x01) h.attribute |= MSGATTR_PRIVATE;
  if (record.Byte(ptr::kKillSent) & 0x01) h.attribute |= MSGATTR_KILL_SENT;
  return h;
}

// The stored message: controlLines, then the text; and the log line.
int WriteStoredMessage(ScanRun& run, const StoredMessageHeader& h, const std::string& controlLines,
                       const std::string& text, const std::string& dir, std::string* created = nullptr) {
  std::string body = controlLines;
  body += text;
  body.push_back('\0');
  if (StoreMessageFile(run, dir, h, body, created) != 0) return 1;
  LogLine(run.rt, kSevProgress,
          {Format("Msg to %d:%d/%d from %d:%d/%d", static_cast<int16_t>(h.destZone),
                  static_cast<int16_t>(h.destNet), static_cast<int16_t>(h.destNode),
                  static_cast<int16_t>(h.origZone), static_cast<int16_t>(h.origNet),
                  static_cast<int16_t>(h.origNode))});
  return 0;
}

FtnAddress OwnAddress(const AreaEntry& area) {
  FtnAddress own{0, 0, 0, 0};
  ParseAddress(area.tag.value_or(""), own);
  return own;
}

// The destination that the subject names, its point included.
FtnAddress Destination(const NetmailSubject& s) {
  return FtnAddress{static_cast<int16_t>(s.zone), static_cast<int16_t>(s.net), static_cast<int16_t>(s.node),
                    static_cast<int16_t>(s.point)};
}

}  // namespace

int ExportNetmail(ScanRun& run, int place, const PointerRecord& record, const std::string& text,
                  std::string* created) {
  const AreaEntry& area = run.cfg().areas[static_cast<size_t>(place)];
  const int currentYear = run.platform().Now().year % 100;
  run.NoteMemory();

  const std::string stored = record.subject();
  NetmailSubject s = ParseNetmailSubject(stored);
  const long number = static_cast<long>(record.number());
  if (s.strayCharacter) {
    LogLine(run.rt, kSevError, {Format("Invalid Address Message #%ld: ", number), stored});
  }
  if (!s.valid) {
    LogLine(run.rt, kSevError, {Format("Invalid address Message $%ld: ", number), stored});
    return -1;
  }

  std::vector<std::string> problems;
  MessageDate date = CheckDate(record.date(), true, currentYear, problems);
  LogProblems(run, problems);

  Addresses a;
  a.dest = Destination(s);
  a.orig = OwnAddress(area);
  StoredMessageHeader h = BaseHeader(run, area, record, a);
  h.subject = s.subject;
  h.date = FtnDate(date);
  if (s.crash) h.attribute |= MSGATTR_CRASH;
  if (s.hold) h.attribute |= MSGATTR_HOLD;

  std::string lines;
  if (s.immediate) lines += "\x01" "FLAGS IMM\r";
  // An area address without a zone is in the primary zone; an INTL line
  // with zone 0 would name no zone at all.
  FtnAddress intlOrig = a.orig;
  if (intlOrig.zone <= 0) intlOrig.zone = run.cfg().addresses[0].zone;
  lines += AddressingLines(a.dest, intlOrig);
  return WriteStoredMessage(run, h, lines, text, run.cfg().netmailDir, created);
}

int CopyToAreaDirectory(ScanRun& run, int place, const PointerRecord& record,
                        const std::string& text) {
  const Config& cfg = run.cfg();
  const AreaEntry& area = cfg.areas[static_cast<size_t>(place)];
  Addresses a;
  int hub = area.hubs[0];
  if (hub >= 0 && hub < cfg.hubCount) {
    a.dest = cfg.hubs[static_cast<size_t>(hub)].HubAdd;
    a.orig = cfg.hubs[static_cast<size_t>(hub)].YourAdd;
  } else if (area.areatype & AREA_NETMAIL) {
    // A netmail area has no hub: the copy carries the addresses of the
    // export itself, the destination only when the subject names one.
    a.orig = OwnAddress(area);
    NetmailSubject s = ParseNetmailSubject(record.subject());
    if (s.valid) a.dest = Destination(s);
  }
  std::vector<std::string> problems;
  MessageDate date = CheckDate(record.date(), false, 0, problems);
  LogProblems(run, problems);

  StoredMessageHeader h = BaseHeader(run, area, record, a);
  h.subject = record.subject();
  h.date = FtnDate(date);
  return WriteStoredMessage(run, h, ToptLine(static_cast<int16_t>(h.destPoint)), text, area.msgDirectory);
}

}  // namespace tw::scan
