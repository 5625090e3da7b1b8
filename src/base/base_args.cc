// The command line of TWBase.

#include <cstdint>
#include <string_view>

#include "base/base_run.h"
#include "common/msgbase/pointer_record.h"

namespace tw::base {
namespace {

constexpr int kMaxConference = 255;

// A decimal number of digits only, at most max; none otherwise.
std::optional<int64_t> Number(std::string_view text, int64_t max) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool IsOption(std::string_view arg) { return arg.starts_with("--"); }

std::optional<BaseRequest> Refuse(std::ostream& err, const std::string& why) {
  err << "twbase: " << why << "\n";
  WriteUsage(err);
  return std::nullopt;
}

bool ParseCommand(std::string_view word, Command& command) {
  struct Name {
    std::string_view word;
    Command command;
  };
  static constexpr Name kNames[] = {
      {"list", Command::kList}, {"show", Command::kShow},     {"check", Command::kCheck},
      {"post", Command::kPost}, {"create", Command::kCreate}};
  for (const Name& n : kNames) {
    if (word == n.word) {
      command = n.command;
      return true;
    }
  }
  return false;
}

// Takes DIR from the front of the command's plain arguments when it is
// there: when all `most` of them are given, or when the first is not a
// number (a conference always is). False after telling why.
bool TakeDirectory(BaseRequest& r, std::vector<std::string>& plain, size_t most, std::ostream& err) {
  if (!plain.empty() && (plain.size() >= most || !AllDigits(plain.front()))) {
    r.dir = plain.front();
    plain.erase(plain.begin());
    if (r.dir.empty()) {
      Refuse(err, "the message directory must not be empty");
      return false;
    }
    if (r.dir.back() != '/') r.dir += '/';
    return true;
  }
  if (r.configFile.empty() && plain.empty()) {
    Refuse(err, "the message directory and the conference are needed");
    return false;
  }
  if (r.configFile.empty()) {
    Refuse(err, "no message directory: give DIR, or -C with the configuration whose Tarnwick line names it");
    return false;
  }
  return true;
}

bool TakeConference(BaseRequest& r, const std::string& text, std::ostream& err) {
  std::optional<int64_t> conference = Number(text, kMaxConference);
  if (!conference || *conference < 1) {
    Refuse(err, "the conference is a number from 1 to 255: " + text);
    return false;
  }
  r.conference = static_cast<int>(*conference);
  return true;
}

// The options of post behind DIR and CONF.
std::optional<BaseRequest> ParsePost(BaseRequest r, const std::vector<std::string>& args, size_t at,
                                     bool inputIsTerminal, std::ostream& err) {
  bool haveFrom = false, haveTo = false, haveSubject = false;
  for (; at < args.size(); ++at) {
    const std::string& option = args[at];
    if (option == "--echo") {
      r.echo = true;
      continue;
    }
    if (option == "--private") {
      r.isPrivate = true;
      continue;
    }
    if (option == "--kill-sent") {
      r.killSent = true;
      continue;
    }
    if (option == "--create") {
      r.create = true;
      continue;
    }
    if (option != "--from" && option != "--to" && option != "--subject" && option != "--text" &&
        option != "--file") {
      return Refuse(err, "unknown option " + option);
    }
    if (at + 1 >= args.size()) return Refuse(err, option + " needs a value");
    const std::string& value = args[++at];
    if (option == "--from") {
      r.from = value;
      haveFrom = true;
    } else if (option == "--to") {
      r.to = value;
      haveTo = true;
    } else if (option == "--subject") {
      r.subject = value;
      haveSubject = true;
    } else if (option == "--text") {
      r.text = value;
    } else {
      r.file = value;
    }
  }
  if (!haveFrom || !haveTo || !haveSubject) return Refuse(err, "post needs --from, --to and --subject");
  if (r.text && r.file) return Refuse(err, "post needs one of --text and --file");
  if (!r.text && !r.file) {
    if (inputIsTerminal) return Refuse(err, "post needs one of --text and --file, or the text piped in");
    r.file = "-";
    r.textPipedIn = true;
  }
  if (r.from.empty() || r.to.empty()) return Refuse(err, "the from and to names must not be empty");
  if (r.from.size() > ptr::kNameWidth || r.to.size() > ptr::kNameWidth) {
    return Refuse(err, "names hold at most 30 characters");
  }
  if (r.subject.size() > ptr::kSubjectWidth) return Refuse(err, "the subject holds at most 40 characters");
  return r;
}

}  // namespace

void WriteUsage(std::ostream& err) {
  err << "Usage: twbase [-C FILE] list   [DIR] CONF [--wide]\n"
         "       twbase [-C FILE] show   [DIR] CONF NUMBER\n"
         "       twbase [-C FILE] check  [DIR] CONF\n"
         "       twbase [-C FILE] create [DIR] CONF\n"
         "       twbase  -C FILE  create [DIR] --all\n"
         "       twbase [-C FILE] post   [DIR] CONF --from NAME --to NAME --subject TEXT\n"
         "                        [--text TEXT | --file FILE | --file -]\n"
         "                        [--echo] [--private] [--kill-sent] [--create]\n"
         "       twbase --help | -? | --version\n"
         "FILE is the configuration (TWTS.CFG). DIR is the message directory; without it,\n"
         "the configuration's Tarnwick directory. CONF is the conference (1 to 255),\n"
         "NUMBER a message number.\n"
         "list fits 80 columns; --wide shows every field whole.\n"
         "post takes its text from --text, from --file (- for standard input), or from\n"
         "standard input when that is not a terminal. It writes netmail unless --echo is\n"
         "given: the subject then begins with the destination as the board writes it,\n"
         "such as \"<NM>C2:250/1 Meeting\". With -C it refuses a conference that no area\n"
         "of the configuration has, unless --create is given.\n"
         "create --all makes every missing conference of the configuration's areas.\n"
         "Exit codes: 0 done (check: sound), 1 failed (check: faults found),\n"
         "2 bad arguments.\n";
}

std::optional<BaseRequest> ParseBaseArguments(const std::vector<std::string>& args, std::ostream& err,
                                              bool inputIsTerminal) {
  BaseRequest r;
  size_t at = 0;
  while (at < args.size() && (args[at].starts_with("-C") || args[at].starts_with("-c"))) {
    if (args[at].size() > 2) {
      r.configFile = args[at].substr(2);
    } else if (at + 1 < args.size()) {
      r.configFile = args[++at];
    } else {
      return Refuse(err, "-C needs a file name");
    }
    if (r.configFile.empty()) return Refuse(err, "-C needs a file name");
    ++at;
  }
  if (at >= args.size()) return Refuse(err, "no command given");
  if (!ParseCommand(args[at], r.command)) return Refuse(err, "unknown command " + args[at]);
  ++at;

  // The plain arguments ([DIR] CONF ...) and the switches of list and
  // create; those of post follow its plain arguments.
  std::vector<std::string> plain;
  for (; at < args.size(); ++at) {
    const std::string& arg = args[at];
    if (arg.starts_with("-C") || arg.starts_with("-c")) return Refuse(err, "-C goes before the command");
    if (!IsOption(arg)) {
      plain.push_back(arg);
    } else if (r.command == Command::kPost) {
      break;
    } else if (r.command == Command::kList && arg == "--wide") {
      r.wide = true;
    } else if (r.command == Command::kCreate && arg == "--all") {
      r.all = true;
    } else {
      return Refuse(err, "unexpected argument " + arg);
    }
  }

  if (r.all) {
    if (r.configFile.empty()) return Refuse(err, "create --all needs -C with the configuration");
    if (plain.size() == 1 && AllDigits(plain.front())) {
      return Refuse(err, "create --all takes no conference: " + plain.front());
    }
    if (!TakeDirectory(r, plain, 1, err)) return std::nullopt;
    if (!plain.empty()) return Refuse(err, "unexpected argument " + plain.front());
    return r;
  }

  const size_t conferenceAndMore = r.command == Command::kShow ? 2 : 1;
  if (!TakeDirectory(r, plain, conferenceAndMore + 1, err)) return std::nullopt;
  if (plain.empty()) return Refuse(err, "the conference is needed");
  if (!TakeConference(r, plain.front(), err)) return std::nullopt;
  plain.erase(plain.begin());

  switch (r.command) {
    case Command::kList:
    case Command::kCheck:
    case Command::kCreate:
      if (!plain.empty()) return Refuse(err, "unexpected argument " + plain.front());
      return r;
    case Command::kShow: {
      if (plain.size() != 1) return Refuse(err, "show needs one message number");
      std::optional<int64_t> number = Number(plain.front(), INT32_MAX);
      if (!number) return Refuse(err, "not a message number: " + plain.front());
      r.number = static_cast<int32_t>(*number);
      return r;
    }
    case Command::kPost:
      if (!plain.empty()) return Refuse(err, "unexpected argument " + plain.front());
      return ParsePost(std::move(r), args, at, inputIsTerminal, err);
  }
  return r;
}

}  // namespace tw::base
