// The suite's only use of POSIX file, lock, directory, clock and process
// calls (the terminal lives in posix_console.cc).

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "common/platform/posix_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "common/platform/posix_console.h"

extern char** environ;

namespace tw {

bool Status::IsLockConflict() const { return err_ == EAGAIN || err_ == EACCES; }

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // never retried: the descriptor is gone either way
    fd_ = -1;
  }
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

namespace {

// How an error names an open file: by its path, or by its handle when it
// was not opened by a path.
std::string NameOf(const File& file) {
  return file.path().empty() ? "handle " + std::to_string(file.handle()) : file.path();
}

Status Errno(const char* op, const std::string& path) {
  int err = errno;
  return Status::Error(err, std::string(op) + " " + path + ": " + std::strerror(err));
}

double Monotonic() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

volatile std::sig_atomic_t g_interrupted = 0;  // the only state a signal handler may touch
extern "C" void OnInterrupt(int) { g_interrupted = 1; }

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// File systems reached over a network (or through a user-space server),
// by the type statfs gives.
bool IsNetworkType(unsigned long type) {
  switch (type) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case CODA_SUPER_MAGIC:
    case 0x6B414653UL:  // AFS
    case 0x65735546UL:  // FUSE (sshfs and the like)
    case 0x00C36400UL:  // Ceph
    case 0x47504653UL:  // GPFS
    case 0x0BD00BD0UL:  // Lustre
      return true;
    default:
      return false;
  }
}

}  // namespace

PosixPlatform::PosixPlatform() : console_(std::make_unique<PosixConsole>()), start_(Monotonic()) {}
PosixPlatform::~PosixPlatform() = default;

Result<File> PosixPlatform::Open(const std::string& path, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case OpenMode::kAppend: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Errno("open", path);
  return File(fd, path);
}

