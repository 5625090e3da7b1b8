// The area table: the numbers of the duplicate-check files, the dupe
// removal list, the area pick list with its side window, and deleting an
// area.

#include <algorithm>

#include "common/msgfile/dupe_file.h"
#include "common/msgfile/dupe_wide.h"
#include "common/text/ascii_case.h"
#include "config/command_helpers.h"

namespace tw::config {
namespace {

int AreaCount(const Config& cfg) { return std::clamp(cfg.areaCount, 0, kMaxAreas); }

// The side window beside the area pick list: screen rows 11 to 21,
// columns 4 to 46, a label per row and the highlighted area's values.
class AreaSideWindow {
 public:
  static constexpr int kRow = 11;
  static constexpr int kCol = 4;
  static constexpr int kHeight = 11;
  static constexpr int kWidth = 43;

  explicit AreaSideWindow(Editor& ed) : ed_(ed), window_(ed.screen().Open(kRow, kCol, kHeight, kWidth)) {
    DrawFrame(ed.screen(), window_, kHeight, kWidth, FrameStyle::kDouble, kBrightWhite, " Area Definition ");
    const char* labels[] = {"Title:",     "Type:",     "Style:", "Echotag:", "Directory:", "Tarnwick Conference:",
                            "Hub:",       "Source:",   "ORIGIN:"};
    for (int row = 0; row < 9; ++row) ed.screen().Put(window_, row + 1, 3, labels[row], kLightGrey);
  }
  ~AreaSideWindow() { ed_.screen().Close(window_); }
  AreaSideWindow(const AreaSideWindow&) = delete;
  AreaSideWindow& operator=(const AreaSideWindow&) = delete;

  void Show(const AreaEntry& area) {
    const Config& cfg = ed_.cfg();
    const bool netmail = (area.areatype & AREA_NETMAIL) != 0;
    const bool badmsg = IsBadmsgArea(area);
    const bool duplicates = IsDuplicatesArea(area);
    const std::string tag = area.tag.value_or("");
    Value(0, 9, area.title.value_or(""));
    Value(1, 8, netmail ? (badmsg ? "BADMSG" : "Netmail") : (duplicates ? "Duplicates" : "Echomail"));
    Value(2, 9, StyleText(area.areatype));
    Value(3, 11, !netmail && !duplicates ? tag : "");
    Value(4, 13, area.msgDirectory);
    Value(5, 23, area.conference > 0 ? std::to_string(area.conference) : "");
    const int hub = area.hubs[0];
    Value(6, 7, hub >= 0 && hub < std::clamp(cfg.hubCount, 0, kMaxHubs) ? cfg.hubs[static_cast<size_t>(hub)].name : "");
    Value(7, 10, netmail && !badmsg ? tag : "");
    Value(8, 10, area.origin.value_or("").substr(0, 30));
  }

 private:
  // A value after its label, at row and column inside the frame; what
  // does not fit before the frame is not shown.
  void Value(int row, int col, const std::string& text) {
    const int room = kWidth - 2 - col;
    std::string shown = text.substr(0, static_cast<size_t>(room));
    shown.resize(static_cast<size_t>(room), ' ');
    ed_.screen().Put(window_, row + 1, col + 1, shown, kBrightWhite);
  }

