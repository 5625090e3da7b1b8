#include "common/msgbase/convert_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/testing/fake_platform.h"

namespace tw {
namespace {

// The program the tossed-by lines name.
constexpr char kTosser[] = "TWToss v2.61\xE1";

// Keeps the sink's calls as one transcript: placed bytes as they are,
// <C> a closed text run, <L:...> a line block, <S:...> a block started
// with a text, <P> a finished part. failAt: the call (counting from 1)
// that fails.
class RecordingSink : public TextSink {
 public:
  int PlaceByte(uint8_t byte) override {
    if (Fails()) return -1;
    transcript.push_back(static_cast<char>(byte));
    return 0;
  }
  int CloseTextRun() override { return Add("<C>"); }
  int WriteLineBlock(std::string_view text) override { return Add("<L:" + std::string(text) + ">"); }
  int StartBlockWith(std::string_view text) override { return Add("<S:" + std::string(text) + ">"); }
  int FinishPart() override { return Add("<P>"); }

  std::string transcript;
  int failAt = 0;

 private:
  bool Fails() { return ++calls_ == failAt; }
  int Add(const std::string& s) {
    if (Fails()) return -1;
    transcript += s;
    return 0;
  }
  int calls_ = 0;
};

class ConvertTextTest : public ::testing::Test {
 protected:
  ConvertTextTest() : rt(platform, "TTOS") {}

  std::string Convert(const ConvertInput& in) {
    RecordingSink sink;
    EXPECT_EQ(ConvertText(rt, in, sink), 0);
    return sink.transcript;
  }

  // The end of every message: the last run closed, then the tossed-by line.
  std::string End() { return "<C><L:" + TossedByLine(kTosser, platform.now) + ">"; }

