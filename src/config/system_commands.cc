// The commands of the System, File and Performance menus: the own address
// list, the names, the mailer, name translation, the directories and the
// numbers. Every change goes to the model only; the file is written by
// "Update & Exit".

#include <string>

#include "common/config/ftn_address.h"
#include "config/editor.h"

namespace tw::config {
namespace {

int ListSize(Editor& ed) { return std::clamp(ed.cfg().akaCount, 0, kMaxAddresses); }

// A pop-up window placed for the highlighted item, kept whole on the screen.
int OpenPopup(Editor& ed, int placeHeight, int placeWidth, int height, int width) {
  Place place = KeepOnScreen(PlacePopup(ed.anchor, placeHeight, placeWidth), height, width);
  return ed.screen().Open(place.row, place.col, height, width);
}

// The decimal value of digits, or -1 when it passes limit.
long DigitsValue(const std::string& digits, long limit) {
  long value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') continue;
    value = value * 10 + (c - '0');
    if (value > limit) return -1;
  }
  return value;
}

bool HasDigits(const std::string& text) { return text.find_first_of("0123456789") != std::string::npos; }

// The text field pop-up over value, a text buffer of n characters with its
// terminator: a field of n - 1 characters.
void EditText(Editor& ed, std::string& value, int n) {
  const int height = 3;
  const int width = n + 3;
  int window = OpenPopup(ed, 2, n + 2, height, width);
  DrawFrame(ed.screen(), window, height, width, FrameStyle::kSingle, kBrightWhite);
  std::vector<Field> fields = {{1, 2, std::string(static_cast<size_t>(n - 1), 'X'), "", value}};
  if (RunForm(ed.desk, window, fields)) value = fields[0].text;
  ed.screen().Close(window);
}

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

// The directory pop-up over one of the six names.
void EditDirectory(Editor& ed, std::string& value) {
  const int height = 3;
  const int width = 68;
  int window = OpenPopup(ed, 2, 67, height, width);
  DrawFrame(ed.screen(), window, height, width, FrameStyle::kSingle, kBrightWhite, " Directory ");
  std::vector<Field> fields = {{1, 2, std::string(63, 'X'), "", value}};
  if (RunForm(ed.desk, window, fields)) value = fields[0].text;
  ed.screen().Close(window);
}

// The address form; true and the address when it was completed with zone,
// net and node.
bool AddressForm(Editor& ed, FtnAddress& address) {
  const int height = 8;
  const int width = 23;
  int window = OpenPopup(ed, 7, 22, height, width);
  Screen& screen = ed.screen();
  DrawFrame(screen, window, height, width, FrameStyle::kSingle, kBrightWhite, " Address Definition ");
  screen.Put(window, 2, 4, "Zone: ", kLightGrey);
  screen.Put(window, 3, 5, "Net: ", kLightGrey);
  screen.Put(window, 4, 4, "Node: ", kLightGrey);
  screen.Put(window, 5, 3, "Point: ", kLightGrey);
  std::vector<Field> fields = {
      {2, 10, "999", "The Zone portion of this address", ""},
      {3, 10, "99999", "The Net portion of this address", ""},
      {4, 10, "99999", "The Node portion of this address", ""},
      {5, 10, "999", "The Point portion of this address (optional)", ""},
  };
  // An incomplete address is no address: the form ends and adds nothing.
  // A number that does not fit an address part is refused.
  auto check = [](const std::vector<Field>& f) -> std::optional<Refusal> {
    for (size_t i = 0; i < f.size(); ++i) {
      if (DigitsValue(f[i].text, 32767) < 0) {
        return Refusal{" Invalid Address ", {"Zone, net, node and point", "must be 0 to 32767."}, i};
      }
    }
    return std::nullopt;
  };
  bool completed = RunForm(ed.desk, window, fields, check);
  screen.Close(window);
  if (!completed || !HasDigits(fields[0].text) || !HasDigits(fields[1].text) || !HasDigits(fields[2].text)) {
    return false;
  }
  address.zone = static_cast<int16_t>(DigitsValue(fields[0].text, 32767));
  address.net = static_cast<int16_t>(DigitsValue(fields[1].text, 32767));
  address.node = static_cast<int16_t>(DigitsValue(fields[2].text, 32767));
  address.point = static_cast<int16_t>(DigitsValue(fields[3].text, 32767));
  return true;
}

}  // namespace

