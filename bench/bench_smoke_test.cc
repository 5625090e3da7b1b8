// The benchmark kept working: its corpus is what it claims and the same for
// the same seed, and a whole run over a tiny corpus prints the table and the
// JSON line with every toss storing exactly what the corpus holds. Nothing
// here looks at speed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench/corpus.h"
#include "bench/process_meter.h"
#include "common/packet/packed_message.h"
#include "common/packet/packet_reader.h"
#include "common/platform/posix_platform.h"
#include "common/testing/fake_platform.h"

namespace tw::bench {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as stored, so two corpora can be compared exactly. A file that
// cannot be opened gives an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The value behind "key": in a JSON line of plain numbers and words.
std::string Field(const std::string& json, const std::string& key) {
  // The quotes and the colon belong to the mark, so "n" is not found inside a longer key that ends
  // in n. A missing key gives an empty string, which the runner test uses to tell a missing field
  // from a present one.
  std::string mark = "\"" + key + "\":";
  size_t at = json.find(mark);
  if (at == std::string::npos) return "";
  at += mark.size();
  // The value ends at the first comma or brace, so this suits plain values but not nested objects
  // or strings that hold either sign.
  size_t end = json.find_first_of(",}", at);
  return json.substr(at, end - at);
}

// The messages of all packets stand in one list. The entries of perPacket cut that list back into
// packets, so they add up to its size.
struct ReadBack {
  std::vector<PackedMessage> messages;
  std::vector<size_t> perPacket;  // messages of each packet, in name order
  bool ended = true;
};

// Reads every packet in a directory back through the real reader. The corpus names its packets by
// a zero-padded running number, so sorting the names restores the order of writing, which
// directory_iterator does not promise.
ReadBack ReadPackets(const std::string& dir) {
  PosixPlatform platform;
  Runtime rt(platform, "TEST");
  ReadBack back;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  // One buffer serves all packets in turn. It must hold exactly kPacketBufferSize bytes, since the
  // span handed to the reader has that fixed extent.
  std::vector<uint8_t> block(kPacketBufferSize);
  for (const std::string& name : names) {
    auto file = platform.Open(name, OpenMode::kRead);
    EXPECT_TRUE(file.ok()) << name;
    // A packet that cannot be opened has already failed the test. It gets no entry in perPacket,
    // and the remaining packets are still read.
    if (!file.ok()) continue;
    PacketReader reader(rt, *file, std::span<uint8_t, kPacketBufferSize>(block.data(), kPacketBufferSize));
    PacketHeader header;
    EXPECT_TRUE(reader.ReadPacketHeader(header));
    const size_t before = back.messages.size();
    for (;;) {
      PackedMessage m;
      PacketReader::Next next = reader.ReadMessageHeader(m);
      if (next == PacketReader::Next::kEnd) break;
      // The text is read only when the header was good. Damage clears ended for the whole result,
      // but the messages read before it stay in the list and count for this packet, and reading
      // goes on with the next one.
      if (next == PacketReader::Next::kDamaged || !reader.ReadMessageText(m.text)) {
        back.ended = false;
        break;
      }
      back.messages.push_back(std::move(m));
    }
    back.perPacket.push_back(back.messages.size() - before);
  }
  return back;
}

// Writes one corpus twice from equal options, compares the files byte for byte, then reads the
// first copy back and holds it against the counts that the writer returned.
TEST(BenchCorpus, HoldsWhatItsFactsSayAndComesBackTheSameForTheSeed) {
  tw::testing::ScratchDir dir;
  CorpusOptions options;
  options.messages = 900;
  options.areas = 5;
  options.seed = 7;
  // The corpus functions append names such as "pkt/" straight to the root, so the root has to end
  // in a slash.
  const std::string a = (dir / "a") + "/", b = (dir / "b") + "/";
  CorpusFacts facts = WritePacketCorpus(options, a);
  WritePacketCorpus(options, b);

  EXPECT_EQ(facts.messages, 900);
  // Each message is counted as exactly one of the three kinds, so the kinds add up to the total.
  EXPECT_EQ(facts.echomail + facts.duplicates + facts.netmail, 900);
  EXPECT_GT(facts.duplicates, 0);
  EXPECT_GT(facts.netmail, 0);
  // Two packets of 400 hold only 800 messages, so 900 need a third.
  EXPECT_GE(facts.packets, 3);  // 200 to 400 messages a packet
  // A packet that b lacks reads as an empty string and so fails the comparison.
  for (const auto& e : fs::directory_iterator(a + "pkt/")) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(ReadAll(e.path().string()), ReadAll(b + "pkt/" + name)) << name;
  }
  EXPECT_EQ(ReadAll(a + "corpus.txt"), ReadAll(b + "corpus.txt"));

