#pragma once
// A real program of the suite (build/bin/...) run by a test in a directory
// of the scratch system: standard input on the null device, standard
// output (and standard error, when asked) read back through pipes, and its
// exit code.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tw::testing {

struct RunResult {
  int exitCode = -1;  // 128 + signal when a signal ended it
  std::string out;    // standard output
  std::string err;    // standard error, when it was asked for
};

// Where the program's standard error goes.
enum class ErrStream { kOurs, kPipe };

// A program under way: its pid and the reading ends of its pipes (-1 when
// there is none).
struct StartedProgram {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

// Starts program (its path) with args in dir ("" this process's
// directory); path, when not empty, replaces PATH. pid is -1 when it could
// not be started; a program that cannot change to dir ends with 126, one
// that cannot be run with 127.
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::string& dir, const std::string& path = "",
                            ErrStream errStream = ErrStream::kOurs);

// Reads what the program writes until it closes its pipes, then waits for
// it. What is read from out goes behind alreadyRead.
RunResult FinishProgram(const StartedProgram& started, std::string alreadyRead = "");

// Reads fd until its end and closes it.
std::string ReadToEnd(int fd);

}  // namespace tw::testing
