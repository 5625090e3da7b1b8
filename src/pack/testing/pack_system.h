#pragma once
// A scratch system for the packer's tests: a netmail directory that the
// test fills with stored messages the way the scanner leaves them, an
// outbound directory, a directory of files to attach, a log and a
// TWTS.CFG. The packer runs in this process on the fake platform, or as
// the real build/bin/twpack; tests read back the bytes it left.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "common/msgfile/stored_message.h"
#include "common/packet/packet_reader.h"
#include "common/testing/fake_platform.h"
#include "common/testing/log_lines.h"
#include "common/testing/program_run.h"
#include "pack/pack_run.h"

namespace tw::pack::testing {

// A stored message as the scanner writes one for the mailer: local, not
// sent, from the primary 1:2/4 to 1:2/3.
struct Stored {
  std::string from = "Jane Doe";
  std::string to = "Bob Bee";
  std::string subject = "Meeting";
  std::string date = "07 Mar 26  13:58:00";
  FtnAddress dest{1, 2, 3, 0};
  FtnAddress orig{1, 2, 4, 0};
  uint16_t attribute = MSGATTR_LOCAL;
  std::string text = "Hello Bob.\rSecond line.\r";  // the zero byte follows
};

// One packet read back with the suite's packet reader.
struct ReadBack {
  PacketHeader header;
  PacketAddresses addresses;
  std::vector<PackedMessage> messages;
  bool ended = false;  // read to its zero word, which are the file's last two bytes
};

class PackSystem {
 public:
  PackSystem() {
    for (const char* d : {"work", "net", "out", "files"}) std::filesystem::create_directory(dir_ / d);
  }

  std::string Path(const std::string& name) const { return dir_ / name; }

  // Primary 1:2/4 with the aka 2:250/9, a hub 1:2/3 (whose source address
  // is the aka 1:2/44) or the hubs given, and the directories of the system.
  static constexpr const char* kHub = "HUB HUB1 1:2/3 N F 1:2/44\n";
  std::string Config(const std::string& extra = "", const std::string& hubs = kHub) const {
    return "VERSION 4.0\n"
           "Primary 1:2/4\n"
           "Aka 2:250/9\n"
           "Aka 1:2/44\n"
           "Sysop Joe Sysop\n"
           "Netmail " + Path("net/") + "\n"
           "Outbound " + Path("out/") + "\n"
           "LOGFILE " + Path("pack.log") + "\n"
           "MAILER BinkleyTerm\n" + hubs + extra;
  }
  void WriteConfig(const std::string& text) const { tw::testing::WriteFileBytes(Path("work/twts.cfg"), text); }

  // n.MSG in the netmail directory.
  std::string Store(int number, const Stored& m) const {
    StoredMessageHeader h;
    h.from = m.from;
    h.to = m.to;
    h.subject = m.subject;
    h.date = m.date;
    SetStoredAddresses(h, m.dest, m.orig);
    h.attribute = m.attribute;
    auto head = EncodeStoredHeader(h);
    std::string bytes(head.begin(), head.end());
    bytes += m.text;
    bytes.push_back('\0');
    std::string path = Net(number);
    tw::testing::WriteFileBytes(path, bytes);
    return path;
  }
  std::string Net(int number) const { return Path("net/" + std::to_string(number) + ".MSG"); }

  // The packer in this process, with -C and args.
  int RunHere(const std::vector<std::string>& args = {}) {
    Runtime rt(platform_, kLogTag);
    std::vector<std::string> all = {"twpack", "-C" + Path("work/twts.cfg")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& a : all) argv.push_back(a.c_str());
    return RunPack(rt, static_cast<int>(argv.size()), argv.data());
  }

  // build/bin/twpack in work/ with args; its exit code.
  int RunProgram(const std::vector<std::string>& args) const {
    return tw::testing::FinishProgram(tw::testing::StartProgram(std::string(TW_BIN_DIR) + "/twpack", args, Path("work")))
        .exitCode;
  }

  // The log lines without date, time and tag: "* Start, ...".
  std::vector<std::string> LogLines() const { return tw::testing::LogLinesOf(Bytes("pack.log")); }
  bool Logged(const std::string& line) const { return tw::testing::HasLogLine(Bytes("pack.log"), line); }

  // Every file below dir (relative paths, sorted).
  std::vector<std::string> Files(const std::string& dir) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Path(dir))) {
      if (e.is_regular_file()) names.push_back(std::filesystem::relative(e.path(), Path(dir)).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  std::string Bytes(const std::string& name) const {
    return Exists(name) ? tw::testing::ReadFileBytes(Path(name)) : std::string();
  }

  // The packet at name, read with the suite's packet reader; a test fails
  // when it does not read as a whole packet.
  ReadBack Packet(const std::string& name) {
    ReadBack r;
    Runtime rt(platform_, "TEST");
    Result<File> file = platform_.Open(Path(name), OpenMode::kRead);
    EXPECT_TRUE(file.ok()) << name;
    if (!file.ok()) return r;
    std::array<uint8_t, kPacketBufferSize> block{};
    PacketReader reader(rt, *file, block);
    EXPECT_TRUE(reader.ReadPacketHeader(r.header)) << name;
    r.addresses = DecodePacketAddresses(r.header, 1);
    for (;;) {
      PackedMessage m;
      PacketReader::Next next = reader.ReadMessageHeader(m);
      if (next == PacketReader::Next::kEnd) break;
      EXPECT_EQ(next, PacketReader::Next::kMessage) << name;
      if (next != PacketReader::Next::kMessage) return r;
      EXPECT_TRUE(reader.ReadMessageText(m.text)) << name;
      r.messages.push_back(m);
    }
    size_t size = kPacketHeaderSize + kPacketEndWord.size();
    for (const PackedMessage& m : r.messages) size += EncodePackedMessage(m).size();
    std::string bytes = Bytes(name);
    r.ended = bytes.size() == size && bytes.substr(bytes.size() - 2) == std::string(2, '\0');
    return r;
  }

  tw::testing::FakePlatform& platform() { return platform_; }

 private:
  tw::testing::ScratchDir dir_;
  tw::testing::FakePlatform platform_;
};

}  // namespace tw::pack::testing
