// A run of the scanner stopped dead at the moments that matter, then a
// clean run over what it left: every message marked sent is in what the
// mailer is told of (a bundle named by a routing line, the plain packet,
// a *.MSG of the netmail directory), none is lost, at most the one message
// the stop caught between its write and its mark goes twice, and nothing
// is left behind that no run picks up. And the order of the run's syncs:
// the sent flags reach the disk only after everything they stand for.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "scan/send_test_fixture.h"
#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

using testing::BoardMessage;
using testing::CommandOutput;
using testing::ParsePacket;
using testing::ScanSystem;
using tw::testing::ReadFileBytes;
namespace fs = std::filesystem;

// What a stop of the process throws here: everything after it is undone
// by nobody, as after a kill.
struct Killed {};

enum class Call { kWrite, kSync };

// The test platform, stopping dead at one chosen call: a write after its
// bytes are in the file, a sync before it begins. From then on every call
// that would change a file fails without effect, so that the unwinding
// does nothing a killed process would not (a busy file stays, a packet
// stays unfinished).
class KillingPlatform : public tw::testing::FakePlatform {
 public:
  // The nth call of this kind on a file whose path ends with suffix.
  void KillAt(Call call, std::string suffix, int nth) {
    call_ = call;
    suffix_ = std::move(suffix);
    left_ = nth;
  }
  bool dead = false;

  Status WriteAt(File& file, uint64_t offset, std::span<const uint8_t> data) override {
    if (dead) return Dead();
    Status done = FakePlatform::WriteAt(file, offset, data);
    if (Hit(Call::kWrite, file.path())) Die();
    return done;
  }
  Status Write(File& file, std::span<const uint8_t> data) override {
    if (dead) return Dead();
    Status done = FakePlatform::Write(file, data);
    if (Hit(Call::kWrite, file.path())) Die();
    return done;
  }
  Status Sync(File& file) override {
    if (dead) return Dead();
    if (Hit(Call::kSync, file.path())) Die();
    return FakePlatform::Sync(file);
  }
  Status Truncate(File& file, uint64_t size) override { return dead ? Dead() : FakePlatform::Truncate(file, size); }
  Status Remove(const std::string& path) override { return dead ? Dead() : FakePlatform::Remove(path); }
  Status RenameNoReplace(const std::string& from, const std::string& to) override {
    return dead ? Dead() : FakePlatform::RenameNoReplace(from, to);
  }
  Status RenameReplace(const std::string& from, const std::string& to) override {
    return dead ? Dead() : FakePlatform::RenameReplace(from, to);
  }
  Status Link(const std::string& from, const std::string& to) override {
    return dead ? Dead() : FakePlatform::Link(from, to);
  }
  Result<File> Open(const std::string& path, OpenMode mode) override {
    if (dead && mode != OpenMode::kRead) return Dead();
    return FakePlatform::Open(path, mode);
  }
  Result<int> Spawn(std::span<const std::string> argv, const SpawnOptions& options) override {
    if (dead) return Dead();
    return FakePlatform::Spawn(argv, options);
  }
  using FakePlatform::Spawn;
  Result<File> OpenClaimed(const std::string& path, OpenMode mode) override {
    if (dead && mode != OpenMode::kRead) return Dead();
    return FakePlatform::OpenClaimed(path, mode);
  }

 private:
  static Status Dead() { return Status::Error(EIO, "the process is gone"); }
  bool Hit(Call call, const std::string& path) {
    if (left_ <= 0 || call != call_ || !path.ends_with(suffix_)) return false;
    return --left_ == 0;
  }
  [[noreturn]] void Die() {
    dead = true;
    throw Killed{};
  }
  Call call_ = Call::kWrite;
  std::string suffix_;
  int left_ = 0;
};

// Primary 1:2/4; HUB1 1:2/3 takes plain packets (echo area TEST, conference
// 1), HUB2 1:2/5 ZIP bundles (echo area OTHER, conference 2); the netmail
// area is conference 9. Two messages in each echo area, one netmail.
class DurabilitySystem {
 public:
  DurabilitySystem() {
    std::string cfg = sys.Config("", "HUB HUB2 1:2/5 Z F 1:2/4\n");
    cfg.replace(cfg.find("OTHER HUB1"), 10, "OTHER HUB2");
    sys.WriteConfig(cfg);
  }
  void Post(int conference, const std::string& text, const std::string& subject = "Hello") {
    BoardMessage m;
    m.text = text + "\x01";
    m.subject = subject;
    sys.Add(conference, m);
  }
  void PostAll(int each = 2) {
    for (int i = 1; i <= each; ++i) {
      Post(1, "Test " + std::to_string(i));
      Post(2, "Other " + std::to_string(i));
    }
    Post(9, "Netmail 1", "1:2/3 Hi");
  }
  std::vector<std::string> Texts(int each = 2) const {
    std::vector<std::string> texts;
    for (int i = 1; i <= each; ++i) {
      texts.push_back("Test " + std::to_string(i));
      texts.push_back("Other " + std::to_string(i));
    }
    texts.push_back("Netmail 1");
    return texts;
  }

