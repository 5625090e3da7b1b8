// The real twtoss and the wide-value file CHECKnn.DUW beside CHECKnn.DUP:
// distinct messages whose 16-bit check values meet are stored, true
// duplicates are still caught, and a missing, damaged or stale wide-value
// file leaves the 16-bit values to decide until it is rebuilt.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/msgfile/dupe_file.h"
#include "common/msgfile/dupe_wide.h"
#include "common/testing/packet_builder.h"
#include "common/text/format.h"
#include "toss/testing/toss_system.h"

namespace tw::toss {
namespace {

using tw::testing::EchoText;
using tw::testing::ExpectSound;
using tw::testing::PacketBuilder;
using tw::testing::ReadFileBytes;
using tw::testing::WriteFileBytes;

std::span<const uint8_t> Span(const std::string& b) {
  return std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size());
}

// The header bytes of a message of PacketBuilder with this subject.
std::string Header(const std::string& subject) { return std::string("07 Mar 26  14:03:09") + "All" + "Sender" + subject; }
constexpr const char* kOrigin = "1:2/3";

// Structured subjects, T0P0M0 to T1P9M9: 200 messages whose 16-bit header
// check values meet in 32 pairs.
std::vector<std::string> StructuredSubjects() {
  std::vector<std::string> subjects;
  for (int t = 0; t < 2; ++t) {
    for (int p = 0; p < 10; ++p) {
      for (int m = 0; m < 10; ++m) subjects.push_back(Format("T%dP%dM%d", t, p, m));
    }
  }
  return subjects;
}

// The which-th pair of the structured subjects that meet (no subject in two pairs).
std::pair<std::string, std::string> Colliding(int which) {
  std::vector<std::string> subjects = StructuredSubjects();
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

PacketBuilder Hub() {
  PacketBuilder b;
  b.From("1:2/3").To("1:2/4");
  return b;
}

// A packet of TEST messages with these subjects, the text naming each.
void WritePacket(testing::TossSystem& sys, const std::string& name, const std::vector<std::string>& subjects) {
  PacketBuilder b = Hub();
  for (const std::string& s : subjects) b.Echo("TEST", EchoText("About " + s + "\r", kOrigin)).Subject(s);
  b.WriteTo(sys.Work(name));
}

// The wide values of CHECK01.DUW as CHECK01.DUP stands.
DupeWideFit WideOnDisk(testing::TossSystem& sys, std::vector<DupeWide>& wide) {
  std::string dupe = ReadFileBytes(sys.Path("base/CHECK01.DUP"));
  std::string bytes = ReadFileBytes(sys.Path("base/CHECK01.DUW"));
  DupeFileImage image = DecodeDupeFile(Span(dupe));
  wide.assign(kDupeRingSlots, DupeWide{});
  return DecodeDupeWideFile(Span(bytes), DupeRingCheck(Span(dupe)), image.ring, wide);
}

DupeWide WideOf(const std::string& subject) {
  const std::string header = Header(subject);
  return DupeWide{DupeWideValue(header, DupeCheckValue(header)), DupeWideValue(kOrigin, DupeCheckValue(kOrigin))};
}

class DupeWideE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys_.WriteConfig(sys_.StandardConfig());
    sys_.SeedStandardBases();
  }
  void ExpectLogged(const std::string& line) { EXPECT_TRUE(sys_.Logged(line)) << line << "\n" << sys_.Log(); }

  testing::TossSystem sys_;
};

