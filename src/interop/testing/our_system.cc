#include "interop/testing/our_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "common/msgbase/index_entry.h"
#include "common/msgbase/pointer_record.h"
#include "common/runtime.h"
#include "common/testing/fake_platform.h"

namespace tw::interop {

namespace {

std::string Existing(const std::string& path) {
  return std::filesystem::exists(path) ? tw::testing::ReadFileBytes(path) : std::string();
}

}  // namespace

OurSystem::OurSystem(std::string root, std::string address) : root_(std::move(root)), address_(std::move(address)) {
  for (const char* d : {"work", "base", "in", "out", "net"}) std::filesystem::create_directories(root_ + d);
}

void OurSystem::WriteConfig(const std::string& lines) const {
  tw::testing::WriteFileBytes(Dir("work/TWTS.CFG"),
                              "VERSION 4.0\n"
                              "Primary " + address_ + "\n"
                              "Sysop Joe Sysop\n"
                              "Tarnwick " + Dir("base/") + "\n"
                              "Netmail " + Dir("net/") + "\n"
                              "Outbound " + Dir("out/") + "\n"
                              "Inbound " + Dir("in/") + "\n"
                              "LOGFILE " + Dir("tw.log") + "\n"
                              "MAILER BinkleyTerm\n"
                              "Origin 0 Tarnwick Test Board\n" + lines);
}

void OurSystem::Seed(int conference) {
  tw::testing::FakePlatform platform;
  Runtime rt(platform, "TEST");
  rt.cfg.messageDir = Dir("base/");
  rt.cfg.sysopName = "Joe Sysop";
  ASSERT_EQ(CreateSeedBase(rt, conference), 0);
  tw::testing::WriteFileBytes(BaseFileName(Dir("base/"), conference, BaseFile::kIdx), "");
}

int32_t OurSystem::Post(int conference, const BoardPost& m) const {
  const std::string datPath = BaseFileName(Dir("base/"), conference, BaseFile::kDat);
  const std::string ptrPath = BaseFileName(Dir("base/"), conference, BaseFile::kPtr);
  std::string dat = Existing(datPath);
  std::string ptr = Existing(ptrPath);
  const auto first = static_cast<uint16_t>(dat.size() / kBlockSize);
  uint16_t blocks = 0;
  for (size_t at = 0; at < m.text.size() || blocks == 0; at += kBlockText) {
    std::string_view piece = std::string_view(m.text).substr(std::min(at, m.text.size()), kBlockText);
    auto block = EncodeBlock(piece, static_cast<uint8_t>(piece.size()));
    dat.append(reinterpret_cast<const char*>(block.data()), block.size());
    ++blocks;
  }
  int32_t number = 1;
  if (ptr.size() >= kPointerRecordSize) {
    auto last = PointerRecord::Decode(std::span<const uint8_t, kPointerRecordSize>(
        reinterpret_cast<const uint8_t*>(ptr.data()) + (ptr.size() / kPointerRecordSize - 1) * kPointerRecordSize,
        kPointerRecordSize));
    number = last.number() + 1;
  }
  PointerRecord r;
  r.SetText(ptr::kDate, ptr::kDateWidth, m.date);
  r.SetText(ptr::kFrom, ptr::kNameWidth, m.from);
  r.SetText(ptr::kTo, ptr::kNameWidth, m.to);
  r.SetText(ptr::kTo2, ptr::kNameWidth, m.to);
  r.SetText(ptr::kSubject, ptr::kSubjectWidth, m.subject);
  r.SetByte(ptr::kNetmail, 1);
  r.SetByte(ptr::kSent, 0);
  r.SetByte(ptr::kPrivate, m.isPrivate ? 1 : 0);
  r.SetU16(ptr::kFirstBlock, first);
  r.SetU16(ptr::kBlockCount, blocks);
  r.SetU16(ptr::kConference, static_cast<uint16_t>(conference));
  r.SetU32(ptr::kNumber, static_cast<uint32_t>(number));
  r.SetU32(ptr::kNumber2, static_cast<uint32_t>(number));
  ptr.append(reinterpret_cast<const char*>(r.Encode().data()), kPointerRecordSize);
  const std::string idxPath = BaseFileName(Dir("base/"), conference, BaseFile::kIdx);
  auto entry = EncodeIndexEntry(IndexEntryFor(r));
  std::string idx = Existing(idxPath) + std::string(reinterpret_cast<const char*>(entry.data()), entry.size());
  tw::testing::WriteFileBytes(datPath, dat);
  tw::testing::WriteFileBytes(ptrPath, ptr);
  tw::testing::WriteFileBytes(idxPath, idx);
  return number;
}

ProgramResult OurSystem::Run(const std::string& program, const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {std::string(TW_BIN_DIR) + "/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, Dir("work"), 60);
}

std::string OurSystem::Log() const { return Existing(Dir("tw.log")); }

std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<StoredFile> ReadStoredFiles(const std::string& dir) {
  std::vector<std::pair<long, StoredFile>> found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name.size() < 5) continue;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".msg") continue;
    std::string bytes = tw::testing::ReadFileBytes(e.path().string());
    if (bytes.size() < kStoredHeaderSize) {
      ADD_FAILURE() << name << " is shorter than a stored message's header";
      continue;
    }
    StoredFile f;
    f.name = name;
    f.header = DecodeStoredHeader(
        std::span<const uint8_t, kStoredHeaderSize>(reinterpret_cast<const uint8_t*>(bytes.data()), kStoredHeaderSize));
    f.text = bytes.substr(kStoredHeaderSize);
    found.emplace_back(std::strtol(name.c_str(), nullptr, 10), f);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<StoredFile> files;
  for (auto& [number, f] : found) files.push_back(std::move(f));
  return files;
}

std::string StoredBytes(const StoredMessageHeader& header, const std::string& text) {
  auto bytes = EncodeStoredHeader(header);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()) + text;
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\0') break;
    if (c == '\n') continue;
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace tw::interop
