#pragma once
// The one door to the operating system. Everything the suite needs from it
// (files, byte-range locks, directory search, clock, sleep, console, keys,
// processes) goes through Platform, so the logic above runs in tests with a
// fake clock, fake keys and a captured console (testing/fake_platform.h).
// posix_platform.cc is the only file that talks to POSIX.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/platform/status.h"

namespace tw {

// An open file. Owns its descriptor; closing (or destroying) it releases the
// byte-range locks taken through this handle and only those. It keeps the
// path it was opened by, so that every error about it names the file.
class File {
 public:
  File() = default;
  explicit File(int fd, std::string path = "") : fd_(fd), path_(std::move(path)) {}
  ~File() { Close(); }
  File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // The handle number shown in reports; -1 when closed.
  int handle() const { return fd_; }
  // The path the file was opened by; kept after Close.
  const std::string& path() const { return path_; }
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
};

enum class OpenMode {
  kRead,       // read only; never creates
  kReadWrite,  // read and write; never creates
  kCreate,     // read and write; creates, or empties an existing file
  kCreateNew,  // read and write; creates, fails with EEXIST when the name exists
  kAppend,     // write only, every write at the end; creates
};

struct LocalTime {
  int year = 1970;  // four digits
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;  // 0 = Sunday
};

// One entry of a directory as it stands: a symbolic link is neither
// regular nor a directory, whatever it points to.
struct DirEntry {
  std::string name;
  bool regular = false;
  bool directory = false;
};

// How Spawn runs a program.
struct SpawnOptions {
  SpawnOptions() = default;
  SpawnOptions(std::string directory_, bool quiet_) : directory(std::move(directory_)), quiet(quiet_) {}

  std::string directory;  // its working directory; "" this process's
  bool quiet = false;     // standard input from the null device, standard output discarded
  // When not empty: standard input from the null device and standard
  // output into this file, created (or emptied) for the program.
  std::string output;
  // Files the program holds open while it runs (under descriptors above
  // every one of this process's they come from), so that a claim
  // (OpenClaimed) on one of them lasts until the program ends, even when
  // this process is killed before.
  std::vector<const File*> heldOpen;
};

struct FileInfo {
  uint64_t size = 0;
  int64_t mtime = 0;  // seconds since the epoch
  bool regular = false;
  bool directory = false;
};

// The operator's screen and keyboard. Texts are bytes in code page 437; the
// real console shows them in the terminal's character set.
class Console {
 public:
  virtual ~Console() = default;
  // True when standard output is a terminal (colours and the window apply).
  virtual bool IsTerminal() = 0;
  virtual void Write(std::string_view bytes) = 0;
  // True when nothing written is seen anywhere (standard output is the
  // null device, or closed): a caller may then leave its text unmade.
  virtual bool Discards() { return false; }
  // True when a key is pending. Never true when standard input is not a terminal.
  virtual bool KeyWaiting() = 0;
  // Reads one key without waiting for a line; with echo the key is shown.
  // Returns the byte, or -1 when no key can be read.
  virtual int ReadKey(bool echo) = 0;
  // An audible signal; only on a terminal.
  virtual void Beep(int hertz, int milliseconds) = 0;
  virtual void ClearScreen() = 0;
  // The usual 8-bit colour attribute: foreground in bits 0-3 (bit 3 bright),
  // background in bits 4-6, blink in bit 7.
  virtual void SetAttribute(uint8_t attribute) = 0;
  // Restricts output to rows top..bottom (1-based) and puts the cursor there.
  virtual void SetWindow(int top, int bottom) = 0;
  // Undoes colours and window. Also done when the console goes away.
  virtual void Reset() = 0;
  // From now on, output may be held back and written in larger pieces:
  // once 4 KB have gathered or more comes when the oldest held byte is a
  // twentieth of a second old, and always before a key is read or looked
  // for, before a sleep or a spawned program, and when the console goes
  // away. For programs that write to the terminal only through the console.
  virtual void HoldOutput() {}
  // Writes what is held back.
  virtual void Flush() {}
};

class Platform {
 public:
  virtual ~Platform() = default;

  // ---- files. Every open is close-on-exec. Errors name the path and errno.
  virtual Result<File> Open(const std::string& path, OpenMode mode) = 0;
  // Opens path (a file or, with kRead, a directory) and claims it for this
  // handle without waiting: an exclusive whole-file claim (flock) that
  // other runs of this suite which claim the same way see, and that ends
  // when the handle is closed. Fails with EWOULDBLOCK when another handle
  // holds the claim, and with ENOENT when path no longer names the file
  // that was claimed (it was removed or replaced meanwhile, for example by
  // the run that held it): the caller then has nothing left to do with it.
  // Byte-range locks (LockRange) are separate from claims.
  virtual Result<File> OpenClaimed(const std::string& path, OpenMode mode) = 0;
  // Reads up to buffer.size() bytes at offset; fewer only at the end of the file.
  virtual Result<size_t> ReadAt(File& file, uint64_t offset, std::span<uint8_t> buffer) = 0;
  // Writes all of data at offset, or fails.
  virtual Status WriteAt(File& file, uint64_t offset, std::span<const uint8_t> data) = 0;
  // Writes all of data at the file position (at the end for kAppend) in one
  // system call where the system allows, so lines of several writers never mix.
  virtual Status Write(File& file, std::span<const uint8_t> data) = 0;
  // The number of bytes in the file now, the writes of every handle
  // counted. Asks for nothing else (not the time stamps) and leaves the
  // file position where it is.
  virtual Result<uint64_t> Size(File& file) = 0;
  // The same count as Size, for a file that is read and written only at
  // given offsets (ReadAt, WriteAt, Truncate): it may move the file
  // position to the end, and in return needs no status query. The ends of
  // a conference are looked at this way for every message appended.
  virtual Result<uint64_t> End(File& file) { return Size(file); }
  virtual Status Truncate(File& file, uint64_t size) = 0;
  // Commits the file's data to the disk.
  virtual Status Sync(File& file) = 0;
  // Starts putting the file's data on the disk without waiting for it, so
  // that the Syncs of several files that follow wait together rather than
  // one after the other. A hint: it may do nothing.
  virtual void StartSync(File& /*file*/) {}
  // Which file system holds the file: files with the same value share one.
  // ENOTSUP where the system cannot tell.
  virtual Result<uint64_t> FileSystemOf(File& /*file*/) { return Status::Error(ENOTSUP, "file system"); }
  // Commits the data and the metadata of every file on the file system
  // that holds file, in one go, as Sync does for one file; fails when a
  // write-back on that file system failed since file was opened. ENOTSUP
  // where the system cannot vouch for all of that (an older kernel, whose
  // whole-file-system sync reports no errors, or a network file system):
  // the caller then syncs its files one by one.
  virtual Status SyncFileSystem(File& /*file*/) { return Status::Error(ENOTSUP, "sync the file system"); }

