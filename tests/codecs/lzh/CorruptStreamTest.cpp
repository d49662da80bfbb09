// Damaged compressed data must end in an error status: never a crash, a
// hang, or more output than the member's size.

#include "lzh/BitIo.h"

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace zb::lzh {
namespace {

using namespace test;

// Only these three methods are put through the bit-flip test.
const char *const kStaticMethods[] = {"-lh5-", "-lh6-", "-lh7-"};
// IsDecodableMethod must accept every id in this list, and the garbage test feeds random bytes to
// each of them.
const char *const kAllDecoders[] = {"-lh0-", "-lz4-", "-lh1-", "-lh4-", "-lh5-", "-lh6-",
                                    "-lh7-", "-lhx-", "-lzs-", "-lz5-"};

TEST(CorruptStream, TruncatedDataIsReported)
{
    const Bytes input = MixedData(200 * 1024, 11);
    // Here -lh0- joins the static methods. Each stream is cut at small fixed lengths, at a third,
    // at a half and one byte short of the end, and every cut must give Truncated with less output
    // than the input.
    for (const char *method : {"-lh0-", "-lh5-", "-lh6-", "-lh7-"}) {
        const Bytes whole = Encode(method, input).data;
        for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{5}, whole.size() / 3, whole.size() / 2,
                           whole.size() - 1}) {
            // The cast turns the size_t cut into the iterator's difference type; a cut of 0 gives
            // an empty stream.
            const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            const Decoded decoded = Decode(method, part, input.size(), 5000);
            EXPECT_EQ(decoded.status, DecodeStatus::Truncated) << method << " cut at " << cut;
            EXPECT_LT(decoded.data.size(), input.size());
        }
    }
}

TEST(CorruptStream, FlippedBitsEndCleanly)
{
    const Bytes input = MixedData(64 * 1024, 12);
    // A fixed seed damages the same bytes on every run, so a failure can be replayed.
    std::mt19937 rng(13);
    for (const char *method : kStaticMethods) {
        const Bytes clean = Encode(method, input).data;
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = clean;
            // Each round flips between one and four bits, each at a random byte and bit position.
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int f = 0; f < flips; ++f)
                damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            const Decoded decoded = Decode(method, damaged, input.size(), 4096);
            // Flipped bits can still leave a well-formed stream, so any status except Ok is
            // accepted. The output must still stay within the original size.
            EXPECT_NE(decoded.status, DecodeStatus::Ok);
            EXPECT_LE(decoded.data.size(), input.size());
        }
    }
}

TEST(CorruptStream, GarbageEndsCleanlyInEveryDecoder)
{
    for (const char *method : kAllDecoders) {
        for (uint32_t seed = 1; seed <= 20; ++seed) {
            // Seed s gives s * 97 random bytes, so sizes run from 97 to 1940, while every decode
            // is told to expect 1 MiB.
            const Bytes garbage = RandomData(seed * 97, seed);
            const Decoded decoded = Decode(method, garbage, 1 << 20, 65536);
            EXPECT_NE(decoded.status, DecodeStatus::Ok) << method;
            EXPECT_LE(decoded.data.size(), size_t{1} << 20) << method;
        }
    }
}

// Hand-made -lh5- streams: the block size, then the length-code table, the
// literal/length table and the position table, then the codes.
struct CraftedCase {
    const char *name;
    // Writes the stream body; DecodesAsExpected adds the padding and flushes.
    std::function<void(BitWriter &)> write;
    uint64_t originalSize;
    DecodeStatus expected;
    // The exact bytes the decoder must have produced when it stops, including any produced before
    // an error.
    Bytes expectedOutput;
};

void SingleLengthCodeTable(BitWriter &out)
{
    // A zero count followed by one value of the same 5-bit width; SingleSymbol and SinglePosition
    // use the same pair with 9 and 4 bits.
    out.put(5, 0);
    out.put(5, 0);
}

void SingleSymbol(BitWriter &out, int symbol)
{
    out.put(9, 0);
    out.put(9, static_cast<uint32_t>(symbol));
}

void SinglePosition(BitWriter &out, int slot)
{
    out.put(4, 0);
    out.put(4, static_cast<uint32_t>(slot));
}

