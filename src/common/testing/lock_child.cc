/*
 * Forks child processes that take range locks through a PosixPlatform of their own and report each
 * result as one letter over a pipe. ChildLock keeps its child waiting on a second pipe, so the
 * range stays held until Release writes there; the child of ProbeLocksInChild works through its
 * list and exits unasked. In both cases the parent blocks on the pipe, so the outcome is known
 * when the call returns.
 */
#include "common/testing/lock_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "common/platform/posix_platform.h"

namespace tw::testing {

ChildLock::ChildLock(const std::string& path, uint32_t start, uint32_t length) {
  int go[2], ready[2];
  if (::pipe(go) != 0) return;
  if (::pipe(ready) != 0) {
    ::close(go[0]);
    ::close(go[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(go[1]);
    ::close(ready[0]);
    PosixPlatform p;
    auto file = p.Open(path, OpenMode::kReadWrite);
    // The answer is sent only after the attempt, so the parent cannot read 'L' before the range is
    // held.
    bool held = file.ok() && p.LockRange(*file, start, length).ok();
    char answer = held ? 'L' : 'E';
    (void)!::write(ready[1], &answer, 1);
    char c;
    (void)!::read(go[0], &c, 1);  // "g", or the end when the parent is done
    ::_exit(held ? 0 : 1);        // the range goes with the handle
  }
  ::close(go[0]);
  ::close(ready[1]);
  if (pid_ < 0) {
    ::close(go[1]);
    ::close(ready[0]);
    return;
  }
  go_ = go[1];
  char answer = 0;
  // If the child dies without answering, read returns 0 and locked_ stays false.
  locked_ = ::read(ready[0], &answer, 1) == 1 && answer == 'L';
  ::close(ready[0]);
}

ChildLock::~ChildLock() { Release(); }

int ChildLock::Release() {
  // Makes a second call harmless, and the destructor after an explicit Release, because pid_ is
  // reset below.
  if (pid_ <= 0) return -1;
  (void)!::write(go_, "g", 1);
  ::close(go_);
  go_ = -1;
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  locked_ = false;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ProbeLocksInChild(const std::vector<LockProbe>& probes) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    PosixPlatform p;
    for (const LockProbe& probe : probes) {
      auto file = p.Open(probe.path, OpenMode::kReadWrite);
      char answer = 'E';
      if (file.ok()) {
        Status s = p.LockRange(*file, probe.start, probe.length);
        answer = s.ok() ? 'F' : s.err() == EAGAIN ? 'H' : 'E';
        if (s.ok()) (void)p.UnlockRange(*file, probe.start, probe.length);
      }
      (void)!::write(fds[1], &answer, 1);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent's writing end is closed by now; otherwise the loop would never see the end of the
  // pipe.
  std::string answers;
  char c;
  while (::read(fds[0], &c, 1) == 1) answers.push_back(c);
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  return answers;
}

}  // namespace tw::testing
