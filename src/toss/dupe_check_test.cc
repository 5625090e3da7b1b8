#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/msgfile/dupe_file.h"
#include "common/msgfile/dupe_wide.h"
#include "common/text/format.h"
#include "toss/testing/toss_fixture.h"
#include "toss/toss_steps.h"

namespace tw::toss {
namespace {

using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;

class DupeTest : public testing::TossFixture {
 protected:
  DupeTest() {
    echo = AddArea(AREA_STYLE_TW, 5, "ECHO", 1);
    dupes = AddArea(AREA_STYLE_TW, 9, "DUPLICATES", 9);
  }

  // Routes an echomail message of the area with this subject and origin,
  // and keeps its check values as a successful store does.
  int Route(const std::string& tag, const std::string& subject, const std::string& origin = "1:100/7") {
    int area = RouteOnly(tag, subject, origin);
    KeepCheckValues(run);
    return area;
  }
  // The same without the store: the message is routed, never stored.
  int RouteOnly(const std::string& tag, const std::string& subject, const std::string& origin = "1:100/7") {
    run.msg.subject = subject;
    run.msg.text = "AREA:" + tag + "\rHello\r * Origin: Board (" + origin + ")\r";
    return RouteMessage(run);
  }

  DupeFileImage OnDisk(int duptag) {
    std::string bytes = ReadFileBytes(DupeFileName(dir.path(), duptag));
    EXPECT_EQ(bytes.size(), kDupeFileSize);
    return DecodeDupeFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }

  void WriteDupeFile(int duptag, const DupeFileImage& image) {
    std::vector<uint8_t> bytes = EncodeDupeFile(image);
    WriteFileBytes(DupeFileName(dir.path(), duptag), std::string(bytes.begin(), bytes.end()));
  }

  // The header bytes of the fixture's message with this subject.
  std::string Header(const std::string& subject) const { return run.msg.date + run.msg.to + run.msg.from + subject; }

  // Two subjects of the form T1P2M3 whose messages have the same 16-bit
  // header check value, the which-th such pair (no subject in two pairs).
  std::pair<std::string, std::string> Colliding(int which) const {
    std::vector<std::string> subjects;
    for (int t = 0; t < 2; ++t) {
      for (int p = 0; p < 10; ++p) {
        for (int m = 0; m < 10; ++m) subjects.push_back(Format("T%dP%dM%d", t, p, m));
      }
    }
    std::vector<bool> used(subjects.size());
    for (size_t i = 0; i < subjects.size(); ++i) {
      for (size_t j = i + 1; j < subjects.size() && !used[i]; ++j) {
        if (used[j] || DupeCheckValue(Header(subjects[i])) != DupeCheckValue(Header(subjects[j]))) continue;
        used[i] = used[j] = true;
        if (which-- == 0) return {subjects[i], subjects[j]};
      }
    }
    ADD_FAILURE() << "no such pair";
    return {};
  }

  // The wide-value file of duptag as its duplicate file stands: how it
  // fits, and the known wide values.
  DupeWideFit WideOnDisk(int duptag, std::vector<DupeWide>& wide) {
    std::string dupe = ReadFileBytes(DupeFileName(dir.path(), duptag));
    std::string bytes = ReadFileBytes(DupeWideFileName(dir.path(), duptag));
    auto span = [](const std::string& b) { return std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()); };
    DupeFileImage image = DecodeDupeFile(span(dupe));
    wide.assign(kDupeRingSlots, DupeWide{});
    return DecodeDupeWideFile(span(bytes), DupeRingCheck(span(dupe)), image.ring, wide);
  }

