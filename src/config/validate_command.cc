// "Validate" of the System menu: every area's duplicate-check file must
// have been built for that area. A file whose tag field names another
// area carries that area's history (areas deleted, added or renumbered by
// hand); it is announced and deleted, so that the tosser starts a fresh
// one for the area.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "common/msgfile/dupe_file.h"
#include "common/msgfile/dupe_wide.h"
#include "common/text/ascii_case.h"
#include "config/editor.h"

namespace tw::config {
namespace {

// The "* wait *" window over screen rows 10 to 14, columns 25 to 56.
class WaitWindow {
 public:
  static constexpr int kRow = 10;
  static constexpr int kCol = 25;
  static constexpr int kHeight = 5;
  static constexpr int kWidth = 32;

  explicit WaitWindow(Screen& screen) : screen_(screen), window_(screen.Open(kRow, kCol, kHeight, kWidth)) {
    DrawFrame(screen_, window_, kHeight, kWidth, FrameStyle::kDouble, kLightGrey, "* wait *");
    screen_.Put(window_, 1, 2, "Validating configuration", kLightGrey);
    screen_.HideCursor();
    screen_.Refresh();
  }
  ~WaitWindow() { screen_.Close(window_); }
  WaitWindow(const WaitWindow&) = delete;
  WaitWindow& operator=(const WaitWindow&) = delete;

  // The spinner's next frame, at row 1, column 27: |, /, the horizontal
  // line (code page 437 C4h), \, / and the line again, then over.
  void Turn() {
    static constexpr std::array<char, 6> kFrames = {'|', '/', '\xC4', '\\', '/', '\xC4'};
    screen_.Put(window_, 1, 27, std::string(1, kFrames[frame_]), kLightGrey);
    frame_ = (frame_ + 1) % kFrames.size();
    screen_.Refresh();
  }

 private:
  Screen& screen_;
  int window_;
  size_t frame_ = 0;
};

// The tag that the file at name was built for: its first 24 bytes up to
// the first zero byte. Nothing when it cannot be opened or read (a missing
// file among them: the tosser has not built it yet).
std::optional<std::string> StoredTag(Platform& platform, const std::string& name) {
  auto file = platform.Open(name, OpenMode::kRead);
  if (!file.ok()) return std::nullopt;
  std::array<uint8_t, kDupeTagWidth> field{};
  auto got = platform.ReadAt(*file, 0, field);
  if (!got.ok()) return std::nullopt;
  auto end = std::find(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(*got), 0);
  return std::string(field.begin(), end);
}

}  // namespace

int Validate(Editor& ed) {
  Config& cfg = ed.cfg();
  Platform& platform = ed.rt.platform;
  WaitWindow wait(ed.screen());
  const int count = std::clamp(cfg.areaCount, 0, kMaxAreas);
  for (int a = 0; a < count; ++a) {
    const AreaEntry& area = cfg.areas[static_cast<size_t>(a)];
    wait.Turn();
    // Found as the tosser finds it, whatever the letter case of the name.
    const std::string name = platform.ResolveCase(DupeFileName(cfg.messageDir, area.duptag));
    std::optional<std::string> stored = StoredTag(platform, name);
    if (!stored) continue;
    const std::string tag = area.tag.value_or("");
    if (SameIgnoringCaseOver(*stored, tag, kDupeTagWidth)) continue;
    MessageBox(ed.desk, " Warning ", {"Incorrect duplicate file for area", tag, "Deleting"});
    // A tosser at work on the file keeps it (its lock refuses the removal);
    // the operator is told why and the other areas are still checked.
    if (int err = RemoveDupeFiles(platform, cfg.messageDir, area.duptag); err != 0) {
      MessageBox(ed.desk, " Error ", {"Unable to delete " + name, std::strerror(err)});
    }
  }
  return kStayInMenu;
}

}  // namespace tw::config
