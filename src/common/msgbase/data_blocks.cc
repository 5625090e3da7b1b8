#include "common/msgbase/data_blocks.h"

#include <algorithm>

namespace tw {

std::array<uint8_t, kBlockSize> EncodeBlock(std::string_view text, uint8_t count) {
  std::array<uint8_t, kBlockSize> block;
  block.fill(kBlockFiller);
  block[0] = count;
  size_t n = std::min(text.size(), kBlockText);
  std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), n, block.begin() + 1);
  return block;
}

std::string DecodeBlocks(std::span<const uint8_t> blocks) {
  std::string text;
  for (size_t at = 0; at < blocks.size(); at += kBlockSize) {
    size_t held = std::min(kBlockSize, blocks.size() - at) - 1;  // text bytes present
    size_t count = std::min<size_t>({blocks[at], kBlockText, held});
    text.append(reinterpret_cast<const char*>(blocks.data() + at + 1), count);
  }
  return text;
}

}  // namespace tw
