#include "scan/send_attach.h"

#include "common/log/log.h"
#include "common/msgfile/message_date.h"
#include "common/outbound/outbound_names.h"
#include "common/text/format.h"
#include "scan/scan_steps.h"

namespace tw::scan {

StoredMessageHeader FileAttachHeader(const HubEntry& hub, const std::string& path,
                                     const LocalTime& now) {
  StoredMessageHeader h;
  h.from = kProgramName;
  h.to = "Sysop";
  h.subject = path;
  MessageDate date{.month = now.month >= 1 && now.month <= 12 ? now.month : 1, .day = now.day,
                   .year = now.year % 100, .hour = now.hour, .minute = now.minute, .second = now.second};
  h.date = FtnDate(date);
  SetStoredAddresses(h, NodeOf(hub.HubAdd), NodeOf(hub.YourAdd));
  h.attribute = MSGATTR_PRIVATE | MSGATTR_FILE_ATTACHED | MSGATTR_KILL_SENT | MSGATTR_LOCAL;
  char flavour = FlavourOf(hub.MailTy);
  if (flavour == 'C') h.attribute |= MSGATTR_CRASH;
  if (flavour == 'H') h.attribute |= MSGATTR_HOLD;
  return h;
}

std::string FileAttachBody(const HubEntry& hub) {
  std::string body = Format("\x01INTL %i:%i/%i %i:%i/%i\r", hub.HubAdd.zone, hub.HubAdd.net,
                            hub.HubAdd.node, hub.YourAdd.zone, hub.YourAdd.net,
                            hub.YourAdd.node);
  body += Format("\x01" "FLAGS KFS%s\r", FlavourOf(hub.MailTy) == 'I' ? " IMM" : "");
  body.push_back('\0');
  return body;
}

int WriteFileAttach(ScanRun& run, int hub, const std::string& path) {
  if (path.size() > kStoredSubjectWidth - 1) {
    LogLine(run.rt, kSevError, {"File attach NOT created, path too long: ", path});
    return -1;
  }
  const HubEntry& entry = run.cfg().hubs[hub];
  StoredMessageHeader header = FileAttachHeader(entry, path, run.platform().Now());
  std::string name;
  if (StoreMessageFile(run, run.cfg().netmailDir, header, FileAttachBody(entry), &name) != 0) {
    throw ProgramExit{1};
  }
  run.NoteMemory();
  return 0;
}

}  // namespace tw::scan
