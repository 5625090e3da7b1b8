#include "bench/process_meter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tw::bench {
namespace {

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The peak resident memory of the live process pid since its exec, from
// the VmHWM line of its status; 0 when it cannot be read.
uint64_t HighWater(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      std::istringstream fields(line.substr(6));
      uint64_t kb = 0;
      fields >> kb;
      return kb * 1024;
    }
  }
  return 0;
}

}  // namespace

// The child's own figure from wait4 would also count the pages of this
// process that the fork copied before the exec replaced them, so the child
// is traced instead: it stops once at its exec and once when it exits,
// still holding its memory, and its high-water mark is read then. Other
// stops (signals it receives) are passed on unchanged.
Measured RunMeasured(const std::vector<std::string>& argv, const std::string& directory,
                     const std::string& outputFile, const std::vector<std::string>& env) {
  Measured m;
  std::vector<char*> args;
  std::vector<std::string> copy = argv;
  for (std::string& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  const double start = Now();
  pid_t pid = fork();
  if (pid < 0) return m;
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = outputFile.empty() ? open("/dev/null", O_WRONLY)
                                 : open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    for (std::string& e : envCopy) putenv(e.data());
    // A sanitizer build's leak check cannot run in a traced process and
    // would end it with an error at exit; the figures need no leak check.
    const char* sanitizer = getenv("ASAN_OPTIONS");
    std::string options = sanitizer ? std::string(sanitizer) + ":detect_leaks=0" : "detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  bool sawExec = false;
  for (;;) {
    if (wait4(pid, &status, 0, &usage) < 0) return m;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    const int sig = WSTOPSIG(status);
    const int event = status >> 16;
    int pass = 0;
    if (sig == SIGTRAP && event == PTRACE_EVENT_EXIT) {
      m.peakRssBytes = HighWater(pid);
    } else if (sig == SIGTRAP && event == PTRACE_EVENT_EXEC) {
      // A wrapper that executes the program in its place: nothing to pass on.
    } else if (sig == SIGTRAP && event == 0 && !sawExec) {
      // The stop at the first exec: from here on only its exit and later
      // execs stop it.
      sawExec = true;
      (void)ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    } else {
      pass = sig;
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(pass)));
  }
  m.seconds = Now() - start;
  if (m.peakRssBytes == 0) m.peakRssBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

void SyncDisks() { sync(); }

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace tw::bench
