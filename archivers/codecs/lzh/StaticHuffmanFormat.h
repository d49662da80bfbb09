#pragma once
// Constants of the static-Huffman block format, shared by its decoder and
// its encoder (internal to the codec).

#include "LzDecoder.h"

#include <string_view>

namespace zb::lzh {

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 256;
// Literal/length table: 256 literals, then match lengths 3..256.
constexpr int kSymbolCount = 256 + kMaxMatch - kMinMatch + 1;  // 510
constexpr int kSymbolCountBits = 9;
// The table that codes the literal/length table's code lengths.
constexpr int kLengthCodeSymbols = 19;
constexpr int kLengthCodeCountBits = 5;
// Room for the larger of the length-code and position tables.
constexpr int kMaxShortTableSymbols = 32;
// A block holds at most this many codes (its count is a 16-bit field).
constexpr int kMaxBlockCodes = 0xFFFF;

// Window and position-table shape of each method. -lh4- is read with the
// -lh5- shape: its streams are a subset.
constexpr StaticHuffmanParams kLh5Params{13, 14, 4};
constexpr StaticHuffmanParams kLh6Params{15, 16, 5};
constexpr StaticHuffmanParams kLh7Params{16, 17, 5};
constexpr StaticHuffmanParams kLhxParams{19, 20, 5};

}  // namespace zb::lzh
