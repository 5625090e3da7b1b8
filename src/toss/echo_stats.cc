// The per-area lines that close a packet, and the run counts they feed.

#include "common/log/log.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"

namespace tw::toss {

void FlushEchoStats(TossRun& run) {
  const Config& cfg = run.cfg();
  for (int i = 0; i < cfg.areaCount && i < kMaxAreas; ++i) {
    uint16_t count = run.areaPacketCounts[i];
    if (count == 0) continue;
    std::string tag = cfg.areas[i].tag.value_or("");
    LogLine(run.rt, kSevProgress,
            {Format("ECHO: %-24s - %3.3d msgs, %3.3d dupes.", tag.c_str(), count, run.areaPacketDupes[i])});
    run.areaPacketDupes[i] = 0;
    run.areaRunCounts[i] = static_cast<uint16_t>(run.areaRunCounts[i] + count);
    run.areaPacketCounts[i] = 0;
  }
}

}  // namespace tw::toss