TEST_F(DupeWideE2eTest, StructuredSubjectsAreAllStoredInTheirArea) {
  const std::vector<std::string> subjects = StructuredSubjects();
  int meetings = 0;
  for (size_t i = 0; i < subjects.size(); ++i) {
    for (size_t j = i + 1; j < subjects.size(); ++j) meetings += DupeCheckValue(Header(subjects[i])) == DupeCheckValue(Header(subjects[j]));
  }
  ASSERT_EQ(meetings, 32);  // what the 16-bit values alone would divert

  WritePacket(sys_, "t.pkt", subjects);
  EXPECT_EQ(sys_.Run().exitCode, 0);
  tw::testing::Conference test = sys_.Read(1);
  ExpectSound(test);
  EXPECT_EQ(test.tossed(), 200u);
  for (const std::string& s : subjects) EXPECT_EQ(test.Count("About " + s), 1) << s;
  EXPECT_EQ(sys_.Read(4).tossed(), 0u);
  ExpectLogged("* ECHO: TEST                     - 200 msgs, 000 dupes.");
  ExpectLogged("* t.pkt deleted, 200 messages, 0 bad, 0 dupes.");

  // The duplicate file holds the 16-bit values of all 200, as ever.
  DupeFileImage expected = DupeFileImage::New("TEST");
  expected.ringPosition = 199;
  for (size_t i = 0; i < subjects.size(); ++i) {
    expected.ring[i] = DupeSlot{DupeCheckValue(Header(subjects[i])), DupeCheckValue(kOrigin)};
  }
  std::vector<uint8_t> bytes = EncodeDupeFile(expected);
  EXPECT_EQ(ReadFileBytes(sys_.Path("base/CHECK01.DUP")), std::string(bytes.begin(), bytes.end()));

  std::vector<DupeWide> wide;
  ASSERT_EQ(WideOnDisk(sys_, wide), DupeWideFit::kFits);
  EXPECT_EQ(ReadFileBytes(sys_.Path("base/CHECK01.DUW")).size(), 32016u);
  for (size_t i = 0; i < subjects.size(); ++i) EXPECT_EQ(wide[i], WideOf(subjects[i])) << subjects[i];
  EXPECT_FALSE(wide[200].known());
}

TEST_F(DupeWideE2eTest, TrueDuplicatesAreStillCaughtInARunAndAcrossRuns) {
  auto [first, second] = Colliding(0);
  WritePacket(sys_, "a.pkt", {first, "Re: " + first, second, "RE: " + second, first});
  EXPECT_EQ(sys_.Run().exitCode, 0);
  EXPECT_EQ(sys_.Read(1).tossed(), 2u);
  EXPECT_EQ(sys_.Read(4).tossed(), 3u);
  ExpectLogged("* a.pkt deleted, 5 messages, 0 bad, 3 dupes.");

  // The next run reads the wide values back: the same packet is all duplicates.
  WritePacket(sys_, "b.pkt", {second, "Re: " + first});
  EXPECT_EQ(sys_.Run().exitCode, 0);
  EXPECT_EQ(sys_.Read(1).tossed(), 2u);
  EXPECT_EQ(sys_.Read(4).tossed(), 5u);
  ExpectLogged("* b.pkt deleted, 2 messages, 0 bad, 2 dupes.");
}

TEST_F(DupeWideE2eTest, TwoTossersSharingTheBaseShareTheWideValues) {
  // Another node: its own working directory and configuration, the same
  // message base and duplicate files.
  std::filesystem::create_directory(sys_.Path("node2"));
  WriteFileBytes(sys_.Path("node2/twts.cfg"), sys_.StandardConfig());
  auto [first, second] = Colliding(0);
  auto [third, fourth] = Colliding(1);

  WritePacket(sys_, "a.pkt", {first, third});
  EXPECT_EQ(sys_.Run().exitCode, 0);

  PacketBuilder b = Hub();
  for (const std::string& s : {second, first, fourth})
    b.Echo("TEST", EchoText("About " + s + "\r", kOrigin)).Subject(s);
  b.WriteTo(sys_.Path("node2/n.pkt"));
  EXPECT_EQ(sys_.Wait(sys_.Start({}, "", sys_.Path("node2"))).exitCode, 0);
  ExpectLogged("* n.pkt deleted, 3 messages, 0 bad, 1 dupes.");

  WritePacket(sys_, "c.pkt", {fourth, "Re: " + second, third});
  EXPECT_EQ(sys_.Run().exitCode, 0);
  ExpectLogged("* c.pkt deleted, 3 messages, 0 bad, 3 dupes.");
  tw::testing::Conference test = sys_.Read(1);
  EXPECT_EQ(test.tossed(), 4u);
  for (const std::string& s : {first, second, third, fourth}) EXPECT_EQ(test.Count("About " + s), 1) << s;
}

