// The program TWScan: banner, configuration, the scan and send phases and
// the end step.

#include <cinttypes>

#include "common/config/load_config.h"
#include "common/log/banner.h"
#include "common/log/log.h"
#include "common/text/format.h"
#include "scan/scan_steps.h"

namespace tw::scan {
namespace {

// The build date as "Mmm DD YYYY", the day always two digits.
std::string BuildDate() {
  std::string date = __DATE__;
  if (date.size() > 4 && date[4] == ' ') date[4] = '0';
  return date;
}


int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int EndStep(ScanRun& run, int code) {
  Runtime& rt = run.rt;
  run.PollInterrupt();
  const double seconds = rt.platform.ElapsedSeconds();
  Print(rt, Format("\r\n%s ends, %d messages (%d echo, %d net), %.0f seconds, rc = %d.\r\n",
                   kProgramName, run.totalCount, run.echoCount, run.netCount, seconds, code));
  const uint64_t core = run.minFreeMemory == UINT64_MAX ? 0xFFFFFFFFu : run.minFreeMemory;
  LogLine(rt, kSevProgress, {Format("Minimum core remaining = %" PRIu64 " bytes.", core)});
  LogLine(rt, kSevProgress, {Format("End, %s rc=%d", kProgramName, code)});
  if (code == 0 && run.interrupted) code = 254;
  return code;
}

}  // namespace

uint32_t CalendarSeconds(const LocalTime& t) {
  int64_t days = DaysFromCivil(t.year, t.month, t.day);
  int64_t seconds = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return static_cast<uint32_t>(seconds);
}

int RunScan(Runtime& rt, int argc, const char* const* argv, const std::string& workDir) {
  ScanRun run(rt);
  run.workDir = workDir;
  WriteBanner(rt.console(), kProgramName, "Scanner", BuildDate(), __TIME__);
  run.msgidSerial = CalendarSeconds(rt.platform.Now());
  rt.platform.CatchInterrupts();

  int code = 0;
  try {
    code = LoadConfig(rt, argc, argv);
  } catch (const ProgramExit& exit) {
    return EndStep(run, exit.code);
  }
  if (code != 0) return EndStep(run, code);
  run.NoteMemory();
  LogLine(rt, kSevProgress, {"Start, ", kProgramName});

  // Packets go only to hubs: without one, no mailer is needed (netmail
  // goes to the netmail directory).
  if (rt.cfg.hubCount > 0 && CheckMailer(run) != 0) return EndStep(run, -1);

  try {
    int scan = RunScanPhase(run);
    if (scan != 0) LogLine(rt, kSevError, {"Non-zero return from Scan"});
    run.PollInterrupt();
    int send = RunSendPhase(run);
    if (send != 0) LogLine(rt, kSevError, {"Non-zero return from Send"});
    code = scan + send;
  } catch (const ProgramExit& end) {
    code = end.code;
  }
  // A packet the send phase did not reach is ended, so that the next run
  // hands it over whole.
  KeepOpenPackets(run);
  // Everything written is on the disk before the run ends, the sent flags
  // last (scan_sync.h).
  if (run.syncs.SyncAll(rt) != 0 && code == 0) code = 1;
  return EndStep(run, code);
}

}  // namespace tw::scan
