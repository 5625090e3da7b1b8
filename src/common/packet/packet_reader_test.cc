/*
 * Runs PacketReader over packet files that a builder writes to a scratch directory, and compares
 * the messages read, the returned states and the exact log text. Most tests open a packet past its
 * header and then alternate between message header and text, as the reader requires. The block is
 * 1024 bytes, so longer packets force refills in the middle of headers and texts. Damage is made
 * by leaving out the end word, appending raw bytes, overwriting a word or cutting bytes off the
 * end.
 */
#include "common/packet/packet_reader.h"

#include <gtest/gtest.h>

#include "common/testing/fake_platform.h"
#include "common/testing/packet_builder.h"

namespace tw {
namespace {

using testing::PacketBuilder;

// Reads one packet file through a PacketReader; the log goes to the fake
// console (no log file is open).
class PacketReaderTest : public ::testing::Test {
 protected:
  // The tag given here is the one that Line expects in each log line.
  PacketReaderTest() : rt_(platform_, "TTOS") {}

  // Writes the bytes as a file and starts a new reader on it. emplace destroys the reader of an
  // earlier call, so a reference from that call must not be used any more. The log is not cleared.
  PacketReader& Open(const std::string& bytes) {
    testing::WriteFileBytes(dir_ / "t.pkt", bytes);
    auto file = platform_.Open(dir_ / "t.pkt", OpenMode::kRead);
    EXPECT_TRUE(file.ok());
    file_ = std::move(*file);
    reader_.emplace(rt_, file_, block_);
    return *reader_;
  }
  // Leaves the reader at the first message, 58 bytes into the file.
  PacketReader& OpenPastHeader(const std::string& bytes) {
    PacketReader& r = Open(bytes);
    PacketHeader h;
    EXPECT_TRUE(r.ReadPacketHeader(h));
    return r;
  }
  std::string Log() const { return platform_.fakeConsole.text; }
  // The expected form of one log line: severity character, fixed date and time, task tag, text and
  // CR LF. Several lines are joined in the order they were logged.
  static std::string Line(char severity, const std::string& text) {
    return std::string(1, severity) + " 07 Mar 14:03:09 TTOS " + text + "\r\n";
  }

  testing::ScratchDir dir_;
  testing::FakePlatform platform_;
  // Declared after platform_, because the constructor passes it that object and members are
  // initialised in the order of declaration.
  Runtime rt_;
  File file_;
  // Smaller than the tosser's, so that messages cross its refills.
  std::array<uint8_t, 1024> block_{};
  // Optional because a reader needs an open file. It refers to file_ and block_, which are
  // declared earlier and so outlive it.
  std::optional<PacketReader> reader_;
  PackedMessage msg_;
};

TEST_F(PacketReaderTest, HeaderIsDecoded) {
  PacketBuilder b;
  b.From("2:250/10.3").To("2:250/20").Product(0x70, 2);
  PacketReader& r = Open(b.Bytes());
  PacketHeader h;
  ASSERT_TRUE(r.ReadPacketHeader(h));
  // PacketHeader has no comparison operator, so the two headers are compared through their encoded
  // bytes.
  EXPECT_EQ(EncodePacketHeader(h), EncodePacketHeader(b.Header()));
}

TEST_F(PacketReaderTest, ShortHeaderIsRefused) {
  // 57 bytes is one short of a header, the largest size that must be refused.
  PacketReader& r = Open(PacketBuilder().Truncate(57).Bytes());
  PacketHeader h;
  EXPECT_FALSE(r.ReadPacketHeader(h));
  EXPECT_EQ(Log(), "");
}

TEST_F(PacketReaderTest, HeaderAndEndWordEndQuietly) {
  std::string bytes = PacketBuilder().Bytes();
  // 58 bytes of header and the 2-byte end word. With only 2 bytes unread the reader takes its
  // short path, which logs nothing.
  ASSERT_EQ(bytes.size(), 60u);
  EXPECT_EQ(OpenPastHeader(bytes).ReadMessageHeader(msg_), PacketReader::Next::kEnd);
  EXPECT_EQ(Log(), "");
}

TEST_F(PacketReaderTest, TypeZeroWithBytesBehindLogsEndOfPacket) {
  // The 20 zero bytes exceed the 18 that the short path is limited to, so a whole fixed part with
  // type 0 is taken and the end is logged.
  std::string bytes = PacketBuilder().Raw(std::string(20, '\0')).Bytes();
  EXPECT_EQ(OpenPastHeader(bytes).ReadMessageHeader(msg_), PacketReader::Next::kEnd);
  EXPECT_EQ(Log(), Line('*', "End of Packet"));
}

TEST_F(PacketReaderTest, MissingEndWordIsDamage) {
  PacketReader& r = OpenPastHeader(PacketBuilder().Netmail("Hi\r").NoEnd().Bytes());
  ASSERT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kMessage);
  ASSERT_TRUE(r.ReadMessageText(msg_.text));
  // Nothing is left after the text, not even an end word. The reader reports damage but logs no
  // line, so that is left to its caller.
  EXPECT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kDamaged);
  EXPECT_EQ(Log(), "");
}

