// The hub table: add, edit and delete a hub, and the hub pick list that
// the area screens choose an area's hub from.

#include <algorithm>
#include <array>

#include "common/config/ftn_address.h"
#include "common/text/ascii_case.h"
#include "common/text/format.h"
#include "config/command_helpers.h"

namespace tw::config {
namespace {

struct Letter {
  const char* name;
  char letter;
  char key;
  const char* help;
};

constexpr std::array<Letter, 8> kCompressions = {{
    {"None", 'N', 'N', "*.PKT files will be produced"},
    {"ARCA/ARCE", 'A', 'A', "The programs ARCA and ARCE must be on your path"},
    {"PKPAK/PKUNPAK", 'X', 'P', "The programs PKPAK and PKUNPAK must be on your path"},
    {"PKZIP/PKUNZIP", 'Z', 'Z', "The programs PKZIP and PKUNZIP must be on your path"},
    {"LHA", 'L', 'L', "The program LHA must be on your path"},
    {"PAK", 'P', 'K', "The program PAK must be on your path"},
    {"ARJ", 'R', 'R', "The program ARJ must be on your path"},
    {"OUT", 'O', 'O', ".OUT files will be produced in your outbound directory"},
}};

constexpr std::array<Letter, 4> kFlavours = {{
    {"Normal", 'F', 0, ""},
    {"Crash", 'C', 0, ""},
    {"Immediate", 'I', 0, ""},
    {"Hold", 'H', 0, ""},
}};

int HubCount(const Config& cfg) { return std::clamp(cfg.hubCount, 0, kMaxHubs); }

// The choice name shown for a stored letter; letters without a choice of
// their own show the first choice.
template <size_t N>
const char* NameOf(const std::array<Letter, N>& letters, char letter) {
  for (const Letter& l : letters) {
    if (l.letter == letter) return l.name;
  }
  return letters[0].name;
}

char CompressionLetter(const std::string& text) {
  if (text.starts_with("None")) return 'N';
  for (const Letter& l : kCompressions) {
    if (text.starts_with(l.name)) return l.letter;
  }
  return 'N';
}

char FlavourLetter(const std::string& text) {
  if (text.empty() || text[0] == 'N') return 'F';
  return text[0];
}

// A number of at most five digits from 0 to 32767 at text[at]; moves at past it.
bool ReadPart(std::string_view text, size_t& at, int16_t& part) {
  size_t start = at;
  long value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 5) {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  if (at == start || value > 32767 || (at < text.size() && text[at] >= '0' && text[at] <= '9')) return false;
  part = static_cast<int16_t>(value);
  return true;
}

// True when text reads as zone:net/node with an optional .point, every part
// 0 to 32767, followed by nothing but blanks.
bool IsFullAddress(std::string_view text) {
  FtnAddress address;
  size_t at = 0;
  if (!ReadPart(text, at, address.zone) || at >= text.size() || text[at++] != ':') return false;
  if (!ReadPart(text, at, address.net) || at >= text.size() || text[at++] != '/') return false;
  if (!ReadPart(text, at, address.node)) return false;
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!ReadPart(text, at, address.point)) return false;
  }
  return text.find_first_not_of(' ', at) == std::string_view::npos;
}

bool EmptyOrBlankLed(const std::string& text) { return text.empty() || text[0] == ' '; }

template <size_t N>
std::optional<std::string> PickLetter(Editor& ed, Place place, const char* title, const std::array<Letter, N>& letters,
                                      const std::string& current) {
  std::vector<Choice> choices;
  int start = 0;
  for (const Letter& l : letters) {
    if (current == l.name) start = static_cast<int>(choices.size());
    choices.push_back({l.name, l.help, l.key});
  }
  int chosen = PickList(ed.desk, place, title, choices, start);
  if (chosen < 0) return std::nullopt;
  return std::string(letters[static_cast<size_t>(chosen)].name);
}

