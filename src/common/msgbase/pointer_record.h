#pragma once
// One 256-byte record of a conference's pointer file TWMSGnn.PTR.
//
// The record keeps its whole image, so bytes that the suite does not
// interpret (filler behind texts, reserved bytes) survive a decode and
// encode unchanged. Fields are read and written through accessors at their
// fixed offsets; all numbers are little-endian.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tw {

inline constexpr size_t kPointerRecordSize = 256;

// Offsets of the fields.
namespace ptr {
inline constexpr size_t kDate = 0;        // 1 + 17, "MM-DD-YY HH:MM:SS"
inline constexpr size_t kFrom = 18;       // 1 + 30
inline constexpr size_t kTo = 49;         // 1 + 30
inline constexpr size_t kTo2 = 80;        // 1 + 30
inline constexpr size_t kSubject = 111;   // 1 + 40
inline constexpr size_t kNetmail = 152;
inline constexpr size_t kSent = 153;
inline constexpr size_t kKillSent = 154;  // bit 0
inline constexpr size_t kZeroed = 155;    // 2 bytes, written as zero
inline constexpr size_t kZeroedWidth = 2;
inline constexpr size_t kPrivate = 157;
inline constexpr size_t kNoExport = 158;  // not 0: the scanner leaves the record alone
inline constexpr size_t kSeed = 159;
inline constexpr size_t kFirstBlock = 160;
inline constexpr size_t kBlockCount = 162;
inline constexpr size_t kConference = 164;
inline constexpr size_t kNumber = 166;
inline constexpr size_t kNumber2 = 170;
inline constexpr size_t kReserved = 174;  // 82 bytes
inline constexpr size_t kDateWidth = 17;
inline constexpr size_t kNameWidth = 30;
inline constexpr size_t kSubjectWidth = 40;
}  // namespace ptr

class PointerRecord {
 public:
  PointerRecord() { bytes_.fill(0); }
  static PointerRecord Decode(std::span<const uint8_t, kPointerRecordSize> bytes);
  const std::array<uint8_t, kPointerRecordSize>& Encode() const { return bytes_; }
  std::array<uint8_t, kPointerRecordSize>& bytes() { return bytes_; }

  // A length-prefixed text; the length byte is trusted only up to width
  // (and never past the record), so a damaged record reads as a short text.
  std::string Text(size_t offset, size_t width) const;
  // Writes length (text cut to width), the characters and, when shorter
  // than width, one zero byte behind; the rest of the field is kept.
  void SetText(size_t offset, size_t width, std::string_view text);

  std::string date() const { return Text(ptr::kDate, ptr::kDateWidth); }
  std::string fromName() const { return Text(ptr::kFrom, ptr::kNameWidth); }
  std::string toName() const { return Text(ptr::kTo, ptr::kNameWidth); }
  std::string subject() const { return Text(ptr::kSubject, ptr::kSubjectWidth); }

  // Numbers at offset; an offset whose bytes would leave the record is a
  // programming error and throws std::out_of_range.
  uint8_t Byte(size_t offset) const { return bytes_.at(offset); }
  void SetByte(size_t offset, uint8_t value) { bytes_.at(offset) = value; }
  uint16_t U16(size_t offset) const;
  void SetU16(size_t offset, uint16_t value);
  uint32_t U32(size_t offset) const;
  void SetU32(size_t offset, uint32_t value);

  bool netmail() const { return bytes_[ptr::kNetmail] != 0; }
  bool sent() const { return bytes_[ptr::kSent] != 0; }
  uint16_t firstBlock() const { return U16(ptr::kFirstBlock); }
  uint16_t blockCount() const { return U16(ptr::kBlockCount); }
  int16_t conference() const { return static_cast<int16_t>(U16(ptr::kConference)); }
  int32_t number() const { return static_cast<int32_t>(U32(ptr::kNumber)); }

 private:
  // width, cut so that a field at offset ends inside the record.
  static size_t FieldWidth(size_t offset, size_t width);

  std::array<uint8_t, kPointerRecordSize> bytes_;
};

}  // namespace tw
