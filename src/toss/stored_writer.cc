// Stored messages (*.MSG) in an area's own directory.

#include <cerrno>
#include <climits>
#include <cstring>

#include "common/log/log.h"
#include "common/msgfile/stored_message.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"
#include "toss/write_problem.h"

namespace tw::toss {
namespace {

// The number at the start of a file name: its leading decimal digits, 0
// when there are none. Very long runs of digits stop growing at INT_MAX.
int LeadingNumber(std::string_view name) {
  long long value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') break;
    value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
  }
  return static_cast<int>(value);
}

bool NumberTaken(Runtime& rt, const std::string& dir, int number) {
  return rt.platform.Exists(rt.platform.ResolveCase(Format("%s%d.MSG", dir.c_str(), number)));
}

// The number for the next stored message of area: behind the highest one
// of the directory the first time, behind the last one written afterwards,
// passing over numbers whose files exist.
int NextStoredNumber(Runtime& rt, AreaEntry& area) {
  int number;
  if (area.lastMsgNumber == -1) {
    int highest = 0;
    for (const std::string& name : rt.platform.FindFiles(area.msgDirectory, "*.MSG")) {
      highest = std::max(highest, LeadingNumber(name));
    }
    number = highest == INT_MAX ? INT_MAX : highest + 1;
  } else {
    number = area.lastMsgNumber + 1;
    while (number < INT_MAX && NumberTaken(rt, area.msgDirectory, number)) ++number;
  }
  return number;
}

// The number is kept in the area's 16-bit field; one that does not fit
// there leaves the field unknown, so the next message looks at the
// directory again.
void RememberNumber(AreaEntry& area, int number) {
  area.lastMsgNumber = number <= INT16_MAX ? static_cast<int16_t>(number) : -1;
}

}  // namespace

int WriteStoredMessage(TossRun& run) {
  Runtime& rt = run.rt;
  AreaEntry& area = run.cfg().areas[run.route.currentArea];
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

  int number = NextStoredNumber(rt, area);
  std::string name;
  File file;
  for (;;) {
    RememberNumber(area, number);
    name = Format("%s%d.MSG", area.msgDirectory.c_str(), number);
    LogLine(rt, kSevDebug, {"Opening *.MSG message ", name});
    // Never over an existing file, even one made a moment ago by another
    // program: that number is passed over.
    auto opened = NumberTaken(rt, area.msgDirectory, number) ? Result<File>(Status::Error(EEXIST, name))
                                                             : rt.platform.Open(name, OpenMode::kCreateNew);
    if (opened.ok()) {
      file = std::move(*opened);
      break;
    }
    if (opened.err() != EEXIST || number == INT_MAX) {
      ReportOpenProblem(rt, name, opened.err());
      return -1;
    }
    ++number;
  }

  auto head = EncodeStoredHeader(header);
  Status done = rt.platform.WriteAt(file, 0, head);
  if (done.ok()) {
    done = rt.platform.WriteAt(file, head.size(),
                               std::span(reinterpret_cast<const uint8_t*>(msg.text.data()), msg.text.size()));
  }
  // On the disk before the packet that brought it may be deleted.
  if (done.ok()) done = rt.platform.Sync(file);
  file.Close();
  if (!done.ok()) {
    ReportWriteProblem(rt, name, done.err());
    // A half-written message is no message: the packet will bring it again.
    (void)rt.platform.Remove(name);
    return -1;
  }
  return 0;
}

}  // namespace tw::toss
