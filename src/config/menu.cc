#include "config/menu.h"

#include <algorithm>

#include "common/text/ascii_case.h"

namespace tw::config {

const std::vector<BarEntry>& MenuTree() {
  static const std::vector<BarEntry> tree = {
      {"System", 1, "Specify Addresses, MailerType, Origin Line, Sysop Name",
       {
           {"Add Address", 0, "Add a Net Address or AKA", AddAddress},
           {"Delete Address", 0, "Delete an existing Net Address", DeleteAddress},
           {"Primary Address", 0, "Specify which address is your Primary (Default) Address", ChoosePrimary},
           {"Origin Line", 0, "Input the default origin line to be placed in messages.", EditOrigin},
           {"Mailer Type", 7, "Specify the type of mailer you are using", ChooseMailer},
           {"Sysop Name", 0, "Specify who you are to the external (Mail) world", EditSysop},
           {"Alias", 0, "Specify what your name is on your BBS", EditAlias},
           {"Translate", 0, "Turn translate option On or Off", ChooseTranslate},
           {"Message Lines", 0, "Maximum lines to be placed in a Tarnwick Message", EditMessageLines},
           {"Validate", 0, "Check correctness of configuration.", Validate},
       }},
      {"File", 10, "Specify location of system directories",
       {
           {"Tarnwick Message Directory", 0, "The directory the Tarnwick messages are stored in.", EditMessageDir},
           {"Inbound Directory", 0, "Where incoming mail bundles are placed.", EditInboundDir},
           {"Outbound Directory", 0, "Where outgoing mail bundles wait to be sent", EditOutboundDir},
           {"Mailer Netmail Directory", 0, "Where your mailer stores it's netmail messages", EditNetmailDir},
           {"Log file", 0, "The file TWToss/TWScan should use as a log", EditLogFile},
           {"Toss Statistics File", 0, "The file which will contain the toss statistics for TWFLAGS (Optional)",
            EditTossStatFile},
       }},
      {"Echos", 17, "Define Echo Hubs and Areas",
       {
           {"Add Echo Conference", 0, "Add a new echo conference for processing by TWToss/TWScan.", AddArea},
           {"Delete Echo Conference", 0, "Delete existing echo conferences.", DeleteArea},
           {"Edit Echo Conference", 0, "Edit an existing Echo Conference.", EditArea},
           {"Add Echo Hub", 0, "Add a new echo hub to recieve/send mail to", AddHub},
           {"Delete Echo Hub", 0, "Delete an echo hub", DeleteHub},
           {"Edit Echo Hub", 0, "Edit an existing Echo Hub", EditHub},
       }},
      {"Performance", 25, "Adjust the performance of the Scanner/Tosser (See Manual!)",
       {
           {"File Locking Retries", 0, "Number of attempts to lock a file", EditLockRetries},
           {"File Locking Wait", 0, "Amount of time to wait between lock attempts (milliseconds)", EditLockWait},
           {"File Buffer Size", 0, "Size of the internal file buffer (bytes).", EditBufferSize},
           {"Maximum Message Size", 0, "Largest message TWTS can scan or toss (bytes).", EditMaxMessage},
       }},
      {"Exit", 39, "",
       {
           {"Shell to DOS", 0, "Shell to DOS.", ShellOut},
           {"Update & Exit", 0, "Write out configuration file and return to DOS.", UpdateAndExit},
           {"Abandon & Exit", 0, "Throw away all changes and return to DOS.", AbandonAndExit},
       }},
  };
  return tree;
}

namespace {

int TextWidth(const BarEntry& entry) {
  int width = 0;
  for (const MenuItem& item : entry.items) width = std::max(width, static_cast<int>(std::string_view(item.text).size()));
  return width;
}

// The pull-down of one bar entry: a single-line frame from row 1 at the
// entry's column, the items inside it.
class PullDown {
 public:
  PullDown(Editor& ed, const BarEntry& entry) : ed_(ed), entry_(entry), width_(TextWidth(entry)) {
    int height = static_cast<int>(entry.items.size()) + 2;
    window_ = ed.screen().Open(1, entry.col, height, width_ + 2);
    DrawFrame(ed.screen(), window_, height, width_ + 2, FrameStyle::kSingle, kBrightWhite);
  }
  ~PullDown() { ed_.screen().Close(window_); }
  PullDown(const PullDown&) = delete;
  PullDown& operator=(const PullDown&) = delete;

