// sample_config_check FILE: reads FILE with the suite's configuration
// reader, as every program reads TWTS.CFG, and fails (exit 1, the reason
// on standard error) when the reader reports anything: a console text, a
// log line, a version it refuses. It also fails when the file does not
// describe a system the programs can run on: own address, the directories,
// a hub for every echomail area, the netmail, BADMSG and DUPLICATES areas.
//
// The log file that the configuration names is not touched: its opening is
// redirected into a scratch file, which must stay empty.

#include <iostream>
#include <string>
#include <vector>

#include "common/config/load_config.h"
#include "common/testing/fake_platform.h"

namespace {

using tw::testing::FakePlatform;
using tw::testing::ReadFileBytes;
using tw::testing::ScratchDir;

// Opens every file for appending (the log) in the scratch directory.
class RedirectedLogPlatform : public FakePlatform {
 public:
  explicit RedirectedLogPlatform(std::string logPath) : logPath_(std::move(logPath)) {}

  tw::Result<tw::File> Open(const std::string& path, tw::OpenMode mode) override {
    if (mode != tw::OpenMode::kAppend) return FakePlatform::Open(path, mode);
    requestedLog = path;
    return FakePlatform::Open(logPath_, mode);
  }

  std::string requestedLog;

 private:
  std::string logPath_;
};

bool HasArea(const tw::Config& cfg, const std::string& tag, bool netmail) {
  for (int i = 0; i < cfg.areaCount; ++i) {
    const tw::AreaEntry& area = cfg.areas[static_cast<size_t>(i)];
    if (area.tag == tag && ((area.areatype & tw::AREA_NETMAIL) != 0) == netmail) return true;
  }
  return false;
}

// What keeps the configuration from serving a running system; empty when
// nothing does.
std::vector<std::string> Shortcomings(const tw::Config& cfg, const std::string& requestedLog) {
  std::vector<std::string> why;
  if (cfg.addresses[0].zone <= 0) why.push_back("no Primary address");
  if (cfg.sysopName.empty()) why.push_back("no Sysop name");
  struct Setting {
    const char* keyword;
    const std::string& value;
  };
  const Setting settings[] = {{"Tarnwick", cfg.messageDir}, {"Netmail", cfg.netmailDir},
                              {"Outbound", cfg.outboundDir}, {"Inbound", cfg.inboundDir},
                              {"LOGFILE", cfg.logFileName},  {"MAILER", cfg.mailerName}};
  for (const Setting& setting : settings) {
    if (setting.value.empty()) why.push_back(std::string("no ") + setting.keyword + " setting");
  }
  if (!cfg.logFileName.empty() && requestedLog != cfg.logFileName) {
    why.push_back("the log " + cfg.logFileName + " was not opened");
  }
  if (cfg.hubCount == 0) why.push_back("no HUB line");
  bool netmailArea = false;
  for (int i = 0; i < cfg.areaCount; ++i) {
    const tw::AreaEntry& area = cfg.areas[static_cast<size_t>(i)];
    const std::string tag = area.tag.value_or("");
    bool netmail = (area.areatype & tw::AREA_NETMAIL) != 0;
    if (netmail && tag != "BADMSG") netmailArea = true;
    if (!netmail && tag != "DUPLICATES" && area.hubs[0] < 0) {
      why.push_back("echomail area " + std::to_string(i + 1) + " (" + tag + ") has no hub");
    }
  }
  if (!netmailArea) why.push_back("no netmail area");
  if (!HasArea(cfg, "BADMSG", true)) why.push_back("no BADMSG area");
  if (!HasArea(cfg, "DUPLICATES", false)) why.push_back("no DUPLICATES area");
  return why;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: sample_config_check FILE\n";
    return 2;
  }
  ScratchDir scratch;
  RedirectedLogPlatform platform(scratch / "log");
  tw::Runtime rt(platform, "TTOS");
  const std::vector<const char*> args = {"twtoss", "-C", argv[1]};
  int loaded = 0;
  try {
    loaded = tw::LoadConfig(rt, static_cast<int>(args.size()), args.data());
  } catch (const tw::ProgramExit& exit) {
    loaded = exit.code;
  }
  rt.log.file.Close();

  bool ok = true;
  auto fail = [&](const std::string& why) {
    std::cerr << argv[1] << ": " << why << "\n";
    ok = false;
  };
  if (loaded != 0) fail("the reader ended with " + std::to_string(loaded));
  if (!platform.fakeConsole.text.empty()) fail("the reader wrote on the console:\n" + platform.fakeConsole.text);
  if (std::string logged = ReadFileBytes(scratch / "log"); !logged.empty()) {
    fail("the reader logged:\n" + logged);
  }
  for (const std::string& why : Shortcomings(rt.cfg, platform.requestedLog)) fail(why);
  if (!ok) return 1;
  std::cout << argv[1] << ": read without a report; " << rt.cfg.hubCount << " hubs, " << rt.cfg.areaCount
            << " areas, log " << rt.cfg.logFileName << "\n";
  return 0;
}
