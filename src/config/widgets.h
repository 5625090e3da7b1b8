#pragma once
// The editor's small widgets over Screen: the permanent background with its
// help line and status line, frames, message boxes, pick lists and forms of
// masked entry fields, and the placement rule of pop-ups.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/config/config.h"
#include "config/screen.h"

namespace tw::config {

// Screen position of a menu item's text, from which its pop-ups are placed.
struct Anchor {
  int row = 0;
  int col = 0;
};

struct Place {
  int row = 0;
  int col = 0;
};

// The placement rule for a pop-up of height h and width w that belongs to
// the item at anchor: one row below the item, or ending above row 22 when
// it would reach it; two columns right of the item, or w + 2 columns left
// of it when it would reach column 80.
Place PlacePopup(Anchor anchor, int h, int w);

// Moves a window of height by width at place the least distance that keeps
// it whole on the 80 by 25 screen.
Place KeepOnScreen(Place place, int height, int width);

enum class FrameStyle { kSingle, kDouble, kBlock };

// Draws the frame of a window of height by width, with title (when not
// empty) in its top line in bright white.
void DrawFrame(Screen& screen, int window, int height, int width, FrameStyle style, uint16_t attribute,
               std::string_view title = "");

// The two windows that stay for the whole run (the background with the
// menu bar row, the help line and the status line, and the title box), and
// the screen the widgets draw on.
class Desk {
 public:
  explicit Desk(Screen& screen);
  Screen& screen() { return screen_; }
  int background() const { return background_; }
  // Draws the background and the title box.
  void Draw();
  // The help line on row 24.
  void SetHelp(std::string_view help);
  // The right end of row 0: the primary address, or "??? Primary Address ???".
  void ShowPrimary(const Config& cfg);

 private:
  Screen& screen_;
  int background_;
  int title_;
};

// A centred message box in a double-line frame with title and one line of
// text per row; waits for one key and returns it.
int MessageBox(Desk& desk, std::string_view title, const std::vector<std::string>& lines);

// True for the keys that answer a question with yes.
inline bool IsYes(int key) { return key == 'Y' || key == 'y'; }

struct Choice {
  Choice(std::string text_, std::string help_, char key_ = 0)
      : text(std::move(text_)), help(std::move(help_)), key(key_) {}
  std::string text;
  std::string help;  // empty: the help line stays as it is
  char key = 0;      // a letter that chooses it at once (either case); 0: none
};

// A pick list in a single-line frame at place (kept on the screen), the
// choice at start highlighted. Enter chooses the highlighted choice, a
// choice's key letter chooses that one. Returns the chosen index, or -1
// when it was left with Esc or Ctrl-C.
// A list of more choices than kPickListRows shows that many at a time and
// scrolls with the highlight. onHighlight, when given, is told the index of
// each choice that becomes highlighted, the first one included.
int PickList(Desk& desk, Place place, std::string_view title, const std::vector<Choice>& choices, int start = 0,
             const std::function<void(int)>& onHighlight = {});

inline constexpr int kPickListRows = 18;

// The height and width of the pick list for these choices and title.
int PickListHeight(const std::vector<Choice>& choices);
int PickListWidth(std::string_view title, const std::vector<Choice>& choices);

// One masked entry field of a form. Mask characters: '9' a digit, 'X' any
// character, 'A' a letter, 'N' a letter or digit, 'Y' a yes/no answer.
struct Field {
  Field(int row_, int col_, std::string mask_, std::string help_, std::string text_)
      : row(row_), col(col_), mask(std::move(mask_)), help(std::move(help_)), text(std::move(text_)) {}
  int row = 0;  // in the window
  int col = 0;
  std::string mask;
  std::string help;
  // What the field holds. A text longer than the field is shown by its
  // start and kept whole until a key changes it.
  std::string text;
  // For a field filled from a pick list instead of typing: shows the list
  // and returns the chosen text, or nothing when the list was left.
  std::function<std::optional<std::string>()> pick;
};

// Why a completed form was refused: a message box, and the field to go
// back to.
struct Refusal {
  std::string title;
  std::vector<std::string> lines;
  size_t field = 0;
};

// Lets the operator fill fields in window. Enter on the last field
// completes the form, Enter on another moves to the next, Up, Down, Tab
// and Shift-Tab move between fields; Esc or Ctrl-C cancels. A field with a
// pick list opens it whenever the cursor comes to the field: a choice
// fills the field and counts as Enter; a list left without a choice keeps
// the text, and any key but the moves above opens it again. A completed
// form is checked by check (when given): a refusal is shown and the form
// stays open with what was typed. Returns true when completed and accepted.
bool RunForm(Desk& desk, int window, std::vector<Field>& fields,
             const std::function<std::optional<Refusal>(const std::vector<Field>&)>& check = {});

}  // namespace tw::config
