#include "interop/testing/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>

namespace tw::interop {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

Clock::time_point After(double seconds) {
  return Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// Forks argv into a process group of its own, output into a pipe whose
// reading end is returned in fd. -1 when the fork or pipe failed.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env,
            int& fd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    const char text[] = "cannot start the program\n";
    ssize_t ignored = ::write(2, text, sizeof text - 1);
    (void)ignored;
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // also here, so the group exists before we signal it
  ::close(fds[1]);
  fd = fds[0];
  return pid;
}

// Reads what is waiting on fd into out, for at most milliseconds. False at
// the end of the output.
bool ReadSome(int fd, std::string& out, int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  int ready = ::poll(&p, 1, milliseconds);
  if (ready <= 0) return true;
  char buffer[4096];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  out.append(buffer, static_cast<size_t>(n));
  return true;
}

bool Ended(pid_t pid) {
  siginfo_t info{};
  info.si_pid = 0;
  // WNOWAIT keeps the leader a zombie, so its group id stays ours until
  // it is collected.
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Waits up to deadline for the leader to end, polling (a process end has
// no descriptor to wait on). True when it ended.
bool WaitEnded(pid_t pid, Clock::time_point deadline) {
  while (!Ended(pid)) {
    if (Clock::now() >= deadline) return false;
    ::poll(nullptr, 0, 10);
  }
  return true;
}

int Collect(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& dir, double seconds,
                         const std::vector<std::string>& env) {
  ProgramResult r;
  int fd = -1;
  pid_t pid = Spawn(argv, dir, env, fd);
  if (pid < 0) {
    r.output = "fork failed";
    return r;
  }
  auto deadline = After(seconds);
  // Output ends when the program and everything it started have closed
  // it; a program that never closes it is killed at the deadline.
  while (ReadSome(fd, r.output, MillisecondsLeft(deadline))) {
    if (Clock::now() >= deadline) break;
  }
  if (!WaitEnded(pid, deadline)) r.timedOut = true;
  ::kill(-pid, SIGKILL);  // the timed-out group, or what the program left behind
  r.exitCode = Collect(pid);
  ::close(fd);
  if (r.timedOut) r.output += "\n[killed after " + std::to_string(seconds) + " seconds]\n";
  return r;
}

bool Daemon::Start(const std::vector<std::string>& argv, const std::string& dir) {
  Stop();
  output_.clear();
  pid_ = Spawn(argv, dir, {}, fd_);
  return pid_ > 0;
}

int Daemon::WaitForOutput(const std::vector<std::string>& markers, double seconds) {
  auto deadline = After(seconds);
  for (;;) {
    for (size_t i = 0; i < markers.size(); ++i) {
      if (output_.find(markers[i]) != std::string::npos) return static_cast<int>(i);
    }
    if (fd_ < 0 || Clock::now() >= deadline) return -1;
    if (!ReadSome(fd_, output_, MillisecondsLeft(deadline))) {
      ::close(fd_);
      fd_ = -1;
    }
  }
}

void Daemon::Drain(int milliseconds) {
  auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (fd_ >= 0 && ReadSome(fd_, output_, MillisecondsLeft(deadline)) && Clock::now() < deadline) {
  }
}

int Daemon::Stop() {
  if (pid_ <= 0) return -1;
  ::kill(-pid_, SIGTERM);
  Drain(0);
  if (!WaitEnded(pid_, After(5))) ::kill(-pid_, SIGKILL);
  ::kill(-pid_, SIGKILL);  // children that outlived their parent
  int code = Collect(pid_);
  Drain(100);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pid_ = -1;
  return code;
}

std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = std::string(path == nullptr ? "" : path) + ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::stringstream in(dirs);
  std::string dir;
  while (std::getline(in, dir, ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string RequireTool(const std::string& name) {
  std::string path = FindTool(name);
  if (path.empty()) ADD_FAILURE() << name << " is not installed: run scripts/install-deps (as root) first";
  return path;
}

}  // namespace tw::interop
