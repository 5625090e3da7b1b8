#pragma once
// Other programs run by the interoperability tests: this suite's own
// programs, another tosser and a mailer. Every run is bounded in time, and
// whatever a test starts is stopped by its process id (the process group
// it leads) before the test ends, whichever way it ends.

#include <sys/types.h>

#include <string>
#include <vector>

#include "interop/loopback_port.h"

namespace tw::interop {

struct ProgramResult {
  int exitCode = -1;   // 128 + signal when it was killed
  bool timedOut = false;
  std::string output;  // standard output and standard error, as they came
};

// Runs argv (argv[0] a path, or a name looked up on PATH) in dir with
// standard input on the null device, and waits for it and every process
// it started in its group. A run still going after seconds is killed and
// reported as timed out. env holds "NAME=value" settings added to ours.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& dir, double seconds,
                         const std::vector<std::string>& env = {});

// A program left running in the background, such as a mailer's server.
// It leads a process group of its own; Stop (or the destructor) ends the
// whole group: SIGTERM first, SIGKILL when it has not ended in time.
class Daemon {
 public:
  Daemon() = default;
  Daemon(const Daemon&) = delete;
  Daemon& operator=(const Daemon&) = delete;
  ~Daemon() { Stop(); }

  // Starts argv in dir. False when it could not be started.
  bool Start(const std::vector<std::string>& argv, const std::string& dir);
  // Reads what it writes until the output holds one of the markers, it
  // ends, or seconds pass. Returns the index of the marker seen, or -1.
  int WaitForOutput(const std::vector<std::string>& markers, double seconds);
  // Ends the group and collects the exit status; does nothing when not
  // running. Returns the exit code (128 + signal when killed).
  int Stop();

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

 private:
  void Drain(int milliseconds);

  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
};

// The full path of an installed program: PATH first, then the system
// directories where mailers install (/usr/sbin, /sbin). "" when missing.
std::string FindTool(const std::string& name);

// FindTool, and a test failure telling how to install the tool when it
// is missing.
std::string RequireTool(const std::string& name);

}  // namespace tw::interop
