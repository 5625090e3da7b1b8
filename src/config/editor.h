#pragma once
// One run of the configuration editor: its state, the commands that the
// menus start, and the run from the command line to the exit code.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config/write_config.h"
#include "common/runtime.h"
#include "config/area_form.h"
#include "config/widgets.h"

namespace tw::config {

// What a command tells the menu that started it.
inline constexpr int kStayInMenu = 0;
inline constexpr int kEndWritten = -1;    // the file was written; the run ends
inline constexpr int kEndUnwritten = -2;  // the run ends without writing

// Exit code of a run stopped from outside (SIGTERM, SIGHUP): the file is
// left as it was.
inline constexpr int kInterruptedExitCode = 254;

// The state of one editing run. The model is rt.cfg (its own address list
// is entries 0 to akaCount - 1 of addresses) and the dupe removal list.
struct Editor {
  Editor(Runtime& rt_, Desk& desk_, SaveSteps& steps_) : rt(rt_), desk(desk_), steps(steps_) {}

  Runtime& rt;
  Desk& desk;
  SaveSteps& steps;
  std::string path;  // the file that was read, or the one to create
  // Numbers of the duplicate-check files that the save removes, in order;
  // the list ends at its first negative number.
  std::vector<int16_t> dupeRemovals;
  Anchor anchor;  // the text of the highlighted menu item
  // The area definition form as it was last left: loaded or cleared before
  // each run of the form, but a new area starts with its custom origin.
  AreaFormState areaForm;
  std::string shell = "/bin/sh";
  // The standard error stream, for the line written before the shell.
  std::function<void(std::string_view)> tell = [](std::string_view) {};

  Config& cfg() { return rt.cfg; }
  Screen& screen() { return desk.screen(); }
};

using Command = int (*)(Editor&);

// The commands of the System, File, Performance and Exit menus.
int AddAddress(Editor& ed);
int DeleteAddress(Editor& ed);
int ChoosePrimary(Editor& ed);
int EditOrigin(Editor& ed);
int ChooseMailer(Editor& ed);
int EditSysop(Editor& ed);
int EditAlias(Editor& ed);
int ChooseTranslate(Editor& ed);
int EditMessageLines(Editor& ed);
// Checks the tag field of every area's duplicate-check file and deletes,
// after a " Warning " box, each file that was built for another area.
int Validate(Editor& ed);
int EditMessageDir(Editor& ed);
int EditInboundDir(Editor& ed);
int EditOutboundDir(Editor& ed);
int EditNetmailDir(Editor& ed);
int EditLogFile(Editor& ed);
int EditTossStatFile(Editor& ed);
int EditLockRetries(Editor& ed);
int EditLockWait(Editor& ed);
int EditBufferSize(Editor& ed);
int EditMaxMessage(Editor& ed);
int ShellOut(Editor& ed);
int UpdateAndExit(Editor& ed);
int AbandonAndExit(Editor& ed);
// The hub commands of the Echos menu.
int AddHub(Editor& ed);
int DeleteHub(Editor& ed);
int EditHub(Editor& ed);
// The area commands of the Echos menu.
int AddArea(Editor& ed);
int DeleteArea(Editor& ed);
int EditArea(Editor& ed);

// The address pick list: the chosen entry of the own address list, or -1.
int PickAddress(Editor& ed);

// The hub pick list: the chosen hub's position in the table, -1 when the
// table is empty (after the box that says so), -2 when none was chosen.
int PickHub(Editor& ed);

// The area pick list with its side window of the highlighted area's
// values: the chosen area's position in the table, -1 when the table is
// empty (after the box that says so), -2 when none was chosen.
int PickArea(Editor& ed);

// The kinds of area that a tag names: the bad-message area is a netmail
// area tagged BADMSG (either case), the duplicates area an echomail area
// tagged DUPLICATES.
bool IsBadmsgArea(const AreaEntry& area);
bool IsDuplicatesArea(const AreaEntry& area);
// "Dual Tarnwick/*.MSG", "Tarnwick", "*.MSG" or nothing, for the style bits.
std::string StyleText(uint16_t areatype);

// The lowest duplicate-check number from 1 to 256 that no area of the
// table has; -1 when all are taken.
int NextDuptag(const Config& cfg);

// Appends area at the end of the table with the lowest free duplicate-check
// number as its duptag. A duplicate-check file of that number that is
// still on disk (left by an area deleted before) is announced with the
// " Reusing unassigned Duplicate file " box and put on the dupe removal
// list, so that it goes with the next successful save and not before.
// Returns the new area's position, or -1 when the table is full (nothing
// is changed then).
int AppendArea(Editor& ed, AreaEntry area);

// Gives the area at position the values an edit delivered: its areatype,
// conference, tag, hub slot 0, msgDirectory, title and origin; its duptag
// and other hub slots stay. When the tag changes other than in letter case,
// the area's duptag goes on the dupe removal list, since its
// duplicate-check file was built for the old tag. False when that number
// found the list full (the area is changed all the same).
bool ReplaceArea(Editor& ed, int position, const AreaEntry& edited);

// Puts duptag on the dupe removal list (in its first free entry) unless it
// is there already. False when the list's 256 entries are all taken: the
// number is not recorded.
bool AddDupeRemoval(std::vector<int16_t>& list, int16_t duptag);

// The area definition form over ed.areaForm, loaded or cleared by the
// caller: its display window and field menu until F1 accepts a complete
// area (true) or a confirmed Esc or Ctrl-C cancels it (false). A conference
// whose message base is missing may be created meanwhile, with the
// operator's consent; it stays created whatever the form's end.
bool RunAreaForm(Editor& ed);

// Runs the menu bar until an exit command or a confirmed "Cancel ALL
// Changes?" ends it. Returns the exit code: 0.
int RunMenuBar(Editor& ed);

// Where the editor draws, and whether it can.
struct Terminal {
  // Why this terminal cannot hold the 80 by 25 screen, or nothing.
  std::function<std::optional<std::string>()> unusable = [] { return std::nullopt; };
  // Takes the terminal for the screen; called once, after the file was read.
  std::function<Screen&()> start;
};

// The whole run: the command line (args[0] the program name), the
// configuration file, the screen, the menus. Texts for the standard error
// stream go to err, always before the screen starts or after it ended.
// Returns the exit code: 0 after an exit command, 1 when the file was
// rejected or the terminal is too small.
int RunEditor(Runtime& rt, const std::vector<std::string>& args, Terminal& terminal, SaveSteps& steps,
              const std::function<void(std::string_view)>& err);

}  // namespace tw::config