  int echo;
  int dupes;
};

TEST_F(DupeTest, SameMessageTwiceGoesToDuplicates) {
  EXPECT_EQ(Route("ECHO", "Hello"), echo);
  EXPECT_TRUE(Logged("Created dupe file " + dir.path() + "CHECK01.DUP"));
  EXPECT_EQ(Route("ECHO", "Hello"), dupes);
  EXPECT_EQ(run.route.areaName, "DUPLICATES");
  EXPECT_NE(Console().find("ECHO (DUPLICATE)"), std::string::npos);
  EXPECT_EQ(run.dupeTotal, 1);
  EXPECT_EQ(run.packetDupes, 1);
  // Both count for the area they were routed to.
  EXPECT_EQ(run.areaPacketCounts[echo], 2);
  EXPECT_EQ(run.areaPacketDupes[echo], 1);
  EXPECT_EQ(run.areaPacketCounts[dupes], 0);

  FlushDupeFile(run);
  DupeFileImage image = OnDisk(1);
  EXPECT_EQ(image.TagText(), "ECHO");
  EXPECT_EQ(image.ringPosition, 0);
  std::string header = run.msg.date + run.msg.to + run.msg.from + "Hello";
  EXPECT_EQ(image.ring[0], (DupeSlot{DupeCheckValue(header), DupeCheckValue("1:100/7")}));
  EXPECT_EQ(image.ring[1], (DupeSlot{0, 0}));
}

TEST_F(DupeTest, ReplyPrefixesOfSubjects) {
  struct Case {
    const char* second;
    bool duplicate;
  } cases[] = {{"RE: Hello", true}, {"Re: Hello", true}, {"rE: Hello", true}, {"RE:Hello", false}, {"Hello!", false}};
  for (const Case& c : cases) {
    FlushDupeFile(run);
    std::remove(DupeFileName(dir.path(), 1).c_str());
    EXPECT_EQ(Route("ECHO", "Hello"), echo);
    EXPECT_EQ(Route("ECHO", c.second), c.duplicate ? dupes : echo) << c.second;
  }
}

TEST_F(DupeTest, AnotherOriginIsNoDuplicate) {
  EXPECT_EQ(Route("ECHO", "Hello", "1:100/7"), echo);
  EXPECT_EQ(Route("ECHO", "Hello", "1:100/8"), echo);
  EXPECT_EQ(run.dupeTotal, 0);
}

TEST_F(DupeTest, TwoDuptagsAlternating) {
  int other = AddArea(AREA_STYLE_TW, 6, "OTHER", 2);
  EXPECT_EQ(Route("ECHO", "one"), echo);
  EXPECT_EQ(Route("OTHER", "two"), other);
  // The switch wrote the first file back.
  EXPECT_EQ(OnDisk(1).ringPosition, 0);
  EXPECT_EQ(Route("ECHO", "three"), echo);
  EXPECT_EQ(OnDisk(2).ringPosition, 0);
  EXPECT_EQ(Route("OTHER", "two"), dupes);  // read back from its file
  EXPECT_EQ(OnDisk(1).ringPosition, 1);
  FlushDupeFile(run);
  EXPECT_EQ(OnDisk(2).TagText(), "OTHER");
  EXPECT_EQ(OnDisk(2).ringPosition, 0);
  EXPECT_FALSE(run.dupe.file.is_open());
}

TEST_F(DupeTest, AreaComingBackSeesWhatAnotherTosserWroteMeanwhile) {
  int other = AddArea(AREA_STYLE_TW, 6, "OTHER", 2);
  EXPECT_EQ(Route("ECHO", "one"), echo);
  EXPECT_EQ(Route("OTHER", "two"), other);
  // Another tosser, between our turns, adds a message to the first file.
  DupeFileImage theirs = OnDisk(1);
  theirs.ringPosition = 1;
  const std::string header = run.msg.date + run.msg.to + run.msg.from + "theirs";
  theirs.ring[1] = DupeSlot{DupeCheckValue(header), DupeCheckValue("1:100/7")};
  WriteDupeFile(1, theirs);
  EXPECT_EQ(Route("ECHO", "theirs"), dupes);
  EXPECT_EQ(Route("ECHO", "three"), echo);
  FlushDupeFile(run);
  DupeFileImage image = OnDisk(1);
  EXPECT_EQ(image.ringPosition, 2);
  EXPECT_EQ(image.ring[1], theirs.ring[1]);
}

TEST_F(DupeTest, AreasSharingADuptagShareTheRing) {
  int other = AddArea(AREA_STYLE_TW, 6, "OTHER", 1);
  EXPECT_EQ(Route("ECHO", "one"), echo);
  EXPECT_EQ(Route("OTHER", "one"), dupes);
  EXPECT_EQ(run.areaPacketDupes[other], 1);
}

TEST_F(DupeTest, RingWrapsAfter2000) {
  // Subject and origin both vary: two 16-bit values keep 2000 messages apart.
  // (The check values are linear in the bytes: the two must not vary alike.)
  auto origin = [](int n) { return "1:" + std::to_string(n * 7 + 3) + "/" + std::to_string(n % 13); };
  auto send = [&](int n) { return Route("ECHO", "msg " + std::to_string(n), origin(n)); };
  for (int n = 0; n < 2000; ++n) ASSERT_EQ(send(n), echo) << n;
  // Every slot is searched, whole blocks of them and the slots behind the
  // last whole one alike.
  for (int n : {0, 63, 64, 1983, 1984, 1998, 1999}) {
    EXPECT_EQ(RouteOnly("ECHO", "msg " + std::to_string(n), origin(n)), dupes) << n;
  }
  CommitDupeFile(run);
  EXPECT_EQ(OnDisk(1).ringPosition, 1999);
  ASSERT_EQ(send(2000), echo);
  CommitDupeFile(run);
  DupeFileImage image = OnDisk(1);
  EXPECT_EQ(image.ringPosition, 0);
  std::string header = run.msg.date + run.msg.to + run.msg.from + "msg 2000";
  EXPECT_EQ(image.ring[0].header, DupeCheckValue(header));
  // The oldest is forgotten, the next oldest is still known.
  EXPECT_EQ(send(0), echo);
  EXPECT_EQ(send(2), dupes);
}

TEST_F(DupeTest, ZeroCheckValuesMatchAnEmptySlot) {
  // "6?V" has the check value 0.
  run.msg.date = "6";
  run.msg.to = "?";
  run.msg.from = "";
  EXPECT_EQ(Route("ECHO", "V", "6?V"), dupes);
  EXPECT_EQ(run.dupeTotal, 1);
}

TEST_F(DupeTest, TagFieldOfAnotherAreaIsReportedAndUsed) {
  DupeFileImage image = DupeFileImage::New("SOMETHING.ELSE");
  image.ringPosition = 0;
  image.ring[0] = {DupeCheckValue(run.msg.date + run.msg.to + run.msg.from + "Hello"), DupeCheckValue("1:100/7")};
  WriteDupeFile(1, image);
  EXPECT_EQ(Route("ECHO", "Hello"), dupes);
  EXPECT_TRUE(Logged("Probable incorrect dupe file: Expected ECHO, found SOMETHING.ELSE"));
  EXPECT_FALSE(Logged("Created dupe file " + dir.path() + "CHECK01.DUP"));
}

TEST_F(DupeTest, DamagedFilesAreReportedAndRepaired) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string logged;
    int ringPosition;  // after one new message
  } cases[] = {
      {"short", std::string("ECHO") + std::string(20, '\0') + std::string("\x05\0\0\0", 4) + std::string(30, '\x11'),
       "Dupe file " + dir.path() + "CHECK01.DUP holds 58 of 8028 bytes, the rest taken as zero", 6},
      {"ring position past the ring", std::string("ECHO") + std::string(20, '\0') + std::string("\x88\x13\0\0", 4) + std::string(8000, '\0'),
       "Dupe file " + dir.path() + "CHECK01.DUP has ring position 5000, taken as -1", 0},
      {"ring position below -1", std::string("ECHO") + std::string(20, '\0') + "\xFE\xFF\xFF\xFF" + std::string(8000, '\0'),
       "Dupe file " + dir.path() + "CHECK01.DUP has ring position -2, taken as -1", 0},
      {"empty", "", "Dupe file " + dir.path() + "CHECK01.DUP holds 0 of 8028 bytes, the rest taken as zero", 1},
  };
  for (const Case& c : cases) {
    // Repaired whether or not a message changes the ring.
    for (bool stored : {true, false}) {
      FlushDupeFile(run);
      platform.fakeConsole.text.clear();
      WriteFileBytes(DupeFileName(dir.path(), 1), c.bytes);
      EXPECT_EQ(stored ? Route("ECHO", "Hello") : RouteOnly("ECHO", "Hello"), echo) << c.name;
      EXPECT_TRUE(Logged(c.logged)) << c.name << Console();
      FlushDupeFile(run);
      DupeFileImage image = OnDisk(1);  // whole again
      EXPECT_EQ(image.ringPosition, stored ? c.ringPosition : c.ringPosition - 1) << c.name << " stored " << stored;
      const std::vector<uint8_t> repaired = EncodeDupeFile(image);
      EXPECT_EQ(ReadFileBytes(DupeFileName(dir.path(), 1)), std::string(repaired.begin(), repaired.end()))
          << c.name << " stored " << stored;
    }
  }
}