Result<File> PosixPlatform::OpenClaimed(const std::string& path, OpenMode mode) {
  auto opened = Open(path, mode);
  if (!opened.ok()) return opened;
  File file = std::move(*opened);
  int rc;
  do {
    rc = ::flock(file.handle(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return Errno("claim", path);
  // The holder may have removed or replaced the name while we waited for
  // the claim: what we hold must still be what the name shows.
  struct stat held, named;
  if (::fstat(file.handle(), &held) != 0) return Errno("claim", path);
  if (::stat(path.c_str(), &named) != 0) return Errno("claim", path);
  if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return Status::Error(ENOENT, "claim " + path);
  return file;
}

Result<size_t> PosixPlatform::ReadAt(File& file, uint64_t offset, std::span<uint8_t> buffer) {
  size_t done = 0;
  while (done < buffer.size()) {
    ssize_t n = ::pread(file.handle(), buffer.data() + done, buffer.size() - done,
                        static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno("read", NameOf(file));
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

Status PosixPlatform::WriteAt(File& file, uint64_t offset, std::span<const uint8_t> data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(file.handle(), data.data() + done, data.size() - done,
                         static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno("write", NameOf(file));
    }
    done += static_cast<size_t>(n);
  }
  return Status();
}

Status PosixPlatform::Write(File& file, std::span<const uint8_t> data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(file.handle(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno("write", NameOf(file));
    }
    done += static_cast<size_t>(n);
  }
  return Status();
}

Result<uint64_t> PosixPlatform::Size(File& file) {
  // Only the size is asked for: a query that includes the change time
  // (fstat does) marks the inode's time stamps as seen, so that the next
  // write must give them a finer stamp and dirty the inode once more.
  struct statx st;
  if (::statx(file.handle(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_SIZE, &st) == 0) {
    if ((st.stx_mask & STATX_SIZE) != 0) return static_cast<uint64_t>(st.stx_size);
  } else if (errno != ENOSYS) {
    return Errno("stat", NameOf(file));
  }
  // A kernel without statx, or a file system that gave no size.
  struct stat old;
  if (::fstat(file.handle(), &old) != 0) return Errno("stat", NameOf(file));
  return static_cast<uint64_t>(old.st_size);
}

Result<uint64_t> PosixPlatform::End(File& file) {
  off_t end = ::lseek(file.handle(), 0, SEEK_END);
  if (end < 0) return Errno("stat", NameOf(file));
  return static_cast<uint64_t>(end);
}

Status PosixPlatform::Truncate(File& file, uint64_t size) {
  if (::ftruncate(file.handle(), static_cast<off_t>(size)) != 0)
    return Errno("truncate", NameOf(file));
  return Status();
}

Status PosixPlatform::Sync(File& file) {
  if (::fsync(file.handle()) != 0) return Errno("fsync", NameOf(file));
  return Status();
}

void PosixPlatform::StartSync(File& file) {
  // Writeback of the whole file begins; errors show at the Sync that follows.
  (void)::sync_file_range(file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

Result<uint64_t> PosixPlatform::FileSystemOf(File& file) {
  struct stat st;
  if (::fstat(file.handle(), &st) != 0) return Errno("stat", NameOf(file));
  return static_cast<uint64_t>(st.st_dev);
}

namespace {

// Whole-file-system syncs report the write-back errors met on the file
// system from Linux 5.8 on; before, they returned success whatever failed.
bool SyncFileSystemReportsErrors() {
  struct utsname name;
  if (::uname(&name) != 0) return false;
  int major = 0;
  int minor = 0;
  if (std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
  return major > 5 || (major == 5 && minor >= 8);
}

}  // namespace

Status PosixPlatform::SyncFileSystem(File& file) {
  static const bool reports = SyncFileSystemReportsErrors();
  if (!reports) return Status::Error(ENOTSUP, "syncfs " + NameOf(file));
  struct statfs fs;
  if (::fstatfs(file.handle(), &fs) != 0) return Errno("syncfs", NameOf(file));
  // Network file systems, and overlays (containers), whose own sync may
  // not carry the errors of the file system below.
  const unsigned long type = static_cast<unsigned long>(fs.f_type);
  if (IsNetworkType(type) || type == OVERLAYFS_SUPER_MAGIC) return Status::Error(ENOTSUP, "syncfs " + NameOf(file));
  if (::syncfs(file.handle()) != 0) return Errno("syncfs", NameOf(file));
  return Status();
}

Result<FileInfo> PosixPlatform::Stat(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Errno("stat", path);
  FileInfo info;
  info.size = static_cast<uint64_t>(st.st_size);
  info.mtime = st.st_mtime;
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  return info;
}

bool PosixPlatform::CanReadWrite(const std::string& path) {
  return ::access(path.c_str(), R_OK | W_OK) == 0;
}

Status PosixPlatform::Remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return Errno("remove", path);
  return Status();
}

Status PosixPlatform::RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Status();
  if (errno != EINVAL && errno != ENOSYS) return Errno("rename", from);
  // File systems without the flag: a hard link cannot replace either.
  if (::link(from.c_str(), to.c_str()) != 0) return Errno("rename", from);
  if (::unlink(from.c_str()) != 0) return Errno("rename", from);
  return Status();
}

Status PosixPlatform::RenameReplace(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Errno("rename", from);
  return Status();
}

Status PosixPlatform::Link(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) return Errno("link", to);
  return Status();
}

std::vector<std::string> PosixPlatform::FindFiles(const std::string& dir, std::string_view pattern) {
  std::vector<std::string> names;
  std::string where = dir.empty() ? "." : dir;
  DIR* d = ::opendir(where.c_str());
  if (d == nullptr) return names;
  while (struct dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (!WildcardMatch(pattern, name)) continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      std::string full = where + "/" + std::string(name);
      regular = ::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    if (regular) names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

std::vector<DirEntry> PosixPlatform::ListDirectory(const std::string& dir) {
  std::vector<DirEntry> entries;
  std::string where = dir.empty() ? "." : dir;
  DIR* d = ::opendir(where.c_str());
  if (d == nullptr) return entries;
  while (struct dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    DirEntry e;
    e.name = std::string(name);
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      std::string full = where + "/" + e.name;
      if (::lstat(full.c_str(), &st) == 0) {
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
      }
    }
    e.regular = type == DT_REG;
    e.directory = type == DT_DIR;
    entries.push_back(std::move(e));
  }
  ::closedir(d);
  return entries;
}

Result<std::string> PosixPlatform::MakeTempDirectory(const std::string& prefix) {
  std::string name = prefix + "XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) return Errno("mkdtemp", name);
  return name + "/";
}

Status PosixPlatform::MakeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return Errno("mkdir", path);
  return Status();
}

Status PosixPlatform::RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return Status::Error(ec.value(), "remove " + path + ": " + ec.message());
  return Status();
}

std::string PosixPlatform::ResolveCase(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return path;
  size_t slash = path.rfind('/');
  std::string dir = DirOf(path);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) return path;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return path;
  std::string found;
  while (struct dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (name.size() == base.size() && ::strncasecmp(name.data(), base.data(), base.size()) == 0) {
      found = std::string(name);
      break;
    }
  }
  ::closedir(d);
  if (found.empty()) return path;
  return slash == std::string::npos ? found : path.substr(0, slash + 1) + found;
}

bool PosixPlatform::IsNetworkFileSystem(const std::string& path) {
  struct statfs fs;
  std::string where = path.empty() ? "." : path;
  if (::statfs(where.c_str(), &fs) != 0 && ::statfs(DirOf(where).c_str(), &fs) != 0) return false;
  return IsNetworkType(static_cast<unsigned long>(fs.f_type));
}


namespace {

Status OfdLock(File& file, short type, uint32_t start, uint32_t length) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(start);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required by open file description locks
  int rc;
  do {
    rc = ::fcntl(file.handle(), F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    int err = errno;
    return Status::Error(err, std::string(type == F_UNLCK ? "unlock" : "lock") + " handle " +
                                  std::to_string(file.handle()) + ": " + std::strerror(err));
  }
  return Status();
}

}  // namespace

// A length of 0 is an empty range here; fcntl would read it as "to the end
// of the file and beyond".
Status PosixPlatform::LockRange(File& file, uint32_t start, uint32_t length) {
  if (length == 0) return Status();
  return OfdLock(file, F_WRLCK, start, length);
}

Status PosixPlatform::UnlockRange(File& file, uint32_t start, uint32_t length) {
  if (length == 0) return Status();
  return OfdLock(file, F_UNLCK, start, length);
}

LocalTime PosixPlatform::Now() {
  time_t now = ::time(nullptr);
  struct tm tm;
  ::localtime_r(&now, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.weekday = tm.tm_wday;
  return t;
}

double PosixPlatform::ElapsedSeconds() { return Monotonic() - start_; }

int64_t PosixPlatform::EpochSeconds() { return static_cast<int64_t>(::time(nullptr)); }

void PosixPlatform::Sleep(unsigned milliseconds) {
  console_->Flush();
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    if (g_interrupted) break;
  }
}

// Called after nearly every step of a toss, thousands of times a second.
// The system makes the text of /proc/meminfo anew for every read, which
// costs more than a message's own work, and the figure is the whole
// machine's and only reported: it is read again once a tenth of a second
// has passed, the value in between is the one read last.
uint64_t PosixPlatform::MemAvailable() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const int64_t tick = static_cast<int64_t>(now.tv_sec) * 10 + now.tv_nsec / 100000000;
  if (memTick_ == tick) return memAvailable_;
  if (!meminfo_.is_open()) {
    auto opened = Open("/proc/meminfo", OpenMode::kRead);
    if (!opened.ok()) return 0;
    meminfo_ = std::move(*opened);
  }
  char text[8192];
  ssize_t n = ::pread(meminfo_.handle(), text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  text[n] = '\0';
  static constexpr char kKey[] = "MemAvailable:";
  const char* at = std::strstr(text, kKey);
  if (at == nullptr) return 0;
  at += sizeof kKey - 1;
  while (*at == ' ') ++at;
  uint64_t kilobytes = 0;
  for (; *at >= '0' && *at <= '9'; ++at) kilobytes = kilobytes * 10 + static_cast<uint64_t>(*at - '0');
  memTick_ = tick;
  memAvailable_ = kilobytes * 1024;
  return memAvailable_;
}

std::unique_ptr<uint8_t[]> PosixPlatform::Allocate(size_t bytes) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]);
}

Console& PosixPlatform::console() { return *console_; }

Result<int> PosixPlatform::Spawn(std::span<const std::string> argv) { return Spawn(argv, SpawnOptions{}); }

Result<int> PosixPlatform::Spawn(std::span<const std::string> argv, const SpawnOptions& options) {
  if (argv.empty()) return Status::Error(EINVAL, "spawn: no program");
  console_->FlushLines();  // what the program writes comes after our lines
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (options.quiet) {
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (!options.output.empty()) {
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // Above every descriptor they come from, so that none is written over
  // before it is copied.
  int inherited = 3;
  for (const File* held : options.heldOpen) {
    if (held != nullptr) inherited = std::max(inherited, held->handle() + 1);
  }
  for (const File* held : options.heldOpen) {
    if (held != nullptr && held->is_open()) ::posix_spawn_file_actions_adddup2(&actions, held->handle(), inherited++);
  }
  if (!options.directory.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, options.directory.c_str());
  pid_t pid;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    errno = rc;
    return Errno("spawn", argv[0]);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Errno("wait", argv[0]);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

void PosixPlatform::CatchInterrupts() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &sa, nullptr);
}

bool PosixPlatform::Interrupted() { return g_interrupted != 0; }

}  // namespace tw
