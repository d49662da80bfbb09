// The bzip2 decoder against the bzip2 tool: what it writes we decode byte
// for byte, in any piece size; short, damaged and hand-made streams end in
// the right error status and never in more output than allowed.

#include "bzip2/Bzip2Decoder.h"

#include "CodecTestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace zb::bzip2 {
namespace {

using codectest::Bytes;

// Text-like data: words from a small vocabulary, so it compresses well.
Bytes TextData(size_t size, uint32_t seed)
{
    static const char *const kWords[] = {"archive ", "folder ", "the ", "extract ", "of ", "bzip2 ",
                                         "block\n", "stream ", "zelkobar ", "data, "};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        // A fixed seed gives the same word sequence, and so the same text, on every run.
        const std::string w = kWords[rng() % 10];
        out.insert(out.end(), w.begin(), w.end());
    }
    // The last word is usually cut, so the result is exactly `size` bytes.
    out.resize(size);
    return out;
}

// Runs of one byte of every length from 1 to 300 (the run-length stage
// stores runs of 4 to 255 and splits longer ones), over several byte values.
Bytes RunData(size_t size)
{
    // Run lengths go 1, 2, ..., 300 and then start again at 1.
    Bytes out;
    uint8_t value = 0;
    size_t length = 1;
    while (out.size() < size) {
        out.insert(out.end(), length, value);
        // value*7+13 can never equal value mod 256, since 6*value is even and 243 is odd.
        // Neighbouring runs therefore always use different bytes and never merge into one longer
        // run. The values go 0, 13, 104, 229, ...
        value = static_cast<uint8_t>(value * 7 + 13);
        length = length % 300 + 1;
    }
    // The final run is cut to fit `size`.
    out.resize(size);
    return out;
}

// Compresses with the installed bzip2 tool. The data is written to a file "in", and bzip2 -c
// writes the stream to "out.bz2" in the same temporary folder, which is then read back. Both files
// are overwritten on each call, so one tool serves several compress calls in turn.
class Bzip2Tool {
public:
    Bytes compress(const Bytes &data, int level)
    {
        const auto in = dir_ / "in";
        codectest::WriteFile(in, data);
        const auto result = codectest::RunCommand("bzip2 -kfc -" + std::to_string(level) + " " +
                                                  codectest::Quote(in) + " > " + codectest::Quote(dir_ / "out.bz2"));
        // A failing tool only records a failure; the test goes on with whatever out.bz2 holds.
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return codectest::ReadFile(dir_ / "out.bz2");
    }

private:
    // The temporary folder lives as long as the tool object.
    codectest::TempDir dir_{"bzip2"};
};

// What Decode gathered, and the status that stopped it; Ok remains only when the output limit was
// passed first.
struct Decoded {
    Bytes data;
    Status status = Status::Ok;
};

// Decodes asking for `piece` bytes at a time, stopping at the first status
// other than Ok or at `limit` bytes of output.
Decoded Decode(const Bytes &compressed, size_t piece, size_t limit = 64u << 20)
{
    // Each read fills a buffer of `piece` bytes, and the produced part is appended to the result.
    MemorySource source(compressed);
    Decoder decoder(source);
    Decoded d;
    Bytes buffer(piece);
    for (;;) {
        size_t produced = 0;
        d.status = decoder.read(buffer.data(), piece, &produced);
        EXPECT_LE(produced, piece);
        d.data.insert(d.data.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(produced));
        // The check comes after appending, so up to `limit` plus one piece can be gathered before
        // returning.
        if (d.status != Status::Ok || d.data.size() > limit)
            return d;
        // While the status stays Ok, the decoder must fill every request; a short read is allowed
        // only together with a final status.
        EXPECT_EQ(produced, piece);
    }
}

struct ToolCase {
    const char *name;
    std::function<Bytes()> data;
    int level;
};

