#include "config/widgets.h"

#include <algorithm>

#include "common/config/write_config.h"
#include "common/text/ascii_case.h"

namespace tw::config {
namespace {

struct FrameChars {
  char top, bottom, left, right, topLeft, topRight, bottomLeft, bottomRight;
};

// Code page 437: "──││┌┐└┘", "══║║╔╗╚╝" and the full block.
constexpr FrameChars kSingle = {'\xC4', '\xC4', '\xB3', '\xB3', '\xDA', '\xBF', '\xC0', '\xD9'};
constexpr FrameChars kDouble = {'\xCD', '\xCD', '\xBA', '\xBA', '\xC9', '\xBB', '\xC8', '\xBC'};
constexpr FrameChars kBlock = {'\xDB', '\xDB', '\xDB', '\xDB', '\xDB', '\xDB', '\xDB', '\xDB'};

constexpr char kLightShade = '\xB0';
constexpr char kHorizontal = '\xC4';

}  // namespace

Place PlacePopup(Anchor anchor, int h, int w) {
  Place place;
  place.row = anchor.row + h >= 22 ? 22 - h : anchor.row + 1;
  place.col = anchor.col + w + 2 >= 80 ? anchor.col - (w + 2) : anchor.col + 2;
  return place;
}

Place KeepOnScreen(Place place, int height, int width) {
  place.row = std::clamp(place.row, 0, std::max(0, kScreenRows - height));
  place.col = std::clamp(place.col, 0, std::max(0, kScreenCols - width));
  return place;
}

void DrawFrame(Screen& screen, int window, int height, int width, FrameStyle style, uint16_t attribute,
               std::string_view title) {
  const FrameChars& f = style == FrameStyle::kSingle ? kSingle : style == FrameStyle::kDouble ? kDouble : kBlock;
  std::string top(static_cast<size_t>(width), f.top);
  std::string bottom(static_cast<size_t>(width), f.bottom);
  top.front() = f.topLeft;
  top.back() = f.topRight;
  bottom.front() = f.bottomLeft;
  bottom.back() = f.bottomRight;
  screen.Put(window, 0, 0, top, attribute);
  screen.Put(window, height - 1, 0, bottom, attribute);
  for (int row = 1; row < height - 1; ++row) {
    screen.Put(window, row, 0, std::string(1, f.left), attribute);
    screen.Put(window, row, width - 1, std::string(1, f.right), attribute);
  }
  if (!title.empty()) {
    int col = std::max(1, (width - static_cast<int>(title.size())) / 2);
    screen.Put(window, 0, col, title.substr(0, static_cast<size_t>(std::max(0, width - 2))), kBrightWhite);
  }
}

Desk::Desk(Screen& screen) : screen_(screen) {
  background_ = screen_.Open(0, 0, kScreenRows, kScreenCols);
  title_ = screen_.Open(7, 22, 9, 40);
}

void Desk::Draw() {
  for (int row = 1; row <= 22; ++row) screen_.Put(background_, row, 0, std::string(80, kLightShade), kBlueOnBlack);
  screen_.Put(background_, 1, 0, std::string(80, kHorizontal), kLightGrey);
  screen_.Put(background_, 23, 0, std::string(80, kHorizontal), kLightGrey);
  for (int row = 1; row < 8; ++row) screen_.Put(title_, row, 1, std::string(38, ' '), kCyanOnBlue);
  DrawFrame(screen_, title_, 9, 40, FrameStyle::kBlock, kCyanOnBlue);
  const std::string_view name = " TWToss/TWScan Configuration Utility ";
  const std::string_view version = kEditorVersionText;
  screen_.Put(title_, 1, (40 - static_cast<int>(name.size())) / 2, name, kCyanOnBlue);
  screen_.Put(title_, 5, (40 - static_cast<int>(version.size())) / 2, version, kCyanOnBlue);
}

void Desk::SetHelp(std::string_view help) {
  std::string line(help.substr(0, 80));
  line.resize(80, ' ');
  screen_.Put(background_, 24, 0, line, kLightGrey);
}

void Desk::ShowPrimary(const Config& cfg) {
  screen_.Put(background_, 0, 54, std::string(26, ' '), kLightGrey);
  const FtnAddress& primary = cfg.addresses[0];
  if (primary.zone == -1) {
    screen_.Put(background_, 0, 56, "??? Primary Address ???", kBrightWhite);
  } else {
    std::string text = FormatAddress(primary);
    screen_.Put(background_, 0, 79 - static_cast<int>(text.size()), text, kLightGrey);
  }
}

int MessageBox(Desk& desk, std::string_view title, const std::vector<std::string>& lines) {
  Screen& screen = desk.screen();
  int width = static_cast<int>(title.size()) + 4;
  for (const std::string& line : lines) width = std::max(width, static_cast<int>(line.size()) + 4);
  width = std::min(width, kScreenCols);
  int height = std::min(static_cast<int>(lines.size()) + 2, kScreenRows);
  int window = screen.Open((kScreenRows - height) / 2, (kScreenCols - width) / 2, height, width);
  DrawFrame(screen, window, height, width, FrameStyle::kDouble, kLightGrey, title);
  for (size_t i = 0; i < lines.size(); ++i) screen.Put(window, static_cast<int>(i) + 1, 2, lines[i], kLightGrey);
  screen.HideCursor();
  int key = screen.ReadKey();
  screen.Close(window);
  return key;
}

int PickListHeight(const std::vector<Choice>& choices) {
  return std::min(static_cast<int>(choices.size()), kPickListRows) + 2;
}

int PickListWidth(std::string_view title, const std::vector<Choice>& choices) {
  int width = static_cast<int>(title.size()) + 2;
  for (const Choice& choice : choices) width = std::max(width, static_cast<int>(choice.text.size()) + 2);
  return width;
}

int PickList(Desk& desk, Place place, std::string_view title, const std::vector<Choice>& choices, int start,
             const std::function<void(int)>& onHighlight) {
  if (choices.empty()) return -1;
  Screen& screen = desk.screen();
  int height = PickListHeight(choices);
  int width = PickListWidth(title, choices);
  place = KeepOnScreen(place, height, width);
  int window = screen.Open(place.row, place.col, height, width);
  DrawFrame(screen, window, height, width, FrameStyle::kSingle, kBrightWhite, title);
  int count = static_cast<int>(choices.size());
  int at = std::clamp(start, 0, count - 1);
  const int rows = height - 2;
  int top = 0;  // the first choice shown
  int told = -1;
  screen.HideCursor();
  for (;;) {
    top = std::clamp(top, std::max(0, at - rows + 1), at);
    for (int row = 0; row < rows; ++row) {
      int i = top + row;
      std::string text = choices[static_cast<size_t>(i)].text;
      text.resize(static_cast<size_t>(width - 2), ' ');
      screen.Put(window, row + 1, 1, text, i == at ? kLightGrey | kReverse : kLightGrey);
    }
    if (!choices[static_cast<size_t>(at)].help.empty()) desk.SetHelp(choices[static_cast<size_t>(at)].help);
    if (onHighlight && at != told) onHighlight(at);
    told = at;
    int key = screen.ReadKey();
    if (key == kKeyUp) {
      at = (at + count - 1) % count;
    } else if (key == kKeyDown) {
      at = (at + 1) % count;
    } else if (key == kKeyHome) {
      at = 0;
    } else if (key == kKeyEnd) {
      at = count - 1;
    } else if (key == kKeyEnter || key == '\n') {
      screen.Close(window);
      return at;
    } else if (key == kKeyEsc || key == kKeyCtrlC) {
      screen.Close(window);
      return -1;
    } else if (key > 0x20 && key < 0x7F) {
      for (int i = 0; i < count; ++i) {
        char letter = choices[static_cast<size_t>(i)].key;
        if (letter != 0 && AsciiUpper(letter) == AsciiUpper(static_cast<char>(key))) {
          screen.Close(window);
          return i;
        }
      }
    }
  }
}

}  // namespace tw::config