  testing::FakePlatform platform;
  Runtime rt;
};

TEST(TossedByLine, BytesWithTheYearModulo100) {
  struct Case {
    LocalTime now;
    std::string expected;
  } cases[] = {
      {{2026, 3, 7, 14, 3, 9, 6}, "\1 * Tossed by TWToss v2.61\xE1 on 26/03/07  14:03:09\1 "},
      {{1994, 12, 2, 17, 35, 42, 5}, "\1 * Tossed by TWToss v2.61\xE1 on 94/12/02  17:35:42\1 "},
      {{2000, 1, 1, 0, 0, 0, 6}, "\1 * Tossed by TWToss v2.61\xE1 on 00/01/01  00:00:00\1 "},
  };
  for (const Case& c : cases) EXPECT_EQ(TossedByLine(kTosser, c.now), c.expected);
}

TEST_F(ConvertTextTest, TableOfTexts) {
  const std::string echo =
      "AREA:X\rHello\r\1MSGID: 1:2/3 abc\r * Origin: Here (1:2/3)\rSEEN-BY: 2/3\r\1PATH: 2/3\r";
  const size_t echoCut = echo.find("SEEN-BY");
  const std::string x75(75, 'x');
  const std::string y100(100, 'y');
  const std::string areaLine127 = "AREA:" + std::string(122, 'A') + "\r";  // CR is byte 127
  const std::string areaLine128 = "AREA:" + std::string(123, 'A') + "\r";  // CR is byte 128

  // Flags: k keeps control lines, b marks a bad message, n netmail.
  struct Case {
    const char* name;
    std::string text;
    size_t cut;
    std::string flags;
    std::string expected;
  } cases[] = {
      {"control lines removed, text cut behind the origin line",
       echo, echoCut, "",
       "Hello\1 * Origin: Here (1:2/3)\1"},
      {"control lines kept whole",
       echo, echoCut, "k",
       "AREA:X\1Hello\1\1MSGID: 1:2/3 abc\1 * Origin: Here (1:2/3)\1SEEN-BY: 2/3\1\1PATH: 2/3\1"},
      {"a bad message keeps its AREA line",
       echo, echoCut, "b",
       "AREA:X\1Hello\1 * Origin: Here (1:2/3)\1"},
      {"AREA line without a CR is kept", "AREA:X", 6, "", "AREA:X\1"},
      {"AREA line whose CR is the 128th byte is skipped", areaLine127 + "Hi\r", 200, "", "Hi\1"},
      {"AREA line whose CR lies beyond 128 bytes is kept",
       areaLine128 + "Hi\r", 200, "",
       areaLine128.substr(0, 81) + "\1" + areaLine128.substr(81, 47) + "\1Hi\1"},
      {"soft CR and LF are skipped", "Hel\x8Dlo\r\nWorld\r", 100, "", "Hello\1World\1"},
      {"blank at column 75 followed by four letters and CR",
       x75 + " abcd\rnext\r", 100, "",
       x75 + " abcd\1next\1"},
      {"blank at column 75 followed by a long word becomes the line end",
       x75 + " abcdefgh\r", 100, "",
       x75 + "\1abcdefgh\1"},
      {"blank near the end of the text: the rest goes as it is",
       x75 + " ab\r", 100, "",
       x75 + " ab\r"},
      {"100 characters without blanks: broken past column 80, nothing lost",
       y100 + "\r", 200, "",
       y100.substr(0, 81) + "\1" + y100.substr(81) + "\1"},
      {"a line after a line end breaks one character earlier",
       "a\r" + y100 + "\r", 200, "",
       "a\1" + y100.substr(0, 80) + "\1" + y100.substr(80) + "\1"},
      {"netmail starts with its origin",
       "Hi\r", 3, "n",
       "Message originated at 1:2/3.0\1\1Hi\1"},
      {"control byte kept as a text byte when the area keeps control lines",
       "a\1b\r", 4, "k",
       "a\1b\1"},
      {"a zero byte ends the text", std::string("Hi\r\0More\r", 10), 10, "k", "Hi\1"},
      {"empty text", "", 0, "", ""},
      // The last byte placed is left out of the block's count: a last line
      // without its CR gets a line end there, so no character is lost.
      {"a last line without a CR keeps its last character", "Hi\rthere", 8, "k", "Hi\1there\1"},
      {"netmail whose text ends without a CR", "Hi", 2, "n", "Message originated at 1:2/3.0\1\1Hi\1"},
  };
  for (const Case& c : cases) {
    ConvertInput in;
    in.tossedBy = kTosser;
    in.text = c.text;
    in.cutPoint = c.cut;
    in.keepControl = c.flags.find('k') != std::string::npos;
    in.bad = c.flags.find('b') != std::string::npos;
    in.netmail = c.flags.find('n') != std::string::npos;
    if (in.netmail) in.originAddress = "1:2/3.0";
    EXPECT_EQ(Convert(in), c.expected + End()) << c.name;
  }
}

// Plain text is passed over eight bytes at a time: a line end, soft CR or
// LF is found wherever it stands in such a word, and the bytes next to
// them (soft CR's and LF's neighbours with or without the top bit) stay
// text.
TEST_F(ConvertTextTest, SpecialBytesAreFoundAtEveryPlaceOfAWord) {
  const std::string line = "abcdefghijklmnopqrstuvwx";
  for (size_t at = 0; at <= 20; ++at) {
    ConvertInput in;
    in.tossedBy = kTosser;
    in.keepControl = true;
    const std::string head = line.substr(0, at);
    const std::string tail = line.substr(at) + "\r";
    struct Case {
      std::string text;
      std::string expected;
    } cases[] = {
        {head + "\r" + tail, head + "\1" + tail.substr(0, tail.size() - 1) + "\1"},
        {head + "\x8D" + tail, head + tail.substr(0, tail.size() - 1) + "\1"},
        {head + "\n" + tail, head + tail.substr(0, tail.size() - 1) + "\1"},
        {head + "\x8A\x81\x0C\x8C\x0E" + tail, head + "\x8A\x81\x0C\x8C\x0E" + tail.substr(0, tail.size() - 1) + "\1"},
    };
    for (const Case& c : cases) {
      in.text = c.text;
      in.cutPoint = c.text.size();
      EXPECT_EQ(Convert(in), c.expected + End()) << "at " << at << ": " << c.text;
    }
    // Without kept control lines a control line goes from its 01h to its CR.
    in.keepControl = false;
    const std::string withControl = head + "\1MSGID: x\r" + tail;
    in.text = withControl;
    in.cutPoint = withControl.size();
    EXPECT_EQ(Convert(in), head + tail.substr(0, tail.size() - 1) + "\1" + End()) << "at " << at;
  }
}

TEST_F(ConvertTextTest, ControlLineWithoutItsCrIsReported) {
  ConvertInput in;
  in.tossedBy = kTosser;
  in.text = "Hi\r\1MSGID: 1:2/3 abc";
  in.cutPoint = 100;
  std::string out = Convert(in);
  EXPECT_EQ(out, "Hi\1" + End());
  EXPECT_NE(platform.fakeConsole.text.find(" TTOS Bad ^A Line!\r\n"), std::string::npos);
  EXPECT_NE(platform.fakeConsole.text.find("Bad ^A Line\r\n"), std::string::npos);
}

TEST_F(ConvertTextTest, TwoHundredLinesMakeThreeParts) {
  std::string text;
  for (int n = 1; n <= 200; ++n) text += "Line " + std::to_string(n) + "\r";
  ConvertInput in;
  in.tossedBy = kTosser;
  in.text = text;
  in.cutPoint = text.size();

  std::string tossedBy = TossedByLine(kTosser, platform.now);
  std::string expected;
  for (int n = 1; n <= 200; ++n) {
    expected += "Line " + std::to_string(n) + "\1";
    if (n == 91 || n == 182) {
      expected += std::string("<C><L:") + kContinuedNext + "><L:" + tossedBy + "><P><S:" + kContinuedFrom + ">";
    }
  }
  EXPECT_EQ(Convert(in), expected + End());
}

TEST_F(ConvertTextTest, MaxLinesZeroGivesOneLinePerPart) {
  ConvertInput in;
  in.tossedBy = kTosser;
  in.text = "a\rb\r";
  in.cutPoint = 4;
  in.maxLines = 0;
  std::string split = std::string("<C><L:") + kContinuedNext + "><L:" + TossedByLine(kTosser, platform.now) + "><P><S:" +
                      kContinuedFrom + ">";
  EXPECT_EQ(Convert(in), "a\1" + split + "b\1" + split + End());
}

TEST_F(ConvertTextTest, SinkFailureStopsTheConversion) {
  // With maxLines 0 the line end splits: close, two line blocks, part, start.
  std::string tossedBy = TossedByLine(kTosser, platform.now);
  struct Case {
    int failAt;
    std::string before;  // what reached the sink before the failed call
  } cases[] = {
      {1, ""},
      {3, "ab"},
      {4, "ab\1"},
      {5, "ab\1<C>"},
      {7, "ab\1<C><L:" + std::string(kContinuedNext) + "><L:" + tossedBy + ">"},
      {8, "ab\1<C><L:" + std::string(kContinuedNext) + "><L:" + tossedBy + "><P>"},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    sink.failAt = c.failAt;
    ConvertInput in;
    in.tossedBy = kTosser;
    in.text = "ab\r";
    in.cutPoint = 3;
    in.maxLines = 0;
    EXPECT_EQ(ConvertText(rt, in, sink), -1) << c.failAt;
    EXPECT_EQ(sink.transcript, c.before) << c.failAt;
  }
}

}  // namespace
}  // namespace tw
