// Encoder → decoder round trips for every method we write.

#include "lzh/Crc16.h"

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace zb::lzh {
namespace {

using namespace test;

// One input for the round trip: Encode is given `writePiece` and Decode `readPiece` as the sizes
// of the pieces they pass through.
struct DataCase {
    const char *name;
    std::function<Bytes()> make;
    size_t writePiece;
    size_t readPiece;
};

// Piece sizes run from one byte to 1 MiB, and some are not powers of two, so reads and writes
// split the data at many points.
const DataCase kDataCases[] = {
    {"Empty", [] { return Bytes{}; }, 1, 1},
    {"OneByte", [] { return Bytes{'x'}; }, 1, 1},
    {"Text64K", [] { return TextData(64 * 1024); }, 1, 1},
    {"Random64K", [] { return RandomData(64 * 1024); }, 4093, 1000},
    {"Runs1M", [] { return RunsData(1 << 20); }, 65536, 7},
    {"Mixed1M", [] { return MixedData(1 << 20, 2); }, 333, 65536},
    {"Mixed5M", [] { return MixedData(5 << 20, 3); }, 1 << 20, 100000},
};

struct MethodCase {
    const char *method;
    size_t window;
};

// `window` is the farthest match distance the edge test checks; 0 marks -lh0-, which the edge test
// skips.
const MethodCase kMethods[] = {{"-lh0-", 0}, {"-lh5-", 8192}, {"-lh6-", 32768}, {"-lh7-", 65536}};

// Each method runs with each data case, so 4 × 7 = 28 tests.
class RoundTrip : public testing::TestWithParam<std::tuple<MethodCase, DataCase>> {};

TEST_P(RoundTrip, DecodesToTheInput)
{
    const auto &[method, data] = GetParam();
    const Bytes input = data.make();
    const Encoded encoded = Encode(method.method, input, data.writePiece);
    // The CRC comes from the encoder and must equal the CRC-16 of the raw input, checked before
    // any decoding.
    EXPECT_EQ(encoded.crc, Crc16Of(input.data(), input.size()));
    // Decode is told the original size as the amount of output to expect.
    const Decoded decoded = Decode(method.method, encoded.data, input.size(), data.readPiece);
    EXPECT_EQ(decoded.status, DecodeStatus::Done);
    // On a mismatch the message shows how many bytes came out against how many went in.
    EXPECT_TRUE(decoded.data == input) << decoded.data.size() << " of " << input.size();
}

INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip, testing::Combine(testing::ValuesIn(kMethods), testing::ValuesIn(kDataCases)),
                         [](const auto &info) {
                             std::string method = std::get<0>(info.param).method;
                             // The test name is the method's three middle characters, then the
                             // data name: "-lh5-" with Text64K gives "lh5_Text64K".
                             return method.substr(1, 3) + "_" + std::get<1>(info.param).name;
                         });

// Data whose only repeats are exactly one window back must compress (the
// encoder reaches the farthest distance and the decoder resolves it); one
// byte farther it cannot.
TEST(RoundTripDistance, MatchesAtTheWindowEdge)
{
    for (const MethodCase &m : kMethods) {
        if (m.window == 0)
            continue;
        for (size_t distance : {m.window, m.window + 1}) {
            // Eight windows of data, for example 65536 bytes for -lh5-, whose repeats lie either
            // exactly `window` bytes back or one byte farther.
            const Bytes input = RepeatAtDistance(8 * m.window, distance, 4);
            const Encoded encoded = Encode(m.method, input);
            const Decoded decoded = Decode(m.method, encoded.data, input.size());
            EXPECT_EQ(decoded.status, DecodeStatus::Done) << m.method << distance;
            EXPECT_TRUE(decoded.data == input) << m.method << distance;
            // If the window-edge match is found, the output is under 0.55 of the input. One byte
            // beyond, no match is in reach, so the output stays above 0.95.
            const double ratio = static_cast<double>(encoded.data.size()) / input.size();
            if (distance == m.window)
                EXPECT_LT(ratio, 0.55) << m.method;
            else
                EXPECT_GT(ratio, 0.95) << m.method;
        }
    }
}

TEST(RoundTripLevels, EveryLevelRoundTrips)
{
    const Bytes input = MixedData(600 * 1024, 8);
    size_t fastest = 0;
    size_t smallest = 0;
    for (int level = 1; level <= 9; ++level) {
        const Encoded encoded = Encode("-lh7-", input, 65536, level);
        const Decoded decoded = Decode("-lh7-", encoded.data, input.size());
        EXPECT_EQ(decoded.status, DecodeStatus::Done) << level;
        EXPECT_TRUE(decoded.data == input) << level;
        (level == 1 ? fastest : smallest) = encoded.data.size();
    }
    // Level 9 must come out strictly smaller than level 1.
    EXPECT_LT(smallest, fastest);
}

// A reset encoder writes what a new one would, whatever the size hints
// (a wrong hint only costs speed).
TEST(Encoder, ResetMatchesANewEncoder)
{
    const Bytes first = MixedData(300 * 1024, 51);
    const Bytes second = MixedData(700 * 1024, 52);
    for (const char *method : {"-lh0-", "-lh5-", "-lh7-"}) {
        // The hints are none, far too small, and the exact size of the second input.
        for (uint64_t hint : {uint64_t{0}, uint64_t{10}, uint64_t{700 * 1024}}) {
            Bytes reused;
            VectorSink sink(reused);
            // The first stream is written at level 6 with a 1 MiB hint. The reset then changes
            // only the hint.
            auto encoder = CreateEncoder(method, sink, EncoderOptions{6, 1 << 20});
            ASSERT_TRUE(encoder->write(first.data(), first.size()) && encoder->finish());
            // `firstSize` marks where the second stream starts in the shared buffer.
            const size_t firstSize = reused.size();
            encoder->reset(hint);
            ASSERT_TRUE(encoder->write(second.data(), second.size()) && encoder->finish());
            // After reset, the sizes and CRC must describe only the second stream, not the two
            // together.
            EXPECT_EQ(encoder->compressedSize(), reused.size() - firstSize);
            EXPECT_EQ(encoder->originalSize(), second.size());
            EXPECT_EQ(encoder->crc(), Crc16Of(second.data(), second.size()));

            Bytes fresh;
            VectorSink freshSink(fresh);
            auto other = CreateEncoder(method, freshSink, EncoderOptions{6, hint});
            ASSERT_TRUE(other->write(second.data(), second.size()) && other->finish());
            // The reused encoder's second stream must match, byte for byte, what a fresh encoder
            // with the same hint writes.
            EXPECT_TRUE(Bytes(reused.begin() + static_cast<std::ptrdiff_t>(firstSize), reused.end()) == fresh)
                << method << " hint " << hint;
            const Decoded decoded = Decode(method, fresh, second.size());
            EXPECT_EQ(decoded.status, DecodeStatus::Done);
            EXPECT_TRUE(decoded.data == second);
        }
    }
}

TEST(Encoder, RejectsMethodsItCannotWrite)
{
    Bytes out;
    VectorSink sink(out);
    // These include other -lh methods, other method families, a name without dashes and an empty
    // name.
    for (const char *method : {"-lh1-", "-lh4-", "-lhd-", "-lzs-", "-lz5-", "-pm2-", "lh5", ""})
        EXPECT_EQ(CreateEncoder(method, sink), nullptr) << method;
}

TEST(Encoder, ReportsAFailingSink)
{
    // This sink refuses every write. The result of `write` is not checked, because only `finish`
    // is required to report the failure.
    CallbackSink refusing([](const uint8_t *, size_t) { return false; });
    auto encoder = CreateEncoder("-lh5-", refusing);
    const Bytes input = RandomData(300 * 1024);
    encoder->write(input.data(), input.size());
    EXPECT_FALSE(encoder->finish());
}

}  // namespace
}  // namespace zb::lzh
