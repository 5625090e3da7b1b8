#pragma once
// Helpers that the editor's commands share: pop-ups placed for the
// highlighted menu item, and the digits of number fields.

#include <string>

#include "config/editor.h"

namespace tw::config {

// A pop-up window placed by the placement rule for placeHeight by
// placeWidth, opened at height by width and kept whole on the screen.
int OpenPopup(Editor& ed, int placeHeight, int placeWidth, int height, int width);

// The text field pop-up over value, a text buffer of n characters with its
// terminator: a field of n - 1 characters, placed for the highlighted item.
// value changes only when the field is completed with Enter.
void EditText(Editor& ed, std::string& value, int n);

// The decimal value of the digits of text, or -1 when it passes limit.
long DigitsValue(const std::string& text, long limit);

// True when text holds a digit (an empty field holds none).
bool HasDigits(const std::string& text);

}  // namespace tw::config