  ReadBack back = ReadPackets(a + "pkt/");
  EXPECT_TRUE(back.ended);
  ASSERT_EQ(back.messages.size(), 900u);
  std::vector<int> perArea(5, 0);
  int echomail = 0, small = 0, large = 0, middle = 0;
  for (const PackedMessage& m : back.messages) {
    // The sizes are those of the whole text with its control lines, so the borders lie a little
    // above the body's own 500 and 3,000 bytes.
    if (m.text.size() < 600) ++small;
    else if (m.text.size() > 3500) ++large;
    else ++middle;
    // Netmail starts with its INTL line instead of an AREA line and is skipped here. Duplicates
    // are copies of echomail, so they pass and count as echomail below.
    if (!m.text.starts_with("AREA:")) continue;
    ++echomail;
    EXPECT_NE(m.text.find("\x01MSGID: "), std::string::npos);
    EXPECT_NE(m.text.find("\r * Origin: "), std::string::npos);
    // The two hubs and this system come first in the list, and the space at the end shows that
    // further systems follow them.
    EXPECT_NE(m.text.find("\rSEEN-BY: 2/3 4 5 "), std::string::npos);
    EXPECT_NE(m.text.find("\r\x01PATH: "), std::string::npos);
    // A body aims at less than 12,000 bytes but may run past its aim by a line. The rest of the
    // margin is for the control lines, the origin and SEEN-BY.
    EXPECT_LE(m.text.size(), 13000u);
  }
  EXPECT_EQ(echomail, facts.echomail + facts.duplicates);
  // Most bodies between 500 bytes and 3 KB, some shorter, some longer.
  EXPECT_GT(middle, 600);
  EXPECT_GT(small, 0);
  EXPECT_GT(large, 0);
}

// With duplicates and netmail both at 0 percent every message is echomail and takes the next area
// in turn. Message 0 is in area 1, message 2 in area 3 and message 3 in area 1 again.
TEST(BenchCorpus, AlternatingAreasChangeAtEveryEchomailMessage) {
  tw::testing::ScratchDir dir;
  CorpusOptions options;
  options.messages = 300;
  options.areas = 3;
  options.order = AreaOrder::kAlternate;
  options.duplicatePercent = 0;
  options.netmailPercent = 0;
  const std::string root = (dir / "c") + "/";
  WritePacketCorpus(options, root);
  ReadBack back = ReadPackets(root + "pkt/");
  ASSERT_EQ(back.messages.size(), 300u);
  for (size_t i = 0; i < back.messages.size(); ++i) {
    // The closing "\r" makes the whole tag match, not just its beginning.
    EXPECT_TRUE(back.messages[i].text.starts_with("AREA:" + AreaTag(static_cast<int>(i % 3) + 1) + "\r")) << i;
  }
}

