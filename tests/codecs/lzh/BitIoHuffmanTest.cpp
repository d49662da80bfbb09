/*
 * Checks the bit writer and bit reader against each other, and the Huffman helpers built on them.
 * Fields of random widths from 0 to 32 bits go through BitWriter into a byte vector and come back
 * through BitReader. A byte limit shows that reads past the end return zeros and raise the overrun
 * flag. Canonical codes from MakeCanonicalCodes are written, then decoded with a
 * HuffmanDecodeTable, whose build must reject bad length sets and decode unused codes as -1.
 * BuildCodeLengths must give a complete code within each length limit.
 */
#include "lzh/BitIo.h"
#include "lzh/Huffman.h"

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace zb::lzh {
namespace {

using test::Bytes;

TEST(BitIo, WriterAndReaderAgree)
{
    std::mt19937 rng(5);
    std::vector<std::pair<int, uint32_t>> items;
    for (int i = 0; i < 5000; ++i) {
        // n runs from 0 to 32 inclusive. For n == 0 the value is forced to 0, because shifting a
        // 32-bit value right by 32 is undefined. Otherwise the top n random bits give a value that
        // fits exactly in n bits.
        const int n = static_cast<int>(rng() % 33);
        items.emplace_back(n, n == 0 ? 0 : static_cast<uint32_t>(rng()) >> (32 - n));
    }
    Bytes bytes;
    VectorSink sink(bytes);
    BitWriter writer(sink);
    uint64_t bits = 0;
    for (const auto &[n, v] : items) {
        writer.put(n, v);
        bits += n;
    }
    ASSERT_TRUE(writer.flush());
    // flush pads the last partial byte, so the size is the bit total rounded up to whole bytes;
    // for example, 13 bits give 2 bytes.
    EXPECT_EQ(bytes.size(), (bits + 7) / 8);
    EXPECT_EQ(writer.bytesWritten(), bytes.size());

    MemorySource source(bytes);
    BitReader reader(source);
    for (const auto &[n, v] : items)
        ASSERT_EQ(reader.get(n), v) << n;
    // Reading back exactly the bits that were written stays inside the padded bytes, so it must
    // not count as an overrun.
    EXPECT_FALSE(reader.overrun());
}

TEST(BitIo, ReadingPastTheEndGivesZerosAndIsFlagged)
{
    const Bytes bytes = {0xFF, 0xFF, 0xFF, 0xFF};
    // The limit stops the reader after two bytes although the source has four.
    MemorySource source(bytes);
    BitReader reader(source, 2);
    // The first 12 of the 16 allowed bits are all ones. That leaves 4 ones, so peeking 8 bits
    // gives those ones followed by four zero bits past the limit.
    EXPECT_EQ(reader.get(12), 0xFFFu);
    EXPECT_EQ(reader.peek(8), 0xF0u);
    // Peeking past the limit does not raise the flag; only consuming bits past it does.
    EXPECT_FALSE(reader.overrun());
    reader.skip(4);
    EXPECT_FALSE(reader.overrun());
    // All 16 bits are now used, so one more bit reads as zero and raises the flag.
    EXPECT_EQ(reader.get(1), 0u);
    EXPECT_TRUE(reader.overrun());
    // Later reads keep returning zero, and the flag stays set.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(reader.get(32), 0u);
    EXPECT_TRUE(reader.overrun());
}

// Writes the symbols with canonical codes and decodes them again.
void ExpectDecodes(const std::vector<uint8_t> &lengths, const std::vector<int> &symbols)
{
    // codes is indexed by symbol. Each symbol is written as its code in lengths[s] bits, so
    // symbols must not contain a zero-length symbol.
    std::vector<uint16_t> codes(lengths.size());
    MakeCanonicalCodes(lengths.data(), static_cast<int>(lengths.size()), codes.data());
    Bytes bytes;
    VectorSink sink(bytes);
    BitWriter writer(sink);
    for (int s : symbols)
        writer.put(lengths[s], codes[s]);
    writer.flush();
    HuffmanDecodeTable<8> table;
    ASSERT_TRUE(table.build(lengths.data(), static_cast<int>(lengths.size())));
    MemorySource source(bytes);
    BitReader reader(source);
    for (int s : symbols)
        ASSERT_EQ(table.decode(reader), s);
}

TEST(Huffman, DecodesCanonicalCodesShortAndLong)
{
    // The sets are one bit per symbol, a uniform 2-bit code, a skewed code down to 16 bits (the
    // two 16-bit codes make the Kraft sum exactly 1), and a set with zero-length symbols that have
    // no code.
    const std::vector<std::vector<uint8_t>> sets = {
        {1, 1},
        {2, 2, 2, 2},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16},
        {0, 3, 0, 3, 2, 2, 3, 3, 0},
    };
    for (const auto &lengths : sets) {
        std::vector<int> symbols;
        // Every symbol with a code appears three times, in index order, so each code is decoded
        // more than once and next to different neighbours.
        for (int round = 0; round < 3; ++round)
            for (size_t s = 0; s < lengths.size(); ++s)
                if (lengths[s] != 0)
                    symbols.push_back(static_cast<int>(s));
        ExpectDecodes(lengths, symbols);
    }
}

TEST(Huffman, RejectsBadLengthSets)
{
    // Kraft sums: {1,1,1} is 1.5, {1,2,2,2} is 1.25, and {2,2,2,2,16} is 1 + 1/65536. All exceed
    // 1, and 17 exceeds the 16-bit maximum.
    const std::vector<std::vector<uint8_t>> bad = {
        {1, 1, 1},        // oversubscribed
        {1, 2, 2, 2},     // oversubscribed
        {17, 1},          // longer than 16 bits
        {2, 2, 2, 2, 16}, // oversubscribed by a long code
    };
    HuffmanDecodeTable<8> table;
    for (const auto &lengths : bad)
        EXPECT_FALSE(table.build(lengths.data(), static_cast<int>(lengths.size())));
}

TEST(Huffman, IncompleteSetDecodesUnusedCodesAsInvalid)
{
    // The Kraft sum is 1/2 + 1/4 = 3/4, so the code is valid but incomplete, and one code path
    // stays free.
    const std::vector<uint8_t> lengths = {1, 0, 2};  // codes 0 and 10; 11 unused
    HuffmanDecodeTable<8> table;
    ASSERT_TRUE(table.build(lengths.data(), 3));
    // Read most significant bit first, the byte gives 0 (symbol 0), 10 (symbol 2) and 11, which no
    // symbol owns.
    const Bytes bytes = {0b01011000};
    MemorySource source(bytes);
    BitReader reader(source);
    EXPECT_EQ(table.decode(reader), 0);
    EXPECT_EQ(table.decode(reader), 2);
    EXPECT_EQ(table.decode(reader), -1);
    // A set with no codes at all still builds, and every decode from it fails with -1.
    const std::vector<uint8_t> none(5, 0);
    ASSERT_TRUE(table.build(none.data(), 5));
    EXPECT_EQ(table.decode(reader), -1);
}

TEST(Huffman, LengthLimitedCodesAreCompleteAndWithinTheLimit)
{
    std::vector<std::vector<uint32_t>> cases;
    // With Fibonacci frequencies, each merge joins the newest node with the next symbol, so the
    // tree is a chain as deep as the symbol count minus one.
    std::vector<uint32_t> fibonacci(40);
    fibonacci[0] = fibonacci[1] = 1;
    for (size_t i = 2; i < fibonacci.size(); ++i)
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    cases.push_back(fibonacci);                         // would need 39 bits unlimited
    cases.push_back(std::vector<uint32_t>(510, 7));     // uniform
    cases.push_back({0, 0, 5, 0, 9});                   // two used
    std::vector<uint32_t> skewed(510, 0);
    std::mt19937 rng(9);
    for (auto &f : skewed)
        f = rng() % 3 == 0 ? 0 : 1u << (rng() % 24);
    cases.push_back(skewed);
    for (const auto &freq : cases) {
        for (int limit : {16, 12}) {
            std::vector<uint8_t> lengths(freq.size());
            BuildCodeLengths(freq.data(), static_cast<int>(freq.size()), limit, lengths.data());
            double kraft = 0;
            for (size_t s = 0; s < freq.size(); ++s) {
                // A symbol gets a code exactly when its frequency is nonzero, including the case
                // with only two used symbols.
                EXPECT_EQ(lengths[s] == 0, freq[s] == 0) << s;
                EXPECT_LE(lengths[s], limit);
                if (lengths[s] != 0)
                    kraft += 1.0 / (1u << lengths[s]);
            }
            // A Kraft sum of exactly 1 means the code is complete. Sums of these powers of two are
            // exact in a double, so the comparison is strict.
            EXPECT_DOUBLE_EQ(kraft, 1.0);
        }
    }
    // Unconstrained, the result is a Huffman code: here 1, 2, 3, 3 bits.
    const uint32_t freq[] = {8, 4, 2, 2};
    uint8_t lengths[4];
    // Huffman merging of 8, 4, 2, 2: 2+2 makes 4, 4+4 makes 8, and 8+8 makes the root. This gives
    // depths 1, 2, 3, 3.
    BuildCodeLengths(freq, 4, 16, lengths);
    EXPECT_EQ(std::vector<uint8_t>(lengths, lengths + 4), (std::vector<uint8_t>{1, 2, 3, 3}));
}

}  // namespace
}  // namespace zb::lzh
