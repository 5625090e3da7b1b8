#include "scan/send_plain.h"

#include <array>
#include <cstring>

#include "common/log/log.h"
#include "common/packet/packet_header.h"

namespace tw::scan {
namespace {

void Fail(ScanRun& run, const std::string& reason) {
  Print(run.rt, reason + "\r\n");
  LogLine(run.rt, kSevError, {"Compression failure: ", reason});
}

std::string SystemText(const std::string& path, int err) {
  return path + ": " + std::strerror(err);
}

void RemoveSource(ScanRun& run, const std::string& source) {
  Status removed = run.platform().Remove(source);
  if (!removed.ok()) {
    LogLine(run.rt, kSevError, {"Unable to delete ", SystemText(source, removed.err())});
  }
}

}  // namespace

PlainResult MovePlainPacket(ScanRun& run, const std::string& source, const std::string& target,
                            int16_t primaryZone) {
  Platform& p = run.platform();
  PlainResult result;
  {
    Result<File> in = p.Open(source, OpenMode::kRead);
    if (!in.ok()) {
      Fail(run, SystemText(source, in.err()));
      return PlainResult::kFailed;
    }
    Result<uint64_t> size = p.Size(*in);
    if (!size.ok()) {
      Fail(run, SystemText(source, size.err()));
      return PlainResult::kFailed;
    }
    // Its end word is looked at here, its header by the addition; the rest
    // is copied a piece at a time.
    std::array<uint8_t, 2> end{1, 1};
    if (*size >= kPacketHeaderSize + end.size()) {
      Result<size_t> got = p.ReadAt(*in, *size - end.size(), end);
      if (!got.ok()) {
        Fail(run, SystemText(source, got.err()));
        return PlainResult::kFailed;
      }
    }
    if (*size < kPacketHeaderSize + end.size() || end[0] != 0 || end[1] != 0) {
      Fail(run, source + " is not a whole packet");
      return PlainResult::kFailed;
    }
    std::string reason;
    result = AddPacketFileToFile(p, *in, source, *size, target, primaryZone, &reason);
    if (result == PlainResult::kFailed) {
      Fail(run, reason);
      return result;
    }
  }
  // target is on the disk with our messages: the packet may go.
  RemoveSource(run, source);
  run.syncs.AddDirectoryOf(source);
  return result;
}

}  // namespace tw::scan