// A turn of an area that stored nothing leaves its duplicate file alone at
// the switch: what another tosser wrote in the meantime stands, and counts
// at the area's next turn.
TEST_F(DupeTest, TurnThatStoredNothingLeavesTheFileAsAnotherTosserWroteIt) {
  int other = AddArea(AREA_STYLE_TW, 6, "OTHER", 2);
  EXPECT_EQ(Route("ECHO", "one"), echo);
  EXPECT_EQ(Route("OTHER", "two"), other);
  EXPECT_EQ(RouteOnly("ECHO", "not stored"), echo);
  DupeFileImage theirs = OnDisk(1);
  theirs.ringPosition = 1;
  theirs.ring[1] = DupeSlot{DupeCheckValue(Header("theirs")), DupeCheckValue("1:100/7")};
  WriteDupeFile(1, theirs);
  const int before = platform.writeCalls;
  EXPECT_EQ(Route("OTHER", "three"), other);
  EXPECT_EQ(platform.writeCalls - before, 0);
  EXPECT_EQ(OnDisk(1).ringPosition, 1);
  EXPECT_EQ(Route("ECHO", "theirs"), dupes);
  EXPECT_EQ(Route("ECHO", "four"), echo);
  FlushDupeFile(run);
  DupeFileImage image = OnDisk(1);
  EXPECT_EQ(image.ringPosition, 2);
  EXPECT_EQ(image.ring[1], theirs.ring[1]);
  EXPECT_EQ(image.ring[2], (DupeSlot{DupeCheckValue(Header("four")), DupeCheckValue("1:100/7")}));
}