int PickAddress(Editor& ed) {
  int count = ListSize(ed);
  if (count == 0) {
    MessageBox(ed.desk, " Invalid Selection ", {"No Addresses have been defined!"});
    return -1;
  }
  std::vector<Choice> choices;
  for (int i = 0; i < count; ++i) choices.push_back({FormatAddress(ed.cfg().addresses[static_cast<size_t>(i)]), ""});
  const char* title = " Defined Addresses ";
  int height = PickListHeight(choices);
  int width = PickListWidth(title, choices);
  return PickList(ed.desk, PlacePopup(ed.anchor, height, width), title, choices);
}

int AddAddress(Editor& ed) {
  Config& cfg = ed.cfg();
  if (ListSize(ed) >= kMaxAddresses) {
    MessageBox(ed.desk, "Limit Exceeded",
               {"You have defined the maximum number of addresses", "already. You must delete an address first"});
  } else {
    FtnAddress address;
    if (AddressForm(ed, address)) {
      cfg.akaCount = ListSize(ed);
      CopyAddress(cfg.addresses[static_cast<size_t>(cfg.akaCount)], address);
      ++cfg.akaCount;
    }
  }
  ed.desk.ShowPrimary(cfg);
  return kStayInMenu;
}

int ChoosePrimary(Editor& ed) {
  Config& cfg = ed.cfg();
  int chosen = PickAddress(ed);
  if (chosen > 0) {
    FtnAddress& primary = cfg.addresses[0];
    FtnAddress& other = cfg.addresses[static_cast<size_t>(chosen)];
    if (primary.zone == -1) {
      MessageBox(ed.desk, " System Error ", {" Please report error "});
    } else {
      std::swap(primary, other);
    }
  }
  ed.desk.ShowPrimary(cfg);
  return kStayInMenu;
}

int DeleteAddress(Editor& ed) {
  Config& cfg = ed.cfg();
  for (;;) {
    int chosen = PickAddress(ed);
    if (chosen < 0) return kStayInMenu;
    const FtnAddress address = cfg.addresses[static_cast<size_t>(chosen)];
    bool inUse = false;
    for (int h = 0; h < std::clamp(cfg.hubCount, 0, kMaxHubs); ++h) {
      const HubEntry& hub = cfg.hubs[static_cast<size_t>(h)];
      if (SameAddress(hub.YourAdd, address)) {
        MessageBox(ed.desk, " Invalid Selection ",
                   {" This address is in use in the Hub", hub.name, "You cannot delete an address in use."});
        inUse = true;
      }
    }
    if (inUse) continue;
    if (!IsYes(MessageBox(ed.desk, " Query ", {FormatAddress(address), "Delete? (Y/N)"}))) continue;
    if (SameAddress(address, cfg.addresses[0])) MessageBox(ed.desk, " Warning ", {" This is your Primary Address "});
    int count = ListSize(ed);
    for (int i = chosen; i + 1 < count; ++i) {
      cfg.addresses[static_cast<size_t>(i)] = cfg.addresses[static_cast<size_t>(i + 1)];
    }
    cfg.addresses[static_cast<size_t>(count - 1)] = FtnAddress{};
    cfg.akaCount = count - 1;
    ed.desk.ShowPrimary(cfg);
    return kStayInMenu;
  }
}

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
  EditDirectory(ed, ed.cfg().messageDir);
  return kStayInMenu;
}

int EditInboundDir(Editor& ed) {
  EditDirectory(ed, ed.cfg().inboundDir);
  return kStayInMenu;
}

int EditOutboundDir(Editor& ed) {
  EditDirectory(ed, ed.cfg().outboundDir);
  return kStayInMenu;
}

int EditNetmailDir(Editor& ed) {
  EditDirectory(ed, ed.cfg().netmailDir);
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