  void Draw(int highlighted) {
    for (size_t i = 0; i < entry_.items.size(); ++i) {
      const MenuItem& item = entry_.items[i];
      uint16_t reverse = static_cast<int>(i) == highlighted ? kReverse : 0;
      std::string text = item.text;
      text.resize(static_cast<size_t>(width_), ' ');
      int row = static_cast<int>(i) + 1;
      ed_.screen().Put(window_, row, 1, text, kLightGrey | reverse);
      ed_.screen().Put(window_, row, 1 + item.keyIndex, text.substr(static_cast<size_t>(item.keyIndex), 1),
                       kBrightWhite | reverse);
    }
  }

 private:
  Editor& ed_;
  const BarEntry& entry_;
  int width_;
  int window_;
};

void DrawBar(Editor& ed, int selected, bool active) {
  const auto& tree = MenuTree();
  for (size_t i = 0; i < tree.size(); ++i) {
    uint16_t reverse = active && static_cast<int>(i) == selected ? kReverse : 0;
    std::string_view text = tree[i].text;
    ed.screen().Put(ed.desk.background(), 0, tree[i].col, text, kLightGrey | reverse);
    ed.screen().Put(ed.desk.background(), 0, tree[i].col, text.substr(0, 1), kBrightWhite | reverse);
  }
}

// The first entry whose letter at keyIndex is key, letter case ignored.
template <typename Items, typename KeyOf>
int FindKey(const Items& items, int key, KeyOf keyOf) {
  if (key < 0x20 || key > 0x7E) return -1;
  for (size_t i = 0; i < items.size(); ++i) {
    if (AsciiUpper(keyOf(items[i])) == AsciiUpper(static_cast<char>(key))) return static_cast<int>(i);
  }
  return -1;
}

// The bar: returns a command's negative result, 3 for Ctrl-C.
int ActivateBar(Editor& ed, int& selected, bool& open, std::vector<int>& item) {
  const auto& tree = MenuTree();
  const int entries = static_cast<int>(tree.size());
  for (;;) {
    DrawBar(ed, selected, true);
    const BarEntry& entry = tree[static_cast<size_t>(selected)];
    if (!open) {
      ed.desk.SetHelp(entry.help);
      ed.screen().HideCursor();
      int key = ed.screen().ReadKey();
      if (key == kKeyCtrlC) return 3;
      if (key == kKeyLeft) selected = (selected + entries - 1) % entries;
      if (key == kKeyRight) selected = (selected + 1) % entries;
      if (key == kKeyEnter || key == '\n' || key == kKeyDown) open = true;
      int found = FindKey(tree, key, [](const BarEntry& e) { return e.text[0]; });
      if (found >= 0) {
        selected = found;
        open = true;
      }
      continue;
    }
    PullDown pull(ed, entry);
    int& at = item[static_cast<size_t>(selected)];
    const int count = static_cast<int>(entry.items.size());
    for (;;) {
      pull.Draw(at);
      const MenuItem& highlighted = entry.items[static_cast<size_t>(at)];
      ed.desk.SetHelp(highlighted.help);
      ed.screen().HideCursor();
      int key = ed.screen().ReadKey();
      if (key == kKeyCtrlC) return 3;
      if (key == kKeyEsc) {
        open = false;
        break;
      }
      if (key == kKeyUp) at = (at + count - 1) % count;
      if (key == kKeyDown) at = (at + 1) % count;
      if (key == kKeyHome) at = 0;
      if (key == kKeyEnd) at = count - 1;
      if (key == kKeyLeft || key == kKeyRight) {
        selected = (selected + (key == kKeyLeft ? entries - 1 : 1)) % entries;
        break;
      }
      int found = FindKey(entry.items, key, [](const MenuItem& i) { return i.text[i.keyIndex]; });
      if (found < 0 && key != kKeyEnter && key != '\n') continue;
      if (found >= 0) at = found;
      pull.Draw(at);
      const MenuItem& chosen = entry.items[static_cast<size_t>(at)];
      ed.desk.SetHelp(chosen.help);
      ed.anchor = Anchor{2 + at, entry.col + 1};
      int result = chosen.command(ed);
      if (result < 0) return result;
    }
  }
}

}  // namespace

int RunMenuBar(Editor& ed) {
  int selected = 0;
  bool open = false;
  std::vector<int> item(MenuTree().size(), 0);
  for (;;) {
    int result = ActivateBar(ed, selected, open, item);
    if (result < 0) return 0;
    // Ctrl-C: only an answered question ends the run.
    int key = MessageBox(ed.desk, " Query ", {" Cancel ALL Changes? (Y/N) "});
    if (IsYes(key)) return 0;
  }
}

}  // namespace tw::config