TEST_F(DupeWideE2eTest, WideValueFileThatDoesNotFitLeavesTheDecisionToTheCheckValuesUntilRebuilt) {
  auto [a, b] = Colliding(0);  // b meets a
  auto [c, d] = Colliding(1);  // d meets c
  struct Case {
    const char* name;
    std::function<void(testing::TossSystem&)> damage;
    bool told;  // a and b still told apart
  } cases[] = {
      {"intact", [](testing::TossSystem&) {}, true},
      {"deleted", [](testing::TossSystem& s) { std::filesystem::remove(s.Path("base/CHECK01.DUW")); }, false},
      {"truncated",
       [](testing::TossSystem& s) { std::filesystem::resize_file(s.Path("base/CHECK01.DUW"), 100); }, false},
      {"empty", [](testing::TossSystem& s) { WriteFileBytes(s.Path("base/CHECK01.DUW"), ""); }, false},
      {"garbage",
       [](testing::TossSystem& s) {
         std::string junk(32016, '\0');
         for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>(i * 131 + 7);
         WriteFileBytes(s.Path("base/CHECK01.DUW"), junk);
       },
       false},
      {"slots garbage behind a good header",
       [](testing::TossSystem& s) {
         std::string bytes = ReadFileBytes(s.Path("base/CHECK01.DUW"));
         for (size_t i = 16; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
         WriteFileBytes(s.Path("base/CHECK01.DUW"), bytes);
       },
       false},
      // Another program added a message of its own to the ring and kept no
      // wide values: a's slot is as it was, its wide values still count.
      {"ring rewritten by another program",
       [](testing::TossSystem& s) {
         std::string bytes = ReadFileBytes(s.Path("base/CHECK01.DUP"));
         DupeFileImage image = DecodeDupeFile(Span(bytes));
         image.ringPosition = 1;
         image.ring[1] = DupeSlot{DupeCheckValue(Header("Theirs")), DupeCheckValue(kOrigin)};
         std::vector<uint8_t> again = EncodeDupeFile(image);
         WriteFileBytes(s.Path("base/CHECK01.DUP"), std::string(again.begin(), again.end()));
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    testing::TossSystem sys;
    sys.WriteConfig(sys.StandardConfig());
    sys.SeedStandardBases();
    WritePacket(sys, "1.pkt", {a});
    ASSERT_EQ(sys.Run().exitCode, 0);
    k.damage(sys);

    // b meets a, c is new, a is a true duplicate.
    WritePacket(sys, "2.pkt", {b, c, a});
    EXPECT_EQ(sys.Run().exitCode, 0);
    EXPECT_TRUE(sys.Logged(k.told ? "* 2.pkt deleted, 3 messages, 0 bad, 1 dupes."
                                  : "* 2.pkt deleted, 3 messages, 0 bad, 2 dupes."))
        << sys.Log();
    tw::testing::Conference test = sys.Read(1);
    ExpectSound(test);
    EXPECT_EQ(test.Count("About " + b), k.told ? 1 : 0);
    EXPECT_EQ(test.Count("About " + c), 1);
    EXPECT_EQ(sys.Read(4).Count("About " + a), 1);

    // Rebuilt: whole again, fitting the ring, knowing the slots written since.
    std::vector<DupeWide> wide;
    EXPECT_EQ(ReadFileBytes(sys.Path("base/CHECK01.DUW")).size(), 32016u);
    ASSERT_EQ(WideOnDisk(sys, wide), DupeWideFit::kFits);
    EXPECT_EQ(wide[0].known(), k.told);
    DupeFileImage image = DecodeDupeFile(Span(ReadFileBytes(sys.Path("base/CHECK01.DUP"))));
    EXPECT_EQ(wide[static_cast<size_t>(image.ringPosition)], WideOf(c));

    // d meets c, whose slot is known again; b still meets a as before.
    WritePacket(sys, "3.pkt", {d, b});
    EXPECT_EQ(sys.Run().exitCode, 0);
    EXPECT_EQ(sys.Read(1).Count("About " + d), 1);
    EXPECT_EQ(sys.Read(1).Count("About " + b), k.told ? 1 : 0);
  }
}

}  // namespace
}  // namespace tw::toss
