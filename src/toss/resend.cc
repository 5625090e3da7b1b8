// The resend file: conference and count pairs the flags utility reads.

#include <string>
#include <cstring>

#include "common/log/log.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"

namespace tw::toss {

void WriteResendFile(TossRun& run) {
  Runtime& rt = run.rt;
  const Config& cfg = run.cfg();
  auto file = rt.platform.Open(cfg.tossStatFile, OpenMode::kAppend);
  if (!file.ok()) {
    ReportOpenProblem(rt, cfg.tossStatFile, file.err());
    return;
  }
  // Areas kept only as stored messages have no conference whose flags the
  // utility could change, so they get no line.
  std::string lines;
  for (int i = 0; i < cfg.areaCount && i < kMaxAreas; ++i) {
    if (run.areaRunCounts[i] == 0 || cfg.areas[i].conference <= 0) continue;
    lines += Format("%d %d\r\n", cfg.areas[i].conference, run.areaRunCounts[i]);
  }
  if (lines.empty()) return;
  Status written = rt.platform.Write(*file, std::span(reinterpret_cast<const uint8_t*>(lines.data()), lines.size()));
  if (!written.ok()) {
    LogLine(rt, kSevError, {"Unable to write ", cfg.tossStatFile, ": ", std::strerror(written.err())});
  }
}

}  // namespace tw::toss
