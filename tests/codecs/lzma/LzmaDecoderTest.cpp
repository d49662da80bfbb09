// The LZMA family against the reference tools: .lzma files and raw LZMA,
// LZMA2 and x86-filtered streams from xz, and the packed streams of 7z
// archives from 7zz, decoded byte for byte in any piece size. Short and
// damaged streams end in an error status, never in more output than asked.

#include "lzma/Lzma.h"

#include "CodecTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace zb::lzma {
namespace {

using codectest::Bytes;
namespace fs = std::filesystem;

Bytes TextData(size_t size, uint32_t seed)
{
    static const char *const kWords[] = {"archive ", "folder ", "the ", "extract ", "of ", "lzma ",
                                         "chunk\n", "stream ", "zelkobar ", "dictionary, "};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const std::string w = kWords[rng() % 10];
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(size);
    return out;
}

// Text, noise and long runs in turn: LZMA2 writes the noise as stored chunks.
Bytes MixedData(size_t size, uint32_t seed)
{
    Bytes out;
    uint32_t part = 0;
    while (out.size() < size) {
        Bytes piece;
        switch (part++ % 3) {
        case 0: piece = TextData(150000, seed + part); break;
        case 1: piece = codectest::Noise(90000, seed + part); break;
        default: piece.assign(70000, static_cast<uint8_t>(part)); break;
        }
        out.insert(out.end(), piece.begin(), piece.end());
    }
    out.resize(size);
    return out;
}

// A real x86-64 program: what the BCJ filter is made for.
Bytes ProgramData()
{
    for (const char *p : {"/usr/bin/bash", "/bin/bash", "/usr/bin/ls"}) {
        if (fs::exists(p))
            return codectest::ReadFile(p);
    }
    return {};
}

class Tools {
public:
    // Runs `command` with IN and OUT standing for the two files.
    Bytes run(const Bytes &input, const std::string &command, const std::string &outName = "out")
    {
        const fs::path in = dir_ / "in";
        const fs::path out = dir_ / outName;
        fs::remove(out);
        codectest::WriteFile(in, input);
        std::string line = command;
        for (const auto &[key, path] : {std::pair{"IN", in}, std::pair{"OUT", out}}) {
            const size_t at = line.find(key);
            line.replace(at, std::strlen(key), codectest::Quote(path));
        }
        const auto result = codectest::RunCommand(line);
        EXPECT_EQ(result.exitCode, 0) << line << "\n" << result.output;
        return codectest::ReadFile(out);
    }