// The level sets bzip2's block size in steps of 100 kB. The level-1 cases with 450 kB of noise,
// 700 kB of runs and 3 MiB of text therefore span several blocks. "FourEqualBytes" is the shortest
// run the run-length stage stores.
const ToolCase kToolCases[] = {
    {"Empty", [] { return Bytes{}; }, 9},
    {"OneByte", [] { return Bytes{'x'}; }, 9},
    {"FourEqualBytes", [] { return Bytes{7, 7, 7, 7}; }, 1},
    {"OneLongRun", [] { return Bytes(1u << 20, 'a'); }, 9},
    {"RunsOfEveryLength", [] { return RunData(700 * 1000); }, 1},
    {"Random", [] { return codectest::Noise(300 * 1000, 5); }, 9},
    {"RandomSeveralBlocksLevel1", [] { return codectest::Noise(450 * 1000, 6); }, 1},
    {"TextSeveralMegabytesLevel1", [] { return TextData(3u << 20, 7); }, 1},
    {"TextSeveralMegabytesLevel9", [] { return TextData(3u << 20, 8); }, 9},
    {"AllByteValues",
     [] {
         // 40 rounds of 256 bytes, each round a permutation of all byte values (i ^ r), 10240
         // bytes in all.
         Bytes b;
         for (int r = 0; r < 40; ++r)
             for (int i = 0; i < 256; ++i)
                 b.push_back(static_cast<uint8_t>(i ^ r));
         return b;
     },
     9},
};

class ToolOutput : public testing::TestWithParam<ToolCase> {};