TEST_F(DupeTest, UnusableFileSkipsTheCheck) {
  rt.cfg.messageDir = dir / "missing/";
  EXPECT_EQ(Route("ECHO", "Hello"), echo);
  EXPECT_TRUE(Logged("Problem opening " + dir.path() + "missing/CHECK01.DUP: No such file or directory"));
  EXPECT_EQ(Route("ECHO", "Hello"), echo);  // unchecked, so not a duplicate
  EXPECT_EQ(run.dupeTotal, 0);
  EXPECT_EQ(run.keepReason, "");  // the configuration's fault: the toss goes on
  FlushDupeFile(run);
  EXPECT_FALSE(platform.Exists(dir / "missing/CHECK01.DUP"));
}

// A file that is there but fails (the disk, its lock) leaves the message
// unchecked: it must not be stored, or a copy would be stored twice. The
// packet is kept for the next run.
TEST_F(DupeTest, FileThatFailsLeavesTheMessageUncheckedAndThePacketKept) {
  using tw::testing::FaultKind;
  rt.cfg.sharingEnabled = true;
  EXPECT_EQ(Route("ECHO", "Hello"), echo);
  FlushDupeFile(run);
  const std::string name = DupeFileName(dir.path(), 1);
  const struct {
    FaultKind kind;
    std::string reason;
  } cases[] = {
      {FaultKind::kOpen, name + " could not be opened: Input/output error"},
      {FaultKind::kLock, name + " could not be locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    run.keepReason.clear();
    platform.fault = tw::testing::FaultPlan{c.kind, platform.faultCalls[c.kind] + 1, tw::testing::FaultMode::kOnce, EIO};
    platform.faultMet = false;
    EXPECT_EQ(RouteOnly("ECHO", "Hello"), echo);
    EXPECT_EQ(run.keepReason, c.reason);
    EXPECT_EQ(run.dupeTotal, 0);
    EXPECT_FALSE(run.dupe.file.is_open());
    // The next packet finds the file well again, and the copy.
    run.keepReason.clear();
    EXPECT_EQ(Route("ECHO", "Hello"), dupes);
    EXPECT_EQ(run.keepReason, "");
    FlushDupeFile(run);
    run.dupeTotal = 0;
  }
}

// A file that could not be written back when another area's file is needed
// stays the open one, its ring in memory: the message that needed the
// other file is not stored (its packet is kept), and what the ring holds
// still finds copies and is written by the next change of file.
TEST_F(DupeTest, FailedWriteBackAtAChangeOfFileKeepsTheRingInMemory) {
  const int other = AddArea(AREA_STYLE_TW, 6, "OTHER", 2);
  EXPECT_EQ(Route("ECHO", "Hello"), echo);
  platform.failWriteAt = platform.writeCalls + 1;
  EXPECT_EQ(RouteOnly("OTHER", "Other"), other);
  EXPECT_EQ(run.keepReason, DupeFileName(dir.path(), 1) + " could not be written back");
  EXPECT_TRUE(Logged("Problem writing " + DupeFileName(dir.path(), 1) + ": No space left on device"));
  EXPECT_EQ(run.dupe.openDuptag, 1);

  run.keepReason.clear();
  platform.failWriteAt = 0;
  EXPECT_EQ(Route("ECHO", "Hello"), dupes);
  EXPECT_EQ(Route("OTHER", "Other"), other);
  EXPECT_EQ(run.keepReason, "");
  EXPECT_EQ(OnDisk(1).ringPosition, 0);
  FlushDupeFile(run);
  EXPECT_EQ(OnDisk(2).ringPosition, 0);
}

TEST_F(DupeTest, BadmsgAndAreasWithoutCheckingAreNotChecked) {
  int bad = AddArea(AREA_STYLE_TW | AREA_NETMAIL, 7, "BADMSG", 3);
  run.badmsgPosition = bad;
  int quiet = AddArea(AREA_STYLE_TW | AOPT_NO_DUPE_CHECK, 8, "QUIET", 4);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Route("NOWHERE", "Hello"), bad);
    EXPECT_EQ(Route("QUIET", "Hello"), quiet);
  }
  EXPECT_EQ(run.dupeTotal, 0);
  FlushDupeFile(run);
  EXPECT_FALSE(platform.Exists(DupeFileName(dir.path(), 3)));
  EXPECT_FALSE(platform.Exists(DupeFileName(dir.path(), 4)));
}

