#include "common/testing/board_post.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "common/msgbase/index_entry.h"
#include "common/testing/fake_platform.h"

namespace tw::testing {
namespace {

std::string Existing(const std::string& path) {
  return std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
}

}  // namespace

PointerRecord AppendBoardMessage(std::string& dat, const BoardMessage& m, int conference, uint32_t number) {
  const auto first = static_cast<uint16_t>(dat.size() / kBlockSize);
  uint16_t blocks = 0;
  for (size_t at = 0; at < m.text.size() || blocks == 0; at += kBlockText) {
    std::string_view piece = std::string_view(m.text).substr(std::min(at, m.text.size()), kBlockText);
    auto block = EncodeBlock(piece, static_cast<uint8_t>(piece.size()));
    dat.append(block.begin(), block.end());
    ++blocks;
  }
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
  r.SetByte(ptr::kNoExport, m.noExport);
  r.SetU16(ptr::kFirstBlock, first);
  r.SetU16(ptr::kBlockCount, blocks);
  r.SetU16(ptr::kConference, static_cast<uint16_t>(conference));
  r.SetU32(ptr::kNumber, number);
  r.SetU32(ptr::kNumber2, number);
  return r;
}

int32_t PostAsTheBoard(const std::string& messageDir, int conference, const BoardMessage& m, BoardIndex index) {
  const std::string datPath = BaseFileName(messageDir, conference, BaseFile::kDat);
  const std::string ptrPath = BaseFileName(messageDir, conference, BaseFile::kPtr);
  std::string dat = Existing(datPath);
  std::string ptr = Existing(ptrPath);
  int32_t number = 1;
  if (ptr.size() >= kPointerRecordSize) {
    size_t last = (ptr.size() / kPointerRecordSize - 1) * kPointerRecordSize;
    number = PointerRecord::Decode(std::span<const uint8_t, kPointerRecordSize>(
                                       reinterpret_cast<const uint8_t*>(ptr.data()) + last, kPointerRecordSize))
                 .number() +
             1;
  }
  PointerRecord r = AppendBoardMessage(dat, m, conference, static_cast<uint32_t>(number));
  ptr.append(r.Encode().begin(), r.Encode().end());
  WriteFileBytes(datPath, dat);
  WriteFileBytes(ptrPath, ptr);
  if (index == BoardIndex::kAppended) {
    const std::string idxPath = BaseFileName(messageDir, conference, BaseFile::kIdx);
    auto entry = EncodeIndexEntry(IndexEntryFor(r));
    std::string idx = Existing(idxPath);
    idx.append(entry.begin(), entry.end());
    WriteFileBytes(idxPath, idx);
  }
  return number;
}

}  // namespace tw::testing
