#pragma once
// Writing TWTS.CFG: the text that the editor makes of its model, and the
// file steps that put it in place without ever leaving a half-written
// configuration under the file's name.

#include <span>
#include <string>

#include "common/runtime.h"

namespace tw {

// The version text of the editor, as its title box and the file's first
// comment show it.
inline constexpr const char* kEditorVersionText = " Version 2.00 ";

// Appends '/' to each of netmailDir, messageDir, outboundDir and inboundDir
// that does not end in one; an empty one becomes "/".
void TerminateDirectories(Config& cfg);

// The whole configuration file for cfg, every line ending in CR LF, with
// now as the creation date in its first comment. Texts are written as the
// model holds them (code page 437 bytes); the four directories too, so the
// caller runs TerminateDirectories first.
std::string ConfigFileText(const Config& cfg, const LocalTime& now);

// The number of own addresses that the editor lists after LoadConfig read
// cfg: the primary and the Aka lines, without the reader's copy of the
// primary behind them; none when the file named neither.
int OwnAddressCount(const Config& cfg);

// The backup name of path: the same directory and base name with the
// extension ".bak" ("twts.cfg" -> "twts.bak"). When that is path itself
// (a file that is already named .bak), ".bak" is appended instead.
std::string BackupFileName(const std::string& path);

// The name under which a save writes the new file before it takes the
// configured name: path with ".tmp" appended, in the same directory.
std::string TemporaryFileName(const std::string& path);

// The kinds of file step that a save takes.
enum class SaveStep { kCreate, kWrite, kSync, kRemove, kLink, kReplace };

// The file steps of a save, each one call. The platform does the file
// work; the two steps it has no call for (a second name for a file, a
// rename that replaces its target in one step) are the standard library's.
// Tests derive from it: BeforeStep can fail any step, or throw to stop the
// save dead as a crash would.
class SaveSteps {
 public:
  explicit SaveSteps(Platform& platform) : platform_(platform) {}
  virtual ~SaveSteps() = default;

  // Called before every step; a failed Status makes the step fail with it,
  // having done nothing. Lets every step pass.
  virtual Status BeforeStep(SaveStep /*step*/, const std::string& /*path*/) { return Status(); }

  // Creates path, or empties it when it exists.
  Result<File> Create(const std::string& path);
  Status Write(File& file, std::string_view bytes);
  Status Sync(File& file);
  Status Remove(const std::string& path);
  // Makes `to` a second name of the existing file `from`; fails when `to`
  // exists. Where the file system has no such names, `to` becomes a
  // committed copy of `from`.
  Status Link(const std::string& from, const std::string& to);
  // Renames from to `to`, replacing a file of that name in one step, so
  // that `to` always names a whole file.
  Status Replace(const std::string& from, const std::string& to);
  // Commits the names in the directory of path (the new file's name and
  // the backup's) to the disk. File systems that cannot are let be.
  void SyncDirectory(const std::string& path);

  Platform& platform() { return platform_; }

 private:
  Platform& platform_;
};

// Saves rt.cfg as the configuration file path (the name that was read, or
// the name to create), in this order, so that at every moment path names a
// complete old or new file:
//   1. the '*' log line "Updating configuration file <path>." (only into
//      an open log file: without one the log is the screen);
//   2. TerminateDirectories, then the whole text into TemporaryFileName(path),
//      committed to the disk;
//   3. when path exists, its file also becomes BackupFileName(path) (an
//      older backup is removed first), logged '@' "<path> renamed as <bak>";
//   4. the new file takes the name path, and the directory's names are
//      committed;
//   5. the duplicate-check files CHECKnn.DUP of messageDir for the numbers
//      of dupeRemovals, up to the first negative one, are removed where
//      they exist.
// Returns the Status of the first step that failed (its errno and the path
// it concerned); then path is as it was, the temporary file is gone where
// it could be removed, and no duplicate-check file was touched.
Status SaveConfigFile(Runtime& rt, SaveSteps& steps, const std::string& path,
                      std::span<const int16_t> dupeRemovals);

}  // namespace tw
