#include "config/editor.h"

#include <cstring>

#include "common/config/load_config.h"
#include "common/msgfile/dupe_file.h"
#include "common/msgfile/dupe_wide.h"
#include "common/text/ascii_case.h"
#include "common/text/format.h"

namespace tw::config {
namespace {

// The yes/no pop-up of the two exit commands: label, then a one-character
// answer field pre-filled with N. True when it holds Y after entry.
bool AskYesNo(Editor& ed, const std::string& label, int width, const char* help) {
  const int height = 3;
  Place place = KeepOnScreen(PlacePopup(ed.anchor, height, width), height, width);
  Screen& screen = ed.screen();
  int window = screen.Open(place.row, place.col, height, width);
  DrawFrame(screen, window, height, width, FrameStyle::kSingle, kBrightWhite, " Exit ");
  screen.Put(window, 1, 2, label, kLightGrey);
  std::vector<Field> fields = {{1, static_cast<int>(label.size()) + 2, "Y", help, "N"}};
  bool completed = RunForm(ed.desk, window, fields);
  screen.Close(window);
  return completed && IsYes(fields[0].text.empty() ? 0 : static_cast<unsigned char>(fields[0].text[0]));
}

// The editor's own switches; everything else is reported and ignored.
void ParseEditorSwitches(Config& cfg, const std::vector<std::string>& args,
                         const std::function<void(std::string_view)>& err) {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (SameIgnoringCase(arg, "-D")) {
      cfg.debugMode = true;
    } else if (SameIgnoringCase(arg, "-Q")) {
      cfg.verboseDump = false;
    } else if (StartsIgnoringCase(arg, "-C")) {
      // As the reader takes it: "-Cfile", or "-C file".
      if (arg.size() == 2 && i + 1 < args.size()) {
        cfg.configFileName = args[++i];
      } else {
        cfg.configFileName = arg.substr(2);
      }
    } else {
      err(Format("Invalid command line argument: %s\n", arg.c_str()));
    }
  }
}

}  // namespace

int ShellOut(Editor& ed) {
  Screen& screen = ed.screen();
  screen.Suspend();
  ed.tell("Type EXIT to return to TWCONFIG\n");
  const std::string argv[] = {ed.shell};
  auto ran = ed.rt.platform.Spawn(argv);
  screen.Resume();
  if (!ran.ok()) MessageBox(ed.desk, " Error ", {" Unable to load COMMAND.COM ", std::strerror(ran.err())});
  return kStayInMenu;
}

int UpdateAndExit(Editor& ed) {
  if (!AskYesNo(ed, "Save & Exit? ", 19, "Enter Y to save configuration and exit, N to return")) return kStayInMenu;
  // The duplicate-check files of the removal list go only once the new
  // file is in place, each with its wide-value file.
  Status saved = SaveConfigFile(ed.rt, ed.steps, ed.path, {});
  if (saved.ok()) {
    for (int16_t number : ed.dupeRemovals) {
      if (number < 0) break;
      if (int err = RemoveDupeFiles(ed.rt.platform, ed.cfg().messageDir, number); err != 0) {
        MessageBox(ed.desk, " Error ", {"Unable to delete " + DupeFileName(ed.cfg().messageDir, number),
                                        std::strerror(err)});
      }
    }
    return kEndWritten;
  }
  // Nothing is lost: the model stays, and the operator may try again or
  // shell out to make room.
  MessageBox(ed.desk, " Error ", {"Unable to write " + ed.path, std::strerror(saved.err())});
  return kStayInMenu;
}

int AbandonAndExit(Editor& ed) {
  if (!AskYesNo(ed, "Quit, Don't Save? ", 23, "Enter Y to Quit without saving changes, N to return")) {
    return kStayInMenu;
  }
  return kEndUnwritten;
}

int RunEditor(Runtime& rt, const std::vector<std::string>& args, Terminal& terminal, SaveSteps& steps,
              const std::function<void(std::string_view)>& err) {
  Config& cfg = rt.cfg;
  cfg.verboseDump = false;
  cfg.missingConfigIsNew = true;
  ParseEditorSwitches(cfg, args, err);
  if (std::optional<std::string> why = terminal.unusable()) {
    err(*why);
    return 1;
  }

  const std::string path = rt.platform.ResolveCase(cfg.configFileName);
  const bool exists = rt.platform.Exists(path);
  if (exists) {
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    // Its messages reach the terminal before the screen takes it.
    if (LoadConfig(rt, static_cast<int>(args.size()), argv.data()) != 0) return 1;
    cfg.akaCount = OwnAddressCount(cfg);
    // The reader's copy of the primary is not part of the list.
    cfg.addresses[static_cast<size_t>(cfg.akaCount)] = FtnAddress{};
  }

  Screen& screen = terminal.start();
  Desk desk(screen);
  desk.Draw();
  Editor ed(rt, desk, steps);
  ed.path = exists ? path : cfg.configFileName;
  ed.tell = err;
  if (const char* shell = std::getenv("SHELL"); shell != nullptr && *shell != '\0') ed.shell = shell;
  if (!exists) {
    desk.SetHelp("");
    MessageBox(desk, " Creating File ",
               {"TWTS.CFG not found.", "Creating new configuration file.", "Press any key to continue."});
    InitConfig(cfg);
  }
  desk.ShowPrimary(cfg);
  return RunMenuBar(ed);
}

}  // namespace tw::config
