#pragma once
// Canonical Huffman codes as the static-Huffman methods store them: codes
// are handed out in order of increasing length, ascending symbol within a
// length, and no code is longer than 16 bits.

#include "BitIo.h"

#include <array>
#include <cstdint>

namespace zb::lzh {

constexpr int kMaxCodeLength = 16;
// Largest alphabet any table has (the literal/length table has 510).
constexpr int kMaxHuffmanSymbols = 512;

// Decodes one table. The first kPrimaryBits bits of a code are looked up
// directly; longer codes are resolved by length.
template <int kPrimaryBits>
class HuffmanDecodeTable {
public:
    HuffmanDecodeTable() { setSingle(0); }

    // Builds the table from `count` code lengths (0: symbol unused). False
    // for a length above 16 or a set of lengths that oversubscribes the
    // code space. A set that leaves codes unused is accepted: input that
    // reaches an unused code decodes as -1.
    bool build(const uint8_t *lengths, int count);
    // Every input decodes to `symbol`, consuming no bits.
    void setSingle(int symbol);

    // The next symbol, or -1 for a code the table does not hold.
    int decode(BitReader &in) const
    {
        const uint32_t peeked = in.peek(kMaxCodeLength);
        const uint16_t entry = primary_[peeked >> (kMaxCodeLength - kPrimaryBits)];
        const int length = entry >> kLengthShift;
        if (length != kLongCode) {
            in.skip(length);
            return entry & kSymbolMask;
        }
        return decodeLong(in, peeked);
    }

private:
    static constexpr int kLengthShift = 11;
    static constexpr uint16_t kSymbolMask = (1 << kLengthShift) - 1;
    static constexpr int kLongCode = 31;

    int decodeLong(BitReader &in, uint32_t peeked) const;

    std::array<uint16_t, size_t{1} << kPrimaryBits> primary_{};
    std::array<uint16_t, kMaxHuffmanSymbols> sorted_{};  // symbols by (length, symbol)
    std::array<uint32_t, kMaxCodeLength + 1> firstCode_{};
    std::array<uint16_t, kMaxCodeLength + 1> lengthCount_{};
    std::array<uint16_t, kMaxCodeLength + 1> firstIndex_{};
};

extern template class HuffmanDecodeTable<8>;
extern template class HuffmanDecodeTable<12>;

// Code lengths of an optimal prefix code for `count` symbol frequencies,
// none longer than `maxLength`. Unused symbols get length 0; a lone used
// symbol gets length 1. count <= kMaxHuffmanSymbols, maxLength <= 16 and
// 2^maxLength >= the number of used symbols.
void BuildCodeLengths(const uint32_t *frequencies, int count, int maxLength, uint8_t *lengths);

// The canonical codes for a set of lengths (as the decoders assign them).
void MakeCanonicalCodes(const uint8_t *lengths, int count, uint16_t *codes);

}  // namespace zb::lzh
