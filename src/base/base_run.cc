#include "base/base_run.h"

#include "common/config/load_config.h"
#include "common/log/log.h"

namespace tw::base {

int RunBase(Runtime& rt, int argc, const char* const* argv, TextInput& input, std::ostream& err) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  std::optional<BaseRequest> request = ParseBaseArguments(args, err, input.IsTerminal());
  if (!request) return kExitUsage;

  if (!request->configFile.empty()) {
    rt.cfg.configFileName = request->configFile;
    rt.cfg.skipCommandLine = true;
    if (!rt.platform.Exists(rt.platform.ResolveCase(request->configFile))) {
      err << "twbase: no configuration file " << request->configFile << "\n";
      return kExitUsage;
    }
    if (LoadConfig(rt, 0, nullptr) != 0) return kExitFailed;  // told on the console
  }
  if (request->dir.empty()) {
    // Only with a configuration: the parser asks for DIR otherwise.
    if (rt.cfg.messageDir.empty()) {
      err << "twbase: " << request->configFile
          << " names no message directory (no Tarnwick line); give DIR before the conference\n";
      return kExitUsage;
    }
    request->dir = rt.cfg.messageDir;
  }
  rt.cfg.messageDir = request->dir;
  CheckSharing(rt);

  switch (request->command) {
    case Command::kList:
      return ListConference(rt, *request);
    case Command::kShow:
      return ShowMessage(rt, *request);
    case Command::kCheck:
      return CheckConferenceFiles(rt, *request);
    case Command::kPost:
      return PostMessage(rt, *request, input, err);
    case Command::kCreate:
      return CreateConference(rt, *request);
  }
  return kExitUsage;
}

}  // namespace tw::base
