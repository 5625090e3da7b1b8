#include "interop/testing/our_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/msgbase/base_files.h"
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
  return tw::testing::PostAsTheBoard(Dir("base/"), conference, m, tw::testing::BoardIndex::kAppended);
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
