#include "config/command_helpers.h"

namespace tw::config {

int OpenPopup(Editor& ed, int placeHeight, int placeWidth, int height, int width) {
  Place place = KeepOnScreen(PlacePopup(ed.anchor, placeHeight, placeWidth), height, width);
  return ed.screen().Open(place.row, place.col, height, width);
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
