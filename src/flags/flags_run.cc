#include "flags/flags_run.h"

#include <cerrno>
#include <cstring>

#include "common/config/ftn_address.h"
#include "common/config/load_config.h"
#include "common/log/log.h"
#include "common/msgbase/base_files.h"
#include "common/msgbase/pointer_record.h"
#include "common/text/ascii_case.h"
#include "common/text/format.h"
#include "common/text/text_lines.h"

namespace tw::flags {
namespace {

constexpr size_t kListLineMax = 79;

// The first area whose conference is `conference`, or -1.
int AreaOfConference(const Config& cfg, int conference) {
  for (int i = 0; i < cfg.areaCount; ++i)
    if (cfg.areas[i].conference == conference) return i;
  return -1;
}

// Both numbers of a list line, or none when it does not begin with two.
bool ReadPair(std::string_view line, int& conference, int& count) {
  size_t i = 0;
  auto number = [&](int& out) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) ++i;
    size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    if (i == digits) return false;
    out = ParseInt16(line.substr(start, i - start));
    return true;
  };
  int a = 0, b = 0;
  if (!number(a) || !number(b)) return false;
  conference = a;
  count = b;
  return true;
}

void ShowUsage(std::ostream& err) {
  err << "\n       No command line options passed!\n"
         "Usage: TWFLAGS [/N+ | /N-] [/S+ | /S-] [/Ai /Mj | @fname [/d]]\n\n"
         "         where N+: Set netmail flag\n"
         "               N-: Clear netmail flag\n"
         "               S+: Set SENT flag\n"
         "               S-: Clear SENT flag\n"
         "          /Ai /Mj: Area i, last j messages\n"
         "           @fname: A file containing Area/Message number pairs\n"
         "                   which can be produced by TWTOSS\n"
         "             [/d]: delete specified file name after processing\n";
}

// The end step of every run that started: "TWFLAGS ends." and the End line.
int End(Runtime& rt, std::ostream& err, int code) {
  err << "TWFLAGS ends.\n";
  LogLine(rt, '*', {" End, ", kProgramName});
  return code;
}

}  // namespace

FlagsRequest ParseFlagsArguments(const Config& cfg, const std::vector<std::string>& args) {
  FlagsRequest r;
  for (const std::string& arg : args) {
    std::string_view head = std::string_view(arg).substr(0, 2);
    if (SameIgnoringCase(head, "/N")) {
      r.setNetmail = true;
      if (arg.size() > 2 && arg[2] == '-') r.netmailValue = 0;
    } else if (SameIgnoringCase(head, "/S")) {
      r.setSent = true;
      if (arg.size() > 2 && arg[2] == '+') r.sentValue = 1;
    } else if (!arg.empty() && arg[0] == '@') {
      r.listFile = arg.substr(1);
    } else if (SameIgnoringCase(arg, "/D")) {
      r.deleteList = true;
    } else if (SameIgnoringCase(head, "/A")) {
      r.conference = ParseInt16(std::string_view(arg).substr(2));
      r.area = AreaOfConference(cfg, r.conference);
    } else if (SameIgnoringCase(head, "/M")) {
      r.count = ParseInt16(std::string_view(arg).substr(2));
    }
  }
  return r;
}

