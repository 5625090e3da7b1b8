#pragma once
// TWBase: the operator's view of one conference of the message base, and
// a way to post into it as the board does.
//
//   twbase [-C FILE] list   [DIR] CONF [--wide]
//   twbase [-C FILE] show   [DIR] CONF NUMBER
//   twbase [-C FILE] check  [DIR] CONF
//   twbase [-C FILE] create [DIR] CONF
//   twbase  -C FILE  create [DIR] --all
//   twbase [-C FILE] post   [DIR] CONF --from NAME --to NAME --subject TEXT
//                           [--text TEXT | --file FILE | --file -]
//                           [--echo] [--private] [--kill-sent] [--create]
//
// DIR is the message directory, CONF the conference number (1 to 255).
// With -C the configuration file gives the log file, the lock settings,
// the sysop's name, the areas and, when DIR is left out, the message
// directory (its Tarnwick line); without it the defaults hold and log
// lines go to standard output.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/text_input.h"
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
  std::string dir;         // ends with '/'; empty: the configuration's Tarnwick directory
  int conference = 0;      // 0 for create --all
  int32_t number = 0;      // show
  bool wide = false;       // list: every field whole
  bool all = false;        // create: every conference the configuration names
  // post
  std::string from, to, subject;
  std::optional<std::string> text;
  std::optional<std::string> file;  // "-": the standard input
  bool textPipedIn = false;         // neither --text nor --file: the input, which is no terminal
  bool echo = false;
  bool isPrivate = false;
  bool killSent = false;
  bool create = false;              // post also where no area of the configuration is
};

// The request, or none after writing the reason and the usage text to err.
// inputIsTerminal tells whether a post without --text and --file has a
// text on its standard input (when it is not a terminal) or none.
std::optional<BaseRequest> ParseBaseArguments(const std::vector<std::string>& args, std::ostream& err,
                                              bool inputIsTerminal = true);

void WriteUsage(std::ostream& err);

// The commands. Texts for the operator go to the console; rt.cfg.messageDir
// is the request's directory, rt.cfg holds the configuration when one was
// read, and sharing is on. Each returns the exit code.
//
// list and show name the conference's area when a configuration was read
// and tell each record's state as the scanner sees it (ConferenceFlags).
int ListConference(Runtime& rt, const BaseRequest& request);
int ShowMessage(Runtime& rt, const BaseRequest& request);
int CheckConferenceFiles(Runtime& rt, const BaseRequest& request);
// Problems with the text (unreadable file or input, zero byte, too long,
// nothing piped in) and, with a configuration, a conference that none of
// its areas has (unless request.create) are bad arguments: written to
// err, exit 2, nothing touched.
int PostMessage(Runtime& rt, const BaseRequest& request, TextInput& input, std::ostream& err);
// A missing conference made as the editor makes it: the seed message and
// the empty index file the board adds. A whole conference is left as it
// is (done); half of one (pointer or data file alone) is not completed.
// With request.all, every conference that an area of the configuration
// keeps in the message base, each once, in the order of the areas; exit 1
// when one of them could not be made (the others are made all the same).
int CreateConference(Runtime& rt, const BaseRequest& request);

// The whole program; a post's text is read from input when asked.
// Returns the exit code.
int RunBase(Runtime& rt, int argc, const char* const* argv, TextInput& input, std::ostream& err);

}  // namespace tw::base
