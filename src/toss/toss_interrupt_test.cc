// An interrupt (SIGINT, SIGTERM, SIGHUP) sent to the real twtoss: the
// packet under way is finished and committed, no further one is taken,
// the unpack directory goes, and the run ends with its end lines and 254.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "common/msgbase/base_files.h"
#include "common/platform/posix_platform.h"
#include "common/testing/lock_child.h"
#include "common/testing/packet_builder.h"
#include "toss/testing/toss_system.h"

namespace tw::toss {
namespace {

namespace fs = std::filesystem;
using tw::testing::Conference;
using tw::testing::ExpectSound;
using tw::testing::PacketBuilder;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;

using testing::Echo;
using testing::Hub;

void ExpectLogged(const testing::TossSystem& sys, const std::string& line) {
  EXPECT_TRUE(sys.Logged(line)) << line << "\n" << sys.Log();
}

// Entries of the working directory whose names start with ".unpack-".
std::vector<std::string> UnpackDirs(const testing::TossSystem& sys) {
  std::vector<std::string> dirs;
  for (const std::string& name : sys.Names("work")) {
    if (name.starts_with(".unpack-")) dirs.push_back(name);
  }
  return dirs;
}

TEST(TossInterruptTest, PacketUnderWayIsFinishedAndTheNextLeft) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    testing::TossSystem sys;
    sys.WriteConfig(sys.StandardConfig("LOCKRETRIES 0\n"));
    sys.SeedStandardBases();
    const auto now = fs::file_time_type::clock::now();
    PacketBuilder first = Hub();
    first.Echo("TEST", Echo("First of the packet under way\r")).Subject("One");
    first.Echo("TEST", Echo("Second of the packet under way\r")).Subject("Two");
    first.WriteTo(sys.Work("a.pkt"));
    fs::last_write_time(sys.Work("a.pkt"), now - std::chrono::seconds(20));
    Hub().Echo("TEST", Echo("The next packet\r")).Subject("Next").WriteTo(sys.Work("b.pkt"));
    fs::last_write_time(sys.Work("b.pkt"), now - std::chrono::seconds(10));

    // The tosser waits for the conference's ends while the signal arrives.
    const std::string ptrName = BaseFileName(sys.Path("base/"), 1, BaseFile::kPtr);
    tw::testing::ChildLock holder(ptrName, 0, AppendLock::kLength);
    ASSERT_TRUE(holder.locked());
    pid_t pid = sys.Start();
    // Shown once the first attempt at the lock was refused, before the wait.
    const bool waiting = sys.ReadUntil(pid, "Error = 33");
    if (waiting) ::kill(pid, signal);
    EXPECT_EQ(holder.Release(), 0);
    testing::RunResult r = sys.Wait(pid);
    ASSERT_TRUE(waiting) << r.out;