// The hub form over hub; true when it was completed and accepted, and
// then hub holds the new values. The table itself is not touched.
bool HubForm(Editor& ed, HubEntry& hub, bool isNew, int position) {
  const int height = 8;
  const int width = 46;
  Place place = KeepOnScreen(PlacePopup(ed.anchor, 6, 40), height, width);
  Screen& screen = ed.screen();
  int window = screen.Open(place.row, place.col, height, width);
  DrawFrame(screen, window, height, width, FrameStyle::kSingle, kBrightWhite, " Hub Definition ");
  screen.Put(window, 1, 9, "Hub Name: ", kLightGrey);
  screen.Put(window, 2, 6, "Hub Address: ", kLightGrey);
  screen.Put(window, 3, 11, "Source: ", kLightGrey);
  screen.Put(window, 4, 8, "Mail Type: ", kLightGrey);
  screen.Put(window, 5, 1, "Compression Type: ", kLightGrey);
  const int fieldCol = 19;
  std::vector<Field> fields = {
      {1, fieldCol, std::string(24, 'N'), "What you want to call this hub", ""},
      {2, fieldCol, std::string(25, 'X'), "The address of this hub in Z:NNN/nnn format", ""},
      {3, fieldCol, std::string(25, 'X'), "The address you want to send mail to this hub from.", ""},
      {4, fieldCol, std::string(10, 'X'), "Select routing flavour desired", "Normal"},
      {5, fieldCol, std::string(13, 'X'), "Select the Compression/Decompression Program to use.", "None"},
  };
  if (!isNew) {
    fields[0].text = hub.name;
    fields[1].text = FormatAddress(hub.HubAdd);
    fields[2].text = FormatAddress(hub.YourAdd);
    fields[3].text = NameOf(kFlavours, hub.MailTy == 'N' ? 'F' : hub.MailTy);
    fields[4].text = NameOf(kCompressions, hub.ArcTyp);
  }
  // The lists open below their field.
  auto below = [&](int row) { return Place{place.row + row + 1, place.col + fieldCol}; };
  fields[2].pick = [&]() -> std::optional<std::string> {
    const Config& cfg = ed.cfg();
    std::vector<Choice> choices;
    int start = 0;
    for (int i = 0; i < std::clamp(cfg.akaCount, 0, kMaxAddresses); ++i) {
      std::string text = FormatAddress(cfg.addresses[static_cast<size_t>(i)]);
      if (text == fields[2].text) start = i;
      choices.push_back({text, ""});
    }
    int chosen = PickList(ed.desk, below(3), "", choices, start);
    if (chosen < 0) return std::nullopt;
    return choices[static_cast<size_t>(chosen)].text;
  };
  fields[3].pick = [&] { return PickLetter(ed, below(4), " Mail Type ", kFlavours, fields[3].text); };
  fields[4].pick = [&] { return PickLetter(ed, below(5), " Compression ", kCompressions, fields[4].text); };

  // A form without a name or hub address is dropped as it stands; an
  // address that is not whole would send mail to no system and is refused.
  auto check = [&](const std::vector<Field>& f) -> std::optional<Refusal> {
    if (EmptyOrBlankLed(f[0].text) || EmptyOrBlankLed(f[1].text)) return std::nullopt;
    for (int i = 0; i < HubCount(ed.cfg()); ++i) {
      if (i != position && SameIgnoringCase(ed.cfg().hubs[static_cast<size_t>(i)].name, f[0].text)) {
        return Refusal{" Entry Error ", {"Hub Name: another hub has this name."}, 0};
      }
    }
    const char* rule = "Enter zone:net/node, each 0 to 32767.";
    if (!IsFullAddress(f[1].text)) return Refusal{" Invalid Address ", {"Hub Address: not a full address.", rule}, 1};
    if (!IsFullAddress(f[2].text)) return Refusal{" Invalid Address ", {"Source: not a full address.", rule}, 2};
    return std::nullopt;
  };
  bool completed = RunForm(ed.desk, window, fields, check);
  screen.Close(window);
  if (!completed || EmptyOrBlankLed(fields[0].text) || EmptyOrBlankLed(fields[1].text)) return false;
  hub.name = fields[0].text;
  for (char& c : hub.name) c = AsciiUpper(c);
  ParseAddress(fields[1].text, hub.HubAdd);
  ParseAddress(fields[2].text, hub.YourAdd);
  hub.MailTy = FlavourLetter(fields[3].text);
  hub.ArcTyp = CompressionLetter(fields[4].text);
  return true;
}

}  // namespace

