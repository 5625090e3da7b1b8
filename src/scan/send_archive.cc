#include "scan/send_archive.h"

#include <cctype>
#include <cstring>

#include "common/log/log.h"
#include "common/text/format.h"

namespace tw::scan {

char CompressionOf(char arcTyp) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(arcTyp)));
}

bool IsPlainPacketType(char arcTyp) {
  char letter = CompressionOf(arcTyp);
  return letter == 'N' || letter == 'O';
}

std::optional<std::vector<std::string>> PackCommand(char arcTyp, const std::string& bundle,
                                                    const std::string& packet) {
  switch (CompressionOf(arcTyp)) {
    case 'Z': return std::vector<std::string>{"zip", "-m", "-j", bundle, packet};
    case 'R': return std::vector<std::string>{"arj", "m", "-e", "-y", bundle, packet};
    case 'A':
    case 'X': return std::vector<std::string>{"arc", "m", bundle, packet};
    default: return std::nullopt;
  }
}

namespace {

void ReportFailure(ScanRun& run, const std::string& shown, const std::string& reason) {
  Print(run.rt, shown + ": " + reason + "\r\n");
  LogLine(run.rt, kSevError, {"Compression failure: ", reason});
}

std::string Joined(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& arg : argv) {
    if (!line.empty()) line += ' ';
    line += arg;
  }
  return line;
}

}  // namespace

int RunCompression(ScanRun& run, const std::string& bundle, const std::string& packet,
                   char arcTyp) {
  char letter = CompressionOf(arcTyp);
  auto argv = PackCommand(letter, bundle, packet);
  if (!argv) {
    if (letter == 'L' || letter == 'P') {
      std::string reason = Format("no %s packer on this system for compression type %c",
                                  letter == 'L' ? "LHA" : "PAK", letter);
      ReportFailure(run, packet, reason);
    } else {
      LogLine(run.rt, kSevError, {"Config error: Invalid compression type"});
    }
    return -1;
  }
  std::string line = Joined(*argv);
  LogLine(run.rt, kSevProgress, {"Using ", line});
  SpawnOptions options;
  options.quiet = true;
  options.heldOpen = {run.outboundClaim, run.busyClaim};
  Result<int> rc = run.platform().Spawn(*argv, options);
  if (!rc.ok()) {
    ReportFailure(run, line, std::strerror(rc.err()));
    return -1;
  }
  if (*rc != 0) {
    ReportFailure(run, line, Format("%s ended with exit code %d", (*argv)[0].c_str(), *rc));
    return -1;
  }
  return 0;
}

}  // namespace tw::scan