TEST_P(ToolOutput, DecodesByteForByte)
{
    // ASSERT stops the case when bzip2 is not installed.
    ASSERT_TRUE(codectest::RequireTool("bzip2"));
    const ToolCase &c = GetParam();
    const Bytes input = c.data();
    Bzip2Tool tool;
    const Bytes compressed = tool.compress(input, c.level);

    std::vector<uint8_t> out;
    // The limit is exactly the input size, which must still end in Done, not OutputLimit.
    EXPECT_EQ(DecodeAll(compressed, out, input.size()), Status::Done);
    EXPECT_TRUE(out == input) << "sizes " << out.size() << " / " << input.size();

    // With 4093-byte pieces, request boundaries fall at arbitrary points of the output. One-byte
    // pieces run only on inputs up to 100000 bytes.
    for (size_t piece : {size_t{1}, size_t{4093}}) {
        if (piece == 1 && input.size() > 100000)
            continue;
        const Decoded d = Decode(compressed, piece);
        EXPECT_EQ(d.status, Status::Done) << "piece " << piece;
        EXPECT_TRUE(d.data == input) << "piece " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Bzip2, ToolOutput, testing::ValuesIn(kToolCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Bzip2Streams, ConcatenatedStreamsDecodeOneAfterAnother)
{
    ASSERT_TRUE(codectest::RequireTool("bzip2"));
    Bzip2Tool tool;
    const Bytes a = TextData(250 * 1000, 1);
    const Bytes b = codectest::Noise(1000, 2);
    // Three streams are joined: text at level 1, an empty stream, then noise at level 9. The empty
    // one adds no bytes but still counts in streams().
    Bytes joined = tool.compress(a, 1);
    const Bytes second = tool.compress(b, 9);
    const Bytes empty = tool.compress({}, 5);
    joined.insert(joined.end(), empty.begin(), empty.end());
    joined.insert(joined.end(), second.begin(), second.end());

    MemorySource source(joined);
    Decoder decoder(source);
    // The buffer has room for 10 bytes more than all the data, so one read call must run through
    // every stream and stop with Done and a short count.
    Bytes out(a.size() + b.size() + 10);
    size_t produced = 0;
    EXPECT_EQ(decoder.read(out.data(), out.size(), &produced), Status::Done);
    out.resize(produced);
    Bytes expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_TRUE(out == expected);
    EXPECT_EQ(decoder.streams(), 3u);
    EXPECT_FALSE(decoder.trailingData());
}

TEST(Bzip2Streams, TrailingBytesAfterAStreamAreLeftAlone)
{
    ASSERT_TRUE(codectest::RequireTool("bzip2"));
    Bzip2Tool tool;
    const Bytes input = TextData(5000, 3);
    // The tails are a zero byte, a bare "BZ", and "BZh0" followed by bytes, which starts like a
    // header with level 0. None of them may become an error; each only sets trailingData().
    for (const Bytes &tail : {Bytes{0}, Bytes{'B', 'Z'}, Bytes{'B', 'Z', 'h', '0', 1, 2, 3}}) {
        Bytes stream = tool.compress(input, 9);
        stream.insert(stream.end(), tail.begin(), tail.end());
        MemorySource source(stream);
        Decoder decoder(source);
        // One spare byte lets the read reach the end of the stream instead of stopping at a full
        // buffer.
        Bytes out(input.size() + 1);
        size_t produced = 0;
        EXPECT_EQ(decoder.read(out.data(), out.size(), &produced), Status::Done);
        out.resize(produced);
        EXPECT_TRUE(out == input);
        EXPECT_TRUE(decoder.trailingData());
    }
}

TEST(Bzip2Limits, OutputNeverExceedsTheCallersLimit)
{
    ASSERT_TRUE(codectest::RequireTool("bzip2"));
    Bzip2Tool tool;
    // A single 200000-byte run, so both limits act inside one block.
    const Bytes input(200000, 'z');
    const Bytes compressed = tool.compress(input, 9);
    std::vector<uint8_t> out;
    // A limit one byte short must stop exactly there, with the first 199999 bytes delivered.
    EXPECT_EQ(DecodeAll(compressed, out, input.size() - 1), Status::OutputLimit);
    EXPECT_EQ(out.size(), input.size() - 1);
    EXPECT_EQ(DecodeAll(compressed, out, 0), Status::OutputLimit);
    EXPECT_TRUE(out.empty());
    // ~0 acts as no limit at all.
    EXPECT_EQ(DecodeAll(compressed, out, ~uint64_t{0}), Status::Done);
    EXPECT_EQ(out.size(), input.size());
}

TEST(Bzip2Corrupt, TruncatedStreamsAreReported)
{
    ASSERT_TRUE(codectest::RequireTool("bzip2"));
    Bzip2Tool tool;
    // At level 2 a block holds 200 kB, so 400 kB of text gives more than one block.
    const Bytes input = TextData(400 * 1000, 9);
    const Bytes whole = tool.compress(input, 2);
    // Cuts fall inside the header (0 to 4 bytes covers "BZh2"), inside the first block header, in
    // the middle and near the end. Each must read as Truncated, never as Corrupt or Done.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{9}, size_t{14}, size_t{40},
                       whole.size() / 2, whole.size() - 20, whole.size() - 5, whole.size() - 1}) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        const Decoded d = Decode(part, 65536);
        EXPECT_EQ(d.status, Status::Truncated) << "cut at " << cut;
        // Cut data can never yield more than the whole input.
        EXPECT_LE(d.data.size(), input.size());
    }
}

TEST(Bzip2Corrupt, FlippedBitsEndCleanly)
{
    ASSERT_TRUE(codectest::RequireTool("bzip2"));
    Bzip2Tool tool;
    const Bytes input = TextData(120 * 1000, 10);
    const Bytes clean = tool.compress(input, 1);
    std::mt19937 rng(11);
    int errors = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = clean;
        // Each of the 300 rounds flips 1 to 3 random bits, all fixed by seed 11.
        const int flips = 1 + static_cast<int>(rng() % 3);
        for (int f = 0; f < flips; ++f)
            damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        // A damaged run length can make a block longer before its CRC is
        // checked, but never without bound: the decoder must stop with an
        // error status before twice the original size.
        const Decoded d = Decode(damaged, 32768, 2 * input.size());
        // Decode returns Ok only after passing the limit, so this also catches output that grew
        // past twice the input.
        ASSERT_NE(d.status, Status::Ok) << "round " << round;
        if (d.status == Status::Done) {
            EXPECT_TRUE(d.data == input) << "round " << round;  // only the last byte's padding changed
        } else {
            ++errors;
        }
    }
    // More than 250 of the 300 rounds must end in an error status; the rest may only be Done with
    // the exact input.
    EXPECT_GT(errors, 250);
}

