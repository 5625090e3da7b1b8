#include "interop/testing/kill_tally.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "common/packet/packet_reader.h"
#include "common/runtime.h"
#include "common/testing/fake_platform.h"
#include "common/text/format.h"
#include "interop/testing/process.h"

namespace tw::interop {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMarkStart = "Kill-mark #";
constexpr size_t kMarkDigits = 6;
constexpr size_t kExamplesShown = 6;

bool IsZip(const std::string& path) { return tw::testing::ReadFileBytes(path).rfind("PK\x03\x04", 0) == 0; }

// A directory of its own under scratchDir for one bundle's contents.
std::string FreshDirectory(const std::string& scratchDir) {
  fs::create_directories(scratchDir);
  for (int n = 0;; ++n) {
    std::string dir = scratchDir + "/unpacked-" + std::to_string(n);
    if (fs::create_directory(dir)) return dir;
  }
}

// Unpacks a ZIP bundle with the system's unzip, as the tosser does: every
// member, without the directories stored in the archive. "" on success,
// else why not.
std::string Unzip(const std::string& path, const std::string& dir) {
  ProgramResult r = RunProgram({"unzip", "-o", "-j", "-qq", path, "-d", dir}, dir, 60);
  if (r.exitCode != 0) return "unzip " + path + " ended with " + std::to_string(r.exitCode) + ": " + r.output;
  return "";
}

std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void ReadPacket(const std::string& path, MailFileContents& out) {
  tw::testing::FakePlatform platform;
  Runtime rt(platform, "KILL");
  Result<File> file = platform.Open(path, OpenMode::kRead);
  if (!file.ok()) {
    out.faults.push_back(path + " cannot be opened");
    return;
  }
  std::vector<uint8_t> block(kPacketBufferSize);
  PacketReader reader(rt, *file, block);
  PacketHeader header;
  if (!reader.ReadPacketHeader(header)) {
    out.faults.push_back(path + " is shorter than a packet header");
    return;
  }
  for (;;) {
    PackedMessage msg;
    PacketReader::Next next = reader.ReadMessageHeader(msg);
    if (next == PacketReader::Next::kEnd) return;
    std::string text;
    if (next == PacketReader::Next::kDamaged || !reader.ReadMessageText(text)) {
      out.faults.push_back(path + " is damaged behind message " + std::to_string(out.ids.size() + 1));
      return;
    }
    std::vector<int> marks = KillMarksIn(text);
    out.ids.push_back(marks.empty() ? -1 : marks.front());
  }
}

}  // namespace

std::string KillMark(int id) { return Format("Kill-mark #%06d.", id); }

std::vector<int> KillMarksIn(std::string_view bytes) {
  std::vector<int> ids;
  for (size_t at = bytes.find(kMarkStart); at != std::string_view::npos; at = bytes.find(kMarkStart, at + 1)) {
    size_t digits = at + kMarkStart.size();
    if (digits + kMarkDigits > bytes.size()) break;
    int id = 0;
    bool number = true;
    for (size_t i = 0; i < kMarkDigits; ++i) {
      char c = bytes[digits + i];
      if (c < '0' || c > '9') number = false;
      id = id * 10 + (c - '0');
    }
    if (number) ids.push_back(id);
  }
  return ids;
}

MailFileContents ReadMailFile(const std::string& path, const std::string& scratchDir) {
  MailFileContents out;
  if (!IsZip(path)) {
    ReadPacket(path, out);
    return out;
  }
  const std::string dir = FreshDirectory(scratchDir);
  std::string failed = Unzip(path, dir);
  if (!failed.empty()) out.faults.push_back(failed);
  for (const std::string& member : FilesUnder(dir)) ReadPacket(member, out);
  fs::remove_all(dir);
  return out;
}

std::vector<int> KillMarksInTree(const std::string& path, const std::string& scratchDir) {
  std::vector<int> ids;
  std::vector<std::string> files = fs::is_directory(path) ? FilesUnder(path) : std::vector<std::string>{path};
  for (const std::string& f : files) {
    if (IsZip(f)) {
      const std::string dir = FreshDirectory(scratchDir);
      Unzip(f, dir);
      for (int id : KillMarksInTree(dir, scratchDir)) ids.push_back(id);
      fs::remove_all(dir);
      continue;
    }
    for (int id : KillMarksIn(tw::testing::ReadFileBytes(f))) ids.push_back(id);
  }
  return ids;
}

std::string KillTally::Line() const {
  return Format("%s: %d kills, %d messages, %d lost, %d doubled, %d stranded", program.c_str(), kills, messages,
                lost, doubled, stranded);
}

std::string KillTally::Report() const {
  std::string text = Format("Killed %d times, %s lost %d, doubled %d and stranded %d of %d messages\n", kills,
                            program.c_str(), lost, doubled, stranded, messages);
  for (const std::string& f : faults) text += "  fault: " + f + "\n";
  static constexpr const char* kHeadings[kKinds] = {"lost", "doubled", "stranded", "files left"};
  for (int kind = 0; kind < kKinds; ++kind) {
    const std::vector<std::string>& lines = examples[static_cast<size_t>(kind)];
    if (lines.empty()) continue;
    text += std::string("  ") + kHeadings[kind] + ":\n";
    for (size_t i = 0; i < lines.size() && i < kExamplesShown; ++i) text += "    " + lines[i] + "\n";
    if (lines.size() > kExamplesShown) {
      text += "    ... and " + std::to_string(lines.size() - kExamplesShown) + " more\n";
    }
  }
  return text;
}

}  // namespace tw::interop