  Editor& ed_;
  int window_;
};

}  // namespace

bool IsBadmsgArea(const AreaEntry& area) {
  return (area.areatype & AREA_NETMAIL) != 0 && area.tag && SameIgnoringCase(*area.tag, "BADMSG");
}

bool IsDuplicatesArea(const AreaEntry& area) {
  return (area.areatype & AREA_NETMAIL) == 0 && area.tag && *area.tag == "DUPLICATES";
}

std::string StyleText(uint16_t areatype) {
  const bool tw = (areatype & AREA_STYLE_TW) != 0;
  const bool msg = (areatype & AREA_STYLE_MSG) != 0;
  if (tw && msg) return "Dual Tarnwick/*.MSG";
  if (tw) return "Tarnwick";
  if (msg) return "*.MSG";
  return "";
}

int NextDuptag(const Config& cfg) {
  for (int number = 1; number <= kMaxAreas; ++number) {
    bool used = false;
    for (int a = 0; a < AreaCount(cfg) && !used; ++a) used = cfg.areas[static_cast<size_t>(a)].duptag == number;
    if (!used) return number;
  }
  return -1;
}

bool AddDupeRemoval(std::vector<int16_t>& list, int16_t duptag) {
  size_t end = 0;
  while (end < list.size() && list[end] >= 0) {
    if (list[end] == duptag) return true;
    ++end;
  }
  if (end >= static_cast<size_t>(kMaxAreas)) return false;
  if (end < list.size()) {
    list[end] = duptag;
  } else {
    list.push_back(duptag);
  }
  return true;
}

int PickArea(Editor& ed) {
  const Config& cfg = ed.cfg();
  const int count = AreaCount(cfg);
  if (count == 0) {
    MessageBox(ed.desk, "Invalid Selection", {"No echo areas have been defined!"});
    return -1;
  }
  std::vector<Choice> choices;
  for (int a = 0; a < count; ++a) choices.push_back({cfg.areas[static_cast<size_t>(a)].tag.value_or(""), ""});
  const char* title = " Echo Areas ";
  const int height = PickListHeight(choices);
  const int width = PickListWidth(title, choices);
  // The list keeps the row of the placement rule and stands right of the
  // side window, so that neither hides the other.
  Place place = PlacePopup(ed.anchor, height, width);
  place.col = AreaSideWindow::kCol + AreaSideWindow::kWidth + 1;
  AreaSideWindow side(ed);
  int chosen = PickList(ed.desk, place, title, choices, 0,
                        [&](int a) { side.Show(cfg.areas[static_cast<size_t>(a)]); });
  return chosen < 0 ? -2 : chosen;
}

int AppendArea(Editor& ed, AreaEntry area) {
  Config& cfg = ed.cfg();
  const int count = AreaCount(cfg);
  const int duptag = NextDuptag(cfg);
  if (count >= kMaxAreas || duptag < 0) return -1;
  area.duptag = static_cast<int16_t>(duptag);
  cfg.areas[static_cast<size_t>(count)] = std::move(area);
  cfg.areaCount = count + 1;
  // A left-over file would give the new area the old one's history; it
  // goes with the save, so that an abandoned run still finds it.
  Platform& platform = ed.rt.platform;
  const std::string& dir = cfg.messageDir;
  if (platform.Exists(platform.ResolveCase(DupeFileName(dir, duptag))) ||
      platform.Exists(platform.ResolveCase(DupeWideFileName(dir, duptag)))) {
    MessageBox(ed.desk, " Warning ", {" Reusing unassigned Duplicate file "});
    AddDupeRemoval(ed.dupeRemovals, static_cast<int16_t>(duptag));
  }
  return count;
}

bool ReplaceArea(Editor& ed, int position, const AreaEntry& edited) {
  AreaEntry& area = ed.cfg().areas[static_cast<size_t>(position)];
  const bool renamed = !SameIgnoringCase(area.tag.value_or(""), edited.tag.value_or(""));
  area.areatype = edited.areatype;
  area.conference = edited.conference;
  area.tag = edited.tag;
  area.hubs[0] = edited.hubs[0];
  area.msgDirectory = edited.msgDirectory;
  area.title = edited.title;
  area.origin = edited.origin;
  if (!renamed || area.duptag <= 0) return true;
  return AddDupeRemoval(ed.dupeRemovals, area.duptag);
}

int AddArea(Editor& ed) {
  const Config& cfg = ed.cfg();
  if (std::clamp(cfg.hubCount, 0, kMaxHubs) == 0) {
    MessageBox(ed.desk, "Invalid Selection",
               {"No Hubs are defined.", "You must define a hub before adding Echo areas."});
    return kStayInMenu;
  }
  if (AreaCount(cfg) >= kMaxAreas) {
    MessageBox(ed.desk, "Limit Exceeded",
               {"A maximum of 256 Echo Areas may be defined.", "You will have to delete an area to add a new one."});
    return kStayInMenu;
  }
  ClearForNewArea(ed.areaForm);
  if (RunAreaForm(ed)) AppendArea(ed, DeliveredArea(cfg, ed.areaForm));
  return kStayInMenu;
}

int EditArea(Editor& ed) {
  if (AreaCount(ed.cfg()) == 0) {
    MessageBox(ed.desk, " Error ", {" No Echoes have been defined ", " You must ADD an area "});
    return kStayInMenu;
  }
  const int chosen = PickArea(ed);
  if (chosen < 0) return kStayInMenu;
  ed.areaForm = LoadFromArea(ed.cfg(), ed.cfg().areas[static_cast<size_t>(chosen)]);
  if (RunAreaForm(ed)) ReplaceArea(ed, chosen, DeliveredArea(ed.cfg(), ed.areaForm));
  return kStayInMenu;
}

int DeleteArea(Editor& ed) {
  Config& cfg = ed.cfg();
  int chosen = PickArea(ed);
  if (chosen < 0) return kStayInMenu;
  AreaEntry& area = cfg.areas[static_cast<size_t>(chosen)];
  if (!IsYes(MessageBox(ed.desk, " Query ", {area.tag.value_or(""), "Delete? (Y/N)"}))) return kStayInMenu;
  // Its duplicate-check file belongs to no area now; the save deletes it.
  if (area.duptag > 0) AddDupeRemoval(ed.dupeRemovals, area.duptag);
  const int count = AreaCount(cfg);
  for (int a = chosen; a + 1 < count; ++a) cfg.areas[static_cast<size_t>(a)] = cfg.areas[static_cast<size_t>(a + 1)];
  cfg.areas[static_cast<size_t>(count - 1)] = AreaEntry{};
  cfg.areaCount = count - 1;
  return kStayInMenu;
}

}  // namespace tw::config
