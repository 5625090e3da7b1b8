#include "scan/send_plain.h"

#include <cstring>
#include <vector>

#include "common/log/log.h"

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
  std::vector<uint8_t> packet;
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
    packet.resize(*size);
    Result<size_t> got = p.ReadAt(*in, 0, packet);
    if (!got.ok()) {
      Fail(run, SystemText(source, got.err()));
      return PlainResult::kFailed;
    }
    packet.resize(*got);
  }
  if (!EndsInZeroWord(packet)) {
    Fail(run, source + " is not a whole packet");
    return PlainResult::kFailed;
  }

  std::string reason;
  PlainResult result = AddPacketToFile(p, packet, target, primaryZone, &reason);
  if (result == PlainResult::kFailed) {
    Fail(run, reason);
    return result;
  }
  RemoveSource(run, source);
  return result;
}

}  // namespace tw::scan
