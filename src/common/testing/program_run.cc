/*
 * Runs a program with its output on pipes. StartProgram forks and executes it, the caller may read
 * from the pipes meanwhile, and FinishProgram reads the rest and collects the exit status.
 * FinishProgram closes the descriptors and waits for the pid, so it is meant for one call per
 * started program.
 */
#include "common/testing/program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace tw::testing {

StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& dir, const std::string& path, ErrStream errStream) {
  const bool captureErr = errStream == ErrStream::kPipe;
  StartedProgram started;
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (::pipe(out) != 0) return started;
  if (captureErr && ::pipe(err) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return started;
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> copy = args;
  std::string file = program;
  // These pointers lead into file and copy, which must stay unchanged until execv.
  std::vector<char*> argv = {file.data()};
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    if (captureErr) ::dup2(err[1], 2);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    // Descriptors 1 and 2 now refer to the pipes, so the originals can go; err holds -1 when it is
    // not captured.
    for (int fd : {out[0], out[1], err[0], err[1]}) {
      if (fd >= 0) ::close(fd);
    }
    // Comes before execv, so a relative program path is resolved from dir.
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
    // execv does not search PATH, so this affects only what the program itself looks up.
    if (!path.empty()) ::setenv("PATH", path.c_str(), 1);
    ::execv(file.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (captureErr) ::close(err[1]);
  if (pid < 0) {
    ::close(out[0]);
    if (captureErr) ::close(err[0]);
    return started;
  }
  started.pid = pid;
  started.out = out[0];
  started.err = captureErr ? err[0] : -1;
  return started;
}

std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return text;
}

RunResult FinishProgram(const StartedProgram& started, std::string alreadyRead) {
  RunResult r;
  r.out = std::move(alreadyRead);
  if (started.out >= 0) r.out += ReadToEnd(started.out);
  if (started.err >= 0) r.err = ReadToEnd(started.err);
  if (started.pid < 0) return r;
  int status = 0;
  ::waitpid(started.pid, &status, 0);
  // A program ended by signal 9 yields 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

}  // namespace tw::testing
