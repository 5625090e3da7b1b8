// Stored messages (*.MSG) in an area's own directory: the tossed
// message's header, created by the suite's one stored-message writer and
// synced before the packet that brought it may be deleted.

#include "common/log/log.h"
#include "common/msgfile/stored_writer.h"
#include "toss/toss_steps.h"

namespace tw::toss {

int WriteStoredMessage(TossRun& run) {
  Runtime& rt = run.rt;
  const AreaEntry& area = run.cfg().areas[run.route.currentArea];
  const InboundMessage& msg = run.msg;

  StoredMessageHeader header;
  header.from = msg.from;
  header.to = msg.to;
  header.subject = msg.subject;
  header.date = msg.date;
  header.destNode = msg.destNode;
  header.origNode = msg.origNode;
  header.cost = msg.cost;
  header.origNet = msg.origNet;
  header.destNet = msg.destNet;
  header.destZone = static_cast<uint16_t>(run.packetDestination.zone);
  header.origZone = static_cast<uint16_t>(run.messageOrigin.zone);
  header.attribute = static_cast<uint16_t>(((msg.attribute & 0x0001) ? MSGATTR_PRIVATE : 0) | MSGATTR_LOCAL);

  CreatedStoredMessage made =
      CreateStoredMessage(rt.platform, area.msgDirectory, header, msg.text,
                          run.lastStoredNumbers[static_cast<size_t>(run.route.currentArea)],
                          [&](const std::string& name) { LogLine(rt, kSevDebug, {"Opening *.MSG message ", name}); });
  switch (made.failure) {
    case CreatedStoredMessage::Failure::kNone:
      break;
    case CreatedStoredMessage::Failure::kOpen:
      ReportOpenProblem(rt, made.name, made.err);
      return -1;
    case CreatedStoredMessage::Failure::kWrite:
      // Removed again: the packet will bring it again.
      ReportWriteProblem(rt, made.name, made.err);
      return -1;
  }
  return 0;
}

}  // namespace tw::toss
