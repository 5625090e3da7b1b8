#pragma once
// Conferences for tests, built record by record and damaged on purpose:
//
//   ConferenceImage c = BaseBuilder(5).Seed().Add({}).Add({.from = "Joe"}).Image();
//   SetU32(*c.ptr, 2 * 256 + 166, 7);  // record 2 gets the wrong number
//
// Each message gets the next number, its text in blocks behind the ones
// before and its index entry; the seed message has none, as when the
// editor seeded the conference and the board added the empty index file.

#include <string>
#include <vector>

#include "base/base_check.h"
#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "common/msgbase/index_entry.h"
#include "common/msgbase/pointer_record.h"
#include "common/testing/board_post.h"
#include "common/testing/fake_platform.h"

namespace tw::base::testing {

// A message as a user leaves it on the board.
using BaseMessage = tw::testing::BoardMessage;

class BaseBuilder {
 public:
  explicit BaseBuilder(int conference) : conference_(conference) {}

  BaseBuilder& Seed() {
    PointerRecord r = NextRecord({.date = "07-21-92 22:22:22", .from = " Version 2.00 ", .to = "Joe Sysop",
                                  .subject = "Seed Message", .text = "\1\1\1Seed Message\1\1\1",
                                  .netmail = false, .sent = true});
    r.SetText(ptr::kTo2, ptr::kNameWidth, "");
    r.SetByte(ptr::kSeed, 1);
    ptr_.push_back(r);
    return *this;
  }

  BaseBuilder& Add(const BaseMessage& m) {
    PointerRecord r = NextRecord(m);
    ptr_.push_back(r);
    auto entry = EncodeIndexEntry(IndexEntryFor(r));
    idx_.append(entry.begin(), entry.end());
    return *this;
  }

  ConferenceImage Image() const {
    ConferenceImage image;
    image.ptr.emplace();
    for (const PointerRecord& r : ptr_) image.ptr->append(r.Encode().begin(), r.Encode().end());
    image.dat = dat_;
    image.idx = idx_;
    return image;
  }

  // The image's files in dir (a prefix ending in '/'); a missing one is not written.
  void WriteTo(const std::string& dir, const ConferenceImage& image) const {
    if (image.ptr) tw::testing::WriteFileBytes(BaseFileName(dir, conference_, BaseFile::kPtr), *image.ptr);
    if (image.dat) tw::testing::WriteFileBytes(BaseFileName(dir, conference_, BaseFile::kDat), *image.dat);
    if (image.idx) tw::testing::WriteFileBytes(BaseFileName(dir, conference_, BaseFile::kIdx), *image.idx);
  }
  void WriteTo(const std::string& dir) const { WriteTo(dir, Image()); }

 private:
  PointerRecord NextRecord(const BaseMessage& m) {
    const uint32_t number = ptr_.empty() ? 1 : ptr_.back().U32(ptr::kNumber) + 1;
    return tw::testing::AppendBoardMessage(dat_, m, conference_, number);
  }

  int conference_;
  std::vector<PointerRecord> ptr_;
  std::string dat_;
  std::string idx_;
};

// Damage to a file's bytes.
inline void SetByte(std::string& file, size_t at, uint8_t value) { file.at(at) = static_cast<char>(value); }
inline void SetU16(std::string& file, size_t at, uint16_t value) {
  SetByte(file, at, static_cast<uint8_t>(value));
  SetByte(file, at + 1, static_cast<uint8_t>(value >> 8));
}
inline void SetU32(std::string& file, size_t at, uint32_t value) {
  SetU16(file, at, static_cast<uint16_t>(value));
  SetU16(file, at + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace tw::base::testing
