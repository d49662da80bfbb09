// The static-Huffman methods (-lh4- to -lh7-, -lhx-): blocks, each with its
// own literal/length table, the table that codes that table's lengths, and a
// position table.

#include "Huffman.h"
#include "LzDecoder.h"
#include "StaticHuffmanFormat.h"

#include <array>

namespace zb::lzh {
namespace {

// Decodes one code per next() call and reads a new block header lazily whenever the current
// block's count of codes runs out; returns a literal byte (0..255), whatever startCopy answers for
// a match, or a negative status.
class StaticHuffmanDecoder final : public LzDecoder<StaticHuffmanDecoder> {
public:
    StaticHuffmanDecoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize,
                         const StaticHuffmanParams &params)
        : LzDecoder(input, originalSize, compressedSize, params.windowBits), params_(params)
    {
    }

    // Each call uses up one code of the block's count. A literal returns its value. A match
    // decodes a position slot and that slot's extra bits, then hands length and distance to
    // startCopy.
    int next()
    {
        if (blockLeft_ == 0) {
            const int status = readBlockHeader();
            if (status < 0)
                return status;
        }
        --blockLeft_;
        const int symbol = symbols_.decode(in_);
        if (symbol < 0)
            return failure();
        if (symbol < 256)
            return in_.overrun() ? kTruncated : symbol;
        const int slot = positions_.decode(in_);
        if (slot < 0)
            return failure();
        // Slot 0 is distance 1; slot s covers distances 2^(s-1)+1 to 2^s. For example, slot 3
        // gives 4 plus 2 extra bits (0..3) plus 1, so 5..8.
        const uint32_t distance = slot == 0 ? 1 : (1u << (slot - 1)) + in_.get(slot - 1) + 1;
        if (in_.overrun())
            return kTruncated;
        // Symbol 256 becomes length 3 and symbol 509 becomes length 256.
        return startCopy(static_cast<uint32_t>(symbol - 256 + kMinMatch), distance);
    }

private:
    // A code the table lacks: the stream ended, or it is malformed.
    int failure() const { return in_.endWithin(kMaxCodeLength) ? kTruncated : kCorrupt; }

    int readBlockHeader()
    {
        // A zero count is rejected because next() decrements blockLeft_ right after this and the
        // unsigned count would wrap.
        blockLeft_ = in_.get(16);
        if (in_.overrun())
            return kTruncated;
        if (blockLeft_ == 0)
            return kCorrupt;
        // The length-code table comes first because readSymbolTable decodes the symbol lengths
        // with it. Passing -1 for the position table never matches an index, so that table has no
        // zero-run field.
        int status = readShortTable(lengthCodes_, kLengthCodeSymbols, kLengthCodeCountBits, 3);
        if (status == 0)
            status = readSymbolTable();
        if (status == 0)
            status = readShortTable(positions_, params_.positionCount, params_.positionBits, -1);
        return status;
    }

    // The length-code table and the position table: 3-bit lengths, a 7
    // continued in unary; after index `skipAfter` a 2-bit count of zeros.
    int readShortTable(HuffmanDecodeTable<8> &table, int symbolCount, int countBits, int skipAfter)
    {
        const int n = static_cast<int>(in_.get(countBits));
        // A count of zero means the table holds one symbol, named by the next field of the same
        // width.
        if (n == 0) {
            const int symbol = static_cast<int>(in_.get(countBits));
            if (in_.overrun())
                return kTruncated;
            if (symbol >= symbolCount)
                return kCorrupt;
            table.setSingle(symbol);
            return 0;
        }
        // Keeps every write to lengths inside its 32 entries.
        if (n > symbolCount)
            return kCorrupt;
        std::array<uint8_t, kMaxShortTableSymbols> lengths{};
        int i = 0;
        while (i < n) {
            int length = static_cast<int>(in_.get(3));
            // Each further 1 bit adds one to a 7 and a 0 ends the run. For example, 111 then 1,1,0
            // gives 9.
            if (length == 7) {
                while (in_.get(1) != 0) {
                    if (++length > kMaxCodeLength)
                        return in_.overrun() ? kTruncated : kCorrupt;
                }
            }
            lengths[i++] = static_cast<uint8_t>(length);
            // Example: with i at 3 and a 2-bit value of 2, entries 3 and 4 stay zero and i becomes
            // 5. The min stops the run at n.
            if (i == skipAfter)
                i = std::min(i + static_cast<int>(in_.get(2)), n);
        }
        if (in_.overrun())
            return kTruncated;
        // Entries from n up to symbolCount stay zero.
        return table.build(lengths.data(), symbolCount) ? 0 : kCorrupt;
    }

    int readSymbolTable()
    {
        const int n = static_cast<int>(in_.get(kSymbolCountBits));
        if (n == 0) {
            const int symbol = static_cast<int>(in_.get(kSymbolCountBits));
            if (in_.overrun())
                return kTruncated;
            if (symbol >= kSymbolCount)
                return kCorrupt;
            symbols_.setSingle(symbol);
            return 0;
        }
        if (n > kSymbolCount)
            return kCorrupt;
        std::array<uint8_t, kSymbolCount> lengths{};
        int i = 0;
        while (i < n) {
            const int code = lengthCodes_.decode(in_);
            if (code < 0)
                return failure();
            // Code 0 is one zero length, code 1 is 3..18 zeros and code 2 is 20..531 zeros, each
            // clamped to n. Codes 3..18 give lengths 1..16.
            if (code <= 2) {
                const int zeros = code == 0 ? 1
                                  : code == 1 ? static_cast<int>(in_.get(4)) + 3
                                              : static_cast<int>(in_.get(kSymbolCountBits)) + 20;
                i = std::min(i + zeros, n);
            } else {
                lengths[i++] = static_cast<uint8_t>(code - 2);
            }
            // Overrun is checked after every entry, so bits read past the end never reach the
            // table.
            if (in_.overrun())
                return kTruncated;
        }
        return symbols_.build(lengths.data(), kSymbolCount) ? 0 : kCorrupt;
    }

    StaticHuffmanParams params_;
    // Codes left in the current block. All three tables are rebuilt at each block header.
    uint32_t blockLeft_ = 0;
    HuffmanDecodeTable<8> lengthCodes_;
    HuffmanDecodeTable<12> symbols_;
    HuffmanDecodeTable<8> positions_;
};

}  // namespace

// The class sits in an anonymous namespace, so this function is the only way to create it.
std::unique_ptr<Decoder> MakeStaticHuffmanDecoder(ByteSource &input, uint64_t originalSize, uint64_t compressedSize,
                                                  const StaticHuffmanParams &params)
{
    return std::make_unique<StaticHuffmanDecoder>(input, originalSize, compressedSize, params);
}

}  // namespace zb::lzh
