#pragma once
// The real build/bin/twtoss run over a scratch system: a working
// directory, a message base seeded the way the editor seeds it (with the
// empty index file the board adds), an inbound directory, a log file and
// a TWTS.CFG. Tests read back the bytes the program left.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/msgbase/base_files.h"
#include "common/testing/conference.h"
#include "common/testing/fake_platform.h"
#include "common/testing/log_lines.h"
#include "common/testing/packet_builder.h"
#include "common/testing/program_run.h"

namespace tw::toss::testing {

// A packet from the usual system's hub 1:2/3 to us, 1:2/4.
inline tw::testing::PacketBuilder Hub() {
  tw::testing::PacketBuilder b;
  b.From("1:2/3").To("1:2/4");
  return b;
}
// An echomail text as the hub sends it: origin line, SEEN-BY and PATH of 1:2/3.
inline std::string Echo(const std::string& text) { return tw::testing::EchoText(text, "1:2/3"); }

// The program's standard output and exit code.
using tw::testing::RunResult;

class TossSystem {
 public:
  TossSystem() : rt_(platform_, "TTOS") {
    for (const char* d : {"work", "base", "in", "msg", "dual"}) std::filesystem::create_directory(dir_ / d);
    rt_.cfg.messageDir = Path("base/");
    rt_.cfg.sysopName = "Joe Sysop";
  }

  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string Work(const std::string& name) const { return dir_ / ("work/" + name); }

  // The usual system: primary 1:2/4, hub 1:2/3, echo areas TEST (1) and
  // OTHER (2), netmail 1:2/4.0 (9), BADMSG (3), DUPLICATES (4), a dual
  // area DUAL (5, dual/) and a stored-message area MSGONLY (msg/), each
  // with its own duplicate file. extra lines follow the areas.
  std::string StandardConfig(const std::string& extra = "") const {
    return "VERSION 4.0\n"
           "Primary 1:2/4\n"
           "Sysop Joe Sysop\n"
           "Tarnwick " + Path("base/") + "\n"
           "Inbound " + Path("in/") + "\n"
           "TOSSSTAT " + Path("tossstat") + "\n"
           "LOGFILE " + Path("toss.log") + "\n"
           "HUB HUB1 1:2/3 Z F 1:2/4\n"
           "Area 3 0 9 1:2/4.0\n"
           "Area 2 1 1 TEST HUB1\n"
           "Area 2 2 2 OTHER HUB1\n"
           "Area 3 0 3 BADMSG\n"
           "Area 2 4 4 DUPLICATES\n"
           "Area 6 5 5 " + Path("dual/") + " DUAL HUB1\n"
           "Area 4 6 " + Path("msg/") + " MSGONLY HUB1\n" + extra;
  }
  void WriteConfig(const std::string& text) const { tw::testing::WriteFileBytes(Work("twts.cfg"), text); }
  void SeedStandardBases() {
    for (int c : {1, 2, 3, 4, 5, 9}) Seed(c);
  }
  void Seed(int conference) {
    ASSERT_EQ(CreateSeedBase(rt_, conference), 0);
    tw::testing::WriteFileBytes(BaseFileName(rt_.cfg.messageDir, conference, BaseFile::kIdx), "");
  }

  tw::testing::Conference Read(int conference) const { return tw::testing::ReadConference(rt_.cfg.messageDir, conference); }
  std::string Log() const { return tw::testing::ReadFileBytes(Path("toss.log")); }
  // The log lines without their date, time and tag: "* Tossing ...".
  std::vector<std::string> LogLines() const { return tw::testing::LogLinesOf(Log()); }
  bool Logged(const std::string& line) const { return tw::testing::HasLogLine(Log(), line); }
  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Path(dir))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Starts twtoss in the working directory with these arguments; PATH is
  // replaced when path is not empty. Returns the child's pid; its standard
  // output is collected by Wait.
  pid_t Start(const std::vector<std::string>& args = {}, const std::string& path = "",
              const std::string& workDir = "") {
    tw::testing::StartedProgram started = tw::testing::StartProgram(
        std::string(TW_BIN_DIR) + "/twtoss", args, workDir.empty() ? Path("work") : workDir, path);
    programs_[started.pid] = started;
    return started.pid;
  }
  RunResult Wait(pid_t pid) {
    RunResult r = tw::testing::FinishProgram(programs_[pid], read_[pid]);
    programs_.erase(pid);
    read_.erase(pid);
    return r;
  }
  // Reads the program's standard output until text has appeared (true) or
  // the program closed it (false). What was read is kept for Wait.
  bool ReadUntil(pid_t pid, const std::string& text) {
    std::string& got = read_[pid];
    const int fd = programs_[pid].out;
    char buffer[4096];
    while (got.find(text) == std::string::npos) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      got.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  RunResult Run(const std::vector<std::string>& args = {}, const std::string& path = "") {
    return Wait(Start(args, path));
  }

  Runtime& rt() { return rt_; }
  tw::testing::FakePlatform& platform() { return platform_; }

 private:
  tw::testing::ScratchDir dir_;
  tw::testing::FakePlatform platform_;
  Runtime rt_;
  std::map<pid_t, tw::testing::StartedProgram> programs_;
  std::map<pid_t, std::string> read_;  // standard output read before Wait
};

}  // namespace tw::toss::testing