TEST_F(PacketReaderTest, FewBytesNotZeroAreDamage) {
  std::string bytes = PacketBuilder().NoEnd().Raw("\x01\x00\x05").Bytes();
  EXPECT_EQ(OpenPastHeader(bytes).ReadMessageHeader(msg_), PacketReader::Next::kDamaged);
  EXPECT_EQ(Log(), "");
}

TEST_F(PacketReaderTest, MessagesReadBackField) {
  PacketBuilder b;
  b.From("1:2/3").To("1:2/4").Netmail("First\rline\r").Subject("Subj").ToName("Joe").FromName("Ann");
  // These settings apply to the netmail only: the echo message added next has net 2 and node 4
  // again, from the packet's own addresses.
  b.Date("01 Jan 99  00:00:01").Attribute(1).MessageAddresses(100, 7, 200, 9);
  b.Echo("TEST", "Second\r");
  PacketReader& r = OpenPastHeader(b.Bytes());
  ASSERT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kMessage);
  ASSERT_TRUE(r.ReadMessageText(msg_.text));
  EXPECT_EQ(msg_.messageType, 2);
  EXPECT_EQ(msg_.origNet, 100);
  EXPECT_EQ(msg_.origNode, 7);
  EXPECT_EQ(msg_.destNet, 200);
  EXPECT_EQ(msg_.destNode, 9);
  EXPECT_EQ(msg_.attribute, 1);
  EXPECT_EQ(msg_.date, "01 Jan 99  00:00:01");
  EXPECT_EQ(msg_.to, "Joe");
  EXPECT_EQ(msg_.from, "Ann");
  EXPECT_EQ(msg_.subject, "Subj");
  EXPECT_EQ(msg_.text, "First\rline\r");
  ASSERT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kMessage);
  ASSERT_TRUE(r.ReadMessageText(msg_.text));
  // The builder puts the area name on a first line of the text, and the reader returns that line
  // unchanged.
  EXPECT_EQ(msg_.text, "AREA:TEST\rSecond\r");
  EXPECT_EQ(msg_.origNet, 2);
  EXPECT_EQ(msg_.destNode, 4);
  EXPECT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kEnd);
  EXPECT_EQ(Log(), "");
}

// Messages of every size around the block's size: each is read whole,
// wherever the block boundary falls in its header or text.
TEST_F(PacketReaderTest, MessagesAcrossRefills) {
  PacketBuilder b;
  std::vector<std::string> texts;
  for (size_t n = 0; n < 80; ++n) {
    // Lengths go from 0 up to 1480, for n = 40, which is more than the 1024-byte block.
    // Neighbouring messages use different letters, so bytes taken from the wrong message would be
    // noticed.
    std::string text(n * 37 % 1500, static_cast<char>('a' + n % 26));
    texts.push_back(text);
    // The subject may be empty, but the name has at least one character, as the reader would
    // replace an empty one with ALL.
    b.Netmail(text).Subject(std::string(n % 72, 's')).ToName(std::string(1 + n % 35, 't'));
  }
  PacketReader& r = OpenPastHeader(b.Bytes());
  for (size_t n = 0; n < texts.size(); ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kMessage);
    ASSERT_TRUE(r.ReadMessageText(msg_.text));
    EXPECT_EQ(msg_.text, texts[n]);
    EXPECT_EQ(msg_.subject, std::string(n % 72, 's'));
    EXPECT_EQ(msg_.to, std::string(1 + n % 35, 't'));
  }
  EXPECT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kEnd);
}

TEST_F(PacketReaderTest, EmptyNamesAreRepaired) {
  PacketBuilder b;
  b.Netmail("x\r").ToName("").FromName("").Date("").Subject("");
  PacketReader& r = OpenPastHeader(b.Bytes());
  ASSERT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kMessage);
  EXPECT_EQ(msg_.to, "ALL");
  EXPECT_EQ(msg_.from, "Unknown");
  EXPECT_EQ(msg_.date, "");
  EXPECT_EQ(msg_.subject, "");
  // The lines follow the order of the checks: date, TO, FROM. An empty subject is accepted without
  // a line, and an empty date is logged but not replaced.
  EXPECT_EQ(Log(), Line('!', "Null-length date") + Line('!', "Null-length TO - changed to ALL") +
                       Line('!', "Null-length FROM - changed to Unknown"));
}

TEST_F(PacketReaderTest, LongestTextsAreTaken) {
  PacketBuilder b;
  // With all four texts at their limits the header takes exactly the 178 bytes of
  // kMessageHeaderWindow.
  b.Netmail("x\r").Date(std::string(19, 'd')).ToName(std::string(35, 't'));
  b.FromName(std::string(35, 'f')).Subject(std::string(71, 's'));
  PacketReader& r = OpenPastHeader(b.Bytes());
  ASSERT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kMessage);
  EXPECT_EQ(msg_.subject, std::string(71, 's'));
  ASSERT_TRUE(r.ReadMessageText(msg_.text));
  EXPECT_EQ(msg_.text, "x\r");
}