TEST(Bzip2Corrupt, GarbageEndsCleanly)
{
    // No bzip2 tool is needed here: 40 noise buffers of 211 to 8440 bytes.
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Bytes garbage = codectest::Noise(seed * 211, seed);
        // Even seeds start with a stream header and a block magic, so decoding gets past the
        // header into block parsing.
        if (seed % 2 == 0) {
            const Bytes header{'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
            std::copy(header.begin(), header.end(), garbage.begin());
        }
        const Decoded d = Decode(garbage, 65536);
        EXPECT_NE(d.status, Status::Ok);
        EXPECT_NE(d.status, Status::Done);
        // Garbage may yield some output before failing, but never more than this bound.
        EXPECT_LE(d.data.size(), 900000u * 255u);
    }
}

// Hand-made streams around the smallest valid one: an empty stream is the
// header and the end marker with a stream CRC of zero.
struct CraftedCase {
    const char *name;
    Bytes stream;
    Status expected;
};

// Bytes 0-3 are "BZh9", 4-9 the end marker and 10-13 the stream CRC; the cases below change one of
// these bytes.
const Bytes kEmpty{'B', 'Z', 'h', '9', 0x17, 0x72, 0x45, 0x38, 0x50, 0x90, 0, 0, 0, 0};

// Takes the stream by value, so kEmpty itself stays unchanged.
Bytes With(Bytes b, size_t index, uint8_t value)
{
    b[index] = value;
    return b;
}

const CraftedCase kCrafted[] = {
    {"EmptyStream", kEmpty, Status::Done},
    {"EmptyInput", {}, Status::Truncated},
    {"LevelZero", With(kEmpty, 3, '0'), Status::Corrupt},
    {"NotBzh", With(kEmpty, 2, 'H'), Status::Corrupt},
    {"WrongEndMagic", With(kEmpty, 9, 0x91), Status::Corrupt},
    {"WrongStreamCrc", With(kEmpty, 13, 1), Status::CrcMismatch},
    // A block header, then the randomised flag set.
    {"RandomisedBlock", {'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0},
     Status::Unsupported},
    // A block with no byte value in use.
    {"NoSymbolsInUse", {'B', 'Z', 'h', '9', 0x31, 0x41, 0x59, 0x26, 0x53, 0x59, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     Status::Corrupt},
};

class CraftedStream : public testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedStream, EndsWithTheExpectedStatus)
{
    // Reads in 1024-byte pieces. Every crafted case, the valid empty stream included, must produce
    // no data.
    const Decoded d = Decode(GetParam().stream, 1024);
    EXPECT_EQ(d.status, GetParam().expected) << StatusName(d.status);
    EXPECT_TRUE(d.data.empty());
}

INSTANTIATE_TEST_SUITE_P(Bzip2, CraftedStream, testing::ValuesIn(kCrafted),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Bzip2Corrupt, WrongBlockCrcIsAMismatch)
{
    ASSERT_TRUE(codectest::RequireTool("bzip2"));
    Bzip2Tool tool;
    const Bytes input = TextData(10000, 12);
    Bytes stream = tool.compress(input, 9);
    stream[12] ^= 0x10;  // inside the block CRC after "BZh9" and the block magic
    const Decoded d = Decode(stream, 65536);
    EXPECT_EQ(d.status, Status::CrcMismatch);
    // The whole block is delivered before its CRC is found wrong, so the output reaches the full
    // input size; 10000 bytes of text fit in one level-9 block.
    EXPECT_EQ(d.data.size(), input.size());
}

}  // namespace
}  // namespace zb::bzip2