void ChangeLastMessages(Runtime& rt, const FlagsRequest& request, int place, int count,
                        std::ostream& err) {
  if (place < 0 || place >= kMaxAreas) return;
  std::string name = FindBaseFile(rt, rt.cfg.areas[place].conference, BaseFile::kPtr);
  auto opened = rt.platform.Open(name, OpenMode::kReadWrite);
  if (!opened.ok()) {
    LogLine(rt, kSevError, {"Problem opening ", name, ": ", std::strerror(opened.err())});
    err << "Unable to open " << name << ": " << std::strerror(opened.err()) << "\n";
    return;
  }
  File& ptr = *opened;
  LogLine(rt, '@', {Format("Opened %s on handle %d", name.c_str(), ptr.handle())});
  for (int i = 1; i <= count; ++i) {
    auto size = rt.platform.Size(ptr);
    int64_t position = size.ok() ? static_cast<int64_t>(*size) - 256LL * i : -1;
    if (position < 0) {
      err << "Trying to locate before start of file!\n";
      LogLine(rt, '-', {"Seek before start of file"});
      return;
    }
    auto offset = static_cast<int32_t>(position);
    if (LockRec(rt, ptr, offset, 256, LockPolicy::kAlways) != 0) return;
    std::array<uint8_t, kPointerRecordSize> bytes{};
    auto got = rt.platform.ReadAt(ptr, static_cast<uint64_t>(offset), bytes);
    if (!got.ok() || *got != bytes.size()) {
      LogLine(rt, '-', {"Error reading TWMsgPtr"});
    } else {
      if (request.setNetmail) bytes[ptr::kNetmail] = request.netmailValue != 0 ? 1 : 0;
      if (request.setSent) bytes[ptr::kSent] = request.sentValue != 0 ? 1 : 0;
      if (!rt.platform.WriteAt(ptr, static_cast<uint64_t>(offset), bytes).ok())
        LogLine(rt, '-', {"Error writing TWMsgPtr"});
    }
    UnlockRec(rt, ptr, offset, 256, LockPolicy::kAlways);
  }
}

void ChangeConference(Runtime& rt, const FlagsRequest& request, int conference, int count, std::ostream& err) {
  const int place = AreaOfConference(rt.cfg, conference);
  if (place < 0) {
    const std::string why = Format("No area of the configuration is conference %d; nothing changed", conference);
    err << why << "\n";
    LogLine(rt, kSevError, {why});
    return;
  }
  ChangeLastMessages(rt, request, place, count, err);
}

int RunFlags(Runtime& rt, int argc, const char* const* argv, std::ostream& err) {
  rt.console().ClearScreen();
  err << kProgramName << " TARNWICK Flags Utility\n";
  rt.cfg.skipCommandLine = true;
  int loaded = LoadConfig(rt, argc, argv);
  if (loaded != 0) return loaded & 0xFF;
  if (argc < 2) {
    ShowUsage(err);
    return 0;
  }
  LogLine(rt, '*', {"Start, ", kProgramName});
  FlagsRequest request = ParseFlagsArguments(rt.cfg, std::vector<std::string>(argv + 1, argv + argc));

  if (request.count != 0) {
    if (request.conference < 0) {
      err << "No area given with /Ai; nothing changed\n";
    } else {
      ChangeConference(rt, request, request.conference, request.count, err);
    }
  } else {
    // The list file, whole; reading it can fail after the open (a directory).
    std::string text;
    int failure = ENOENT;
    if (!request.listFile.empty()) {
      const std::string path = rt.platform.ResolveCase(request.listFile);
      auto list = rt.platform.Open(path, OpenMode::kRead);
      failure = list.err();
      if (list.ok()) {
        auto size = rt.platform.Size(*list);
        failure = size.err();
        if (size.ok()) {
          text.resize(*size);
          auto got = rt.platform.ReadAt(*list, 0, std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()));
          failure = got.err();
          text.resize(got.ok() ? *got : 0);
        }
        list->Close();
      }
    }
    if (failure != 0) {
      err << "Unable to open " << request.listFile << "\n";
      if (request.listFile.empty()) {
        err << "No list file given with @fname, and no count with /Mj\n";
      } else {
        err << request.listFile << ": " << std::strerror(failure) << "\n";
      }
      err << "Run TWFLAGS with no options for usage list.\n";
      return End(rt, err, 2);
    }
    int conference = 0, count = 0;
    for (const std::string& line : SplitTextLines(text, kListLineMax)) {
      ReadPair(line, conference, count);
      ChangeConference(rt, request, conference, count, err);
    }
    if (request.deleteList) {
      Status removed = rt.platform.Remove(rt.platform.ResolveCase(request.listFile));
      if (!removed.ok()) {
        err << "Unable to delete " << request.listFile << ": " << std::strerror(removed.err()) << "\n";
      }
    }
  }
  return End(rt, err, 0);
}

}  // namespace tw::flags
