#pragma once
// A scratch system for the scanner's tests: a working directory, a
// message base that the test fills the way the board writes it, a netmail
// directory, an outbound directory and a TWTS.CFG. The scanner runs either
// in this process on the fake platform or as the real build/bin/twscan;
// tests read back the bytes it left.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/config/load_config.h"
#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "common/msgbase/pointer_record.h"
#include "common/packet/packet_header.h"
#include "common/testing/board_post.h"
#include "common/testing/conference.h"
#include "common/testing/fake_platform.h"
#include "common/testing/log_lines.h"
#include "common/testing/program_run.h"
#include "scan/scan_steps.h"

namespace tw::scan::testing {

// A message as a user leaves it on the board.
using tw::testing::BoardMessage;

// What the program wrote on its console, and its exit code.
using tw::testing::RunResult;

// One message of a packet, as read back by the test.
struct ReadMessage {
  std::array<uint16_t, 7> fixed{};  // type, orig node, dest node, orig net, dest net, attribute, cost
  std::string date, to, from, subject, text;
};

struct ReadPacket {
  PacketHeader header;
  std::vector<ReadMessage> messages;
  bool ended = false;  // the terminating zero word, and nothing behind it
};

// Reads a packet's bytes strictly; a test fails when they do not parse.
inline ReadPacket ParsePacket(const std::string& bytes) {
  ReadPacket p;
  EXPECT_GE(bytes.size(), kPacketHeaderSize);
  if (bytes.size() < kPacketHeaderSize) return p;
  p.header = DecodePacketHeader(
      std::span<const uint8_t, kPacketHeaderSize>(reinterpret_cast<const uint8_t*>(bytes.data()), kPacketHeaderSize));
  size_t at = kPacketHeaderSize;
  auto word = [&](size_t i) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
  };
  auto text = [&](std::string& out) {
    size_t end = bytes.find('\0', at);
    if (end == std::string::npos) return false;
    out = bytes.substr(at, end - at);
    at = end + 1;
    return true;
  };
  while (at + 2 <= bytes.size()) {
    if (word(at) == 0) {
      p.ended = at + 2 == bytes.size();
      return p;
    }
    if (at + 14 > bytes.size()) break;
    ReadMessage m;
    for (size_t i = 0; i < 7; ++i) m.fixed[i] = word(at + 2 * i);
    at += 14;
    if (!text(m.date) || !text(m.to) || !text(m.from) || !text(m.subject) || !text(m.text)) break;
    p.messages.push_back(m);
  }
  ADD_FAILURE() << "packet does not end properly";
  return p;
}

class ScanSystem {
 public:
  ScanSystem() : board_(platform_, "TEST") {
    for (const char* d : {"work", "base", "net", "out", "dual"}) std::filesystem::create_directory(dir_ / d);
    board_.cfg.messageDir = Path("base/");
  }

  std::string Path(const std::string& name) const { return dir_ / name; }
  std::string Work(const std::string& name) const { return dir_ / ("work/" + name); }
  std::string PtrPath(int conference) const { return BaseFileName(Path("base/"), conference, BaseFile::kPtr); }
  std::string DatPath(int conference) const { return BaseFileName(Path("base/"), conference, BaseFile::kDat); }

  // Primary 1:2/4 on BinkleyTerm, hub HUB1 1:2/3 that takes plain
  // packets (N) from 1:2/4. Areas: 1 netmail 1:2/4.0 in conference 9;
  // 2 echo TEST in conference 1 and 3 echo OTHER in conference 2, both to
  // HUB1. extraHubs come before the areas, extra after them.
  std::string Config(const std::string& extra = "", const std::string& extraHubs = "") const {
    return "VERSION 4.0\n"
           "Primary 1:2/4\n"
           "Sysop Joe Sysop\n"
           "Alias The Wizard\n"
           "Tarnwick " + Path("base/") + "\n"
           "Netmail " + Path("net/") + "\n"
           "Outbound " + Path("out/") + "\n"
           "LOGFILE " + Path("scan.log") + "\n"
           "MAILER BinkleyTerm\n"
           "Origin 0 The Test Board\n"
           "HUB HUB1 1:2/3 N F 1:2/4\n" + extraHubs +
           "Area 3 0 9 1:2/4.0\n"
           "Area 2 1 1 TEST HUB1\n"
           "Area 2 2 2 OTHER HUB1\n" + extra;
  }
  void WriteConfig(const std::string& text) const { tw::testing::WriteFileBytes(Work("twts.cfg"), text); }

  // Appends a message to the conference as the board does: its blocks at
  // the end of the data file, its record at the end of the pointer file
  // with the next message number. Returns the message number.
  int32_t Add(int conference, const BoardMessage& m) {
    return tw::testing::PostAsTheBoard(Path("base/"), conference, m, tw::testing::BoardIndex::kLeft);
  }

