#pragma once
// A scanner run for the tests of the send phase: a fake platform, a
// configuration whose directories lie in a scratch directory, the log in a
// file there, and hubs with open packets written through the packet codec
// as the packet writer leaves them (header and messages, no end word yet).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/log/log.h"
#include "common/packet/packed_message.h"
#include "common/packet/packet_header.h"
#include "common/runtime.h"
#include "common/text/format.h"
#include "common/testing/fake_platform.h"
#include "scan/scan_run.h"

namespace tw::scan::testing {

using tw::testing::FakePlatform;
using tw::testing::ReadFileBytes;
using tw::testing::ScratchDir;
using tw::testing::WriteFileBytes;

inline std::string AsString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The bytes a packet from source to hub holds, with one message per text.
inline std::string PacketBytes(const FtnAddress& source, const FtnAddress& hub,
                               const std::vector<std::string>& texts, bool withEnd) {
  PacketHeader h;
  h.origNode = static_cast<uint16_t>(source.node);
  h.destNode = static_cast<uint16_t>(hub.node);
  h.origNet = static_cast<uint16_t>(source.net);
  h.destNet = static_cast<uint16_t>(hub.net);
  h.origZone1 = h.origZone = static_cast<uint16_t>(source.zone);
  h.destZone1 = h.destZone = static_cast<uint16_t>(hub.zone);
  h.origPoint = static_cast<uint16_t>(source.point);
  h.destPoint = static_cast<uint16_t>(hub.point);
  h.capabilitySwapped = 0x0100;
  h.capability = 0x0001;
  h.productLow = 0x70;
  h.revisionMajor = 2;
  auto head = EncodePacketHeader(h);
  std::string bytes(head.begin(), head.end());
  for (const std::string& text : texts) {
    PackedMessage m;
    m.origNode = h.origNode;
    m.destNode = h.destNode;
    m.origNet = h.origNet;
    m.destNet = h.destNet;
    m.date = "07 Mar 26  14:03:09";
    m.to = "All";
    m.from = "Sysop";
    m.subject = "Test";
    m.text = text;
    bytes += AsString(EncodePackedMessage(m));
  }
  if (withEnd) bytes += std::string(2, '\0');
  return bytes;
}

class SendTest : public ::testing::Test {
 protected:
  SendTest() {
    std::filesystem::create_directory(dir / "out");
    std::filesystem::create_directory(dir / "work");
    std::filesystem::create_directory(dir / "netmail");
    Config& cfg = rt.cfg;
    cfg.addresses[0] = FtnAddress{1, 100, 1, 0};
    cfg.outboundDir = dir / "out/";
    cfg.netmailDir = dir / "netmail/";
    cfg.mailerName = "BinkleyTerm";
    run.workDir = dir / "work/";
    OpenLogFile(rt, dir / "twts.log");
    // Saturday 7 March 2026, 14:03:09.
    platform.now = LocalTime{2026, 3, 7, 14, 3, 9, 6};
  }

  // Adds a hub and gives it an open packet with one message per text.
  int AddHub(FtnAddress address, char arcTyp, char flavour,
             std::vector<std::string> texts = {"Hello\r"}) {
    int i = rt.cfg.hubCount++;
    HubEntry& hub = rt.cfg.hubs[i];
    hub.HubAdd = address;
    hub.YourAdd = rt.cfg.addresses[0];
    hub.ArcTyp = arcTyp;
    hub.MailTy = flavour;
    if (!texts.empty()) GivePacket(i, texts);
    return i;
  }

  void GivePacket(int i, const std::vector<std::string>& texts) {
    const HubEntry& hub = rt.cfg.hubs[i];
    HubPacket& p = run.packets[i];
    p.name = tw::Format("1403%02d%02d.PKT", 9, i);
    p.path = run.workDir + p.name;
    std::string bytes = PacketBytes(hub.YourAdd, hub.HubAdd, texts, false);
    WriteFileBytes(p.path, bytes);
    auto file = platform.Open(p.path, OpenMode::kReadWrite);
    ASSERT_TRUE(file.ok());
    p.file = std::move(*file);
    p.size = bytes.size();
    p.open = true;
  }

  // The packet as the mailer should get it.
  std::string FinishedPacket(int i, const std::vector<std::string>& texts = {"Hello\r"}) {
    const HubEntry& hub = rt.cfg.hubs[i];
    return PacketBytes(hub.YourAdd, hub.HubAdd, texts, true);
  }

  std::string Log() { return ReadFileBytes(dir / "twts.log"); }
  std::string Console() { return platform.fakeConsole.text; }
  bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  std::string Out(const std::string& name) { return dir / ("out/" + name); }

  FakePlatform platform;
  ScratchDir dir;
  Runtime rt{platform, kLogTag};
  ScanRun run{rt};
};

// What a command printed on its standard output (the archivers' own
// listings, to check bundles independently of the code under test).
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

}  // namespace tw::scan::testing
