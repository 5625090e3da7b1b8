// The area definition form on the screen: the display window with the
// area's values and, right of the Echos menu, the field menu that changes
// them one at a time.

#include <algorithm>
#include <array>
#include <cstring>

#include "common/config/ftn_address.h"
#include "common/msgbase/base_files.h"
#include "common/text/format.h"
#include "config/command_helpers.h"

namespace tw::config {
namespace {

enum class Item {
  kCaption,
  kBlank,
  kTitle,
  kKind,
  kStyle,
  kEchoTag,
  kDirectory,
  kConference,
  kHub,
  kSource,
  kOrigin,
  kDestinations,
  kAdvanced,
};

struct MenuEntry {
  Item item;
  const char* text;
  const char* help;
};

constexpr std::array<MenuEntry, 13> kItems = {{
    {Item::kCaption, "  F1 to Save", ""},
    {Item::kBlank, "", ""},
    {Item::kTitle, "Conference Title", "Specify title for message conference"},
    {Item::kKind, "Area Type", "Specify Echomail, Netmail, BADMSG, or Duplicates area"},
    {Item::kStyle, "Area Style", "Specify whether Tarnwick, *.MSG, or both types of messages."},
    {Item::kEchoTag, "Echotag", "Echo tag for echo mail area - no spaces permitted"},
    {Item::kDirectory, "Directory", "Specify directory for *.MSG-style areas in d:\\path format"},
    {Item::kConference, "Tarnwick Conference", "Specify Tarnwick Conference number for Tarnwick message conference."},
    {Item::kHub, "Hub for mail", "Specify Hub to use for echomail conferences"},
    {Item::kSource, "Source address", "Which of your addresses this netmail area is for"},
    {Item::kOrigin, "Custom Origin", "Custom * ORIGIN line for area"},
    {Item::kDestinations, "Destinations", "Nodes that receive this echo from you."},
    {Item::kAdvanced, "Advanced Options", "Set advanced options for area (see manual)."},
}};

struct Option {
  const char* label;
  int col;
  uint16_t bit;
  // The answer Y means the bit clear: the tosser strips control lines
  // unless AOPT_KEEP_CONTROL is set, so "Strip Control Info" is Y while
  // that bit is clear.
  bool yesClears;
  const char* help;
};

constexpr std::array<Option, 9> kOptions = {{
    {"Strip Control Info: ", 13, AOPT_KEEP_CONTROL, true, "Strip Seen-by's etc. when tossing to TWMSG area."},
    {"Send all from Sysop: ", 12, AOPT_SEND_ALL_FROM_SYSOP, false, "Ignore netmail flag on messages from Sysop."},
    {"Ignore Sent Flag on Scan: ", 7, AOPT_IGNORE_SENT_ON_SCAN, false, "Send TW messages regardless of Sent Flag."},
    {"Don't set Sent Flag on Scan: ", 4, AOPT_NO_SENT_ON_SCAN, false,
     "Don't set the Sent Flag in TWMSG message area when scanning."},
    {"Don't set Netmail Flag on Toss: ", 1, AOPT_NO_NETMAIL_ON_TOSS, false,
     "Don't set the Netmail Flag in TWMSG message area when tossing."},
    {"Don't set Sent flag on Toss: ", 4, AOPT_NO_SENT_ON_TOSS, false,
     "Don't set Sent Flag in TWMSG message area when tossing."},
    {"Force Alias Translation: ", 7, AOPT_FORCE_ALIAS, false, "Force Alias<->Name translation for this area."},
    {"Update corresponding *.MSG: ", 3, AOPT_UPDATE_MSG, false, "Update corresponding *.MSG base with new TW message."},
    {"Disable Duplicate Checking: ", 3, AOPT_NO_DUPE_CHECK, false, "Disable duplicate checking for this area only."},
}};

constexpr const char* kNotDefined = "NOT DEFINED";
constexpr const char* kNotNeeded = "Not needed";

bool Selectable(const AreaFormState& form, Item item) {
  switch (item) {
    case Item::kTitle:
    case Item::kKind:
    case Item::kStyle:
    case Item::kOrigin:
    case Item::kAdvanced: return true;
    case Item::kEchoTag: return NeedsEchoTag(form);
    case Item::kDirectory: return NeedsDirectory(form);
    case Item::kConference: return NeedsConference(form);
    case Item::kHub: return NeedsHub(form);
    case Item::kSource: return NeedsSource(form);
    default: return false;
  }
}

const char* Status(bool needed) { return needed ? kNotDefined : kNotNeeded; }

const char* KindText(AreaKind kind) {
  switch (kind) {
    case AreaKind::kEchomail: return "Echomail";
    case AreaKind::kNetmail: return "Netmail";
    case AreaKind::kBadmsg: return "BADMSG";
    case AreaKind::kDuplicates: return "Duplicates";
    default: return kNotDefined;
  }
}

const char* StyleName(AreaStyle style) {
  switch (style) {
    case AreaStyle::kTarnwick: return "Tarnwick";
    case AreaStyle::kMsg: return "*.msg";
    case AreaStyle::kDual: return "Dual Tarnwick/*.msg";
    default: return kNotDefined;
  }
}

// The display window over screen rows 11 to 21, columns 4 to 57.
class Display {
 public:
  static constexpr int kHeight = 11;
  static constexpr int kWidth = 54;

