#include "scan/send_plain.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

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

// True when target ends with the packet's messages and terminating word
// (the packet's bytes behind its header): a run added the packet to it
// and ended before it could delete the packet. Their message serials
// make two different packets' bytes differ.
bool AlreadyAdded(Platform& p, File& packet, uint64_t size, const std::string& target) {
  if (size <= kPacketHeaderSize) return false;
  Result<File> out = p.Open(target, OpenMode::kRead);
  if (!out.ok()) return false;
  Result<uint64_t> outSize = p.Size(*out);
  const uint64_t body = size - kPacketHeaderSize;
  if (!outSize.ok() || *outSize < kPacketHeaderSize + body) return false;
  constexpr size_t kPiece = 64 * 1024;
  std::vector<uint8_t> ours(kPiece), theirs(kPiece);
  for (uint64_t done = 0; done < body;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, body - done));
    Result<size_t> a = p.ReadAt(packet, kPacketHeaderSize + done, std::span(ours.data(), n));
    Result<size_t> b = p.ReadAt(*out, *outSize - body + done, std::span(theirs.data(), n));
    if (!a.ok() || !b.ok() || *a != n || *b != n || std::memcmp(ours.data(), theirs.data(), n) != 0) return false;
    done += n;
  }
  return true;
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
    if (AlreadyAdded(p, *in, *size, target)) {
      LogLine(run.rt, kSevProgress, {"Packet ", source, " is in ", target, " already; its run ended before it deleted it"});
      in->Close();
      RemoveSource(run, source);
      run.syncs.AddDirectoryOf(source);
      return PlainResult::kAppended;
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
