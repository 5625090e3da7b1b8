#pragma once
// Any bytes as the duplicate-check file CHECK01.DUP and its wide-value
// file CHECK01.DUW of a scratch system, which then tosses one fixed packet
// through TossPacket: for the fuzzer and for the test that replays its
// corpus. Each call starts from the same fresh base.
//
// The input:
//   byte 0     flags: bit 0 sets the wide-value file's ring check to that
//              of the duplicate file as given, so that its slots are
//              looked at; bit 1 leaves the wide-value file out; bit 2
//              leaves the duplicate file out
//   1..8028    the duplicate-check file (shorter when the input ends sooner)
//   8029..     the wide-value file
//
// The packet: in area TEST (duptag 1) two messages whose 16-bit header
// check values meet, a "Re: " copy of the first and the first again, with
// a message of area OTHER (duptag 2) among them, so that the file is set
// aside, written back and read again.

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>

#include "common/msgbase/base_files.h"
#include "common/msgfile/dupe_file.h"
#include "common/msgfile/dupe_wide.h"
#include "common/testing/fake_platform.h"
#include "common/testing/packet_builder.h"
#include "common/text/format.h"
#include "toss/toss_steps.h"

namespace tw::toss::testing {

class DupeFuzzSystem {
 public:
  static constexpr int kConferences[] = {1, 2, 3, 4, 9};
  static constexpr int kBadmsgPlace = 3;
  static constexpr int kEchoMessages = 5;
  static constexpr uint8_t kFitRing = 1;
  static constexpr uint8_t kNoWideFile = 2;
  static constexpr uint8_t kNoDupeFile = 4;

  DupeFuzzSystem() : rt_(platform_, kLogTag) {
    Config& cfg = rt_.cfg;
    cfg.addresses[0] = FtnAddress{1, 2, 4, 0};
    cfg.messageDir = dir_.path();
    cfg.sysopName = "Joe Sysop";
    cfg.sharingEnabled = true;
    cfg.lockRetries = 1;
    cfg.hubCount = 1;
    cfg.hubs[0].HubAdd = FtnAddress{1, 2, 3, 0};
    AddArea(AREA_NETMAIL | AREA_STYLE_TW, 9, 0, "1:2/4.0");
    AddArea(AREA_STYLE_TW, 1, 1, "TEST");
    AddArea(AREA_STYLE_TW, 2, 2, "OTHER");
    AddArea(AREA_NETMAIL | AREA_STYLE_TW, 3, 0, "BADMSG");
    AddArea(AREA_STYLE_TW, 4, 4, "DUPLICATES");
    packet_ = MakePacket();
  }

  // Seeds the two files from bytes and tosses the packet. Returns the
  // packet's fate: 0 tossed and deleted, 1 renamed, 2 left in place.
  int Toss(std::span<const uint8_t> bytes) {
    Reset();
    const uint8_t flags = bytes.empty() ? 0 : bytes[0];
    if (!bytes.empty()) bytes = bytes.subspan(1);
    std::string dupe(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kDupeFileSize));
    std::string wide;
    if (bytes.size() > kDupeFileSize) {
      wide.assign(reinterpret_cast<const char*>(bytes.data()) + kDupeFileSize, bytes.size() - kDupeFileSize);
    }
    if ((flags & kFitRing) && wide.size() >= kDupeWideHeaderSize) {
      uint64_t check = DupeRingCheck(std::span(reinterpret_cast<const uint8_t*>(dupe.data()), dupe.size()));
      for (int i = 0; i < 8; ++i) wide[8 + i] = static_cast<char>(check >> (8 * i));
    }
    if (!(flags & kNoDupeFile)) tw::testing::WriteFileBytes(DupeFileName(dir_.path(), 1), dupe);
    if (!(flags & kNoWideFile)) tw::testing::WriteFileBytes(DupeWideFileName(dir_.path(), 1), wide);

    const std::string packet = dir_ / "in.pkt";
    tw::testing::WriteFileBytes(packet, packet_);
    TossRun run(rt_);
    run.badmsgPosition = kBadmsgPlace;
    try {
      TossPacket(run, packet);
      CommitBatch(run);
    } catch (const ProgramExit&) {
    }
    FlushDupeFile(run);
    CloseMessageBase(run);
    platform_.fakeConsole.text.clear();
    if (!platform_.Exists(packet)) return platform_.Exists(dir_ / "in.BA0") ? 1 : 0;
    return 2;
  }

  const std::string& dir() const { return dir_.path(); }

 private:
  // The header bytes of a message of the packet with this subject.
  static std::string Header(const std::string& subject) {
    return std::string("07 Mar 26  14:03:09") + "All" + "Sender" + subject;
  }

  static std::string MakePacket() {
    std::string first, second;
    for (int i = 0; i < 200 && second.empty(); ++i) {
      for (int j = i + 1; j < 200 && second.empty(); ++j) {
        std::string a = Format("T%dP%dM%d", i / 100, i / 10 % 10, i % 10);
        std::string b = Format("T%dP%dM%d", j / 100, j / 10 % 10, j % 10);
        if (DupeCheckValue(Header(a)) == DupeCheckValue(Header(b))) first = a, second = b;
      }
    }
    tw::testing::PacketBuilder b;
    b.From("1:2/3").To("1:2/4");
    auto echo = [&](const char* tag, const std::string& subject, const std::string& text) {
      b.Echo(tag, tw::testing::EchoText(text + "\r", "1:2/3")).Subject(subject);
    };
    echo("TEST", first, "First");
    echo("OTHER", "Elsewhere", "Elsewhere");
    echo("TEST", second, "Second");
    echo("TEST", "Re: " + first, "First");
    echo("TEST", first, "First");
    return b.Bytes();
  }

  void AddArea(uint16_t areatype, int conference, int duptag, const std::string& tag) {
    AreaEntry& a = rt_.cfg.areas[rt_.cfg.areaCount++];
    a.areatype = areatype;
    a.conference = static_cast<int16_t>(conference);
    a.duptag = static_cast<int16_t>(duptag);
    a.tag = tag;
  }

  void Reset() {
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove_all(e.path());
    for (int c : kConferences) {
      CreateSeedBase(rt_, c);
      tw::testing::WriteFileBytes(BaseFileName(dir_.path(), c, BaseFile::kIdx), "");
    }
  }

  tw::testing::ScratchDir dir_;
  tw::testing::FakePlatform platform_;
  Runtime rt_;
  std::string packet_;
};

// The fuzzer's entry: the same system for every input of the process.
inline int TossDupeFileBytes(std::span<const uint8_t> bytes) {
  static DupeFuzzSystem system;
  return system.Toss(bytes);
}

}  // namespace tw::toss::testing