  // The scanner in this process on the killing platform, as twscan in work/.
  void RunKilled(KillingPlatform& platform) {
    Runtime rt(platform, "TSCN");
    const std::string config = "-C" + sys.Work("twts.cfg");
    const char* argv[] = {"twscan", config.c_str()};
    EXPECT_THROW(RunScan(rt, 2, argv, sys.Work("")), Killed);
    EXPECT_TRUE(platform.dead);
  }

  // How often each text is in what the mailer is told of: the bundles the
  // routing file names, the plain packet, the stored messages of the
  // netmail directory.
  std::map<std::string, int> Delivered(const std::vector<std::string>& texts) {
    std::vector<std::string> packets;
    const std::string routing = sys.Path("out/00020005.FLO");
    std::string lines = fs::exists(routing) ? ReadFileBytes(routing) : "";
    for (size_t at = 0; at < lines.size();) {
      size_t end = lines.find("\r\n", at);
      std::string line = lines.substr(at, end - at);
      at = end == std::string::npos ? lines.size() : end + 2;
      EXPECT_EQ(line.rfind("^", 0), 0u) << line;
      std::string bundle = line.substr(1);
      EXPECT_TRUE(fs::exists(bundle)) << bundle;
      std::string names = CommandOutput("unzip -Z1 " + bundle);
      for (size_t n = 0; n < names.size();) {
        size_t stop = names.find('\n', n);
        packets.push_back(CommandOutput("unzip -p " + bundle + " " + names.substr(n, stop - n)));
        n = stop + 1;
      }
    }
    if (fs::exists(sys.Path("out/00020003.OUT"))) packets.push_back(sys.Bytes("out/00020003.OUT"));
    std::map<std::string, int> count;
    for (const std::string& bytes : packets) {
      auto p = ParsePacket(bytes);
      EXPECT_TRUE(p.ended);
      for (const auto& m : p.messages) {
        for (const std::string& t : texts) count[t] += m.text.find(t + "\r") != std::string::npos;
      }
    }
    for (const std::string& name : sys.Names("net")) {
      std::string bytes = sys.Bytes("net/" + name);
      EXPECT_GT(bytes.size(), kStoredHeaderSize) << name;
      for (const std::string& t : texts) count[t] += bytes.find(t + "\r") != std::string::npos;
    }
    return count;
  }

  // Nothing is left that no run would pick up or that trips the mailer.
  void ExpectNothingLeftBehind() {
    EXPECT_TRUE(sys.Packets().empty());
    for (const std::string& name : sys.Names("out")) {
      EXPECT_FALSE(name.ends_with(".new")) << name;
      EXPECT_FALSE(name.ends_with(".bsy")) << name;
    }
  }

  ScanSystem sys;
};

