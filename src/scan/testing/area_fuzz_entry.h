#pragma once
// One conference's files through the scan phase, for the fuzzer and for
// the test that replays its corpus. An input is
//   byte 0: switches (1 -H, 2 -T, 4 -U, 8 a netmail area, 16 ignore the
//           sent flag on scan, 32 don't set it),
//   bytes 1-2: n, little-endian; then n bytes of the pointer file (fewer
//           when the input ends), and the rest the data file.
// Each call starts from a fresh system, so an input means the same thing
// every time.

#include <filesystem>
#include <span>
#include <string>

#include "common/config/load_config.h"
#include "common/msgbase/base_files.h"
#include "common/testing/fake_platform.h"
#include "scan/scan_steps.h"

namespace tw::scan::testing {

struct AreaScanOutcome {
  int result = 0;  // the scan phase's result, or the code of the ProgramExit that ended it
  int total = 0, echo = 0, net = 0;
  std::string ptrBefore, datBefore;  // the files as the input gave them
  std::string ptrAfter, datAfter;
};

class AreaFuzzSystem {
 public:
  static constexpr int kConference = 1;

  AreaFuzzSystem() : rt_(platform_, kLogTag) {}

  AreaScanOutcome Scan(std::span<const uint8_t> input) {
    Reset();
    AreaScanOutcome out;
    const uint8_t flags = input.empty() ? 0 : input[0];
    size_t ptrLength = input.size() >= 3 ? static_cast<size_t>(input[1] | (input[2] << 8)) : 0;
    std::span<const uint8_t> rest = input.size() >= 3 ? input.subspan(3) : std::span<const uint8_t>();
    ptrLength = std::min(ptrLength, rest.size());
    out.ptrBefore.assign(reinterpret_cast<const char*>(rest.data()), ptrLength);
    out.datBefore.assign(reinterpret_cast<const char*>(rest.data()) + ptrLength, rest.size() - ptrLength);
    tw::testing::WriteFileBytes(PtrPath(), out.ptrBefore);
    tw::testing::WriteFileBytes(DatPath(), out.datBefore);

    Configure(flags);
    ScanRun run(rt_);
    run.workDir = dir_ / "work/";
    run.msgidSerial = 1;
    try {
      out.result = RunScanPhase(run);
    } catch (const ProgramExit& end) {
      out.result = end.code;
    }
    for (int h = 0; h < kMaxHubs; ++h) (void)ClosePacket(run, h);
    out.total = run.totalCount;
    out.echo = run.echoCount;
    out.net = run.netCount;
    out.ptrAfter = tw::testing::ReadFileBytes(PtrPath());
    out.datAfter = tw::testing::ReadFileBytes(DatPath());
    platform_.fakeConsole.text.clear();
    return out;
  }

  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string PtrPath() const { return BaseFileName(dir_ / "base/", kConference, BaseFile::kPtr); }
  std::string DatPath() const { return BaseFileName(dir_ / "base/", kConference, BaseFile::kDat); }

 private:
  void Configure(uint8_t flags) {
    Config& cfg = rt_.cfg;
    InitConfig(cfg);
    cfg.addresses[0] = FtnAddress{1, 2, 4, 0};
    cfg.messageDir = dir_ / "base/";
    cfg.netmailDir = dir_ / "net/";
    cfg.sysopName = "Joe Sysop";
    cfg.aliasName = "The Wizard";
    cfg.translateNames = true;
    cfg.defaultOrigin = "Fuzzing";
    cfg.sharingEnabled = true;
    cfg.lockRetries = 1;
    cfg.lockWait = 0;
    cfg.optionH = flags & 1;
    cfg.optionT = flags & 2;
    cfg.optionU = flags & 4;
    cfg.hubCount = 2;
    cfg.hubs[0].HubAdd = FtnAddress{1, 2, 3, 0};
    cfg.hubs[0].YourAdd = FtnAddress{1, 2, 4, 0};
    cfg.hubs[1].HubAdd = FtnAddress{2, 5, 6, 7};
    cfg.hubs[1].YourAdd = FtnAddress{2, 5, 8, 1};
    AreaEntry& a = cfg.areas[0];
    cfg.areaCount = 1;
    a.conference = kConference;
    a.areatype = static_cast<uint16_t>(AREA_STYLE_TW | AREA_STYLE_MSG);
    if (flags & 8) a.areatype |= AREA_NETMAIL | AOPT_UPDATE_MSG;
    if (flags & 16) a.areatype |= AOPT_IGNORE_SENT_ON_SCAN;
    if (flags & 32) a.areatype |= AOPT_NO_SENT_ON_SCAN;
    a.tag = (flags & 8) ? "1:2/4.0" : "FUZZ";
    a.msgDirectory = dir_ / "dual/";
    if (!(flags & 8)) {
      a.hubs[0] = 0;
      a.hubs[1] = 1;
    }
  }

  void Reset() {
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove_all(e.path());
    for (const char* d : {"work", "base", "net", "dual"}) std::filesystem::create_directory(dir_ / d);
  }

  tw::testing::ScratchDir dir_;
  tw::testing::FakePlatform platform_;
  Runtime rt_;
};

// The fuzzer's entry: the same system for every input of the process.
inline AreaScanOutcome ScanAreaBytes(std::span<const uint8_t> input) {
  static AreaFuzzSystem system;
  return system.Scan(input);
}

}  // namespace tw::scan::testing
