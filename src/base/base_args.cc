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

// The options of post behind DIR and CONF.
std::optional<BaseRequest> ParsePost(BaseRequest r, const std::vector<std::string>& args, size_t at,
                                     std::ostream& err) {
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
  if (r.text.has_value() == r.file.has_value()) return Refuse(err, "post needs one of --text and --file");
  if (r.from.empty() || r.to.empty()) return Refuse(err, "the from and to names must not be empty");
  if (r.from.size() > ptr::kNameWidth || r.to.size() > ptr::kNameWidth) {
    return Refuse(err, "names hold at most 30 characters");
  }
  if (r.subject.size() > ptr::kSubjectWidth) return Refuse(err, "the subject holds at most 40 characters");
  return r;
}

}  // namespace

void WriteUsage(std::ostream& err) {
  err << "Usage: twbase [-C<config>] list  DIR CONF\n"
         "       twbase [-C<config>] show  DIR CONF NUMBER\n"
         "       twbase [-C<config>] check DIR CONF\n"
         "       twbase [-C<config>] create DIR CONF\n"
         "       twbase [-C<config>] post  DIR CONF --from NAME --to NAME --subject TEXT\n"
         "              (--text TEXT | --file FILE) [--echo] [--private] [--kill-sent]\n"
         "DIR is the message directory, CONF the conference (1 to 255), NUMBER a\n"
         "message number. post writes netmail unless --echo is given: its subject then\n"
         "begins with the destination as the board writes it (\"<NM>C2:250/1 Meeting\").\n"
         "Exit codes: 0 done (check: sound), 1 failed (check: faults found),\n"
         "2 bad arguments.\n";
}

std::optional<BaseRequest> ParseBaseArguments(const std::vector<std::string>& args, std::ostream& err) {
  BaseRequest r;
  size_t at = 0;
  while (at < args.size() && (args[at].starts_with("-C") || args[at].starts_with("-c"))) {
    r.configFile = args[at].substr(2);
    if (r.configFile.empty()) return Refuse(err, "-C needs a file name right behind it");
    ++at;
  }
  if (at >= args.size()) return Refuse(err, "no command given");
  if (!ParseCommand(args[at], r.command)) return Refuse(err, "unknown command " + args[at]);
  ++at;
  if (args.size() < at + 2) return Refuse(err, "the message directory and the conference are needed");
  r.dir = args[at];
  if (r.dir.empty()) return Refuse(err, "the message directory must not be empty");
  if (r.dir.back() != '/') r.dir += '/';
  std::optional<int64_t> conference = Number(args[at + 1], kMaxConference);
  if (!conference || *conference < 1) return Refuse(err, "the conference is a number from 1 to 255: " + args[at + 1]);
  r.conference = static_cast<int>(*conference);
  at += 2;

  switch (r.command) {
    case Command::kList:
    case Command::kCheck:
    case Command::kCreate:
      if (at != args.size()) return Refuse(err, "unexpected argument " + args[at]);
      return r;
    case Command::kShow: {
      if (at + 1 != args.size()) return Refuse(err, "show needs one message number");
      std::optional<int64_t> number = Number(args[at], INT32_MAX);
      if (!number) return Refuse(err, "not a message number: " + args[at]);
      r.number = static_cast<int32_t>(*number);
      return r;
    }
    case Command::kPost:
      return ParsePost(std::move(r), args, at, err);
  }
  return r;
}

}  // namespace tw::base