TEST_F(DupeTest, NewFileIsHeldUntilWrittenBack) {
  rt.cfg.sharingEnabled = true;
  rt.cfg.lockRetries = 0;
  EXPECT_EQ(Route("ECHO", "Hello"), echo);
  auto other = platform.Open(DupeFileName(dir.path(), 1), OpenMode::kReadWrite);
  ASSERT_TRUE(other.ok());
  Status refused = platform.LockRange(*other, 0, 1);
  EXPECT_TRUE(refused.IsLockConflict());
  ASSERT_EQ(CommitDupeFile(run), 0);
  EXPECT_EQ(OnDisk(1).ringPosition, 0);
  Status granted = platform.LockRange(*other, 0, 1);
  EXPECT_TRUE(granted.ok());
  (void)platform.UnlockRange(*other, 0, 1);
  // Still open: the next message of the area costs no file access.
  EXPECT_TRUE(run.dupe.file.is_open());
  EXPECT_EQ(Route("ECHO", "Hello"), dupes);
}

TEST_F(DupeTest, FailedWriteBackIsReported) {
  EXPECT_EQ(Route("ECHO", "Hello"), echo);
  platform.failWriteAt = platform.writeCalls + 1;
  EXPECT_EQ(CommitDupeFile(run), -1);
  EXPECT_TRUE(Logged("Problem writing " + dir.path() + "CHECK01.DUP: No space left on device"));
}

