#pragma once
// TWBase: the operator's view of one conference of the message base, and
// a way to post into it as the board does.
//
//   twbase [-C<file>] list  DIR CONF
//   twbase [-C<file>] show  DIR CONF NUMBER
//   twbase [-C<file>] check DIR CONF
//   twbase [-C<file>] create DIR CONF
//   twbase [-C<file>] post  DIR CONF --from NAME --to NAME --subject TEXT
//                           (--text TEXT | --file FILE) [--echo] [--private] [--kill-sent]
//
// DIR is the message directory, CONF the conference number (1 to 255).
// With -C the configuration file gives the log file, the lock settings and
// the sysop's name; without it the defaults hold and log lines go to
// standard output.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/runtime.h"

namespace tw::base {

inline constexpr const char kProgramName[] = "TWBase v1.00";
inline constexpr const char kLogTag[] = "TBAS";

// Exit codes.
inline constexpr int kExitDone = 0;     // done; check: the conference is sound
inline constexpr int kExitFailed = 1;   // check: faults found; others: the work failed
inline constexpr int kExitUsage = 2;    // bad arguments

enum class Command { kList, kShow, kCheck, kPost, kCreate };

struct BaseRequest {
  Command command = Command::kList;
  std::string configFile;  // empty: no configuration read
  std::string dir;         // ends with '/'
  int conference = 0;
  int32_t number = 0;      // show
  // post
  std::string from, to, subject;
  std::optional<std::string> text;
  std::optional<std::string> file;
  bool echo = false;
  bool isPrivate = false;
  bool killSent = false;
};

// The request, or none after writing the reason and the usage text to err.
std::optional<BaseRequest> ParseBaseArguments(const std::vector<std::string>& args, std::ostream& err);

void WriteUsage(std::ostream& err);

// The commands. Texts for the operator go to the console; rt.cfg.messageDir
// is the request's directory and sharing is on. Each returns the exit code.
int ListConference(Runtime& rt, const BaseRequest& request);
int ShowMessage(Runtime& rt, const BaseRequest& request);
int CheckConferenceFiles(Runtime& rt, const BaseRequest& request);
// Problems with the text (unreadable file, zero byte, too long) are bad
// arguments: written to err, exit 2.
int PostMessage(Runtime& rt, const BaseRequest& request, std::ostream& err);
// A missing conference made as the editor makes it: the seed message and
// the empty index file the board adds. A whole conference is left as it
// is (done); half of one (pointer or data file alone) is not completed.
int CreateConference(Runtime& rt, const BaseRequest& request);

// The whole program. Returns the exit code.
int RunBase(Runtime& rt, int argc, const char* const* argv, std::ostream& err);

}  // namespace tw::base