// A fixed part of a message of type 2 from 2/3 to 2/4.
std::string FixedPart() { return std::string("\x02\x00\x03\x00\x04\x00\x02\x00\x02\x00\x00\x00\x00\x00", 14); }

TEST_F(PacketReaderTest, OverlongOrUnendedTextsAreDamage) {
  const std::string z(1, '\0');
  const std::string date = "07 Mar 26  14:03:09" + z;
  struct Case {
    std::string texts;
    const char* line;
  };
  // The first four cases make one text a single character too long, each with its zero byte
  // present. The last two stop before a terminator, the fifth also with a subject above the limit.
  // The log must name the field where reading failed, not the first or last one.
  const Case cases[] = {
      {std::string(20, 'd') + z + "to" + z + "fr" + z + "su" + z + "x" + z, "Grunged bundle reading date"},
      {date + std::string(36, 't') + z + "fr" + z + "su" + z + "x" + z, "Grunged bundle reading TO"},
      {date + "to" + z + std::string(36, 'f') + z + "su" + z + "x" + z, "Grunged bundle reading FROM"},
      {date + "to" + z + "fr" + z + std::string(72, 's') + z + "x" + z, "Grunged bundle reading SUBJECT"},
      {date + "to" + z + "fr" + z + std::string(72, 's'), "Grunged bundle reading SUBJECT"},
      {date + "to" + z + "fr", "Grunged bundle reading FROM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // All cases share one fake console, so the lines of the previous case have to go first.
    platform_.fakeConsole.text.clear();
    // NoEnd matters for the unended texts: the zeros of an end word would serve as the missing
    // terminator.
    PacketReader& r = OpenPastHeader(PacketBuilder().Raw(FixedPart() + c.texts).NoEnd().Bytes());
    EXPECT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kDamaged);
    EXPECT_EQ(Log(), Line('-', c.line));
  }
}

TEST_F(PacketReaderTest, TypeOtherThanTwoIsDamage) {
  PacketBuilder b;
  b.Netmail("one\r").Netmail("two\r").Netmail("three\r");
  // Offsets count messages from 0, so this overwrites the type word of the third one. The two
  // before it must still be read whole.
  b.SetWord(b.MessageOffset(2), 1);
  PacketReader& r = OpenPastHeader(b.Bytes());
  for (const char* text : {"one\r", "two\r"}) {
    ASSERT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kMessage);
    ASSERT_TRUE(r.ReadMessageText(msg_.text));
    EXPECT_EQ(msg_.text, text);
  }
  EXPECT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kDamaged);
  EXPECT_EQ(Log(), Line('-', "Grunged bundle reading header"));
}

TEST_F(PacketReaderTest, LongTextIsTruncatedAndTheNextMessageRead) {
  std::string big;
  // The pattern repeats every 23 characters, and 1024 is not a multiple of 23, so a block lost or
  // read twice would shift the letters that follow.
  for (size_t i = 0; i < 20000; ++i) big.push_back(static_cast<char>('A' + i % 23));
  PacketReader& r = OpenPastHeader(PacketBuilder().Netmail(big).Netmail("after\r").Bytes());
  ASSERT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kMessage);
  ASSERT_TRUE(r.ReadMessageText(msg_.text));
  EXPECT_EQ(msg_.text, big.substr(0, kPackedTextMax));
  // The text fills many blocks after the limit is reached, yet the truncation is logged once.
  EXPECT_EQ(Log(), Line('-', "Message too large, truncating"));
  // Succeeds only if the 3617 characters beyond the limit and the zero byte were skipped exactly.
  ASSERT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kMessage);
  ASSERT_TRUE(r.ReadMessageText(msg_.text));
  EXPECT_EQ(msg_.text, "after\r");
  EXPECT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kEnd);
}

TEST_F(PacketReaderTest, TextOfTheLimitIsKeptWhole) {
  // The longest text that is kept whole; the empty log shows that it does not count as truncated.
  std::string text(kPackedTextMax, 'q');
  PacketReader& r = OpenPastHeader(PacketBuilder().Netmail(text).Bytes());
  ASSERT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kMessage);
  ASSERT_TRUE(r.ReadMessageText(msg_.text));
  EXPECT_EQ(msg_.text, text);
  EXPECT_EQ(Log(), "");
}

TEST_F(PacketReaderTest, TextEndingWithTheFileFails) {
  // The three sizes end the file within the first block, after several refills, and while the
  // reader is already skipping a truncated text. All must fail in the same way.
  for (size_t extra : {0, 5000, 20000}) {
    SCOPED_TRACE(extra);
    PacketBuilder b;
    b.Netmail(std::string(extra, 'x') + "end").NoEnd();
    std::string bytes = b.Bytes();
    bytes.pop_back();  // the text's zero byte
    PacketReader& r = OpenPastHeader(bytes);
    ASSERT_EQ(r.ReadMessageHeader(msg_), PacketReader::Next::kMessage);
    EXPECT_FALSE(r.ReadMessageText(msg_.text));
  }
}

}  // namespace
}  // namespace tw