TEST_F(DupeTest, FileIsFoundWhateverItsLetterCase) {
  DupeFileImage image = DupeFileImage::New("ECHO");
  std::vector<uint8_t> bytes = EncodeDupeFile(image);
  WriteFileBytes(dir / "check01.dup", std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(Route("ECHO", "Hello"), echo);
  EXPECT_FALSE(Logged("Created dupe file " + dir.path() + "CHECK01.DUP"));
  FlushDupeFile(run);
  EXPECT_FALSE(platform.Exists(dir / "CHECK01.DUP"));
  EXPECT_EQ(ReadFileBytes(dir / "check01.dup")[24], 0);  // ring position 0 now
}

TEST_F(DupeTest, MessageNotStoredTakesNoSlot) {
  EXPECT_EQ(RouteOnly("ECHO", "Hello"), echo);  // its store failed
  EXPECT_EQ(Route("ECHO", "Hello"), echo);      // tossed again: new
  EXPECT_EQ(Route("ECHO", "Hello"), dupes);
  FlushDupeFile(run);
  DupeFileImage image = OnDisk(1);
  EXPECT_EQ(image.ringPosition, 0);
  EXPECT_EQ(image.ring[1], (DupeSlot{0, 0}));
}

TEST_F(DupeTest, MessagesThatShareTheCheckValuesAreToldApartByTheirWideValues) {
  auto [first, second] = Colliding(0);
  EXPECT_EQ(Route("ECHO", first), echo);
  EXPECT_EQ(Route("ECHO", second), echo);
  EXPECT_EQ(Route("ECHO", "Re: " + second), dupes);  // the true copy still is one
  EXPECT_EQ(Route("ECHO", first), dupes);
  EXPECT_EQ(run.dupeTotal, 2);
  FlushDupeFile(run);
  DupeFileImage image = OnDisk(1);
  EXPECT_EQ(image.ringPosition, 1);
  EXPECT_EQ(image.ring[0], image.ring[1]);  // the ring as the 16-bit values have it
  std::vector<DupeWide> wide;
  EXPECT_EQ(WideOnDisk(1, wide), DupeWideFit::kFits);
  const uint16_t header = DupeCheckValue(Header(first));
  const uint16_t origin = DupeCheckValue("1:100/7");
  EXPECT_EQ(wide[0], (DupeWide{DupeWideValue(Header(first), header), DupeWideValue("1:100/7", origin)}));
  EXPECT_EQ(wide[1], (DupeWide{DupeWideValue(Header(second), header), DupeWideValue("1:100/7", origin)}));
  EXPECT_FALSE(wide[2].known());
}

TEST_F(DupeTest, SlotOfUnknownWideValuesDecidesByTheCheckValues) {
  auto [first, second] = Colliding(0);
  // Another program's file: a slot of the first subject, no wide values.
  DupeFileImage theirs = DupeFileImage::New("ECHO");
  theirs.ringPosition = 0;
  theirs.ring[0] = {DupeCheckValue(Header(first)), DupeCheckValue("1:100/7")};
  WriteDupeFile(1, theirs);
  EXPECT_EQ(Route("ECHO", second), dupes);
  EXPECT_EQ(Route("ECHO", "Another"), echo);
  FlushDupeFile(run);
  // The wide-value file is made and knows the slot this run wrote.
  std::vector<DupeWide> wide;
  EXPECT_EQ(WideOnDisk(1, wide), DupeWideFit::kFits);
  EXPECT_FALSE(wide[0].known());
  EXPECT_TRUE(wide[1].known());
}

TEST_F(DupeTest, LaterSlotWithMatchingWideValuesIsFoundPastAnEarlierMeeting) {
  auto [first, second] = Colliding(0);
  EXPECT_EQ(Route("ECHO", first), echo);
  EXPECT_EQ(Route("ECHO", second), echo);
  // The second message's slot lies behind the first's, which it meets.
  EXPECT_EQ(Route("ECHO", second), dupes);
  EXPECT_EQ(RouteOnly("ECHO", second), dupes);
}

TEST_F(DupeTest, TwoTossersSharingTheFileUseEachOthersWideValues) {
  int other = AddArea(AREA_STYLE_TW, 6, "OTHER", 2);
  auto [a1, a2] = Colliding(0);
  auto [b1, b2] = Colliding(1);
  EXPECT_EQ(Route("ECHO", a1), echo);
  EXPECT_EQ(Route("OTHER", "elsewhere"), other);  // sets the first file aside, written back
  CommitDupeFile(run);                            // and its packet committed: the wide values with it

  // A second tosser on the same files while the first is in another area.
  TossRun second(rt);
  second.msg = run.msg;
  second.route = run.route;
  auto route = [&](TossRun& r, const std::string& subject) {
    r.msg.subject = subject;
    r.msg.text = "AREA:ECHO\rHello\r * Origin: Board (1:100/7)\r";
    int place = RouteMessage(r);
    KeepCheckValues(r);
    return place;
  };
  EXPECT_EQ(route(second, a2), echo);  // told apart from a1 by the first tosser's wide values
  EXPECT_EQ(route(second, a1), dupes);
  EXPECT_EQ(route(second, b1), echo);
  FlushDupeFile(second);

  // The first tosser comes back: the ring changed, so it reads the wide
  // values the second one wrote.
  EXPECT_EQ(route(run, a2), dupes);
  EXPECT_EQ(route(run, b2), echo);
  EXPECT_EQ(route(run, b1), dupes);
  FlushDupeFile(run);
  DupeFileImage image = OnDisk(1);
  EXPECT_EQ(image.ringPosition, 3);
  std::vector<DupeWide> wide;
  EXPECT_EQ(WideOnDisk(1, wide), DupeWideFit::kFits);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(wide[i].known()) << i;
}

TEST_F(DupeTest, WideValuesOfAFileThatAnotherProgramRewroteAreNotUsed) {
  int other = AddArea(AREA_STYLE_TW, 6, "OTHER", 2);
  auto [first, second] = Colliding(0);
  EXPECT_EQ(Route("ECHO", first), echo);
  EXPECT_EQ(Route("OTHER", "elsewhere"), other);
  // Between our turns a program that keeps no wide values puts a message
  // of its own into the ring, in the slot after ours.
  DupeFileImage theirs = OnDisk(1);
  theirs.ringPosition = 1;
  theirs.ring[1] = {DupeCheckValue(Header("theirs")), DupeCheckValue("1:100/7")};
  WriteDupeFile(1, theirs);
  // Our wide values no longer vouch for the whole ring: their slot has
  // none, and the 16-bit values decide there. Ours, written with our
  // duplicate file and still beside our slot, still tell our two
  // colliding messages apart.
  EXPECT_EQ(Route("ECHO", second), echo);
  EXPECT_EQ(Route("ECHO", "theirs"), dupes);
  EXPECT_EQ(Route("ECHO", "ours again"), echo);
  FlushDupeFile(run);
  std::vector<DupeWide> wide;
  EXPECT_EQ(WideOnDisk(1, wide), DupeWideFit::kFits);
  EXPECT_TRUE(wide[0].known());
  EXPECT_FALSE(wide[1].known());
  EXPECT_TRUE(wide[2].known());
  EXPECT_TRUE(wide[3].known());
}

TEST_F(DupeTest, WideValueFileIsFoundWhateverItsLetterCase) {
  auto [first, second] = Colliding(0);
  EXPECT_EQ(Route("ECHO", first), echo);
  FlushDupeFile(run);
  std::rename(DupeWideFileName(dir.path(), 1).c_str(), (dir / "check01.duw").c_str());
  EXPECT_EQ(Route("ECHO", second), echo);
  FlushDupeFile(run);
  EXPECT_FALSE(platform.Exists(DupeWideFileName(dir.path(), 1)));
  EXPECT_EQ(ReadFileBytes(dir / "check01.duw").size(), kDupeWideFileSize);
}

TEST_F(DupeTest, WideValueFileThatCannotBeOpenedLeavesTheCheckValuesToDecide) {
  int other = AddArea(AREA_STYLE_TW, 6, "OTHER", 2);
  auto [first, second] = Colliding(0);
  std::filesystem::create_directory(DupeWideFileName(dir.path(), 1));
  EXPECT_EQ(Route("ECHO", first), echo);
  const std::string problem = " TTOS Problem opening " + DupeWideFileName(dir.path(), 1) + ": Is a directory\r\n";
  EXPECT_TRUE(Logged("Problem opening " + DupeWideFileName(dir.path(), 1) + ": Is a directory")) << Console();
  // Alternating areas: reported once, not tried again at every turn.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Route("OTHER", "there " + std::to_string(i)), other);
    EXPECT_EQ(Route("ECHO", "here " + std::to_string(i)), echo);
  }
  size_t reports = 0;
  for (size_t at = Console().find(problem); at != std::string::npos; at = Console().find(problem, at + 1)) ++reports;
  EXPECT_EQ(reports, 1u);
  FlushDupeFile(run);
  EXPECT_EQ(OnDisk(1).ringPosition, 3);
  EXPECT_EQ(Route("ECHO", second), dupes);
}

