#pragma once
// The data file TWMSGnn.DAT: 128-byte blocks, each a count byte and up to
// 127 text bytes, filler behind. Line ends inside texts are the byte 01h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

inline constexpr size_t kBlockSize = 128;
inline constexpr size_t kBlockText = 127;
inline constexpr uint8_t kLineEnd = 0x01;
inline constexpr uint8_t kBlockFiller = '$';
// A pointer record holds its first block in 16 bits: only blocks 0 to
// 65535 (the first 8 MB of the data file) can be a message's. A message
// whose blocks would reach past them is not stored.
inline constexpr uint32_t kAddressableBlocks = 65536;

// One block: count byte, then text (cut to 127 bytes), then '$' filler.
// count is written as given, so callers can write a block whose count
// leaves out the last byte placed.
std::array<uint8_t, kBlockSize> EncodeBlock(std::string_view text, uint8_t count);

// The text of consecutive blocks: each block's count bytes (a count above
// 127 is taken as 127). A last, partial block gives no more than the text
// bytes it holds.
std::string DecodeBlocks(std::span<const uint8_t> blocks);

}  // namespace tw