int PickHub(Editor& ed) {
  const Config& cfg = ed.cfg();
  int count = HubCount(cfg);
  if (count == 0) {
    MessageBox(ed.desk, " Invalid Selection", {"No Hubs have been defined!"});
    return -1;
  }
  std::vector<Choice> choices;
  for (int i = 0; i < count; ++i) {
    const HubEntry& hub = cfg.hubs[static_cast<size_t>(i)];
    choices.push_back({hub.name, Format("%s to %s Compress=%c Mail=%c", FormatAddress(hub.YourAdd).c_str(),
                                        FormatAddress(hub.HubAdd).c_str(), hub.ArcTyp,
                                        hub.MailTy == 'F' ? 'N' : hub.MailTy)});
  }
  const char* title = " Defined Hubs ";
  int height = PickListHeight(choices);
  int width = PickListWidth(title, choices);
  int chosen = PickList(ed.desk, PlacePopup(ed.anchor, height, width), title, choices);
  return chosen < 0 ? -2 : chosen;
}

int AddHub(Editor& ed) {
  Config& cfg = ed.cfg();
  if (std::clamp(cfg.akaCount, 0, kMaxAddresses) == 0) {
    MessageBox(ed.desk, "Incomplete",
               {"You have not defined any addresses for yourself", "You must define your addresses first!"});
    return kStayInMenu;
  }
  int count = HubCount(cfg);
  if (count >= kMaxHubs) {
    MessageBox(ed.desk, "Limit Exceeded",
               {"A maximum of 10 Hubs may be defined.", "You will have to delete a Hub to add a new Hub."});
    return kStayInMenu;
  }
  HubEntry hub;
  if (HubForm(ed, hub, true, count)) {
    cfg.hubs[static_cast<size_t>(count)] = hub;
    cfg.hubCount = count + 1;
  }
  return kStayInMenu;
}

int EditHub(Editor& ed) {
  int chosen = PickHub(ed);
  if (chosen < 0) return kStayInMenu;
  HubEntry& hub = ed.cfg().hubs[static_cast<size_t>(chosen)];
  HubEntry edited = hub;
  if (HubForm(ed, edited, false, chosen)) hub = edited;
  return kStayInMenu;
}

int DeleteHub(Editor& ed) {
  Config& cfg = ed.cfg();
  int chosen = PickHub(ed);
  if (chosen < 0) return kStayInMenu;
  if (!IsYes(MessageBox(ed.desk, " Query ", {cfg.hubs[static_cast<size_t>(chosen)].name, "Delete? (Y/N)"}))) {
    return kStayInMenu;
  }
  const int areas = std::clamp(cfg.areaCount, 0, kMaxAreas);
  for (int a = 0; a < areas; ++a) {
    if (cfg.areas[static_cast<size_t>(a)].hubs[0] == chosen) {
      MessageBox(ed.desk, " Error ",
                 {"Unable to delete Echo Hub", "There are Echo Areas using it.", "Correct Echos and try again."});
      return kStayInMenu;
    }
  }
  // The chosen hub goes, even where another hub has the same name.
  int count = HubCount(cfg);
  for (int i = chosen; i + 1 < count; ++i) cfg.hubs[static_cast<size_t>(i)] = cfg.hubs[static_cast<size_t>(i + 1)];
  cfg.hubs[static_cast<size_t>(count - 1)] = HubEntry{};
  cfg.hubCount = count - 1;
  for (int a = 0; a < areas; ++a) {
    int16_t& slot = cfg.areas[static_cast<size_t>(a)].hubs[0];
    if (slot > chosen) --slot;
  }
  return kStayInMenu;
}

}  // namespace tw::config