const CraftedCase kCrafted[] = {
    {"ValidRunOfOneLiteral",
     [](BitWriter &out) {
         // A block of four symbols with tables holding only 'A' and slot 0, and no code bits
         // written after the tables; the result must be four 'A's and Done.
         out.put(16, 4);
         SingleLengthCodeTable(out);
         SingleSymbol(out, 'A');
         SinglePosition(out, 0);
     },
     4, DecodeStatus::Done, {'A', 'A', 'A', 'A'}},
    {"BlockSizeZero", [](BitWriter &out) { out.put(16, 0); }, 4, DecodeStatus::Corrupt, {}},
    {"OversubscribedLengthCodes",
     [](BitWriter &out) {
         out.put(16, 4);
         // Three length-code lengths of 1: one-bit codes would need 3 × 1/2 = 1.5 of the code
         // space, more than the whole of it. The 2-bit field that follows the third length is
         // written as 0.
         out.put(5, 3);
         for (int i = 0; i < 3; ++i)
             out.put(3, 1);
         out.put(2, 0);
     },
     4, DecodeStatus::Corrupt, {}},
    {"LengthCodeLongerThan16Bits",
     [](BitWriter &out) {
         out.put(16, 4);
         // Two lengths: the 3-bit value 7 continued by twelve 1 bits, then a length of 1.
         out.put(5, 2);
         out.put(3, 7);
         out.put(12, 0xFFF);  // 7 + 12 = 19 bits
         out.put(3, 1);
     },
     4, DecodeStatus::Corrupt, {}},
    {"TooManySymbolLengths",
     [](BitWriter &out) {
         out.put(16, 4);
         SingleLengthCodeTable(out);
         // A 9-bit count of 511 lengths is more than the literal/length alphabet holds, since even
         // symbol 510 is rejected in the next case.
         out.put(9, 511);
     },
     4, DecodeStatus::Corrupt, {}},
    {"SingleSymbolOutOfRange",
     [](BitWriter &out) {
         out.put(16, 4);
         SingleLengthCodeTable(out);
         SingleSymbol(out, 510);
     },
     4, DecodeStatus::Corrupt, {}},
    {"PositionSymbolOutOfRange",
     [](BitWriter &out) {
         out.put(16, 4);
         SingleLengthCodeTable(out);
         SingleSymbol(out, 'A');
         // Slot 14 fits the 4-bit field, yet the decoder must reject it as a position symbol.
         SinglePosition(out, 14);
     },
     4, DecodeStatus::Corrupt, {}},
    {"DistanceBeforeTheStart",
     [](BitWriter &out) {
         out.put(16, 1);
         SingleLengthCodeTable(out);
         SingleSymbol(out, 256);  // a 3-byte match
         SinglePosition(out, 3);  // 5 to 8 bytes back
         // Two extra position bits complete the distance. With no byte output yet, any distance in
         // the 5-to-8 range points before the start.
         out.put(2, 1);
     },
     3, DecodeStatus::Corrupt, {}},
    {"CodeMissingFromIncompleteTable",
     [](BitWriter &out) {
         // Two symbols: the first decodes and the second finds no code, so the expected output
         // keeps the single 0 byte written before the error.
         out.put(16, 2);
         // Length codes: only symbol 3 ("length 1"), with a 1-bit code.
         out.put(5, 4);
         // Length-code symbols 0 to 2 are absent, and the 2-bit field after them is 0.
         out.put(3, 0);
         out.put(3, 0);
         out.put(3, 0);
         out.put(2, 0);
         out.put(3, 1);
         // Literal/length table: symbol 0 with length 1, nothing else.
         out.put(9, 1);
         // Symbol 0's length is read with the one-bit length code of symbol 3. Symbol 0 therefore
         // owns the code '0', and '1' is left unassigned.
         out.put(1, 0);
         SinglePosition(out, 0);
         out.put(1, 0);  // literal 0
         out.put(1, 1);  // no such code
     },
     2, DecodeStatus::Corrupt, {0}},
};

class CraftedStream : public testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedStream, DecodesAsExpected)
{
    const CraftedCase &c = GetParam();
    Bytes stream;
    VectorSink sink(stream);
    BitWriter out(sink);
    c.write(out);
    out.put(32, 0);  // so the end of the data is not what stops the decoder
    out.flush();
    const Decoded decoded = Decode("-lh5-", stream, c.originalSize, 1);
    // Both the status and the exact bytes are compared, so stopping early on a good stream or
    // producing output past an error both fail.
    EXPECT_EQ(decoded.status, c.expected);
    EXPECT_EQ(decoded.data, c.expectedOutput);
}

INSTANTIATE_TEST_SUITE_P(Lh5, CraftedStream, testing::ValuesIn(kCrafted),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CorruptStream, StoredDataShorterThanItsSize)
{
    const Bytes data = TextData(1000);
    MemorySource source(data);
    // Only 1000 stored bytes back a declared 2000, and the 4000-byte buffer ensures the buffer is
    // never the limit.
    auto decoder = CreateDecoder("-lh0-", source, 2000, 2000);
    Bytes out(4000);
    size_t produced = 0;
    EXPECT_EQ(decoder->decode(out.data(), out.size(), &produced), DecodeStatus::Truncated);
    EXPECT_EQ(produced, 1000u);
    // A second call after the shortfall still reports Truncated and produces nothing.
    EXPECT_EQ(decoder->decode(out.data(), out.size(), &produced), DecodeStatus::Truncated);
    EXPECT_EQ(produced, 0u);
}

TEST(Decoders, UnsupportedMethodsHaveNone)
{
    const Bytes data = RandomData(100);
    MemorySource source(data);
    for (const char *method :
         {"-pm0-", "-pm1-", "-pm2-", "-lh2-", "-lh3-", "-lh8-", "-lz7-", "-lx1-", "-lh5", "xlh5-", ""}) {
        EXPECT_EQ(CreateDecoder(method, source, 100), nullptr) << method;
        EXPECT_FALSE(IsDecodableMethod(method)) << method;
    }
    // The converse check: every id in kAllDecoders must be accepted.
    for (const char *method : kAllDecoders)
        EXPECT_TRUE(IsDecodableMethod(method)) << method;
}

}  // namespace
}  // namespace zb::lzh