    EXPECT_EQ(r.exitCode, 254) << r.out;
    EXPECT_NE(r.out.find("\r\n*** Interrupted by user ***\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" ends, 2 msgs, 0 bad, 0 dupes, "), std::string::npos) << r.out;
    Conference test = sys.Read(1);
    ExpectSound(test);
    EXPECT_EQ(test.tossed(), 2u);
    EXPECT_EQ(test.Count("First of the packet under way"), 1);
    EXPECT_EQ(test.Count("Second of the packet under way"), 1);
    EXPECT_EQ(test.Count("The next packet"), 0);
    ExpectLogged(sys, "* Interrupted by user.");
    ExpectLogged(sys, "* a.pkt deleted, 2 messages, 0 bad, 0 dupes.");
    ExpectLogged(sys, "! End, TWToss v2.61\xE1 rc=0");
    EXPECT_EQ(sys.Names("work"), (std::vector<std::string>{"b.pkt", "twts.cfg"}));

    // The next run takes the packet left, and nothing twice.
    EXPECT_EQ(sys.Run().exitCode, 0);
    test = sys.Read(1);
    ExpectSound(test);
    EXPECT_EQ(test.tossed(), 3u);
    EXPECT_EQ(test.Count("First of the packet under way"), 1);
    EXPECT_EQ(test.Count("The next packet"), 1);
    EXPECT_EQ(sys.Read(4).tossed(), 0u);
  }
}

// Waits until the fifo (opened for reading and writing, so that it never
// reports an end) has a line, for at most a minute: the stub archiver
// writes it once it runs. Returns false when none came.
bool AwaitLine(int fd) {
  struct pollfd p = {fd, POLLIN, 0};
  if (::poll(&p, 1, 60000) != 1) return false;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') {
  }
  return true;
}

TEST(TossInterruptTest, BundleBeingUnpackedStaysWholeAndTheUnpackDirectoryGoes) {
  testing::TossSystem sys;
  sys.WriteConfig(sys.StandardConfig());
  sys.SeedStandardBases();
  const std::string src = sys.Path("src/");
  const std::string bin = sys.Path("bin/");
  fs::create_directory(src);
  fs::create_directory(bin);
  Hub().Echo("TEST", Echo("Inside the bundle\r")).WriteTo(src + "INSIDE.PKT");
  const std::string bundle = sys.Path("in/0000FFFF.MO0");
  auto packed = sys.platform().Spawn(std::vector<std::string>{"zip", "-q", bundle, "INSIDE.PKT"},
                                     SpawnOptions{src, true});
  ASSERT_TRUE(packed.ok() && *packed == 0);
  const std::string zipBytes = ReadFileBytes(bundle);

  // The archiver: extracts the packet, says so, and waits to be let go.
  const std::string ready = sys.Path("ready"), go = sys.Path("go");
  ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  WriteFileBytes(bin + "unzip", "#!/bin/sh\nPATH=/usr/bin:/bin\ncp " + src + "INSIDE.PKT .\necho ready > " + ready +
                                    "\nread line < " + go + "\nexit 0\n");
  fs::permissions(bin + "unzip", fs::perms::owner_all);
  const int readyFd = ::open(ready.c_str(), O_RDWR);
  const int goFd = ::open(go.c_str(), O_RDWR);
  ASSERT_GE(readyFd, 0);
  ASSERT_GE(goFd, 0);

  pid_t pid = sys.Start({}, bin);
  const bool running = AwaitLine(readyFd);
  std::vector<std::string> during = UnpackDirs(sys);
  if (running) ::kill(pid, SIGTERM);
  EXPECT_EQ(::write(goFd, "go\n", 3), 3);
  testing::RunResult r = sys.Wait(pid);
  ::close(readyFd);
  ::close(goFd);
  ASSERT_TRUE(running) << r.out;

  EXPECT_EQ(during.size(), 1u);
  EXPECT_EQ(r.exitCode, 254) << r.out;
  EXPECT_TRUE(UnpackDirs(sys).empty());
  EXPECT_EQ(sys.Names("work"), (std::vector<std::string>{"twts.cfg"}));
  EXPECT_EQ(sys.Names("in"), (std::vector<std::string>{"0000FFFF.MO0"}));
  EXPECT_EQ(ReadFileBytes(bundle), zipBytes);
  EXPECT_EQ(sys.Read(1).tossed(), 0u);
  ExpectLogged(sys, "* Interrupted by user.");
  ExpectLogged(sys, "! End, TWToss v2.61\xE1 rc=0");
  for (const std::string& line : sys.LogLines()) {
    EXPECT_EQ(line.find("Renaming"), std::string::npos) << line;
    EXPECT_EQ(line.find("Unable to uncompress"), std::string::npos) << line;
  }

  // The next run, with the real archiver, unpacks it whole.
  EXPECT_EQ(sys.Run().exitCode, 0);
  EXPECT_EQ(sys.Read(1).Count("Inside the bundle"), 1);
  EXPECT_TRUE(sys.Names("in").empty());
}

TEST(TossInterruptTest, UnpackDirectoriesLeftBehindGoUnlessAnotherRunHoldsThem) {
  testing::TossSystem sys;
  sys.WriteConfig(sys.StandardConfig());
  sys.SeedStandardBases();
  fs::create_directories(sys.Work(".unpack-Left01/sub"));
  Hub().Echo("TEST", Echo("Extracted by a run that was killed\r")).WriteTo(sys.Work(".unpack-Left01/A.PKT"));
  fs::create_directory(sys.Work(".unpack-Busy02"));
  WriteFileBytes(sys.Work(".unpack-Busy02/B.PKT"), "being unpacked");
  // Another tosser unpacking there right now holds its claim.
  PosixPlatform other;
  auto claim = other.OpenClaimed(sys.Work(".unpack-Busy02/"), OpenMode::kRead);
  ASSERT_TRUE(claim.ok());

  EXPECT_EQ(sys.Run().exitCode, 0);
  EXPECT_EQ(UnpackDirs(sys), (std::vector<std::string>{".unpack-Busy02"}));
  EXPECT_EQ(ReadFileBytes(sys.Work(".unpack-Busy02/B.PKT")), "being unpacked");
  ExpectLogged(sys, "* Removed .unpack-Left01/, left behind by a run that was stopped");
  EXPECT_EQ(sys.Read(1).tossed(), 0u);

  claim->Close();
  EXPECT_EQ(sys.Run().exitCode, 0);
  EXPECT_TRUE(UnpackDirs(sys).empty());
}

}  // namespace
}  // namespace tw::toss