  // ---- names
  virtual Result<FileInfo> Stat(const std::string& path) = 0;
  bool Exists(const std::string& path) { return Stat(path).ok(); }
  // True when the process may read and write the existing file path.
  virtual bool CanReadWrite(const std::string& path) = 0;
  virtual Status Remove(const std::string& path) = 0;
  // Renames; fails with EEXIST rather than replace an existing `to`.
  virtual Status RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // Renames, replacing a file named `to` in one step: `to` names the old
  // file or the new one at every moment.
  virtual Status RenameReplace(const std::string& from, const std::string& to) = 0;
  // Makes `to` a second name of the existing file `from`; fails with
  // EEXIST when `to` exists, and with the system's error (EPERM, ENOTSUP,
  // EXDEV, EMLINK) where the file system has no second names.
  virtual Status Link(const std::string& from, const std::string& to) = 0;
  // Names (not paths) of the ordinary files in dir ("" is the current
  // directory) that match pattern, letter case ignored: '*' any run of
  // characters, '?' at most one character. Directory order.
  virtual std::vector<std::string> FindFiles(const std::string& dir, std::string_view pattern) = 0;
  // Every entry of dir ("" the current directory) but "." and "..", links
  // not followed. Directory order; empty when dir cannot be read.
  virtual std::vector<DirEntry> ListDirectory(const std::string& dir) = 0;
  // Creates a new directory named prefix followed by six random characters,
  // open to this user only. Returns its path, ending with '/'.
  virtual Result<std::string> MakeTempDirectory(const std::string& prefix) = 0;
  // Creates the directory path (its parent must exist), with the
  // permissions the process's umask leaves. Fails with EEXIST when the
  // name exists, whatever it is.
  virtual Status MakeDirectory(const std::string& path) = 0;
  // Removes path and, when it is a directory, everything below it. Links
  // are removed themselves, never followed.
  virtual Status RemoveTree(const std::string& path) = 0;
  // path itself when it exists; otherwise the path with its last component
  // replaced by the first entry of its directory that equals it ignoring
  // letter case; otherwise path unchanged.
  virtual std::string ResolveCase(const std::string& path) = 0;
  // True when path (or its directory, when it does not exist) lies on a
  // network file system (NFS, SMB/CIFS and the like).
  virtual bool IsNetworkFileSystem(const std::string& path) = 0;

  // ---- byte-range locks, write locks owned by the handle (two handles of one
  // file conflict, even in one process). Never waits.
  // Fails with EAGAIN or EACCES when another handle holds part of the range.
  virtual Status LockRange(File& file, uint32_t start, uint32_t length) = 0;
  // REQUIRES: exactly a range this handle locked.
  virtual Status UnlockRange(File& file, uint32_t start, uint32_t length) = 0;

  // ---- clock
  virtual LocalTime Now() = 0;
  // Wall time since the program started.
  virtual double ElapsedSeconds() = 0;
  // The system clock in seconds since 1970, the clock of FileInfo::mtime:
  // how old a file is.
  virtual int64_t EpochSeconds() = 0;
  virtual void Sleep(unsigned milliseconds) = 0;

  // ---- memory
  // Free memory for reports (bytes).
  virtual uint64_t MemAvailable() = 0;
  // A block of bytes, or null when it cannot be had.
  virtual std::unique_ptr<uint8_t[]> Allocate(size_t bytes) = 0;

  // ---- console and keyboard
  virtual Console& console() = 0;

  // ---- processes
  // Runs argv[0], found on PATH, with these arguments and no shell; waits.
  // Returns its exit code (128 + signal when it was killed).
  virtual Result<int> Spawn(std::span<const std::string> argv) = 0;
  // The same, in options.directory and with the standard streams options asks for.
  virtual Result<int> Spawn(std::span<const std::string> argv, const SpawnOptions& options) = 0;
  // From now on SIGINT, SIGTERM and SIGHUP only set a flag that
  // Interrupted() reports: the operator's Ctrl-C, a stop by a service
  // manager or cron's timeout, and a closed terminal all end the run at
  // its next safe point instead of in the middle of a write.
  virtual void CatchInterrupts() = 0;
  virtual bool Interrupted() = 0;
};

}  // namespace tw
