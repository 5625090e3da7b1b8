#pragma once
// Running one program as a child process and measuring it as a whole: the
// wall time from start to exit and the peak resident memory the system
// reports for the child. This is a measuring tool, not part of the suite,
// so it asks the system directly for what only the system can tell.

#include <cstdint>
#include <string>
#include <vector>

namespace tw::bench {

struct Measured {
  double seconds = 0;
  uint64_t peakRssBytes = 0;
  int exitCode = -1;  // 128 + signal when the child was killed
};

// Runs argv[0] (a path, or a name looked up on PATH) in directory with
// standard input from the null device and standard output and error
// into outputFile ("" for the null device). env entries "NAME=value" are
// added to the child's environment.
Measured RunMeasured(const std::vector<std::string>& argv, const std::string& directory,
                     const std::string& outputFile = "", const std::vector<std::string>& env = {});

// Puts every file system's pending writes on the disk, so one run does not
// pay for the writes of the one before.
void SyncDisks();

// The path of the program name on PATH, or "" when there is none.
std::string FindOnPath(const std::string& name);

}  // namespace tw::bench