TEST_F(DupeTest, FailedWriteOfTheWideValueFileIsReportedAndCostsOnlyItsValues) {
  auto [first, second] = Colliding(0);
  EXPECT_EQ(Route("ECHO", first), echo);
  platform.failWriteAt = platform.writeCalls + 2;  // the duplicate file, then the wide-value file
  EXPECT_EQ(CommitDupeFile(run), 0);
  EXPECT_TRUE(Logged("Problem writing " + DupeWideFileName(dir.path(), 1) + ": No space left on device")) << Console();
  EXPECT_EQ(OnDisk(1).ringPosition, 0);
  // Still known in memory, and written whole at the next write-back.
  EXPECT_EQ(Route("ECHO", second), echo);
  FlushDupeFile(run);
  std::vector<DupeWide> wide;
  EXPECT_EQ(WideOnDisk(1, wide), DupeWideFit::kFits);
  EXPECT_TRUE(wide[0].known());
  EXPECT_TRUE(wide[1].known());
}

TEST_F(DupeTest, WideValueFileIsWrittenWithItsDuplicateFile) {
  int other = AddArea(AREA_STYLE_TW, 6, "OTHER", 2);
  auto [first, second] = Colliding(0);
  // A first packet, committed: both wide-value files fit their rings.
  EXPECT_EQ(Route("ECHO", "before"), echo);
  EXPECT_EQ(Route("OTHER", "before"), other);
  EXPECT_EQ(CommitDupeFile(run), 0);
  std::vector<DupeWide> wide;
  ASSERT_EQ(WideOnDisk(1, wide), DupeWideFit::kFits);
  ASSERT_EQ(WideOnDisk(2, wide), DupeWideFit::kFits);

  // The next batch alternates: every switch writes the duplicate file back
  // whole and, under the same lock, the changed slot of its wide-value
  // file and its header; the first switch leaves the file that the commit
  // just wrote and no message changed since.
  const int before = platform.writeCalls;
  const int switches = 6;
  for (int i = 0; i < switches / 2; ++i) {
    EXPECT_EQ(Route("ECHO", i == 0 ? first : "here " + std::to_string(i)), echo);
    EXPECT_EQ(Route("OTHER", i == 0 ? second : "there " + std::to_string(i)), other);
  }
  EXPECT_EQ(platform.writeCalls - before, 3 * (switches - 1));
  // As a run killed now leaves them: the wide-value file set aside fits
  // its ring, every slot known, however long the batch.
  EXPECT_EQ(OnDisk(1).ringPosition, 3);
  EXPECT_EQ(WideOnDisk(1, wide), DupeWideFit::kFits);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(wide[static_cast<size_t>(i)].known()) << i;

  // The commit writes the open duplicate file, the changed slots of its
  // wide-value file and their header; the one set aside is up to date.
  const int atCommit = platform.writeCalls;
  EXPECT_EQ(CommitDupeFile(run), 0);
  EXPECT_EQ(platform.writeCalls - atCommit, 3);
  for (int duptag : {1, 2}) {
    const std::string dupe = ReadFileBytes(DupeFileName(dir.path(), duptag));
    const auto span = std::span(reinterpret_cast<const uint8_t*>(dupe.data()), dupe.size());
    const DupeFileImage image = DecodeDupeFile(span);
    std::vector<DupeWide> expected(kDupeRingSlots);
    const std::vector<std::string> subjects =
        duptag == 1 ? std::vector<std::string>{"before", first, "here 1", "here 2"}
                    : std::vector<std::string>{"before", second, "there 1", "there 2"};
    for (size_t i = 0; i < subjects.size(); ++i) {
      expected[i] = DupeWide{DupeWideValue(Header(subjects[i]), image.ring[i].header),
                             DupeWideValue("1:100/7", image.ring[i].origin)};
    }
    const std::vector<uint8_t> bytes = EncodeDupeWideFile(DupeRingCheck(span), expected);
    EXPECT_EQ(ReadFileBytes(DupeWideFileName(dir.path(), duptag)), std::string(bytes.begin(), bytes.end()))
        << duptag;
  }
  // Nothing changed since: the next commit writes neither file again.
  const int again = platform.writeCalls;
  EXPECT_EQ(CommitDupeFile(run), 0);
  EXPECT_EQ(platform.writeCalls - again, 0);
  // Told apart from the first packet's colliding message after a restart.
  FlushDupeFile(run);
  TossRun next(rt);
  next.msg = run.msg;
  next.msg.subject = second;
  next.msg.text = "AREA:ECHO\rHello\r * Origin: Board (1:100/7)\r";
  EXPECT_EQ(RouteMessage(next), echo);
}

