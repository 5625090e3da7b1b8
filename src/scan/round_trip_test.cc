// What TWScan sends, TWToss takes: a packet of ours tossed by our own
// tosser into another system's message base arrives as it was written.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/msgbase/base_files.h"
#include "common/msgbase/data_blocks.h"
#include "scan/testing/scan_system.h"

namespace tw::scan {
namespace {

using testing::BoardMessage;
using testing::ScanSystem;

TEST(RoundTripTest, EchomailTossedByTheHubArrivesWhole) {
  ScanSystem sys;
  sys.WriteConfig(sys.Config());
  BoardMessage m;
  m.from = "Jane Doe";
  m.to = "Bob Far";
  m.subject = "About the meeting";
  m.date = "12-31-25 23:59:58";
  m.text = "First line.\x01" + std::string(60, 'z') + "\x01\x01Last line.\x01";
  sys.Add(1, m);
  ASSERT_EQ(sys.Run({"-Ctwts.cfg"}).exitCode, 0);
  ASSERT_EQ(sys.Names("out"), std::vector<std::string>{"00020003.OUT"});

  // The hub: 1:2/3, taking echo TEST into its conference 1.
  for (const char* d : {"hub", "hub/base", "hub/in"}) std::filesystem::create_directory(sys.Path(d));
  Runtime hub(sys.platform(), "TEST");
  hub.cfg.messageDir = sys.Path("hub/base/");
  for (int c : {1, 3, 4, 9}) {
    ASSERT_EQ(CreateSeedBase(hub, c), 0);
    tw::testing::WriteFileBytes(BaseFileName(hub.cfg.messageDir, c, BaseFile::kIdx), "");
  }
  tw::testing::WriteFileBytes(sys.Path("hub/twts.cfg"),
                              "VERSION 4.0\nPrimary 1:2/3\nSysop Hub Sysop\nTarnwick " + sys.Path("hub/base/") +
                                  "\nInbound " + sys.Path("hub/in/") + "\nLOGFILE " + sys.Path("hub/toss.log") +
                                  "\nHUB DOWN 1:2/4 Z F 1:2/3\n"
                                  "Area 3 0 9 1:2/3.0\nArea 2 1 1 TEST DOWN\nArea 3 0 3 BADMSG\nArea 2 4 4 DUPLICATES\n");
  std::filesystem::copy_file(sys.Path("out/00020003.OUT"), sys.Path("hub/in/00020003.pkt"));
  testing::RunResult toss = sys.Wait(sys.Start({"-Ctwts.cfg"}, "twtoss", "hub"));
  ASSERT_EQ(toss.exitCode, 0) << toss.out << sys.Bytes("hub/toss.log");
  EXPECT_FALSE(std::filesystem::exists(sys.Path("hub/in/00020003.pkt"))) << sys.Bytes("hub/toss.log");

  std::string ptr = sys.Bytes("hub/base/TWMSG01.PTR");
  ASSERT_EQ(ptr.size(), 2 * kPointerRecordSize) << sys.Bytes("hub/toss.log");
  PointerRecord r = PointerRecord::Decode(std::span<const uint8_t, kPointerRecordSize>(
      reinterpret_cast<const uint8_t*>(ptr.data()) + kPointerRecordSize, kPointerRecordSize));
  EXPECT_EQ(r.fromName(), "Jane Doe");
  EXPECT_EQ(r.toName(), "Bob Far");
  EXPECT_EQ(r.subject(), "About the meeting");
  EXPECT_EQ(r.date(), "12-31-25 23:59:58");
  std::string dat = sys.Bytes("hub/base/TWMSG01.DAT");
  size_t from = size_t{r.firstBlock()} * kBlockSize, length = size_t{r.blockCount()} * kBlockSize;
  ASSERT_LE(from + length, dat.size());
  std::string text = DecodeBlocks(std::span(reinterpret_cast<const uint8_t*>(dat.data()) + from, length));
  // Behind the empty line that follows the AREA line.
  EXPECT_EQ(text.substr(0, 1 + 12 + 61 + 12), "\x01" "First line.\x01" + std::string(60, 'z') + "\x01\x01Last line.\x01")
      << text;
  EXPECT_NE(text.find("--- TWScan v2.61\xE1\x01"), std::string::npos) << text;
  EXPECT_NE(text.find(" * Origin: The Test Board (1:2/4.0)"), std::string::npos) << text;
  EXPECT_EQ(text.find("SEEN-BY"), std::string::npos) << text;
  EXPECT_EQ(text.find("AREA:"), std::string::npos) << text;
}

}  // namespace
}  // namespace tw::scan