  // Damage, applied to the files as they are.
  void SetPtrWord(int conference, size_t record, size_t offset, uint16_t value) const {
    Patch(PtrPath(conference), record * kPointerRecordSize + offset,
          std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)});
  }
  void SetDatByte(int conference, size_t at, uint8_t value) const {
    Patch(DatPath(conference), at, std::string(1, static_cast<char>(value)));
  }
  void Resize(const std::string& path, size_t size) const { std::filesystem::resize_file(path, size); }

  std::vector<PointerRecord> Records(int conference) const {
    return tw::testing::ReadConference(Path("base/"), conference).records;
  }
  // The sent flags of the conference's records, in order, as "0101".
  std::string SentFlags(int conference) const {
    std::string flags;
    for (const PointerRecord& r : Records(conference)) flags += r.sent() ? '1' : '0';
    return flags;
  }

  // The scanner in this process on the fake platform; packets are made
  // in work/. The configuration is work/twts.cfg.
  int RunHere(const std::vector<std::string>& args = {}, const std::string& workDir = "") {
    Runtime rt(platform_, "TSCN");
    std::vector<std::string> all = {"twscan", "-C" + Work("twts.cfg")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& a : all) argv.push_back(a.c_str());
    return RunScan(rt, static_cast<int>(argv.size()), argv.data(), workDir.empty() ? Work("") : workDir);
  }

  // Only the scan phase, in this process: the configuration is read,
  // adjust (when given) may change it, the scan phase runs, and every
  // packet it opened is ended with ClosePacket. Returns the scan phase's
  // result, or the code of an ProgramExit that ended it. counters, when given,
  // receives the run's counters.
  struct Counters {
    int total = 0, echo = 0, net = 0;
    uint32_t serialAfter = 0;
  };
  int ScanHere(const std::vector<std::string>& args = {},
               const std::function<void(ScanRun&)>& adjust = nullptr, Counters* counters = nullptr) {
    Runtime rt(platform_, "TSCN");
    std::vector<std::string> all = {"twscan", "-C" + Work("twts.cfg")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& a : all) argv.push_back(a.c_str());
    ScanRun run(rt);
    run.workDir = Work("");
    run.msgidSerial = serial;
    if (LoadConfig(rt, static_cast<int>(argv.size()), argv.data()) != 0) return -100;
    if (adjust) adjust(run);
    int result = 0;
    try {
      result = RunScanPhase(run);
    } catch (const ProgramExit& end) {
      result = end.code;
    }
    for (int h = 0; h < kMaxHubs; ++h) EXPECT_EQ(ClosePacket(run, h), 0);
    if (counters != nullptr) *counters = Counters{run.totalCount, run.echoCount, run.netCount, run.msgidSerial};
    return result;
  }
  uint32_t serial = 0x12345678;  // the MSGID serial ScanHere starts with

  // Starts build/bin/twscan in work/ with these arguments. Returns its pid;
  // Wait collects its console output and exit code.
  // Another program of the suite (program) may be run in another
  // directory of the system (dir).
  pid_t Start(const std::vector<std::string>& args = {}, const std::string& name = "twscan",
              const std::string& where = "work") {
    tw::testing::StartedProgram started =
        tw::testing::StartProgram(std::string(TW_BIN_DIR) + "/" + name, args, Path(where));
    programs_[started.pid] = started;
    return started.pid;
  }
  // Reads the program's console output until it holds marker (or the
  // program ends). What was read stays for Wait. True when found.
  bool ReadUntil(pid_t pid, const std::string& marker) {
    int fd = programs_[pid].out;
    std::string& seen = early_[pid];
    char buffer[4096];
    while (seen.find(marker) == std::string::npos) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  RunResult Wait(pid_t pid) {
    RunResult r = tw::testing::FinishProgram(programs_[pid], early_[pid]);
    early_.erase(pid);
    programs_.erase(pid);
    return r;
  }
  RunResult Run(const std::vector<std::string>& args = {}) { return Wait(Start(args)); }

  std::string Log() const { return Existing(Path("scan.log")); }
  // The log lines without date, time and tag: "* Start, ...".
  std::vector<std::string> LogLines() const { return tw::testing::LogLinesOf(Log()); }
  bool Logged(const std::string& line) const { return tw::testing::HasLogLine(Log(), line); }
  // The first log line that begins with prefix, or "".
  std::string LoggedStarting(const std::string& prefix) const {
    for (const std::string& l : LogLines()) {
      if (l.compare(0, prefix.size(), prefix) == 0) return l;
    }
    return "";
  }

  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Path(dir))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Packets() const {
    std::vector<std::string> names;
    for (const std::string& n : Names("work")) {
      if (n.size() > 4 && n.substr(n.size() - 4) == ".PKT") names.push_back(n);
    }
    return names;
  }
  std::string Bytes(const std::string& name) const { return tw::testing::ReadFileBytes(Path(name)); }

  tw::testing::FakePlatform& platform() { return platform_; }
  Runtime& board() { return board_; }

 private:
  static std::string Existing(const std::string& path) {
    return std::filesystem::exists(path) ? tw::testing::ReadFileBytes(path) : std::string();
  }
  static void Patch(const std::string& path, size_t at, const std::string& bytes) {
    std::string all = Existing(path);
    if (all.size() < at + bytes.size()) all.resize(at + bytes.size(), '\0');
    all.replace(at, bytes.size(), bytes);
    tw::testing::WriteFileBytes(path, all);
  }
  tw::testing::ScratchDir dir_;
  tw::testing::FakePlatform platform_;
  Runtime board_;
  std::map<pid_t, tw::testing::StartedProgram> programs_;
  std::map<pid_t, std::string> early_;
};

}  // namespace tw::scan::testing
