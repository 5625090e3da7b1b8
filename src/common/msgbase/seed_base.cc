// A new conference with one seed message, for a base the board has not
// made yet.

#include <string_view>

#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"

namespace tw {
namespace {

constexpr std::string_view kSeedDate = "07-21-92 22:22:22";
constexpr std::string_view kSeedFrom = " Version 2.00 ";
constexpr std::string_view kSeedSubject = "Seed Message";

PointerRecord SeedRecord(const Runtime& rt, int conference) {
  PointerRecord record;
  record.SetText(ptr::kDate, ptr::kDateWidth, kSeedDate);
  record.SetText(ptr::kFrom, ptr::kNameWidth, kSeedFrom);
  record.SetText(ptr::kTo, ptr::kNameWidth, rt.cfg.sysopName);
  record.SetText(ptr::kSubject, ptr::kSubjectWidth, kSeedSubject);
  record.SetByte(ptr::kNetmail, 0);
  record.SetByte(ptr::kSent, 1);
  record.SetByte(ptr::kSeed, 1);
  record.SetU16(ptr::kFirstBlock, 0);
  record.SetU16(ptr::kBlockCount, 1);
  record.SetU16(ptr::kConference, static_cast<uint16_t>(conference));
  record.SetU32(ptr::kNumber, 1);
  record.SetU32(ptr::kNumber2, 1);
  return record;
}

// Creates (or empties) path and writes data. False when either fails.
bool WriteNewFile(Runtime& rt, const std::string& path, std::span<const uint8_t> data) {
  auto file = rt.platform.Open(path, OpenMode::kCreate);
  return file.ok() && rt.platform.WriteAt(*file, 0, data).ok();
}

}  // namespace

int CreateSeedBase(Runtime& rt, int conference) {
  PointerRecord record = SeedRecord(rt, conference);
  if (!WriteNewFile(rt, BaseFileName(rt.cfg.messageDir, conference, BaseFile::kPtr), record.Encode())) {
    return -1;
  }
  std::string text(3, static_cast<char>(kLineEnd));
  text += kSeedSubject;
  text.append(3, static_cast<char>(kLineEnd));
  auto block = EncodeBlock(text, static_cast<uint8_t>(text.size()));
  if (!WriteNewFile(rt, BaseFileName(rt.cfg.messageDir, conference, BaseFile::kDat), block)) return -1;
  return 0;
}

int CreateEmptyIndex(Runtime& rt, int conference) {
  Result<File> made = rt.platform.Open(BaseFileName(rt.cfg.messageDir, conference, BaseFile::kIdx), OpenMode::kCreateNew);
  if (made.ok() || made.err() == EEXIST) return 0;
  return made.err();
}

}  // namespace tw
