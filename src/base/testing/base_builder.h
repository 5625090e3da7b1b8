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
#include "common/testing/fake_platform.h"

namespace tw::base::testing {

struct BaseMessage {
  std::string date = "03-07-26 13:58:00";
  std::string from = "Jane Doe";
  std::string to = "All";
  std::string subject = "Hello";
  std::string text = "Hello there.\x01" "Second line.\x01";  // line ends 01h
  bool netmail = true;
  bool sent = false;
  bool isPrivate = false;
  bool killSent = false;
};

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
    const auto first = static_cast<uint16_t>(dat_.size() / kBlockSize);
    uint16_t blocks = 0;
    for (size_t at = 0; at < m.text.size() || blocks == 0; at += kBlockText) {
      std::string_view piece = std::string_view(m.text).substr(std::min(at, m.text.size()), kBlockText);
      auto block = EncodeBlock(piece, static_cast<uint8_t>(piece.size()));
      dat_.append(block.begin(), block.end());
      ++blocks;
    }
    const uint32_t number = ptr_.empty() ? 1 : ptr_.back().U32(ptr::kNumber) + 1;
    PointerRecord r;
    r.SetText(ptr::kDate, ptr::kDateWidth, m.date);
    r.SetText(ptr::kFrom, ptr::kNameWidth, m.from);
    r.SetText(ptr::kTo, ptr::kNameWidth, m.to);
    r.SetText(ptr::kTo2, ptr::kNameWidth, m.to);
    r.SetText(ptr::kSubject, ptr::kSubjectWidth, m.subject);
    r.SetByte(ptr::kNetmail, m.netmail ? 1 : 0);
    r.SetByte(ptr::kSent, m.sent ? 1 : 0);
    r.SetByte(ptr::kKillSent, m.killSent ? 1 : 0);
    r.SetByte(ptr::kPrivate, m.isPrivate ? 1 : 0);
    r.SetU16(ptr::kFirstBlock, first);
    r.SetU16(ptr::kBlockCount, blocks);
    r.SetU16(ptr::kConference, static_cast<uint16_t>(conference_));
    r.SetU32(ptr::kNumber, number);
    r.SetU32(ptr::kNumber2, number);
    return r;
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
