#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/msgfile/dupe_file.h"
#include "common/msgfile/dupe_wide.h"
#include "config/testing/editor_fixture.h"

namespace tw::config {
namespace {

using testing::EditorFixture;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;

class SaveRemovals : public EditorFixture {};

// The dupe removal list after the save: a duplicate-check file that a
// tosser holds locked is reported and stays, with its wide-value file;
// the others on the list go all the same.
TEST_F(SaveRemovals, KeepsALockedDuplicateFileAndRemovesTheRest) {
  rt.cfg.messageDir = dir / "msg/";
  std::filesystem::create_directory(dir / "msg");
  ed.anchor = Anchor{3, 40};  // "Update & Exit" in the Exit menu
  const std::string msg = rt.cfg.messageDir;
  WriteFileBytes(DupeFileName(msg, 1), "ring one");
  WriteFileBytes(DupeWideFileName(msg, 1), "wide one");
  WriteFileBytes(DupeFileName(msg, 2), "ring two");
  ed.dupeRemovals = {1, 2};
  auto holder = platform.Open(DupeFileName(msg, 1), OpenMode::kReadWrite);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(platform.LockRange(*holder, 0, 0x7FFFFFFF).ok());
  int shown = 0;
  screen.beforeKey = [&](int n) {
    if (n != 2) return;
    ++shown;
    EXPECT_TRUE(screen.Shows("\xCD Error \xCD")) << screen.Dump();
    EXPECT_TRUE(screen.Shows("\xBA Unable to delete " + DupeFileName(msg, 1) + " "));
    EXPECT_TRUE(screen.Shows(std::string("\xBA ") + std::strerror(EAGAIN)) ||
                screen.Shows(std::string("\xBA ") + std::strerror(EACCES)));
  };
  screen.Press('y');
  screen.Press(kKeyEnter);
  screen.Press(' ');
  EXPECT_EQ(Run(UpdateAndExit), kEndWritten);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(ReadFileBytes(DupeFileName(msg, 1)), "ring one");
  EXPECT_EQ(ReadFileBytes(DupeWideFileName(msg, 1)), "wide one");
  EXPECT_FALSE(platform.Exists(DupeFileName(msg, 2)));
  EXPECT_TRUE(platform.Exists(ed.path));
}

}  // namespace
}  // namespace tw::config
