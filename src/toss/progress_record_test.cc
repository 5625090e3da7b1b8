#include "toss/progress_record.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "common/text/wildcard.h"

namespace tw::toss {
namespace {

// A progress record laid out byte by byte from the layout in
// progress_record.h, with its checks made here.
class RecordBuilder {
 public:
  RecordBuilder& Header(uint64_t size, uint32_t check) {
    bytes_ = {'T', 'W', 'P', 'R', 1, 0, 0, 0};
    Le(size, 8);
    Le(check, 4);
    Le(0, 8);
    headerCheck_ = Crc(0, 0, 28);
    Le(headerCheck_, 4);
    return *this;
  }
  RecordBuilder& Entry(uint32_t message, uint8_t kind, uint8_t flags, uint16_t area, uint16_t conference,
                       uint32_t position, uint32_t headerCheck) {
    const size_t at = bytes_.size();
    Le(message, 4);
    bytes_.push_back(kind);
    bytes_.push_back(flags);
    Le(area, 2);
    Le(conference, 2);
    Le(0, 2);
    Le(position, 4);
    Le(headerCheck, 4);
    Le(Crc(headerCheck_, at, 20), 4);
    return *this;
  }
  RecordBuilder& SetByte(size_t offset, uint8_t value) {
    bytes_.at(offset) = value;
    return *this;
  }
  RecordBuilder& Truncate(size_t size) {
    bytes_.resize(size);
    return *this;
  }
  // Makes the header's check fit its bytes again (entries made before
  // then no longer fit it).
  RecordBuilder& FixHeaderCheck() {
    const uint32_t crc = Crc(0, 0, 28);
    for (int i = 0; i < 4; ++i) bytes_[28 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  uint32_t Crc(uint32_t start, size_t at, size_t n) const {
    return static_cast<uint32_t>(crc32(start, bytes_.data() + at, static_cast<uInt>(n)));
  }
  std::vector<uint8_t> bytes_;
  uint32_t headerCheck_ = 0;
};

std::vector<uint8_t> Encoded(const PacketIdentity& identity, const std::vector<ProgressEntry>& entries) {
  auto header = EncodeProgressHeader(identity);
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (const ProgressEntry& e : entries) {
    auto b = EncodeProgressEntry(header, e);
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return bytes;
}

const ProgressEntry kBaseEntry{0, StoreKind::kBase, false, 1, 1, 7, 0xCAFEF00D};
const ProgressEntry kStoredEntry{2, StoreKind::kStored, true, 300, 0, 65541, 0x01020304};
const ProgressEntry kWithdrawnEntry{2, StoreKind::kStored, true, 300, 0, 65541, 0x01020304, true};

TEST(ProgressRecordTest, HeaderAndEntriesByteForByte) {
  const PacketIdentity identity{0x0102030405060708ull, 0xA1B2C3D4};
  RecordBuilder want;
  want.Header(0x0102030405060708ull, 0xA1B2C3D4)
      .Entry(0, 1, 0, 1, 1, 7, 0xCAFEF00D)
      .Entry(2, 2, 1, 300, 0, 65541, 0x01020304)
      .Entry(2, 2, 3, 300, 0, 65541, 0x01020304);
  EXPECT_EQ(Encoded(identity, {kBaseEntry, kStoredEntry, kWithdrawnEntry}), want.Bytes());
  EXPECT_EQ(want.Bytes().size(), kProgressHeaderSize + 3 * kProgressEntrySize);
  // The fixed bytes themselves, not only the builder's idea of them.
  const std::vector<uint8_t>& b = want.Bytes();
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 24),
            (std::vector<uint8_t>{'T', 'W', 'P', 'R', 1, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0xD4, 0xC3, 0xB2, 0xA1,
                                  0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 32 + 24, b.begin() + 32 + 44),
            (std::vector<uint8_t>{2, 0, 0, 0, 2, 1, 0x2C, 0x01, 0, 0, 0, 0, 5, 0, 1, 0, 4, 3, 2, 1}));

  DecodedProgress back = DecodeProgressRecord(want.Bytes());
  EXPECT_EQ(back.fault, "");
  EXPECT_EQ(back.identity, identity);
  EXPECT_EQ(back.entries, (std::vector<ProgressEntry>{kBaseEntry, kStoredEntry, kWithdrawnEntry}));
  EXPECT_EQ(back.used, want.Bytes().size());
}

TEST(ProgressRecordTest, EntryCutShortByAStopIsNoEntry) {
  RecordBuilder b;
  b.Header(100, 1).Entry(0, 1, 0, 1, 1, 7, 0xCAFEF00D).Entry(1, 1, 0, 1, 1, 8, 0x12345678);
  for (size_t cut = 1; cut < kProgressEntrySize; ++cut) {
    SCOPED_TRACE(cut);
    RecordBuilder torn = b;
    torn.Truncate(b.Bytes().size() - cut);
    DecodedProgress back = DecodeProgressRecord(torn.Bytes());
    EXPECT_EQ(back.fault, "");
    EXPECT_EQ(back.entries, (std::vector<ProgressEntry>{kBaseEntry}));
    EXPECT_EQ(back.used, kProgressHeaderSize + kProgressEntrySize);
  }
}

TEST(ProgressRecordTest, DamageIsRefusedWithItsReason) {
  RecordBuilder good;
  good.Header(100, 1).Entry(0, 1, 0, 1, 1, 7, 0xCAFEF00D).Entry(2, 2, 1, 300, 0, 65541, 0x01020304);
  const size_t second = kProgressHeaderSize + kProgressEntrySize;
  struct Case {
    const char* name;
    RecordBuilder bytes;
    const char* fault;
  } cases[] = {
      {"empty", RecordBuilder(good).Truncate(0), "no whole header"},
      {"header cut short", RecordBuilder(good).Truncate(31), "no whole header"},
      {"another file", RecordBuilder(good).SetByte(0, 'X'), "not a progress record"},
      {"another version", RecordBuilder(good).SetByte(4, 7), "of version 7"},
      {"a size byte flipped", RecordBuilder(good).SetByte(9, 0xFF), "its header is damaged"},
      {"a reserved byte set, check made to fit", RecordBuilder(good).SetByte(21, 1).FixHeaderCheck(),
       "its header is damaged"},
      {"entries of another record's header", RecordBuilder(good).SetByte(16, 2).FixHeaderCheck(),
       "entry 1 is damaged"},
      {"a position byte flipped", RecordBuilder(good).SetByte(second + 12, 6), "entry 2 is damaged"},
      {"a store kind unknown", RecordBuilder(good).SetByte(second + 4, 3), "entry 2 is damaged"},
      {"a flag unknown, check made to fit", RecordBuilder(good).Entry(3, 1, 4, 1, 1, 9, 0xCAFEF00D),
       "entry 3 is damaged"},
      {"an entry's check flipped", RecordBuilder(good).SetByte(second + 23, 0), "entry 2 is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedProgress back = DecodeProgressRecord(c.bytes.Bytes());
    EXPECT_EQ(back.fault, c.fault);
    EXPECT_TRUE(back.entries.empty());
  }
}

TEST(ProgressRecordTest, ChecksOfThePacketAndTheMessageHeader) {
  // CRC-32 of the packet's first 4096 bytes only.
  std::vector<uint8_t> packet(5000, 'p');
  const uint32_t first = PacketCheck(packet);
  EXPECT_EQ(first, static_cast<uint32_t>(crc32(0, packet.data(), 4096)));
  packet[4500] = 'q';
  EXPECT_EQ(PacketCheck(packet), first);
  packet[10] = 'q';
  EXPECT_NE(PacketCheck(packet), first);

  const std::string fields("Jane\0All\0Meeting\0" "07 Mar 94  14:03:09\0", 37);
  EXPECT_EQ(MessageHeaderCheck("Jane", "All", "Meeting", "07 Mar 94  14:03:09"),
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(fields.data()), 37)));
  // The zero bytes keep the fields apart.
  EXPECT_NE(MessageHeaderCheck("Jane", "All", "Meeting", "x"), MessageHeaderCheck("Jan", "eAll", "Meeting", "x"));
}

TEST(ProgressRecordTest, NamedAfterItsPacketAndTakenForNoPacket) {
  EXPECT_EQ(ProgressRecordName("in/0000FFFE.PKT"), "in/0000FFFE.PKT.tossing");
  EXPECT_EQ(ProgressRecordName("a.pkt"), "a.pkt.tossing");
  // The inbound and working directories' patterns: packets, bundles, bad
  // files, stored messages, the mailer's flow, busy and partial files.
  for (const char* pattern : {"*.pkt", "*.MO?", "*.TU?", "*.WE?", "*.TH?", "*.FR?", "*.SA?", "*.SU?", "*.BA?",
                              "*.MSG", "*.?LO", "*.?UT", "*.REQ", "*.BSY", "*.CSY", "*.HLD", "*.TIC", "*.dt",
                              "*.hr", "*.tmp"}) {
    EXPECT_FALSE(WildcardMatch(pattern, "0000FFFE.PKT.tossing")) << pattern;
    EXPECT_FALSE(WildcardMatch(pattern, "0000FFFE.MO0.tossing")) << pattern;
  }
}

}  // namespace
}  // namespace tw::toss
