#include "common/msgbase/data_blocks.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

std::string AsString(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(DataBlocks, EncodeWritesCountTextAndDollarFiller) {
  auto block = EncodeBlock("Hi\x01", 2);
  EXPECT_EQ(AsString(block), std::string("\x02" "Hi\x01", 4) + std::string(124, '$'));
}

TEST(DataBlocks, EncodeCutsTextToOneBlock) {
  auto block = EncodeBlock(std::string(127, 'a') + "bc", 127);
  EXPECT_EQ(AsString(block), "\x7F" + std::string(127, 'a'));
}

TEST(DataBlocks, DecodeJoinsTheCountedBytesOfEachBlock) {
  std::string bytes = AsString(EncodeBlock("first\x01" "line", 6)) + AsString(EncodeBlock(std::string(127, 'x'), 127)) +
                      AsString(EncodeBlock("", 0));
  auto span = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(DecodeBlocks(span), "first\x01" + std::string(127, 'x'));
}

TEST(DataBlocks, DecodeNeverReadsPastABlockOrTheData) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"\xFF" + std::string(127, 'a') + "\x01" "b" + std::string(126, '$'), std::string(127, 'a') + "b"},
      {"\x03" "ab", "ab"},                 // truncated last block
      {std::string(1, '\x05'), ""},        // only a count byte
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    auto span = std::span(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(DecodeBlocks(span), c.text);
  }
}

}  // namespace
}  // namespace tw