    // The packed stream of a 7z archive of one file with one folder: it
    // starts right after the 32-byte start header and runs up to the next
    // header, whose offset the start header holds.
    Bytes sevenZipPackedStream(const Bytes &input, const std::string &methods)
    {
        const Bytes archive = run(input, "7zz a -t7z -bso0 -bsp0 -mhc=off -mtm=off -mtc=off -mta=off " + methods + " OUT IN", "out.7z");
        EXPECT_GE(archive.size(), 32u);
        if (archive.size() < 32)
            return {};
        uint64_t nextHeaderOffset = 0;
        for (int i = 7; i >= 0; --i)
            nextHeaderOffset = (nextHeaderOffset << 8) | archive[12 + static_cast<size_t>(i)];
        EXPECT_LE(32 + nextHeaderOffset, archive.size());
        return Bytes(archive.begin() + 32, archive.begin() + 32 + static_cast<std::ptrdiff_t>(nextHeaderOffset));
    }

private:
    codectest::TempDir dir_{"lzma"};
};

struct Decoded {
    Bytes data;
    Status status = Status::Ok;
};

// Reads `decoder` in pieces of `piece` bytes until a status other than Ok
// or more than `limit` bytes.
Decoded Drain(Decoder &decoder, size_t piece, size_t limit)
{
    Decoded d;
    Bytes buffer(piece);
    for (;;) {
        size_t produced = 0;
        d.status = decoder.read(buffer.data(), piece, &produced);
        EXPECT_LE(produced, piece);
        d.data.insert(d.data.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(produced));
        if (d.status != Status::Ok || d.data.size() > limit)
            return d;
    }
}

enum class Kind { LzmaFile, RawLzma, RawLzma2, RawLzma2X86, SevenZipLzma, SevenZipLzma2, SevenZipBcjLzma };

// Decodes a stream of the given kind; `props` and `size` for the raw kinds.
Decoded DecodeKind(Kind kind, const Bytes &stream, const LzmaProperties &props, uint64_t size, size_t piece,
                   size_t limit = 64u << 20)
{
    MemorySource source(stream);
    switch (kind) {
    case Kind::LzmaFile: {
        LzmaProperties fileProps;
        uint64_t fileSize = 0;
        if (!ParseLzmaFileHeader(stream, fileProps, fileSize))
            return {{}, Status::Truncated};
        MemorySource body(std::span<const uint8_t>(stream).subspan(kLzmaFileHeaderSize));
        auto decoder = CreateLzmaDecoder(body, fileProps, fileSize);
        return Drain(*decoder, piece, limit);
    }
    case Kind::RawLzma:
    case Kind::SevenZipLzma: {
        auto decoder = CreateLzmaDecoder(source, props, size);
        return Drain(*decoder, piece, limit);
    }
    case Kind::RawLzma2:
    case Kind::SevenZipLzma2: {
        auto decoder = CreateLzma2Decoder(source, props.dictionarySize);
        return Drain(*decoder, piece, limit);
    }
    case Kind::RawLzma2X86: {
        auto lzma2 = CreateLzma2Decoder(source, props.dictionarySize);
        auto bcj = CreateBcjX86Decoder(*lzma2);
        return Drain(*bcj, piece, limit);
    }
    case Kind::SevenZipBcjLzma: {
        auto lzma = CreateLzmaDecoder(source, props, size);
        auto bcj = CreateBcjX86Decoder(*lzma);
        return Drain(*bcj, piece, limit);
    }
    }
    return {};
}

Bytes Compress(Tools &tools, Kind kind, const Bytes &input)
{
    switch (kind) {
    case Kind::LzmaFile: return tools.run(input, "xz --format=lzma -6 -c IN > OUT");
    case Kind::RawLzma: return tools.run(input, "xz --format=raw --lzma1=dict=1MiB,lc=1,lp=2,pb=1 -c IN > OUT");
    case Kind::RawLzma2: return tools.run(input, "xz --format=raw --lzma2=dict=1MiB -c IN > OUT");
    case Kind::RawLzma2X86: return tools.run(input, "xz --format=raw --x86 --lzma2=dict=1MiB -c IN > OUT");
    case Kind::SevenZipLzma: return tools.sevenZipPackedStream(input, "-m0=LZMA:d=1m:lc=3:lp=0:pb=2");
    case Kind::SevenZipLzma2: return tools.sevenZipPackedStream(input, "-m0=LZMA2:d=1m");
    case Kind::SevenZipBcjLzma: return tools.sevenZipPackedStream(input, "-m0=BCJ -m1=LZMA:d=1m:lc=3:lp=0:pb=2");
    }
    return {};
}

// The properties the raw kinds were written with.
LzmaProperties PropsOf(Kind kind)
{
    LzmaProperties p;
    p.dictionarySize = 1u << 20;
    if (kind == Kind::RawLzma) {
        p.lc = 1;
        p.lp = 2;
        p.pb = 1;
    }
    return p;
}

uint64_t SizeFor(Kind kind, const Bytes &input)
{
    return kind == Kind::SevenZipLzma || kind == Kind::SevenZipBcjLzma ? input.size() : kUnknownSize;
}

struct ToolCase {
    const char *name;
    Kind kind;
    std::function<Bytes()> data;
};

const ToolCase kToolCases[] = {
    {"LzmaFileEmpty", Kind::LzmaFile, [] { return Bytes{}; }},
    {"LzmaFileOneByte", Kind::LzmaFile, [] { return Bytes{'q'}; }},
    {"LzmaFileText", Kind::LzmaFile, [] { return TextData(1u << 20, 1); }},
    {"LzmaFileMixed", Kind::LzmaFile, [] { return MixedData(1u << 20, 2); }},
    {"RawLzmaOddProperties", Kind::RawLzma, [] { return MixedData(900000, 3); }},
    {"RawLzma2Text", Kind::RawLzma2, [] { return TextData(1500000, 4); }},
    {"RawLzma2MixedWithStoredChunks", Kind::RawLzma2, [] { return MixedData(2u << 20, 5); }},
    {"RawLzma2Empty", Kind::RawLzma2, [] { return Bytes{}; }},
    {"RawLzma2X86Program", Kind::RawLzma2X86, ProgramData},
    {"SevenZipLzmaText", Kind::SevenZipLzma, [] { return TextData(1500000, 6); }},
    {"SevenZipLzmaOneByte", Kind::SevenZipLzma, [] { return Bytes{0}; }},
    {"SevenZipLzma2Mixed", Kind::SevenZipLzma2, [] { return MixedData(1500000, 7); }},
    {"SevenZipLzma2Runs", Kind::SevenZipLzma2, [] { return Bytes(3u << 20, 'r'); }},
    {"SevenZipBcjLzmaProgram", Kind::SevenZipBcjLzma, ProgramData},
};

class ToolOutput : public testing::TestWithParam<ToolCase> {};

TEST_P(ToolOutput, DecodesByteForByte)
{
    const ToolCase &c = GetParam();
    ASSERT_TRUE(codectest::RequireTool("xz"));
    ASSERT_TRUE(codectest::RequireTool("7zz"));
    const Bytes input = c.data();
    if (c.kind == Kind::RawLzma2X86 || c.kind == Kind::SevenZipBcjLzma) {
        ASSERT_GT(input.size(), 100000u);
    }
    Tools tools;
    const Bytes stream = Compress(tools, c.kind, input);
    ASSERT_FALSE(stream.empty());
    for (size_t piece : {size_t{1} << 20, size_t{4093}, size_t{1}}) {
        if (piece == 1 && input.size() > 20000)
            continue;
        const Decoded d = DecodeKind(c.kind, stream, PropsOf(c.kind), SizeFor(c.kind, input), piece);
        EXPECT_EQ(d.status, Status::Done) << StatusName(d.status) << ", piece " << piece;
        EXPECT_EQ(d.data.size(), input.size()) << "piece " << piece;
        EXPECT_TRUE(d.data == input) << "piece " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Lzma, ToolOutput, testing::ValuesIn(kToolCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LzmaFile, WholeBufferHelperKeepsToTheLimit)
{
    ASSERT_TRUE(codectest::RequireTool("xz"));
    Tools tools;
    const Bytes input = TextData(300000, 8);
    const Bytes file = Compress(tools, Kind::LzmaFile, input);
    std::vector<uint8_t> out;
    EXPECT_EQ(DecodeLzmaFile(file, out, input.size()), Status::Done);
    EXPECT_TRUE(out == input);
    EXPECT_EQ(DecodeLzmaFile(file, out, input.size() - 1), Status::OutputLimit);
    EXPECT_EQ(out.size(), input.size() - 1);
    EXPECT_EQ(DecodeLzmaFile(file, out, ~uint64_t{0}), Status::Done);
}

// Raw LZMA of a known size may still end with an end marker (xz writes one,
// and so does libarchive's 7z writer after its LZMA data and packed
// headers): the marker right after the last byte closes the data.
TEST(LzmaKnownSize, AnEndMarkerRightAfterTheLastByteIsAccepted)
{
    ASSERT_TRUE(codectest::RequireTool("xz"));
    Tools tools;
    const Bytes input = TextData(100000, 13);
    const Bytes stream = Compress(tools, Kind::RawLzma, input);
    for (size_t piece : {size_t{1} << 20, size_t{4093}}) {
        const Decoded d = DecodeKind(Kind::RawLzma, stream, PropsOf(Kind::RawLzma), input.size(), piece);
        EXPECT_EQ(d.status, Status::Done) << StatusName(d.status) << ", piece " << piece;
        EXPECT_TRUE(d.data == input) << "piece " << piece;
    }
    // A size short of what the data holds: no marker where it ends.
    const Decoded shorter = DecodeKind(Kind::RawLzma, stream, PropsOf(Kind::RawLzma), input.size() - 1, 4093);
    EXPECT_EQ(shorter.status, Status::Corrupt) << StatusName(shorter.status);
}

TEST(LzmaLimits, DictionaryLargerThanAllowedIsRefused)
{
    ASSERT_TRUE(codectest::RequireTool("xz"));
    Tools tools;
    const Bytes input = TextData(10000, 9);
    const Bytes lzma2 = Compress(tools, Kind::RawLzma2, input);
    MemorySource source(lzma2);
    auto decoder = CreateLzma2Decoder(source, 1u << 20, Limits{1u << 19});
    const Decoded d = Drain(*decoder, 4096, 1u << 20);
    EXPECT_EQ(d.status, Status::LimitExceeded);
    EXPECT_TRUE(d.data.empty());

    const Bytes file = Compress(tools, Kind::LzmaFile, input);
    std::vector<uint8_t> out;
    EXPECT_EQ(DecodeLzmaFile(file, out, 1u << 20, Limits{1u << 22}), Status::LimitExceeded);  // -6 asks 8 MiB
}

TEST(LzmaProperties, ParsedAndRangeChecked)
{
    LzmaProperties p;
    const uint8_t valid[] = {93, 0x00, 0x00, 0x10, 0x00};
    ASSERT_TRUE(ParseLzmaProperties(valid, p));
    EXPECT_EQ(p.lc, 3u);
    EXPECT_EQ(p.lp, 0u);
    EXPECT_EQ(p.pb, 2u);
    EXPECT_EQ(p.dictionarySize, 1u << 20);
    const uint8_t tooLarge[] = {225, 0, 0, 0, 0};
    EXPECT_FALSE(ParseLzmaProperties(tooLarge, p));
    uint32_t size = 0;
    ASSERT_TRUE(Lzma2DictionarySize(0, size));
    EXPECT_EQ(size, 4096u);
    ASSERT_TRUE(Lzma2DictionarySize(19, size));
    EXPECT_EQ(size, 3u << 20);
    ASSERT_TRUE(Lzma2DictionarySize(40, size));
    EXPECT_EQ(size, 0xFFFFFFFFu);
    EXPECT_FALSE(Lzma2DictionarySize(41, size));
}

const Kind kDamageKinds[] = {Kind::LzmaFile, Kind::RawLzma2, Kind::SevenZipLzma, Kind::SevenZipBcjLzma};

TEST(LzmaCorrupt, TruncatedStreamsAreReported)
{
    ASSERT_TRUE(codectest::RequireTool("xz"));
    ASSERT_TRUE(codectest::RequireTool("7zz"));
    Tools tools;
    const Bytes input = TextData(300000, 10);
    for (Kind kind : kDamageKinds) {
        const Bytes whole = Compress(tools, kind, input);
        for (size_t cut : {size_t{0}, size_t{3}, size_t{5}, size_t{13}, size_t{20}, whole.size() / 2,
                           whole.size() - 5, whole.size() - 1}) {
            const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
            const Decoded d = DecodeKind(kind, part, PropsOf(kind), SizeFor(kind, input), 65536);
            EXPECT_EQ(d.status, Status::Truncated)
                << static_cast<int>(kind) << " cut at " << cut << ": " << StatusName(d.status);
            EXPECT_LE(d.data.size(), input.size());  // an end marker may be what is missing
        }
    }
}

TEST(LzmaCorrupt, FlippedBitsEndCleanly)
{
    ASSERT_TRUE(codectest::RequireTool("xz"));
    ASSERT_TRUE(codectest::RequireTool("7zz"));
    Tools tools;
    const Bytes input = TextData(100000, 11);
    std::mt19937 rng(12);
    for (Kind kind : kDamageKinds) {
        const Bytes clean = Compress(tools, kind, input);
        int caught = 0;
        const int rounds = 150;
        for (int round = 0; round < rounds; ++round) {
            Bytes damaged = clean;
            const size_t skip = kind == Kind::LzmaFile ? kLzmaFileHeaderSize : 0;  // keep the header sane
            damaged[skip + rng() % (damaged.size() - skip)] ^= static_cast<uint8_t>(1u << (rng() % 8));
            const Decoded d = DecodeKind(kind, damaged, PropsOf(kind), SizeFor(kind, input), 16384,
                                         2 * input.size());
            EXPECT_NE(d.status, Status::Ok) << static_cast<int>(kind) << " round " << round;
            if (d.status != Status::Done)
                ++caught;
        }
        // LZMA has no checksum of its own, but a flipped bit almost always
        // throws the range decoder off its path.
        EXPECT_GT(caught, rounds * 9 / 10) << static_cast<int>(kind);
    }
}

TEST(LzmaCorrupt, GarbageEndsCleanly)
{
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        Bytes garbage = codectest::Noise(seed * 301 + 20, seed);
        LzmaProperties props;
        for (Kind kind : {Kind::RawLzma, Kind::RawLzma2, Kind::RawLzma2X86}) {
            if (kind == Kind::RawLzma) {
                garbage[0] = 0;  // a valid range coder start
            } else {
                // An LZMA2 chunk of 64 KiB from the first 256 bytes, with
                // every reset, valid properties and a valid range coder start.
                const Bytes head{0xE0, 0xFF, 0xFF, 0x00, 0xFF, 93, 0x00};
                std::copy(head.begin(), head.end(), garbage.begin());
            }
            const Decoded d = DecodeKind(kind, garbage, props, kUnknownSize, 65536, 8u << 20);
            EXPECT_NE(d.status, Status::Ok);
            EXPECT_NE(d.status, Status::Done);
        }
        const Decoded known = DecodeKind(Kind::RawLzma, garbage, props, 50000, 4096);
        EXPECT_NE(known.status, Status::Ok);
        EXPECT_LE(known.data.size(), 50000u);
    }
}

// Hand-made LZMA2 streams: control bytes and chunk headers.
struct Lzma2Case {
    const char *name;
    Bytes stream;
    Status expected;
    Bytes output;
};

const Lzma2Case kLzma2Cases[] = {
    {"OnlyTheEnd", {0x00}, Status::Done, {}},
    {"StoredChunkWithReset", {0x01, 0x00, 0x02, 'a', 'b', 'c', 0x02, 0x00, 0x00, 'd', 0x00}, Status::Done,
     {'a', 'b', 'c', 'd'}},
    {"FirstChunkWithoutDictionaryReset", {0x02, 0x00, 0x00, 'a', 0x00}, Status::Corrupt, {}},
    {"InvalidControlByte", {0x01, 0x00, 0x00, 'a', 0x03}, Status::Corrupt, {'a'}},
    {"LzmaChunkWithoutProperties", {0x01, 0x00, 0x00, 'a', 0xA0, 0x00, 0x00, 0x00, 0x05, 0, 0, 0, 0, 0, 0},
     Status::Corrupt, {'a'}},
    {"PropertiesBeyondTheLzma2Range", {0xE0, 0x00, 0x00, 0x00, 0x05, 3 + 2 * 9, 0, 0, 0, 0, 0, 0}, Status::Corrupt, {}},
    {"StoredChunkCutShort", {0x01, 0x00, 0x09, 'a', 'b'}, Status::Truncated, {'a', 'b'}},
    {"NoEndByte", {0x01, 0x00, 0x00, 'a'}, Status::Truncated, {'a'}},
};

class Lzma2Crafted : public testing::TestWithParam<Lzma2Case> {};

TEST_P(Lzma2Crafted, EndsWithTheExpectedStatus)
{
    const Lzma2Case &c = GetParam();
    MemorySource source(c.stream);
    auto decoder = CreateLzma2Decoder(source, 4096);
    const Decoded d = Drain(*decoder, 1024, 1u << 20);
    EXPECT_EQ(d.status, c.expected) << StatusName(d.status);
    EXPECT_EQ(d.data, c.output);
}

INSTANTIATE_TEST_SUITE_P(Lzma2, Lzma2Crafted, testing::ValuesIn(kLzma2Cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The converter against hand-worked cases: the encoder made the targets
// absolute by adding the position after the instruction.
TEST(X86Converter, TurnsAbsoluteTargetsBackIntoRelativeOnes)
{
    // call at 0 to +0x10 relative: absolute 0x15; at 5 a jmp to -0x20: absolute 0xFFFFFFEA.
    Bytes data{0xE8, 0x15, 0x00, 0x00, 0x00, 0xE9, 0xEA, 0xFF, 0xFF, 0xFF, 0x90, 0x90, 0x90, 0x90};
    X86Converter converter;
    const size_t done = converter.decode(data.data(), data.size());
    EXPECT_EQ(done, 10u);
    const Bytes expected{0xE8, 0x10, 0x00, 0x00, 0x00, 0xE9, 0xE0, 0xFF, 0xFF, 0xFF, 0x90, 0x90, 0x90, 0x90};
    EXPECT_EQ(data, expected);

    // A far top byte (neither 00 nor FF) is no branch: left as it is.
    Bytes far{0xE8, 0x01, 0x02, 0x03, 0x42, 0x90, 0x90, 0x90, 0x90};
    const Bytes farCopy = far;
    X86Converter second;
    second.decode(far.data(), far.size());
    EXPECT_EQ(far, farCopy);
}

}  // namespace
}  // namespace zb::lzma