TEST(ScanDurabilityTest, AStopAnywhereLosesNothingAndDoublesAtMostOneMessage) {
  struct Case {
    const char* what;
    Call call;
    const char* suffix;
    int nth;
    const char* twice;                // the text the stop caught between write and mark, if any
    std::vector<std::string> logged;  // how the clean run's log lines begin that mend what was left
  } cases[] = {
      {"after the first message is written into its packet, before it is marked", Call::kWrite, "14030900.PKT", 2,
       "Test 1", {"* Left-over packet "}},
      {"after the first record is marked, before the next message", Call::kWrite, "TWMSG01.PTR", 1, nullptr,
       {"* Left-over packet "}},
      {"after the netmail is written, before it is marked", Call::kSync, ".MSG", 1, "Netmail 1", {}},
      {"after the archiver made the bundle, before the routing line", Call::kSync, ".SA0", 1, nullptr,
       {"* Busy file ", "* Bundle "}},
      {"while the plain packet is being replaced", Call::kSync, "00020003.OUT.new", 1, nullptr,
       {"* Busy file ", "* Left-over packet 14030900.PKT from an earlier run"}},
      {"after the plain packet took its place, before the packet is deleted", Call::kSync, "/out", 1, nullptr,
       {"* Busy file ", "* Packet "}},
      {"after the routing line, before the run's syncs", Call::kWrite, "00020005.FLO", 1, nullptr, {"* Busy file "}},
      {"after everything, while the sent flags are synced", Call::kSync, ".PTR", 1, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DurabilitySystem fresh;
    fresh.PostAll();
    KillingPlatform killing;
    killing.KillAt(c.call, c.suffix, c.nth);
    fresh.RunKilled(killing);

    ASSERT_EQ(fresh.sys.RunHere(), 0) << fresh.sys.Log();

    EXPECT_EQ(fresh.sys.SentFlags(1), "11");
    EXPECT_EQ(fresh.sys.SentFlags(2), "11");
    EXPECT_EQ(fresh.sys.SentFlags(9), "1");
    std::map<std::string, int> expected;
    for (const std::string& t : fresh.Texts()) expected[t] = 1;
    if (c.twice != nullptr) expected[c.twice] = 2;
    EXPECT_EQ(fresh.Delivered(fresh.Texts()), expected);
    fresh.ExpectNothingLeftBehind();
    for (const std::string& line : c.logged) EXPECT_NE(fresh.sys.LoggedStarting(line), "") << fresh.sys.Log();
  }
}

// The bundle is on the disk before the routing line names it, and the
// sent flags only after every file and directory that holds the mail:
// at the first sync of a pointer file everything is delivered.
TEST(ScanDurabilityTest, TheSentFlagsAreSyncedLastAfterEverythingTheyStandFor) {
  DurabilitySystem s;
  ScanSystem& sys = s.sys;
  s.PostAll();
  std::vector<std::string> synced;
  std::map<std::string, int> atTheFlags;
  bool bundleNamedAtItsSync = true;
  sys.platform().onSync = [&](const File& file) {
    const std::string& path = file.path();
    if (path.ends_with(".SA0")) bundleNamedAtItsSync = fs::exists(sys.Path("out/00020005.FLO"));
    if (path.ends_with(".PTR") && atTheFlags.empty()) atTheFlags = s.Delivered(s.Texts());
    synced.push_back(path);
  };
  ASSERT_EQ(sys.RunHere(), 0) << sys.Log();
  sys.platform().onSync = nullptr;

  EXPECT_FALSE(bundleNamedAtItsSync);
  std::map<std::string, int> once;
  for (const std::string& t : s.Texts()) once[t] = 1;
  EXPECT_EQ(atTheFlags, once);
  // The pointer files of the three conferences come last.
  ASSERT_GE(synced.size(), 3u);
  std::vector<std::string> last(synced.end() - 3, synced.end());
  std::sort(last.begin(), last.end());
  EXPECT_EQ(last, (std::vector<std::string>{sys.PtrPath(1), sys.PtrPath(2), sys.PtrPath(9)}));
  for (size_t i = 0; i + 3 < synced.size(); ++i) EXPECT_FALSE(synced[i].ends_with(".PTR")) << synced[i];
  // What else is synced: the netmail, the bundle and the plain packet with
  // their directories, the working directory and the routing file.
  std::vector<std::string> rest(synced.begin(), synced.end() - 3);
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{sys.Path("net"), sys.Path("net/1.MSG"), sys.Path("out"), sys.Path("out"),
                                            sys.Path("out"), sys.Path("out/0000FFFF.SA0"),
                                            sys.Path("out/00020003.OUT.new"), sys.Path("out/00020005.FLO"),
                                            sys.Path("work")}));
}

// One round of syncs per run, whatever the number of messages.
TEST(ScanDurabilityTest, TheSyncsDoNotGrowWithTheMessages) {
  auto syncsFor = [](int each) {
    DurabilitySystem fresh;
    fresh.PostAll(each);
    EXPECT_EQ(fresh.sys.RunHere(), 0);
    EXPECT_EQ(fresh.sys.SentFlags(1), std::string(static_cast<size_t>(each), '1'));
    return fresh.sys.platform().syncCalls;
  };
  EXPECT_EQ(syncsFor(2), syncsFor(40));
}

// A sync that fails is told and ends the run with exit code 1; the other
// syncs still run and the mail still goes.
TEST(ScanDurabilityTest, ASyncThatFailsIsLoggedAndTheRunEndsWithOne) {
  for (const char* failing : {"TWMSG01.PTR", "0000FFFF.SA0"}) {
    SCOPED_TRACE(failing);
    DurabilitySystem s;
    s.PostAll();
    tw::testing::FakePlatform& platform = s.sys.platform();
    std::string failed;
    int pointerSyncs = 0;
    platform.onSync = [&](const File& file) {
      if (file.path().ends_with(".PTR")) ++pointerSyncs;
      if (failed.empty() && file.path().ends_with(failing)) {
        failed = file.path();
        platform.failSyncAt = platform.syncCalls;  // this one: counted before the hook runs
      }
    };
    EXPECT_EQ(s.sys.RunHere(), 1);
    platform.onSync = nullptr;
    EXPECT_TRUE(s.sys.Logged("- Problem writing " + failed + ": No space left on device")) << s.sys.Log();
    EXPECT_EQ(pointerSyncs, 3);
    std::map<std::string, int> once;
    for (const std::string& t : s.Texts()) once[t] = 1;
    EXPECT_EQ(s.Delivered(s.Texts()), once);
  }
}

}  // namespace
}  // namespace tw::scan
