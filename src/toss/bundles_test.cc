#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/testing/archive_builder.h"
#include "common/testing/fake_platform.h"
#include "toss/toss_steps.h"
#include "toss/unpack_note.h"

namespace tw::toss {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The working directory is <scratch>/work, the inbound directory in/ below
// it, so anything that escapes the working directory shows in <scratch>.
class BundlesTest : public ::testing::Test {
 protected:
  BundlesTest() : rt_(platform_, "TTOS"), run_(rt_), saved_(fs::current_path()) {
    fs::create_directories(scratch_ / "work/in");
    fs::current_path(scratch_ / "work");
    rt_.cfg.inboundDir = "in/";
  }
  ~BundlesTest() override { fs::current_path(saved_); }

  std::string Console() const { return platform_.fakeConsole.text; }
  static std::string Line(char severity, const std::string& text) {
    return std::string(1, severity) + " 07 Mar 14:03:09 TTOS " + text + "\r\n";
  }
  // Names in dir, sorted.
  static std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  int Pack(std::vector<std::string> argv) {
    auto rc = platform_.Spawn(argv, SpawnOptions{scratch_.path(), true});
    return rc.ok() ? *rc : -1;
  }

  testing::ScratchDir scratch_;
  testing::FakePlatform platform_;
  Runtime rt_;
  TossRun run_;
  fs::path saved_;
};

TEST_F(BundlesTest, ListedByWeekdayMondayFirst) {
  for (const char* name : {"0000FFFF.MO0", "0000FFFF.TU1", "0000FFFF.MO1", "0000FFFF.SU0", "a.pkt",
                           "b.mo", "c.MOXY", "d.fr9", "e.sa"}) {
    WriteFileBytes(std::string("in/") + name, "x");
  }
  fs::create_directory("in/f.WE1");  // a directory is no bundle
  ListBundles(run_);
  ASSERT_EQ(run_.bundles.size(), 7u);
  std::vector<std::string> monday(run_.bundles.begin(), run_.bundles.begin() + 3);
  std::sort(monday.begin(), monday.end());
  EXPECT_EQ(monday, (std::vector<std::string>{"in/0000FFFF.MO0", "in/0000FFFF.MO1", "in/b.mo"}));
  EXPECT_EQ(std::vector<std::string>(run_.bundles.begin() + 3, run_.bundles.end()),
            (std::vector<std::string>{"in/0000FFFF.TU1", "in/d.fr9", "in/e.sa", "in/0000FFFF.SU0"}));
  std::string expected;
  for (const std::string& path : run_.bundles) expected += Line('*', "Incoming bundle " + path);
  EXPECT_EQ(Console(), expected);
}

TEST_F(BundlesTest, NoBundlesIsLogged) {
  WriteFileBytes("in/x.pkt", "x");
  ListBundles(run_);
  EXPECT_TRUE(run_.bundles.empty());
  EXPECT_EQ(Console(), Line('*', "No incoming bundles."));
}

TEST_F(BundlesTest, UnknownSignatureThenRenamedToTheFirstFreeName) {
  const std::string gzip("\x1F\x8B\x08\x00\x12\x34\x56", 7);
  WriteFileBytes("in/x.MO0", gzip);
  EXPECT_EQ(UnpackBundle(run_, "in/x.MO0"), 1);
  EXPECT_EQ(Console(), Line('-', "Unknown compression method Bundle in/x.MO0") +
                           Line('-', "Compression ID is >\x1F\x8B\x08<"));
  platform_.fakeConsole.text.clear();
  RenameBadFile(run_, "in/x.MO0");
  WriteFileBytes("in/x.MO0", gzip);
  RenameBadFile(run_, "in/x.MO0");
  EXPECT_EQ(Console(), Line('-', "Renaming in/x.MO0 to in/x.BA0.") + Line('-', "Renaming in/x.MO0 to in/x.BA1."));
  EXPECT_EQ(Names("in"), (std::vector<std::string>{"x.BA0", "x.BA1"}));
  EXPECT_EQ(ReadFileBytes("in/x.BA1"), gzip);
}

TEST_F(BundlesTest, RenameCandidates) {
  struct Case {
    std::string path;
    std::vector<std::string> present;
    std::string line;
  };
  fs::create_directory("d.x");
  const Case cases[] = {
      {"in/noext", {}, "Renaming in/noext to in/noext.BA0."},
      {"d.x/name", {}, "Renaming d.x/name to d.x/name.BA0."},
      {"in/a.b.pkt", {}, "Renaming in/a.b.pkt to in/a.b.BA0."},
      {"plain.pkt", {"plain.BA0", "plain.ba1"}, "Renaming plain.pkt to plain.BA2."},
      {"full.pkt",
       {"full.BA0", "full.BA1", "full.BA2", "full.BA3", "full.BA4", "full.BA5", "full.BA6", "full.BA7",
        "full.BA8", "full.BA9"},
       "Unable to rename full.pkt to full.BA9: File exists"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    platform_.fakeConsole.text.clear();
    WriteFileBytes(c.path, "bad");
    for (const std::string& p : c.present) WriteFileBytes(p, "old");
    RenameBadFile(run_, c.path);
    EXPECT_EQ(Console(), Line('-', c.line));
  }
  EXPECT_EQ(ReadFileBytes("full.BA9"), "old");
  EXPECT_EQ(ReadFileBytes("full.pkt"), "bad");
}

TEST_F(BundlesTest, EchoLinesOfAPacketAndTheirRunCounts) {
  rt_.cfg.areaCount = 3;
  rt_.cfg.areas[0].tag = "FIRST";
  rt_.cfg.areas[2].tag = "THIRD_AREA_WITH_A_LONG_TAG";
  run_.areaPacketCounts[0] = 2;
  run_.areaPacketDupes[0] = 1;
  run_.areaPacketCounts[2] = 1234;
  run_.areaRunCounts[2] = 5;
  WriteFileBytes("bad.pkt", "x");
  RenameBadFile(run_, "bad.pkt");
  EXPECT_EQ(Console(), Line('*', "ECHO: FIRST                    - 002 msgs, 001 dupes.") +
                           Line('*', "ECHO: THIRD_AREA_WITH_A_LONG_TAG - 1234 msgs, 000 dupes.") +
                           Line('-', "Renaming bad.pkt to bad.BA0."));
  EXPECT_EQ(run_.areaRunCounts[0], 2);
  EXPECT_EQ(run_.areaRunCounts[2], 1239);
  EXPECT_EQ(run_.areaPacketCounts[0] + run_.areaPacketCounts[2] + run_.areaPacketDupes[0], 0);
  platform_.fakeConsole.text.clear();
  FlushEchoStats(run_);
  EXPECT_EQ(Console(), "");
}

TEST_F(BundlesTest, EmptyShortAndMissingBundles) {
  WriteFileBytes("in/empty.MO0", "");
  EXPECT_EQ(UnpackBundle(run_, "in/empty.MO0"), 1);
  EXPECT_EQ(Console(), "");
  WriteFileBytes("in/short.MO0", "P");
  EXPECT_EQ(UnpackBundle(run_, "in/short.MO0"), 2);
  EXPECT_EQ(Console(), Line('*', "Bad file read, skipping in/short.MO0"));
  platform_.fakeConsole.text.clear();
  EXPECT_EQ(UnpackBundle(run_, "in/none.MO0"), 2);
  EXPECT_EQ(Console(), Line('-', "Problem opening in/none.MO0: No such file or directory") + "(error)");
}

TEST_F(BundlesTest, OnlyPlainPacketsLeaveTheBundle) {
  WriteFileBytes(scratch_ / "outside", "keep");
  WriteFileBytes("a.pkt", "left over");
  WriteFileBytes("in/b.MO0", testing::StoredZip({{"a.pkt", "A"},
                                                  {"B.PKT", "B"},
                                                  {"readme.txt", "R"},
                                                  {"sub/c.pkt", "C"},
                                                  {"../x.pkt", "X"},
                                                  {"link.pkt", "../../outside", true}}));
  EXPECT_EQ(UnpackBundle(run_, "in/b.MO0"), 0);
  // The packet that was there first is kept; the bundle's moves in beside it.
  EXPECT_EQ(Names("."), (std::vector<std::string>{"B.PKT", "a-1.pkt", "a.pkt", "c.pkt", "in", "x.pkt"}));
  EXPECT_EQ(ReadFileBytes("a.pkt"), "left over");
  EXPECT_EQ(ReadFileBytes("a-1.pkt"), "A");
  EXPECT_EQ(ReadFileBytes("B.PKT"), "B");
  EXPECT_EQ(ReadFileBytes("c.pkt"), "C");
  EXPECT_EQ(ReadFileBytes("x.pkt"), "X");
  EXPECT_EQ(Names(scratch_.path()), (std::vector<std::string>{"outside", "work"}));
  EXPECT_EQ(ReadFileBytes(scratch_ / "outside"), "keep");
  std::string console = Console();
  EXPECT_EQ(console.find("PKUNZIP..."), 0u);
  EXPECT_NE(console.find(Line('*', "in/b.MO0 is ZIP variant, using PKUNZIP")), std::string::npos);
  EXPECT_NE(console.find(std::string(10, '\b')), std::string::npos);
  EXPECT_NE(console.find(Line('-', "Dropped readme.txt from bundle in/b.MO0 (not a packet)")), std::string::npos);
  EXPECT_NE(console.find(Line('-', "Dropped link.pkt from bundle in/b.MO0 (not a packet)")), std::string::npos);
  EXPECT_NE(console.find(Line('*', "a.pkt of bundle in/b.MO0 moved in as a-1.pkt: the name was taken")),
            std::string::npos);
  EXPECT_EQ(console.find("Unable"), std::string::npos);
}

TEST_F(BundlesTest, FailingArchiverLeavesNothing) {
  std::string zip = testing::StoredZip({{"a.pkt", "A"}, {"b.pkt", "B"}});
  WriteFileBytes("in/b.MO0", zip.substr(0, zip.size() - 30));
  int rc = UnpackBundle(run_, "in/b.MO0");
  EXPECT_NE(rc, 0);
  EXPECT_EQ(Names("."), (std::vector<std::string>{"in"}));
  EXPECT_NE(Console().find(Line('-', "Unable to uncompress in/b.MO0: unzip ended with exit code " +
                                         std::to_string(rc))),
            std::string::npos);
}

// The bundle is sound, but this system failed it: the archiver could not
// be started, the unpack directory not made, a packet not put on the disk.
// The bundle stays as it is, nothing of it is left in the working
// directory, and a later run unpacks it.
TEST_F(BundlesTest, FailureOfThisSystemKeepsTheBundleForTheNextRun) {
  using testing::FaultKind;
  const std::string zip = testing::StoredZip({{"a.pkt", "A"}});
  const struct {
    FaultKind kind;
    const char* why;
  } cases[] = {
      {FaultKind::kSpawn, "unzip could not be started: Input/output error"},
      {FaultKind::kOpen, "its unpack directory could not be made: Input/output error"},
      {FaultKind::kSync, "a.pkt could not be put on the disk: Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFileBytes("in/b.MO0", zip);
    platform_.fakeConsole.text.clear();
    platform_.fault = testing::FaultPlan{c.kind, platform_.faultCalls[c.kind] + 1, testing::FaultMode::kOnce, EIO};
    platform_.faultMet = false;
    EXPECT_EQ(UnpackBundle(run_, "in/b.MO0"), kBundleKept);
    EXPECT_EQ(ReadFileBytes("in/b.MO0"), zip);
    EXPECT_EQ(Names("."), (std::vector<std::string>{"in"}));
    EXPECT_NE(Console().find(Line('-', std::string("Bundle in/b.MO0 kept for the next run: ") + c.why)),
              std::string::npos)
        << Console();
    EXPECT_EQ(Console().find("Unable to uncompress"), std::string::npos) << Console();

    EXPECT_EQ(UnpackBundle(run_, "in/b.MO0"), 0) << Console();
    EXPECT_EQ(Names("."), (std::vector<std::string>{"a.pkt", "in"}));
    fs::remove("a.pkt");
  }
}

// The bundle is deleted, but its deletion could not be put on the disk: a
// power cut could bring it back, so its packets wait in their directory,
// which the next run empties only when the bundle is still gone.
TEST_F(BundlesTest, PacketsWaitWhileTheBundlesDeletionIsNotOnTheDisk) {
  using testing::FaultKind;
  WriteFileBytes("in/b.MO0", testing::StoredZip({{"a.pkt", "A"}}));
  // The packet, the note, the unpack directory, then the inbound directory.
  platform_.fault = testing::FaultPlan{FaultKind::kSync, platform_.faultCalls[FaultKind::kSync] + 4,
                                       testing::FaultMode::kOnce, EIO};
  EXPECT_EQ(UnpackBundle(run_, "in/b.MO0"), 0);
  EXPECT_FALSE(fs::exists("in/b.MO0"));
  std::vector<std::string> names = Names(".");
  ASSERT_EQ(names.size(), 2u);
  const std::string dir = names[0] + "/";
  EXPECT_TRUE(dir.starts_with(".unpack-")) << dir;
  EXPECT_EQ(Names(dir), (std::vector<std::string>{".bundle", "a.pkt"}));
  EXPECT_NE(Console().find(Line('-', "Problem writing in/: Input/output error")), std::string::npos) << Console();
  EXPECT_NE(Console().find(Line('-', "Packets of bundle in/b.MO0 left in " + dir + " for the next run")),
            std::string::npos)
      << Console();

  TakeStaleUnpackDirs(run_);
  EXPECT_EQ(Names("."), (std::vector<std::string>{"a.pkt", "in"}));
  EXPECT_EQ(ReadFileBytes("a.pkt"), "A");
}

// Bundles made by the real packers: each archiver extracts every file
// without its directory, and only the packets are kept.
TEST_F(BundlesTest, ArjAndArcBundles) {
  fs::create_directories(scratch_ / "src/sub");
  WriteFileBytes(scratch_ / "src/one.pkt", "first");
  WriteFileBytes(scratch_ / "src/sub/two.pkt", "second");
  WriteFileBytes(scratch_ / "src/notes.txt", "n");
  struct Case {
    const char* name;
    std::vector<std::string> pack;
    std::vector<std::string> packets;
    const char* logText;
    size_t backspaces;
  };
  const Case cases[] = {
      {"arj.MO0", {"arj", "a", "work/in/arj.MO0", "src/one.pkt", "src/sub/two.pkt", "src/notes.txt"},
       {"one.pkt", "two.pkt"}, " is ARJ variant, using ARJ", 6},
      // ARC keeps no directories.
      {"arc.TU0", {"arc", "a", "work/in/arc.TU0", "src/one.pkt", "src/notes.txt"}, {"one.pkt"},
       " is ARC variant, using PKUNPAK", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.fakeConsole.text.clear();
    ASSERT_EQ(Pack(c.pack), 0);
    std::string path = std::string("in/") + c.name;
    EXPECT_EQ(UnpackBundle(run_, path), 0) << Console();
    std::vector<std::string> expected = c.packets;
    expected.push_back("in");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names("."), expected);
    EXPECT_EQ(ReadFileBytes("one.pkt"), "first");
    EXPECT_NE(Console().find(Line('*', path + c.logText)), std::string::npos);
    EXPECT_NE(Console().find(std::string(c.backspaces, '\b')), std::string::npos);
    for (const std::string& p : c.packets) fs::remove(p);
  }
}

TEST_F(BundlesTest, EachWeekdayOldestFirstThenByName) {
  const struct {
    const char* name;
    int age;  // seconds before now
  } files[] = {{"a.MO0", 10}, {"e.TU0", 40}, {"b.MO0", 30}, {"d.MO0", 20}, {"c.MO0", 20}};
  const auto now = fs::file_time_type::clock::now();
  for (const auto& f : files) {
    WriteFileBytes(std::string("in/") + f.name, "x");
    fs::last_write_time(std::string("in/") + f.name, now - std::chrono::seconds(f.age));
  }
  ListBundles(run_);
  EXPECT_EQ(run_.bundles, (std::vector<std::string>{"in/b.MO0", "in/c.MO0", "in/d.MO0", "in/a.MO0", "in/e.TU0"}));
}

// Unpack directories a stopped run left: the packets of a bundle that is
// gone are the only copy and move in; those of a bundle still there (the
// same file: size and time) are of no use, as is a directory without a
// whole note.
TEST_F(BundlesTest, UnpackDirectoriesLeftBehindGiveUpThePacketsOfBundlesGone) {
  WriteFileBytes("in/there.MO0", "PK\x03\x04 still here");
  WriteFileBytes("in/new.MO0", "PK\x03\x04 arrived since, under the old name");
  auto there = platform_.Stat("in/there.MO0");
  ASSERT_TRUE(there.ok());
  struct Case {
    const char* dir;
    std::string note;  // none when empty
    bool taken;
  } cases[] = {
      {".unpack-Nonote", "", false},
      {".unpack-Cutnot", EncodeUnpackNote({"in/gone.MO0", 10, 20}).substr(0, 20), false},
      {".unpack-There1", EncodeUnpackNote({"in/there.MO0", there->size, there->mtime}), false},
      {".unpack-Gone01", EncodeUnpackNote({"in/gone.MO0", 10, 20}), true},
      {".unpack-Newer1", EncodeUnpackNote({"in/new.MO0", 3, there->mtime}), true},
  };
  for (const Case& c : cases) {
    fs::create_directory(c.dir);
    WriteFileBytes(std::string(c.dir) + "/" + c.dir + ".pkt", "packet");
    if (!c.note.empty()) WriteFileBytes(std::string(c.dir) + "/.bundle", c.note);
  }
  TakeStaleUnpackDirs(run_);
  EXPECT_EQ(Names("."), (std::vector<std::string>{".unpack-Gone01.pkt", ".unpack-Newer1.pkt", "in"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    if (c.taken) {
      auto bundle = DecodeUnpackNote(c.note);
      EXPECT_NE(Console().find(Line('*', "Took 1 packets of bundle " + bundle->bundle + " from " + c.dir +
                                             "/, left behind by a run that was stopped")),
                std::string::npos)
          << Console();
    } else {
      EXPECT_NE(Console().find(Line('*', std::string("Removed ") + c.dir + "/, left behind by a run that was stopped")),
                std::string::npos)
          << Console();
    }
  }
}

}  // namespace
}  // namespace tw::toss