// The small-packet corpus: the same messages in the same order with the
// same facts, only cut into packets of 5 to 20 messages.
TEST(BenchCorpus, SplitPacketsHoldTheSameMessagesFiveToTwentyAPacket) {
  tw::testing::ScratchDir dir;
  // 1 is below the smallest split, 7 fits in one small packet but cannot be cut into two of at
  // least 5, and the larger counts need many packets.
  for (int messages : {1, 7, 233, 1000}) {
    SCOPED_TRACE(messages);
    CorpusOptions options;
    options.messages = messages;
    options.areas = 4;
    CorpusOptions split = options;
    split.splitMin = 5;
    split.splitMax = 20;
    const std::string a = (dir / ("big" + std::to_string(messages))) + "/";
    const std::string b = (dir / ("small" + std::to_string(messages))) + "/";
    CorpusFacts big = WritePacketCorpus(options, a);
    CorpusFacts small = WritePacketCorpus(split, b);

    EXPECT_EQ(small.messages, big.messages);
    EXPECT_EQ(small.echomail, big.echomail);
    EXPECT_EQ(small.duplicates, big.duplicates);
    EXPECT_EQ(small.netmail, big.netmail);
    EXPECT_EQ(small.perArea, big.perArea);
    EXPECT_EQ(small.messageSizes, big.messageSizes);
    EXPECT_EQ(ReadAll(a + "sizes.txt"), ReadAll(b + "sizes.txt"));

    ReadBack one = ReadPackets(a + "pkt/"), many = ReadPackets(b + "pkt/");
    EXPECT_TRUE(many.ended);
    ASSERT_EQ(many.messages.size(), one.messages.size());
    for (size_t i = 0; i < one.messages.size(); ++i) {
      // Comparing the encoded form checks the header fields and the text together.
      EXPECT_EQ(EncodePackedMessage(many.messages[i]), EncodePackedMessage(one.messages[i])) << i;
    }
    ASSERT_EQ(many.perPacket.size(), static_cast<size_t>(small.packets));
    // Only a corpus of fewer than 5 messages in all has a smaller packet.
    for (size_t count : many.perPacket) {
      EXPECT_GE(count, std::min<size_t>(5, static_cast<size_t>(messages)));
      EXPECT_LE(count, 20u);
    }
    if (messages >= 233) {
      // At most 20 messages fit in a packet, so 233 messages need at least 11 by this whole-number
      // division and 1000 need 50. For 1 and 7 the quotient is 0 and would test nothing.
      EXPECT_GE(small.packets, messages / 20);
    }
  }
}

// Runs the real runner as a separate process with 200 messages, 4 areas and one repetition, then
// checks its printed report and the corpus it left in the output directory.
TEST(BenchRunner, TinyRunPrintsTheTableAndTheJsonAndTossesEverything) {
  tw::testing::ScratchDir dir;
  const std::string out = (dir / "out");
  const std::string report = (dir / "report.txt");
  Measured m = RunMeasured({std::string(TW_BIN_DIR) + "/bench_runner", "--n", "200", "--k", "4", "--reps", "1",
                            "--out", out},
                           "", report);
  // The report is read before the exit code is checked, so that a failed run shows what it
  // printed.
  std::string text = ReadAll(report);
  ASSERT_EQ(m.exitCode, 0) << text;

  for (const char* words : {"twtoss, packets", "twtoss, ZIP bundles", "twtoss, packets, areas alternating",
                            "twscan, plain packets", "twscan, ZIP bundles", "floor: read and write the packets once",
                            "twtoss, packets, 5N", "twtoss, small packets (5 to 20)",
                            "crashmail, into JAM, small packets (5 to 20)", "floor: the small packets",
                            "crashmail, packets into JAM, 5N", "floor: appended under the base's locks",
                            "floor: the small packets, appended", "msgs/s", "peak RSS"}) {
    EXPECT_NE(text.find(words), std::string::npos) << words;
  }
  // crashmail comes with the build's packages, so its rows are always there.
  EXPECT_NE(text.find("crashmail, packets into JAM"), std::string::npos) << text;

  // The JSON line is the last line.
  std::string json = text.substr(text.rfind("\n{") + 1);
  // The search finds the newline before the last line that opens with a brace, and adding 1 steps
  // over it. If there is none, npos plus 1 wraps to 0 and the whole report has to pass the checks
  // for braces.
  ASSERT_EQ(json.back(), '\n');
  json.pop_back();
  ASSERT_EQ(json.front(), '{');
  ASSERT_EQ(json.back(), '}');
  EXPECT_EQ(Field(json, "n"), "200");
  for (const char* run : {"toss", "toss_zip", "toss_alt", "toss_n5", "toss_5n", "toss_small", "crashmail_jam_small",
                          "crashmail_jam_5n", "scan", "scan_zip", "scan_5n"}) {
    const std::string r = run;
    EXPECT_EQ(Field(json, r + "_ok"), "true") << r;
    // Two missing fields would both be empty and compare equal in the next check, so the stored
    // count must first be there.
    EXPECT_FALSE(Field(json, r + "_stored").empty()) << r;
    EXPECT_EQ(Field(json, r + "_stored"), Field(json, r + "_expected")) << r;
    EXPECT_NE(Field(json, r + "_rss_bytes"), "0") << r;
  }
  for (const char* ratio : {"toss_vs_floor", "scan_vs_floor", "growth_5x", "toss_vs_crashmail_jam",
                            "toss_vs_crashmail_msg", "toss_small_vs_crashmail_jam", "toss_small_vs_floor",
                            "toss_small_vs_toss", "toss_5n_vs_crashmail_jam_5n", "floor_append_vs_floor",
                            "toss_vs_floor_append", "toss_small_vs_floor_append_small"}) {
    // A missing ratio gives an empty string and one without a value gives null, and neither is
    // accepted.
    EXPECT_FALSE(Field(json, ratio).empty()) << ratio;
    EXPECT_NE(Field(json, ratio), "null") << ratio;
  }
  EXPECT_EQ(Field(json, "floor_small_ok"), "true");
  EXPECT_EQ(Field(json, "floor_append_ok"), "true");
  EXPECT_EQ(Field(json, "floor_append_small_ok"), "true");
  EXPECT_EQ(Field(json, "toss_small_messages"), "200");
  // Five times the 200 messages of the plain run.
  EXPECT_EQ(Field(json, "crashmail_jam_5n_messages"), "1000");

  // The small corpus the run tossed: the same 200 messages, 5 to 20 a packet.
  ReadBack small = ReadPackets(out + "/corpus-small-n200-k4-s1/pkt/");
  EXPECT_TRUE(small.ended);
  EXPECT_EQ(small.messages.size(), 200u);
  // 200 messages at no more than 20 a packet make at least 10 packets.
  EXPECT_GE(small.perPacket.size(), 10u);
  for (size_t count : small.perPacket) {
    EXPECT_GE(count, 5u);
    EXPECT_LE(count, 20u);
  }
}

