#pragma once
// The run context of one program: its platform, its configuration and the
// little state that the common operations keep between calls. Each program
// builds one in main and passes it down; there are no globals.

#include <cstdint>
#include <string>

#include "common/config/config.h"
#include "common/platform/platform.h"

namespace tw {

// The one record lock a program may hold (LockRec / UnlockRec).
struct HeldLock {
  bool held = false;
  int handle = -1;
  int32_t offset = -1;
  int32_t length = -1;
};

// Where log lines go: the log file named by LOGFILE, or standard output
// (the console) when there is none or it cannot be opened.
struct LogStream {
  File file;  // closed: standard output
};

struct Runtime {
  // programTag: the four letters that mark this program's log lines.
  Runtime(Platform& platform_, std::string programTag_)
      : platform(platform_), programTag(std::move(programTag_)) {}

  Platform& platform;
  std::string programTag;
  Config cfg;  // what the configuration file and the command line say
  LogStream log;
  HeldLock heldLock;

  Console& console() { return platform.console(); }
};

}  // namespace tw