TEST_F(DupeTest, CommitLeavesTheWideValuesOfARingThatAnotherTosserWroteSinceTheSwitch) {
  int other = AddArea(AREA_STYLE_TW, 6, "OTHER", 2);
  auto [first, second] = Colliding(0);
  EXPECT_EQ(Route("ECHO", "ours"), echo);
  EXPECT_EQ(Route("OTHER", "elsewhere"), other);  // the first file set aside, its wide values not yet written
  // A second tosser puts a message into the ring and writes both files.
  TossRun theirs(rt);
  theirs.msg = run.msg;
  theirs.msg.subject = first;
  theirs.msg.text = "AREA:ECHO\rHello\r * Origin: Board (1:100/7)\r";
  EXPECT_EQ(RouteMessage(theirs), echo);
  KeepCheckValues(theirs);
  FlushDupeFile(theirs);
  const std::string written = ReadFileBytes(DupeWideFileName(dir.path(), 1));
  // Our commit does not put the wide values of our older ring over theirs.
  EXPECT_EQ(CommitDupeFile(run), 0);
  EXPECT_EQ(ReadFileBytes(DupeWideFileName(dir.path(), 1)), written);
  std::vector<DupeWide> wide;
  EXPECT_EQ(WideOnDisk(1, wide), DupeWideFit::kFits);
  EXPECT_TRUE(wide[1].known());
  // Our next turn reads their ring and their wide values.
  EXPECT_EQ(Route("ECHO", second), echo);
  EXPECT_EQ(Route("ECHO", first), dupes);
  FlushDupeFile(run);
  EXPECT_EQ(OnDisk(1).ringPosition, 2);
  EXPECT_EQ(WideOnDisk(1, wide), DupeWideFit::kFits);
  EXPECT_TRUE(wide[1].known());
  EXPECT_TRUE(wide[2].known());
}

TEST_F(DupeTest, RingForgottenToMakeRoomLeavesItsWideValuesOnTheDisk) {
  // One ring more than are kept in memory, each given a message in turn.
  std::vector<int> places;
  for (size_t i = 0; i <= kWideRingsKept; ++i) {
    const std::string tag = "AREA" + std::to_string(i);
    places.push_back(AddArea(AREA_STYLE_TW, 20 + static_cast<int>(i), tag, 10 + static_cast<int>(i)));
  }
  auto [first, second] = Colliding(0);
  EXPECT_EQ(Route("AREA0", first), places[0]);
  for (size_t i = 1; i <= kWideRingsKept; ++i) {
    EXPECT_EQ(Route("AREA" + std::to_string(i), "hello"), places[i]);
  }
  std::vector<DupeWide> wide;
  EXPECT_EQ(WideOnDisk(10, wide), DupeWideFit::kFits);  // written with its duplicate file
  // One more switch: the first ring is forgotten; its wide values stay
  // on the disk.
  EXPECT_EQ(Route("ECHO", "elsewhere"), echo);
  EXPECT_EQ(WideOnDisk(10, wide), DupeWideFit::kFits);
  EXPECT_TRUE(wide[0].known());
  EXPECT_EQ(WideOnDisk(11, wide), DupeWideFit::kFits);
  // Read back from its files at the area's next turn.
  EXPECT_EQ(Route("AREA0", second), places[0]);
  EXPECT_EQ(Route("AREA0", first), dupes);
}

}  // namespace
}  // namespace tw::toss
