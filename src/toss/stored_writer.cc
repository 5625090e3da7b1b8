// Stored messages (*.MSG) in an area's own directory: the tossed
// message's header, created by the suite's one stored-message writer and
// synced, with its directory, by the commit before the packet that brought
// it may be deleted.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/log/log.h"
#include "common/msgfile/stored_writer.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

StoredMessageHeader HeaderFor(const TossRun& run) {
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
  return header;
}

// The number of "<dir><number>.MSG".
uint32_t NumberOf(const std::string& dir, const std::string& name) {
  uint32_t number = 0;
  for (size_t i = dir.size(); i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i) {
    number = number * 10 + static_cast<uint32_t>(name[i] - '0');
  }
  return number;
}

}  // namespace

int WriteStoredMessage(TossRun& run) {
  Runtime& rt = run.rt;
  const AreaEntry& area = run.cfg().areas[run.route.currentArea];
  bool noted = false;
  CreatedStoredMessage made =
      CreateStoredMessage(rt.platform, area.msgDirectory, HeaderFor(run), run.msg.text,
                          run.lastStoredNumbers[static_cast<size_t>(run.route.currentArea)],
                          [&](const std::string& name) {
                            LogLine(rt, kSevDebug, {"Opening *.MSG message ", name});
                            NoteStore(run, StoreKind::kStored, NumberOf(area.msgDirectory, name));
                            noted = true;
                          },
                          StoredSync::kByCaller);
  // Nothing of it stayed: its entry is withdrawn.
  if (!made.ok() && noted && !rt.platform.Exists(made.name)) WithdrawStore(run);
  switch (made.failure) {
    case CreatedStoredMessage::Failure::kNone:
      // On the disk with the batch's round, its directory entry after it.
      KeepForCommit(run, std::move(made.file), made.name);
      NoteNewEntry(run, made.name);
      break;
    case CreatedStoredMessage::Failure::kOpen:
      ReportOpenProblem(rt, made.name, made.err);
      // A directory that is not there, or one without a free number, is
      // for the sysop to mend; anything else may do better next time.
      if (!IsMissingFile(made.err) && made.err != EEXIST) {
        KeepPacketForNextRun(run, made.name + " could not be created: " + std::strerror(made.err));
      }
      return -1;
    case CreatedStoredMessage::Failure::kWrite:
      // Removed again: the packet, kept, brings it again.
      ReportWriteProblem(rt, made.name, made.err);
      KeepPacketForNextRun(run, made.name + " could not be written: " + std::strerror(made.err));
      return -1;
  }
  return 0;
}

StoredFound FindStoredMessage(TossRun& run, uint32_t number, std::string& name) {
  Platform& platform = run.rt.platform;
  const std::string& dir = run.cfg().areas[run.route.currentArea].msgDirectory;
  name = platform.ResolveCase(Format("%s%u.MSG", dir.c_str(), number));
  auto file = platform.Open(name, OpenMode::kRead);
  if (!file.ok()) {
    // Not known whether it is there: it is not stored a second time.
    if (!IsMissingFile(file.err())) {
      ReportOpenProblem(run.rt, name, file.err());
      KeepPacketForNextRun(run, name + " could not be read: " + std::strerror(file.err()));
    }
    return StoredFound::kNone;
  }
  const auto head = EncodeStoredHeader(HeaderFor(run));
  const std::string& text = run.msg.text;
  std::vector<uint8_t> want(head.begin(), head.end());
  want.insert(want.end(), text.begin(), text.end());
  // One byte more than the message: a longer file is another message.
  std::vector<uint8_t> got(want.size() + 1);
  auto n = platform.ReadAt(*file, 0, got);
  if (!n.ok()) {
    LogLine(run.rt, kSevError, {"Problem reading ", name, ": ", std::strerror(n.err())});
    KeepPacketForNextRun(run, name + " could not be read: " + std::strerror(n.err()));
    return StoredFound::kNone;
  }
  got.resize(*n);
  if (got == want) {
    // The stopped run may have been stopped before its sync: the commit
    // puts it on the disk before the packet goes.
    KeepForCommit(run, std::move(*file), name);
    return StoredFound::kWhole;
  }
  if (got.size() < want.size() && std::equal(got.begin(), got.end(), want.begin())) return StoredFound::kUnfinished;
  return StoredFound::kNone;
}

}  // namespace tw::toss
