#pragma once
// Another process and its locks, for tests of code that must respect a
// lock held by a second program, or must itself hold one. The child uses
// the real platform through handles of its own.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tw::testing {

// A child process that holds [start, start + length) of path until Release
// (or destruction). The range goes with the child's handle when it ends.
class ChildLock {
 public:
  ChildLock(const std::string& path, uint32_t start, uint32_t length);
  ~ChildLock();
  ChildLock(const ChildLock&) = delete;
  ChildLock& operator=(const ChildLock&) = delete;

  // True once the child holds the range.
  bool locked() const { return locked_; }
  // Tells the child to end and waits for it, so the range is free when
  // this returns. The child's exit code: 0 when it held the range until
  // told, 1 when it could not lock it; -1 when there is no child (any
  // more).
  int Release();

 private:
  int go_ = -1;
  pid_t pid_ = -1;
  bool locked_ = false;
};

struct LockProbe {
  std::string path;
  uint32_t start;
  uint32_t length;
};

// In a child process, with a handle of its own for each probe, tries to
// lock each range in turn and lets it go again: one answer per probe, 'F'
// when it was free, 'H' when another handle holds it, 'E' on any other
// failure.
std::string ProbeLocksInChild(const std::vector<LockProbe>& probes);

}  // namespace tw::testing
