// The settings of the System, File and Performance menus: the names and
// the origin line, the mailer, name translation, the six directory and file
// names, and the numbers. Every change goes to the model only; the file is
// written by "Update & Exit".

#include <string>

#include "config/command_helpers.h"

namespace tw::config {
namespace {

// The number field pop-up: label, then a five-digit field; values above
// limit are refused and the form stays open.
template <typename Number>
void EditNumber(Editor& ed, const std::string& label, Number& value, long limit) {
  const int length = static_cast<int>(label.size());
  const int height = 3;
  const int width = length + 10;
  int window = OpenPopup(ed, 3, length + 9, height, width);
  DrawFrame(ed.screen(), window, height, width, FrameStyle::kSingle, kBrightWhite);
  ed.screen().Put(window, 1, 2, label, kLightGrey);
  const std::string shown = std::to_string(value);
  std::vector<Field> fields = {{1, length + 3, "99999", "", shown}};
  auto check = [limit](const std::vector<Field>& f) -> std::optional<Refusal> {
    if (DigitsValue(f[0].text, limit) >= 0 || !HasDigits(f[0].text)) return std::nullopt;
    return Refusal{" Invalid Entry ", {"Enter a number from 0 to " + std::to_string(limit) + "."}, 0};
  };
  if (RunForm(ed.desk, window, fields, check) && fields[0].text != shown) {
    value = static_cast<Number>(DigitsValue(fields[0].text, limit));
  }
  ed.screen().Close(window);
}

// The directory pop-up over one of the six names. The four directories
// take a trailing '/' when typed without one, as the file gets them, so
// that the names formed from them in this run (duplicate-check files, new
// conferences) lie inside the directory.
void EditDirectory(Editor& ed, std::string& value, bool directory = false) {
  const int height = 3;
  const int width = 68;
  int window = OpenPopup(ed, 2, 67, height, width);
  DrawFrame(ed.screen(), window, height, width, FrameStyle::kSingle, kBrightWhite, " Directory ");
  std::vector<Field> fields = {{1, 2, std::string(63, 'X'), "", value}};
  if (RunForm(ed.desk, window, fields)) {
    value = fields[0].text;
    if (directory && !value.empty() && value.back() != '/') value += '/';
  }
  ed.screen().Close(window);
}

}  // namespace

int EditOrigin(Editor& ed) {
  EditText(ed, ed.cfg().defaultOrigin, 40);
  return kStayInMenu;
}

int EditSysop(Editor& ed) {
  EditText(ed, ed.cfg().sysopName, 36);
  return kStayInMenu;
}

int EditAlias(Editor& ed) {
  EditText(ed, ed.cfg().aliasName, 36);
  return kStayInMenu;
}

int ChooseMailer(Editor& ed) {
  static const std::vector<Choice> kMailers = {
      {"BinkleyTerm", "Select if you use BinkleyTerm as your Mailer"},
      {"FrontDoor", "Select if you use FrontDoor as your Mailer"},
      {"D'Bridge", "Select if you use D'Bridge as your Mailer"},
  };
  Screen& screen = ed.screen();
  int window = screen.Open(3, 15, 3, 21);
  DrawFrame(screen, window, 3, 21, FrameStyle::kSingle, kBrightWhite);
  Field field{1, 2, std::string(17, 'X'), "", ed.cfg().mailerName};
  auto show = [&] {
    std::string text = field.text.substr(0, std::min<size_t>(field.text.size(), 17));
    text.resize(17, ' ');
    screen.Put(window, 1, 2, text, kBrightWhite);
  };
  show();
  int start = 0;
  for (size_t i = 0; i < kMailers.size(); ++i) {
    if (kMailers[i].text == ed.cfg().mailerName) start = static_cast<int>(i);
  }
  int height = PickListHeight(kMailers);
  int width = PickListWidth("", kMailers);
  int chosen = PickList(ed.desk, PlacePopup(ed.anchor, height, width), "", kMailers, start);
  if (chosen >= 0) {
    field.text = kMailers[static_cast<size_t>(chosen)].text;
    show();
    ed.cfg().mailerName = field.text;
  }
  screen.Close(window);
  return kStayInMenu;
}

int ChooseTranslate(Editor& ed) {
  static const std::vector<Choice> kChoices = {{"ON", "Turn Translation feature ON"},
                                               {"OFF", "Turn Translation feature OFF"}};
  int height = PickListHeight(kChoices);
  int width = PickListWidth("", kChoices);
  int chosen =
      PickList(ed.desk, PlacePopup(ed.anchor, height, width), "", kChoices, ed.cfg().translateNames ? 0 : 1);
  if (chosen >= 0) ed.cfg().translateNames = chosen == 0;
  return kStayInMenu;
}

int EditMessageLines(Editor& ed) {
  EditNumber(ed, "Maximum lines:", ed.cfg().maxLines, 32767);
  return kStayInMenu;
}

int EditLockRetries(Editor& ed) {
  EditNumber(ed, "Lock Attempts:", ed.cfg().lockRetries, 32767);
  return kStayInMenu;
}

int EditLockWait(Editor& ed) {
  EditNumber(ed, "Lock Delay (milliseconds):", ed.cfg().lockWait, 65535);
  return kStayInMenu;
}

int EditBufferSize(Editor& ed) {
  EditNumber(ed, "File Buffer Size (bytes):", ed.cfg().bufferSize, 32767);
  return kStayInMenu;
}

int EditMaxMessage(Editor& ed) {
  EditNumber(ed, "Max Message Size (bytes):", ed.cfg().maxMessageSize, 32767);
  return kStayInMenu;
}

int EditMessageDir(Editor& ed) {
  EditDirectory(ed, ed.cfg().messageDir, true);
  return kStayInMenu;
}

int EditInboundDir(Editor& ed) {
  EditDirectory(ed, ed.cfg().inboundDir, true);
  return kStayInMenu;
}

int EditOutboundDir(Editor& ed) {
  EditDirectory(ed, ed.cfg().outboundDir, true);
  return kStayInMenu;
}

int EditNetmailDir(Editor& ed) {
  EditDirectory(ed, ed.cfg().netmailDir, true);
  return kStayInMenu;
}

int EditLogFile(Editor& ed) {
  EditDirectory(ed, ed.cfg().logFileName);
  return kStayInMenu;
}

int EditTossStatFile(Editor& ed) {
  EditDirectory(ed, ed.cfg().tossStatFile);
  return kStayInMenu;
}

}  // namespace tw::config
