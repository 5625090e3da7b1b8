#pragma once
// One packet's bytes through TossPacket into a scratch system, for the
// fuzzer and for the test that replays its corpus. Each call starts from
// the same fresh base, so an input means the same thing every time.

#include <filesystem>
#include <span>
#include <string>

#include "common/msgbase/base_files.h"
#include "common/testing/fake_platform.h"
#include "toss/toss_steps.h"

namespace tw::toss::testing {

class PacketFuzzSystem {
 public:
  static constexpr int kConferences[] = {1, 3, 4, 5, 9};
  static constexpr int kBadmsgPlace = 2;

  PacketFuzzSystem() : rt_(platform_, kLogTag) {
    std::filesystem::create_directory(dir_ / "dual");
    std::filesystem::create_directory(dir_ / "msg");
    Config& cfg = rt_.cfg;
    cfg.addresses[0] = FtnAddress{1, 2, 4, 0};
    cfg.messageDir = dir_.path();
    cfg.sysopName = "Joe Sysop";
    cfg.aliasName = "Joe";
    cfg.sharingEnabled = true;
    cfg.lockRetries = 1;
    cfg.hubCount = 1;
    cfg.hubs[0].HubAdd = FtnAddress{1, 2, 3, 0};
    AddArea(AREA_NETMAIL | AREA_STYLE_TW, 9, 0, "1:2/4.0");
    AddArea(AREA_STYLE_TW, 1, 1, "TEST");
    AddArea(AREA_NETMAIL | AREA_STYLE_TW, 3, 0, "BADMSG");
    AddArea(AREA_STYLE_TW, 4, 4, "DUPLICATES");
    AddArea(AREA_STYLE_TW | AREA_STYLE_MSG, 5, 5, "DUAL", dir_ / "dual/");
    AddArea(AREA_STYLE_MSG, -1, 6, "MSGONLY", dir_ / "msg/");
  }

  // Tosses bytes as the packet in.pkt of a fresh system. Returns the
  // packet's fate: 0 tossed and deleted, 1 renamed, 2 left in place.
  int Toss(std::span<const uint8_t> bytes) {
    Reset();
    const std::string packet = dir_ / "in.pkt";
    tw::testing::WriteFileBytes(packet, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    TossRun run(rt_);
    run.badmsgPosition = kBadmsgPlace;
    try {
      TossPacket(run, packet);
      CommitBatch(run);
    } catch (const ProgramExit&) {
    }
    if (run.dupe.file.is_open()) FlushDupeFile(run);
    CloseMessageBase(run);
    platform_.fakeConsole.text.clear();
    if (!platform_.Exists(packet)) return platform_.Exists(dir_ / "in.BA0") ? 1 : 0;
    return 2;
  }

  const std::string& dir() const { return dir_.path(); }

 private:
  void AddArea(uint16_t areatype, int conference, int duptag, const std::string& tag,
               const std::string& msgDirectory = "") {
    AreaEntry& a = rt_.cfg.areas[rt_.cfg.areaCount++];
    a.areatype = areatype;
    a.conference = static_cast<int16_t>(conference);
    a.duptag = static_cast<int16_t>(duptag);
    a.tag = tag;
    a.msgDirectory = msgDirectory;
  }

  void Reset() {
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove_all(e.path());
    std::filesystem::create_directory(dir_ / "dual");
    std::filesystem::create_directory(dir_ / "msg");
    for (int c : kConferences) {
      CreateSeedBase(rt_, c);
      tw::testing::WriteFileBytes(BaseFileName(dir_.path(), c, BaseFile::kIdx), "");
    }
  }

  tw::testing::ScratchDir dir_;
  tw::testing::FakePlatform platform_;
  Runtime rt_;
};

// The fuzzer's entry: the same system for every input of the process.
inline int TossPacketBytes(std::span<const uint8_t> bytes) {
  static PacketFuzzSystem system;
  return system.Toss(bytes);
}

}  // namespace tw::toss::testing