// The append rule's floor leaves what appending the pieces leaves: one
// record and one index entry behind the first record for every piece, and
// each piece's bytes in whole blocks filled with '$'.
TEST(BenchRunner, AppendFloorAppendsEveryPieceAsBlocksWithARecordAndAnEntry) {
  tw::testing::ScratchDir dir;
  {
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the runner starts.
    std::ofstream(dir / "a.pkt") << std::string(200, 'a');
    std::ofstream(dir / "b.pkt") << std::string(100, 'b');
    std::ofstream(dir / "list.txt") << (dir / "a.pkt") << "\n" << (dir / "b.pkt") << "\n";
    // After 130 and 40 the sizes begin again with 130. The first two pieces use 170 bytes of
    // a.pkt, so the third takes its last 30 and then the 100 of b.pkt, crossing from one packet
    // into the next.
    std::ofstream(dir / "sizes.txt") << "130 40\n";
  }
  std::filesystem::create_directories(dir / "base");
  Measured m = RunMeasured({std::string(TW_BIN_DIR) + "/bench_runner", "--floor-append", dir / "list.txt",
                            (dir / "base") + "/", dir / "sizes.txt"},
                           "");
  ASSERT_EQ(m.exitCode, 0);
  // 300 bytes in pieces of 130, 40, 130: the last piece is all that is left.
  const std::string pieces[] = {std::string(130, 'a'), std::string(40, 'a'),
                                std::string(30, 'a') + std::string(100, 'b')};
  std::string blocks;
  for (const std::string& piece : pieces) {
    // Rounds each piece up to whole blocks of 128 bytes. 130 gives 256 with 126 fill signs and 40
    // gives 128 with 88, so the three pieces make 640 bytes.
    blocks += piece + std::string((piece.size() + 127) / 128 * 128 - piece.size(), '$');
  }
  EXPECT_EQ(ReadAll(dir / "base/dat"), blocks);
  // Three pieces make three records of 256 bytes behind the first one, four in all. The first
  // record has no index entry, so the index holds three.
  EXPECT_EQ(ReadAll(dir / "base/ptr"), std::string(4 * 256, '\0'));
  EXPECT_EQ(ReadAll(dir / "base/idx"), std::string(3 * 16, '\0'));
}


}  // namespace
}  // namespace tw::bench
