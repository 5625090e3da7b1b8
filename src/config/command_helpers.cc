#include "config/command_helpers.h"

namespace tw::config {

int OpenPopup(Editor& ed, int placeHeight, int placeWidth, int height, int width) {
  Place place = KeepOnScreen(PlacePopup(ed.anchor, placeHeight, placeWidth), height, width);
  return ed.screen().Open(place.row, place.col, height, width);
}

void EditText(Editor& ed, std::string& value, int n) {
  const int height = 3;
  const int width = n + 3;
  int window = OpenPopup(ed, 2, n + 2, height, width);
  DrawFrame(ed.screen(), window, height, width, FrameStyle::kSingle, kBrightWhite);
  std::vector<Field> fields = {{1, 2, std::string(static_cast<size_t>(n - 1), 'X'), "", value}};
  if (RunForm(ed.desk, window, fields)) value = fields[0].text;
  ed.screen().Close(window);
}

long DigitsValue(const std::string& text, long limit) {
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    value = value * 10 + (c - '0');
    if (value > limit) return -1;
  }
  return value;
}

bool HasDigits(const std::string& text) { return text.find_first_of("0123456789") != std::string::npos; }

}  // namespace tw::config
