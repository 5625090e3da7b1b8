// Forms of masked entry fields: the editing keys of one field and the
// moves between fields.

#include <algorithm>

#include "config/widgets.h"

namespace tw::config {
namespace {

bool Admits(char maskChar, int key) {
  bool digit = key >= '0' && key <= '9';
  bool letter = (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
  switch (maskChar) {
    case '9': return digit;
    case 'A': return letter;
    case 'N': return letter || digit;
    case 'Y': return key == 'Y' || key == 'y' || key == 'N' || key == 'n';
    default: return key >= 0x20 && key <= 0xFF && key != 0x7F;
  }
}

// Editing one field: the cursor, and whether the next character typed
// replaces the whole text (it does until the cursor is moved or the text
// changed, so that typing a new value over an old one needs no erasing).
class FieldEditor {
 public:
  explicit FieldEditor(Field& field) : field_(field) {}

  size_t width() const { return field_.mask.size(); }
  int cursor() const { return static_cast<int>(std::min(cursor_, width() - 1)); }

  // Returns true when the key was an editing key of the field.
  bool Handle(int key) {
    std::string& text = field_.text;
    switch (key) {
      case kKeyLeft:
        if (cursor_ > 0) --cursor_;
        fresh_ = false;
        return true;
      case kKeyRight:
        if (cursor_ < std::min(text.size(), width() - 1)) ++cursor_;
        fresh_ = false;
        return true;
      case kKeyHome:
        cursor_ = 0;
        fresh_ = false;
        return true;
      case kKeyEnd:
        cursor_ = std::min(text.size(), width() - 1);
        fresh_ = false;
        return true;
      case kKeyBackspace:
      case 0x7F:
        Cut();
        if (cursor_ > 0 && cursor_ <= text.size()) {
          text.erase(cursor_ - 1, 1);
          --cursor_;
        }
        fresh_ = false;
        return true;
      case kKeyDelete:
        Cut();
        if (cursor_ < text.size()) text.erase(cursor_, 1);
        fresh_ = false;
        return true;
      default:
        break;
    }
    if (key < 0x20 || key > 0xFF || key == 0x7F) return false;
    if (!Admits(field_.mask[static_cast<size_t>(cursor())], key)) return true;  // refused, but the field's key
    if (fresh_ && cursor_ == 0) text.clear();
    fresh_ = false;
    Cut();
    char c = static_cast<char>(key);
    if (cursor_ < text.size()) {
      text[cursor_] = c;  // typed over
    } else if (text.size() < width()) {
      text.push_back(c);
    }
    if (cursor_ < width() - 1) ++cursor_;
    return true;
  }

 private:
  // A text longer than the field is kept whole only while it is not edited.
  void Cut() {
    if (field_.text.size() > width()) field_.text.resize(width());
  }

  Field& field_;
  size_t cursor_ = 0;
  bool fresh_ = true;
};

void DrawField(Screen& screen, int window, const Field& field) {
  std::string shown = field.text.substr(0, std::min(field.text.size(), field.mask.size()));
  shown.resize(field.mask.size(), ' ');
  screen.Put(window, field.row, field.col, shown, kBrightWhite);
}

}  // namespace

bool RunForm(Desk& desk, int window, std::vector<Field>& fields,
             const std::function<std::optional<Refusal>(const std::vector<Field>&)>& check) {
  Screen& screen = desk.screen();
  if (fields.empty()) return false;
  for (const Field& field : fields) DrawField(screen, window, field);
  size_t at = 0;
  for (;;) {
    Field& field = fields[at];
    FieldEditor editor(field);
    if (!field.help.empty()) desk.SetHelp(field.help);
    int move = 0;  // -1 previous field, 1 next, 2 completed, 3 cancelled
    bool openList = static_cast<bool>(field.pick);
    while (move == 0) {
      if (openList) {
        openList = false;
        screen.HideCursor();
        if (std::optional<std::string> chosen = field.pick()) {
          field.text = *chosen;
          move = at + 1 == fields.size() ? 2 : 1;
          break;
        }
      }
      DrawField(screen, window, field);
      screen.ShowCursor(window, field.row, field.col + editor.cursor());
      int key = screen.ReadKey();
      if (key == kKeyEsc || key == kKeyCtrlC) {
        move = 3;
      } else if (key == kKeyEnter || key == '\n') {
        move = at + 1 == fields.size() ? 2 : 1;
      } else if (key == kKeyDown || key == kKeyTab) {
        move = 1;
      } else if (key == kKeyUp || key == kKeyBackTab) {
        move = -1;
      } else if (field.pick) {
        openList = true;
      } else {
        editor.Handle(key);
      }
    }
    DrawField(screen, window, field);
    if (move == 3) {
      screen.HideCursor();
      return false;
    }
    if (move == 2) {
      std::optional<Refusal> refusal = check ? check(fields) : std::nullopt;
      if (!refusal) {
        screen.HideCursor();
        return true;
      }
      screen.HideCursor();
      MessageBox(desk, refusal->title, refusal->lines);
      at = std::min(refusal->field, fields.size() - 1);
      continue;
    }
    at = (at + fields.size() + static_cast<size_t>(move == 1 ? 1 : -1)) % fields.size();
  }
}

}  // namespace tw::config
