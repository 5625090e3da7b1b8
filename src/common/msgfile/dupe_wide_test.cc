#include "common/msgfile/dupe_wide.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/testing/fake_platform.h"
#include "common/testing/lock_child.h"
#include "common/text/format.h"

namespace tw {
namespace {

// The expected bytes of a wide-value file, put together field by field.
class WideFileBuilder {
 public:
  explicit WideFileBuilder(uint64_t ringCheck) {
    bytes_ = "TWDUPW";
    U16(1);
    U64(ringCheck);
    bytes_.append(kDupeWideSlotSize * kDupeRingSlots, '\0');
  }
  WideFileBuilder& Slot(size_t i, uint64_t header, uint64_t origin) {
    std::string slot;
    std::swap(slot, bytes_);
    U64(header);
    U64(origin);
    std::swap(slot, bytes_);
    bytes_.replace(kDupeWideHeaderSize + kDupeWideSlotSize * i, kDupeWideSlotSize, slot);
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  void U16(uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes_ += static_cast<char>(v >> (8 * i));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_ += static_cast<char>(v >> (8 * i));
  }
  std::string bytes_;
};

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::span<const uint8_t> Bytes(const std::string& s) {
  return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(DupeWideValue, Hash64KnownValues) {
  std::string counting;
  for (int r = 0; r < 2; ++r) {
    for (int i = 0; i < 256; ++i) counting += static_cast<char>(i);
  }
  struct Case {
    std::string text;
    uint64_t value;
  } cases[] = {
      {"", 0xEF46DB3751D8E999ull},
      {"a", 0xD24EC4F1A98C6E5Bull},
      {"abc", 0x44BC2CF5AD770999ull},
      {"123456789", 0x8CB841DB40E6AE83ull},
      {std::string(37, 'x'), 0x1E580C475BDC5381ull},  // one stripe, then 8, 4 and single bytes
      {counting, 0x7B3BFCAAC0348AC0ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hash64(Bytes(c.text)), c.value) << c.text.size();
    // The check value below, the hash's upper 48 bits above it.
    EXPECT_EQ(DupeWideValue(c.text, 0x1234), (c.value & ~0xFFFFull) | 0x1234) << c.text.size();
  }
}

TEST(DupeWideValue, StructuredSubjectsThatShareTheirCheckValuesDoNotShareWideValues) {
  // Subjects such as these differ in a few positions only, and the 16-bit
  // check value, being linear in the bytes, repeats among them.
  std::vector<std::string> subjects;
  for (int t = 0; t < 2; ++t) {
    for (int p = 0; p < 10; ++p) {
      for (int m = 0; m < 10; ++m) subjects.push_back(Format("T%dP%dM%d", t, p, m));
    }
  }
  int narrow = 0;
  for (size_t i = 0; i < subjects.size(); ++i) {
    for (size_t j = i + 1; j < subjects.size(); ++j) {
      const uint16_t a = DupeCheckValue(subjects[i]);
      const uint16_t b = DupeCheckValue(subjects[j]);
      if (a == b) ++narrow;
      EXPECT_NE(DupeWideValue(subjects[i], a), DupeWideValue(subjects[j], b)) << subjects[i] << " " << subjects[j];
    }
  }
  EXPECT_EQ(narrow, 32);
}

TEST(DupeWideFileName, BesideTheDuplicateFile) {
  EXPECT_EQ(DupeWideFileName("/base/", 3), "/base/CHECK03.DUW");
  EXPECT_EQ(DupeWideFileName("/base/", 123), "/base/CHECK123.DUW");
}

TEST(DupeWideFile, BytesOfAWholeFile) {
  std::vector<DupeSlot> ring(kDupeRingSlots);
  std::vector<DupeWide> wide(kDupeRingSlots);
  ring[0] = {0x1234, 0xABCD};
  wide[0] = {0x0102030405061234ull, 0x111213141516ABCDull};
  ring[1999] = {0xFFFF, 0x0001};
  wide[1999] = {0x800000000000FFFFull, 0x10001};
  ring[7] = {5, 6};  // a slot the file knows nothing about
  std::vector<uint8_t> bytes = EncodeDupeWideFile(0xA1B2C3D4E5F60718ull, wide);
  ASSERT_EQ(bytes.size(), 32016u);
  WideFileBuilder expected(0xA1B2C3D4E5F60718ull);
  expected.Slot(0, 0x0102030405061234ull, 0x111213141516ABCDull).Slot(1999, 0x800000000000FFFFull, 0x10001);
  EXPECT_EQ(Text(bytes), expected.bytes());

  std::vector<DupeWide> back(kDupeRingSlots, DupeWide{9, 9});
  EXPECT_EQ(DecodeDupeWideFile(bytes, 0xA1B2C3D4E5F60718ull, ring, back), DupeWideFit::kFits);
  EXPECT_EQ(back, wide);
}

TEST(DupeWideFile, SlotsEncodeWhereTheyBelong) {
  std::vector<DupeSlot> ring(kDupeRingSlots);
  std::vector<DupeWide> wide(kDupeRingSlots);
  wide[41] = {0x30001, 0x40002};
  wide[42] = {0x70005, 0x80006};
  std::string whole = Text(EncodeDupeWideFile(77, wide));
  EXPECT_EQ(Text(EncodeDupeWideSlots(wide, 41, 2)),
            whole.substr(kDupeWideHeaderSize + kDupeWideSlotSize * 41, 2 * kDupeWideSlotSize));
  EXPECT_EQ(Text(EncodeDupeWideHeader(77)), whole.substr(0, kDupeWideHeaderSize));
}

TEST(DupeWideFile, WhatCannotBeVouchedForIsUnknown) {
  std::vector<DupeSlot> ring(kDupeRingSlots);
  std::vector<DupeWide> wide(kDupeRingSlots);
  ring[0] = {1, 2};
  wide[0] = {0x30001, 0x40002};
  ring[1] = {5, 6};
  wide[1] = {0x70005, 0x80006};
  const std::string good = Text(EncodeDupeWideFile(99, wide));
  std::string foreignMagic = good;
  foreignMagic[0] = 'X';
  std::string otherVersion = good;
  otherVersion[6] = 2;
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t ringCheck;
    DupeWideFit fit;
  } cases[] = {
      {"missing", "", 99, DupeWideFit::kMissing},
      {"one byte short", good.substr(0, good.size() - 1), 99, DupeWideFit::kShort},
      {"header only", good.substr(0, kDupeWideHeaderSize), 99, DupeWideFit::kShort},
      {"garbage", std::string(32016, '\x5A'), 99, DupeWideFit::kForeign},
      {"another magic", foreignMagic, 99, DupeWideFit::kForeign},
      {"another version", otherVersion, 99, DupeWideFit::kForeign},
  };
  for (const Case& c : cases) {
    std::vector<DupeWide> back(kDupeRingSlots, DupeWide{9, 9});
    EXPECT_EQ(DecodeDupeWideFile(Bytes(c.bytes), c.ringCheck, ring, back), c.fit) << c.name;
    EXPECT_EQ(back, std::vector<DupeWide>(kDupeRingSlots)) << c.name;
  }

  // Written with another ring (a run killed between the two files): the
  // slots whose check values still match count.
  {
    std::vector<DupeSlot> moved = ring;
    moved[1] = DupeSlot{5, 7};
    std::vector<DupeWide> stale(kDupeRingSlots);
    EXPECT_EQ(DecodeDupeWideFile(Bytes(good), 98, moved, stale), DupeWideFit::kStale);
    EXPECT_EQ(stale[0], (DupeWide{0x30001, 0x40002}));
    EXPECT_FALSE(stale[1].known());
  }

  // Longer than the layout: the rest is ignored.
  std::vector<DupeWide> back(kDupeRingSlots);
  EXPECT_EQ(DecodeDupeWideFile(Bytes(good + "more"), 99, ring, back), DupeWideFit::kFits);
  EXPECT_EQ(back, wide);

  // A ring slot that is no longer the one the wide values were written
  // with (either of its check values): that slot alone is unknown.
  for (DupeSlot other : {DupeSlot{5, 7}, DupeSlot{4, 6}}) {
    std::vector<DupeSlot> changed = ring;
    changed[1] = other;
    EXPECT_EQ(DecodeDupeWideFile(Bytes(good), 99, changed, back), DupeWideFit::kFits);
    EXPECT_EQ(back[0], (DupeWide{0x30001, 0x40002}));
    EXPECT_FALSE(back[1].known());
  }
}

TEST(DupeRingCheck, SumOfTheHeadAndTheSlots) {
  DupeFileImage image = DupeFileImage::New("ECHO");
  image.ringPosition = 1;
  image.ring[0] = {0x1234, 0x5678};
  image.ring[1] = {0x9ABC, 0xDEF0};
  std::vector<uint8_t> dupe = EncodeDupeFile(image);
  // The terms as written out: the hash of the 28 head bytes plus the size
  // times the constant, and the splitmix64 finalizer of each slot's word.
  auto mix = [](uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  uint64_t expected = Hash64(std::span(dupe).first(28)) + 8028 * 0x9E3779B97F4A7C15ull;
  expected += mix(0x12345678ull) + mix((1ull << 32) | 0x9ABCDEF0ull);
  for (uint64_t i = 2; i < 2000; ++i) expected += mix(i << 32);
  EXPECT_EQ(DupeRingCheck(dupe), expected);
  EXPECT_EQ(DupeSlotTerm(1, {0x9ABC, 0xDEF0}), mix((1ull << 32) | 0x9ABCDEF0ull));

  // A slot changed: the check moves by the difference of its terms.
  const uint64_t before = DupeRingCheck(dupe);
  image.ring[1999] = {7, 9};
  std::vector<uint8_t> changed = EncodeDupeFile(image);
  EXPECT_EQ(DupeRingCheck(changed), before - DupeSlotTerm(1999, {0, 0}) + DupeSlotTerm(1999, {7, 9}));
  EXPECT_EQ(DupeHeadTerm(changed), DupeHeadTerm(dupe));

  // Every byte counts, and so does the length.
  for (size_t at : {size_t{0}, size_t{23}, size_t{24}, size_t{27}, size_t{28}, size_t{8027}}) {
    std::vector<uint8_t> other = dupe;
    other[at] ^= 1;
    EXPECT_NE(DupeRingCheck(other), before) << at;
  }
  std::vector<uint8_t> shorter(dupe.begin(), dupe.end() - 4);
  EXPECT_NE(DupeRingCheck(shorter), before);
  shorter.resize(10);
  EXPECT_NE(DupeRingCheck(shorter), DupeRingCheck(std::span(dupe).first(11)));
}

TEST(RemoveDupeFiles, RemovesBothWhateverTheirCase) {
  tw::testing::ScratchDir dir;
  tw::testing::FakePlatform platform;
  tw::testing::WriteFileBytes(dir / "check02.dup", "x");
  tw::testing::WriteFileBytes(dir / "CHECK02.DUW", "y");
  tw::testing::WriteFileBytes(dir / "CHECK03.DUW", "z");
  EXPECT_EQ(RemoveDupeFiles(platform, dir.path(), 2), 0);
  EXPECT_FALSE(platform.Exists(dir / "check02.dup"));
  EXPECT_FALSE(platform.Exists(dir / "CHECK02.DUW"));
  EXPECT_TRUE(platform.Exists(dir / "CHECK03.DUW"));
  // Neither there: nothing to do.
  EXPECT_EQ(RemoveDupeFiles(platform, dir.path(), 2), 0);
  // Only the wide-value file left behind.
  EXPECT_EQ(RemoveDupeFiles(platform, dir.path(), 3), 0);
  EXPECT_FALSE(platform.Exists(dir / "CHECK03.DUW"));
  // A directory where the file should be cannot be removed as a file.
  std::filesystem::create_directory(dir / "CHECK04.DUP");
  tw::testing::WriteFileBytes(dir / "CHECK04.DUP/inside", "");
  EXPECT_NE(RemoveDupeFiles(platform, dir.path(), 4), 0);
}

// Another tosser at work holds a lock of the duplicate-check file: the
// removal keeps both files and says why, and goes through once the lock
// is let go.
TEST(RemoveDupeFiles, RefusedWhileAnotherHandleHoldsALock) {
  struct Holder {
    const char* name;
    // Takes a lock of the file at path; the lock ends with the object.
    std::function<std::shared_ptr<void>(tw::testing::FakePlatform&, const std::string& path)> hold;
  };
  auto handleLocking = [](uint32_t start, uint32_t length) {
    return [=](tw::testing::FakePlatform& platform, const std::string& path) -> std::shared_ptr<void> {
      auto file = platform.Open(path, OpenMode::kReadWrite);
      if (!file.ok()) return nullptr;
      auto held = std::make_shared<File>(std::move(*file));
      if (!platform.LockRange(*held, start, length).ok()) return nullptr;
      return held;
    };
  };
  const Holder holders[] = {
      {"another handle of this process, the whole file", handleLocking(0, 0x7FFFFFFF)},
      {"another handle of this process, the ring position", handleLocking(24, 4)},
      {"another process, as the tosser locks it",
       [](tw::testing::FakePlatform&, const std::string& path) -> std::shared_ptr<void> {
         auto child = std::make_shared<tw::testing::ChildLock>(path, 0, 0x7FFFFFFF);
         return child->locked() ? child : nullptr;
       }},
  };
  for (const Holder& h : holders) {
    SCOPED_TRACE(h.name);
    tw::testing::ScratchDir dir;
    tw::testing::FakePlatform platform;
    tw::testing::WriteFileBytes(dir / "Check07.Dup", "ring");
    tw::testing::WriteFileBytes(dir / "CHECK07.DUW", "wide");
    std::shared_ptr<void> lock = h.hold(platform, dir / "Check07.Dup");
    ASSERT_TRUE(lock);
    const int err = RemoveDupeFiles(platform, dir.path(), 7);
    EXPECT_TRUE(err == EAGAIN || err == EACCES) << err;
    EXPECT_EQ(tw::testing::ReadFileBytes(dir / "Check07.Dup"), "ring");
    EXPECT_EQ(tw::testing::ReadFileBytes(dir / "CHECK07.DUW"), "wide");
    lock.reset();
    EXPECT_EQ(RemoveDupeFiles(platform, dir.path(), 7), 0);
    EXPECT_FALSE(platform.Exists(dir / "Check07.Dup"));
    EXPECT_FALSE(platform.Exists(dir / "CHECK07.DUW"));
  }
  // A refused lock of any kind keeps them too.
  tw::testing::ScratchDir dir;
  tw::testing::FakePlatform platform;
  tw::testing::WriteFileBytes(dir / "CHECK08.DUP", "ring");
  platform.refuseLocks = 1;
  EXPECT_EQ(RemoveDupeFiles(platform, dir.path(), 8), EAGAIN);
  EXPECT_TRUE(platform.Exists(dir / "CHECK08.DUP"));
}

// The platform of a test that asks, at each removal, whether another
// process could lock the duplicate-check file (through a second name of
// it, since the first may be gone by then).
class ProbingPlatform : public tw::testing::FakePlatform {
 public:
  Status Remove(const std::string& path) override {
    answers += tw::testing::ProbeLocksInChild({{probe, 0, 0x7FFFFFFF}});
    return FakePlatform::Remove(path);
  }
  std::string probe;
  std::string answers;
};

TEST(RemoveDupeFiles, TheLockIsHeldAcrossBothRemovals) {
  tw::testing::ScratchDir dir;
  ProbingPlatform platform;
  tw::testing::WriteFileBytes(dir / "CHECK09.DUP", "ring");
  tw::testing::WriteFileBytes(dir / "CHECK09.DUW", "wide");
  ASSERT_TRUE(platform.Link(dir / "CHECK09.DUP", dir / "same-file").ok());
  platform.probe = dir / "same-file";
  EXPECT_EQ(RemoveDupeFiles(platform, dir.path(), 9), 0);
  EXPECT_EQ(platform.answers, "HH");
  EXPECT_EQ(tw::testing::ProbeLocksInChild({{platform.probe, 0, 0x7FFFFFFF}}), "F");
  EXPECT_FALSE(platform.Exists(dir / "CHECK09.DUP"));
  EXPECT_FALSE(platform.Exists(dir / "CHECK09.DUW"));
}

// The platform of a test whose opens for writing fail with openErr.
class NoWritePlatform : public tw::testing::FakePlatform {
 public:
  Result<File> Open(const std::string& path, OpenMode mode) override {
    if (mode == OpenMode::kReadWrite) return Status::Error(openErr, "open refused by the test");
    return FakePlatform::Open(path, mode);
  }
  int openErr = 0;
};

// A file this user may not write is no file a tosser of this user holds
// open: it goes as the directory allows. Any other failure to open it for
// the lock keeps both files.
TEST(RemoveDupeFiles, OpenForTheLockRefused) {
  const struct {
    int openErr;
    int result;
    bool removed;
  } cases[] = {
      {EACCES, 0, true},
      {EPERM, 0, true},
      {EMFILE, EMFILE, false},
      {EIO, EIO, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.openErr);
    tw::testing::ScratchDir dir;
    NoWritePlatform platform;
    platform.openErr = c.openErr;
    tw::testing::WriteFileBytes(dir / "CHECK10.DUP", "ring");
    tw::testing::WriteFileBytes(dir / "CHECK10.DUW", "wide");
    EXPECT_EQ(RemoveDupeFiles(platform, dir.path(), 10), c.result);
    EXPECT_EQ(platform.Exists(dir / "CHECK10.DUP"), !c.removed);
    EXPECT_EQ(platform.Exists(dir / "CHECK10.DUW"), !c.removed);
    EXPECT_EQ(platform.lockCalls, 0);
  }
}

}  // namespace
}  // namespace tw