  explicit Display(Editor& ed) : ed_(ed), window_(ed.screen().Open(11, 4, kHeight, kWidth)) {
    DrawFrame(ed.screen(), window_, kHeight, kWidth, FrameStyle::kDouble, kBrightWhite, " Area Definition ");
    const char* labels[] = {"Title:", "Type:", "Style:", "Echotag:", "Directory:", "Tarnwick Conference:",
                            "Hub:",   "Source:", "ORIGIN:"};
    for (int row = 0; row < 9; ++row) ed.screen().Put(window_, row + 1, 3, labels[row], kLightGrey);
  }
  ~Display() { ed_.screen().Close(window_); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  void Draw(const AreaFormState& form) {
    const Config& cfg = ed_.cfg();
    Value(0, 9, form.title);
    Value(1, 8, KindText(form.kind));
    Value(2, 9, StyleName(form.style));
    Value(3, 11, !form.echoTag.empty() ? form.echoTag : Status(NeedsEchoTag(form)));
    Value(4, 13, !form.directory.empty() ? TerminatedDirectory(form.directory) : Status(NeedsDirectory(form)));
    Value(5, 23, form.conference > 0 ? Format("%3d", form.conference) : Status(NeedsConference(form)));
    const bool hub = form.hub >= 0 && form.hub < std::clamp(cfg.hubCount, 0, kMaxHubs);
    Value(6, 7, hub ? cfg.hubs[static_cast<size_t>(form.hub)].name : Status(NeedsHub(form)));
    const bool source = form.source >= 0 && form.source < std::clamp(cfg.akaCount, 0, kMaxAddresses);
    Value(7, 10, source ? FormatAddress(cfg.addresses[static_cast<size_t>(form.source)]) : Status(NeedsSource(form)));
    Value(8, 10, form.origin);
  }

 private:
  // A value over blanks up to the frame, at row and column inside it.
  void Value(int row, int col, const std::string& text) {
    const size_t room = static_cast<size_t>(kWidth - 2 - col);
    std::string shown = text.substr(0, room);
    shown.resize(room, ' ');
    ed_.screen().Put(window_, row + 1, col + 1, shown, kBrightWhite);
  }

  Editor& ed_;
  int window_;
};

// The field menu, rows 1 to 15 at the right edge of the screen: beside the
// Echos menu and clear of the display window.
class FieldMenu {
 public:
  static constexpr int kRow = 1;
  static constexpr int kCol = 58;
  static constexpr int kHeight = static_cast<int>(kItems.size()) + 2;
  static constexpr int kWidth = 22;

  explicit FieldMenu(Editor& ed) : ed_(ed), window_(ed.screen().Open(kRow, kCol, kHeight, kWidth)) {
    DrawFrame(ed.screen(), window_, kHeight, kWidth, FrameStyle::kDouble, kBrightWhite);
  }
  ~FieldMenu() { ed_.screen().Close(window_); }
  FieldMenu(const FieldMenu&) = delete;
  FieldMenu& operator=(const FieldMenu&) = delete;

  void Draw(const AreaFormState& form, int highlighted) {
    for (size_t i = 0; i < kItems.size(); ++i) {
      std::string text = kItems[i].text;
      text.resize(kWidth - 2, ' ');
      uint16_t attribute = Selectable(form, kItems[i].item) ? kBrightWhite : kLightGrey;
      if (static_cast<int>(i) == highlighted) attribute |= kReverse;
      ed_.screen().Put(window_, static_cast<int>(i) + 1, 1, text, attribute);
    }
  }

  // Where the pop-ups of item i are placed from: the item's text.
  static Anchor AnchorOf(int i) { return Anchor{kRow + 1 + i, kCol + 1}; }

 private:
  Editor& ed_;
  int window_;
};

// The next selectable item from `from` in direction step (1 or -1),
// `from` itself included when include is set.
int NextSelectable(const AreaFormState& form, int from, int step, bool include) {
  const int count = static_cast<int>(kItems.size());
  for (int n = include ? 0 : 1; n <= count; ++n) {
    int i = ((from + step * n) % count + count) % count;
    if (Selectable(form, kItems[static_cast<size_t>(i)].item)) return i;
  }
  return from;
}

// A pick list left of the field menu, level with item i.
int PickBeside(Editor& ed, int i, const std::vector<Choice>& choices, int start) {
  const int width = PickListWidth("", choices);
  return PickList(ed.desk, Place{FieldMenu::AnchorOf(i).row, FieldMenu::kCol - width}, "", choices, start);
}

void ChooseKindFromList(Editor& ed, AreaFormState& form, int i) {
  static const std::vector<Choice> kChoices = {{"Echomail", "Area is an echomail conference."},
                                               {"Netmail", "Area is a netmail conference."},
                                               {"BADMSG", "Area is the Bad Message area."},
                                               {"DUPES", "Area is the duplicate message area."}};
  static constexpr AreaKind kKinds[] = {AreaKind::kEchomail, AreaKind::kNetmail, AreaKind::kBadmsg,
                                        AreaKind::kDuplicates};
  int start = 0;
  for (int k = 0; k < 4; ++k) {
    if (kKinds[k] == form.kind) start = k;
  }
  int chosen = PickBeside(ed, i, kChoices, start);
  if (chosen >= 0) ChooseKind(form, kKinds[chosen]);
}

void ChooseStyleFromList(Editor& ed, AreaFormState& form, int i) {
  static const std::vector<Choice> kChoices = {{"Tarnwick", "Area is a Tarnwick Message conference."},
                                               {"*.MSG", "Area is a *.MSG-style Message area"},
                                               {"Dual Style", "Area is both Tarnwick/*.MSG-style Message area"}};
  static constexpr AreaStyle kStyles[] = {AreaStyle::kTarnwick, AreaStyle::kMsg, AreaStyle::kDual};
  int start = 0;
  for (int k = 0; k < 3; ++k) {
    if (kStyles[k] == form.style) start = k;
  }
  int chosen = PickBeside(ed, i, kChoices, start);
  if (chosen >= 0) ChooseStyle(form, kStyles[chosen]);
}

void EnterEchoTag(Editor& ed, AreaFormState& form) {
  const std::string previous = form.echoTag;
  std::string typed = form.echoTag;
  EditText(ed, typed, static_cast<int>(kEchoTagSize) + 1);
  const std::string tag = NormalEchoTag(typed);
  switch (CheckEchoTag(ed.cfg(), tag, previous)) {
    case EchoTagCheck::kDuplicate:
      form.echoTag.clear();
      MessageBox(ed.desk, " Entry Error ", {" A conference with this echo tag is already defined. "});
      break;
    case EchoTagCheck::kHasBlank:
      // The AREA line is split at blanks: such a tag would come back as
      // another area.
      MessageBox(ed.desk, " Entry Error ", {" An echo tag may not contain spaces. "});
      break;
    case EchoTagCheck::kAccepted: form.echoTag = tag; break;
  }
}

void EnterDirectory(Editor& ed, AreaFormState& form) {
  std::string typed = form.directory;
  EditText(ed, typed, static_cast<int>(kAreaDirectorySize) + 1);
  typed.erase(typed.find_last_not_of(' ') + 1);
  if (typed.find(' ') != std::string::npos) {
    MessageBox(ed.desk, " Entry Error ", {" A *.MSG directory may not contain spaces. "});
    return;
  }
  form.directory = TerminatedDirectory(typed);
}

// A conference without its pointer file has no message base: the operator
// may have one made, with its seed message and an empty index file.
void OfferSeedBase(Editor& ed, int conference) {
  Runtime& rt = ed.rt;
  if (rt.platform.Exists(FindBaseFile(rt, conference, BaseFile::kPtr))) return;
  int key = 0;
  do {
    key = MessageBox(ed.desk, " Warning ", {" Tarnwick Message Base not found! ", " Initialize? (Y/N) "});
  } while (key != 'Y' && key != 'y' && key != 'N' && key != 'n' && key != kKeyEsc && key != kKeyCtrlC);
  if (!IsYes(key)) return;
  int err = 0;
  if (CreateSeedBase(rt, conference) != 0) {
    err = -1;
  } else {
    err = CreateEmptyIndex(rt, conference);
  }
  if (err != 0) {
    std::vector<std::string> lines = {" Unable to create the message base of conference " +
                                          std::to_string(conference) + " ",
                                      " in " + rt.cfg.messageDir + " "};
    if (err > 0) lines.push_back(std::string(" ") + std::strerror(err) + " ");
    MessageBox(ed.desk, " Error ", lines);
  }
}

void EnterConferenceNumber(Editor& ed, AreaFormState& form) {
  const char* title = " Tarnwick Conference ";
  const int height = 3;
  const int width = 23;  // the title inside its frame
  int window = OpenPopup(ed, height, width, height, width);
  DrawFrame(ed.screen(), window, height, width, FrameStyle::kSingle, kBrightWhite, title);
  ed.screen().Put(window, 1, 2, "Conference: ", kLightGrey);
  std::vector<Field> fields = {{1, 16, "999", "Conference number which Tarnwick will use for message area.",
                                form.conference > 0 ? std::to_string(form.conference) : ""}};
  const bool completed = RunForm(ed.desk, window, fields);
  ed.screen().Close(window);
  if (!completed) return;
  const int typed = static_cast<int>(std::max(0L, DigitsValue(fields[0].text, 999)));
  switch (EnterConference(ed.cfg(), form, typed)) {
    case ConferenceCheck::kDuplicate:
      MessageBox(ed.desk, " Entry Error ", {" This Tarnwick conference is already defined."});
      break;
    case ConferenceCheck::kOutOfRange: MessageBox(ed.desk, " Error ", {" Valid Conferences 1-255 "}); break;
    case ConferenceCheck::kAccepted: OfferSeedBase(ed, typed); break;
    case ConferenceCheck::kKept: break;
  }
}

void EditOptions(Editor& ed, AreaFormState& form) {
  const int height = 11;
  const int width = 38;
  int window = OpenPopup(ed, height, 37, height, width);
  DrawFrame(ed.screen(), window, height, width, FrameStyle::kSingle, kBrightWhite, " Advanced Options ");
  std::vector<Field> fields;
  for (size_t i = 0; i < kOptions.size(); ++i) {
    const Option& option = kOptions[i];
    const int row = static_cast<int>(i) + 1;
    ed.screen().Put(window, row, option.col + 1, option.label, kLightGrey);
    const bool set = (form.options & option.bit) != 0;
    fields.push_back({row, 35, "Y", option.help, set != option.yesClears ? "Y" : "N"});
  }
  const bool completed = RunForm(ed.desk, window, fields);
  ed.screen().Close(window);
  if (!completed) return;
  for (size_t i = 0; i < kOptions.size(); ++i) {
    const bool yes = !fields[i].text.empty() && IsYes(static_cast<unsigned char>(fields[i].text[0]));
    if (yes != kOptions[i].yesClears) {
      form.options |= kOptions[i].bit;
    } else {
      form.options &= static_cast<uint16_t>(~kOptions[i].bit);
    }
  }
}

void Open(Editor& ed, AreaFormState& form, int i) {
  switch (kItems[static_cast<size_t>(i)].item) {
    case Item::kTitle: EditText(ed, form.title, static_cast<int>(kAreaTitleSize) + 1); break;
    case Item::kKind: ChooseKindFromList(ed, form, i); break;
    case Item::kStyle: ChooseStyleFromList(ed, form, i); break;
    case Item::kEchoTag: EnterEchoTag(ed, form); break;
    case Item::kDirectory: EnterDirectory(ed, form); break;
    case Item::kConference: EnterConferenceNumber(ed, form); break;
    case Item::kHub: {
      int chosen = PickHub(ed);
      form.hub = chosen >= 0 ? chosen : -1;
      break;
    }
    case Item::kSource: {
      int chosen = PickAddress(ed);
      form.source = chosen >= 0 ? chosen : -1;
      break;
    }
    case Item::kOrigin: EditText(ed, form.origin, static_cast<int>(kAreaOriginSize) + 1); break;
    case Item::kAdvanced: EditOptions(ed, form); break;
    default: break;
  }
}

}  // namespace

bool RunAreaForm(Editor& ed) {
  AreaFormState& form = ed.areaForm;
  const Anchor menuAnchor = ed.anchor;
  Display display(ed);
  FieldMenu menu(ed);
  int at = NextSelectable(form, 0, 1, true);
  bool accepted = false;
  for (;;) {
    at = NextSelectable(form, at, 1, true);
    display.Draw(form);
    menu.Draw(form, at);
    ed.desk.SetHelp(kItems[static_cast<size_t>(at)].help);
    ed.screen().HideCursor();
    const int key = ed.screen().ReadKey();
    if (key == kKeyUp) {
      at = NextSelectable(form, at, -1, false);
    } else if (key == kKeyDown) {
      at = NextSelectable(form, at, 1, false);
    } else if (key == kKeyHome) {
      at = NextSelectable(form, 0, 1, true);
    } else if (key == kKeyEnd) {
      at = NextSelectable(form, static_cast<int>(kItems.size()) - 1, -1, true);
    } else if (key == kKeyEnter || key == '\n') {
      ed.anchor = FieldMenu::AnchorOf(at);
      Open(ed, form, at);
    } else if (key == kKeyF1) {
      if (IsComplete(form)) {
        accepted = true;
        break;
      }
      MessageBox(ed.desk, " Entry Error ",
                 {" Incomplete Conference definition ", " Complete all entries marked as Not Defined ",
                  " Press Esc to cancel input "});
    } else if (key == kKeyEsc || key == kKeyCtrlC) {
      if (IsYes(MessageBox(ed.desk, " Query ", {" Cancel Changes? (Y,N) "}))) break;
    }
  }
  ed.anchor = menuAnchor;
  return accepted;
}

}  // namespace tw::config
