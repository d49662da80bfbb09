// The GZA/BZA codec: headers, members, self-extracting archives, damage.

#include "BgaTestSupport.h"

#include "bga/BgaArchive.h"

#include <gtest/gtest.h>

#include <functional>

namespace zb::bga::test {
namespace {

// Packed in the DOS date layout, with the year offset from bit 9, the month from bit 5 and the day
// in the low bits. It is fixed so every written member can be checked for it.
constexpr std::uint16_t kDate = (45 << 9) | (4 << 5) | 1;
// DOS time layout: the hour from bit 11, the minute from bit 5, and the seconds halved in the low
// five bits.
constexpr std::uint16_t kTime = (12 << 11) | (34 << 5) | 28;

// Gathers every chunk that ExtractMember hands to the callback into one buffer. maxOutput defaults
// to no limit, and failures arrive as exceptions, which the damage tests expect.
Bytes Extract(const Input &input, const Member &m, std::uint64_t maxOutput = UINT64_MAX)
{
    Bytes out;
    ExtractMember(input, m, [&](std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); },
                  maxOutput);
    return out;
}

// The bytes from the member's dataOffset up to its end: its data without the header.
Bytes DataOf(const Bytes &archive, const Member &m)
{
    return Bytes(archive.begin() + static_cast<std::ptrdiff_t>(m.dataOffset()),
                 archive.begin() + static_cast<std::ptrdiff_t>(m.end()));
}

// Sets the fixed date and time. Names go in as given, so callers convert them to CP932 first.
NewMember Spec(Method method, int level, std::string dir, std::string file)
{
    NewMember m;
    m.method = method;
    m.level = level;
    m.dirName = std::move(dir);
    m.fileName = std::move(file);
    m.dosDate = kDate;
    m.dosTime = kTime;
    return m;
}

// --- headers ------------------------------------------------------------------

TEST(BgaHeader, ChecksumSumsSignedBytesFromTheMethodTagOn)
{
    struct Case {
        MemberHeader header;
        std::int32_t expected;
    };
    // The names are CP932 bytes, so bytes above 0x7F enter the sum as negative values.
    MemberHeader gzip;
    gzip.method = Method::Gzip;
    gzip.compressedSize = 100;
    gzip.originalSize = 200;
    gzip.dosDate = 0x5A81;
    gzip.dosTime = 0x6000;
    gzip.attributes = kAttrArchive;
    gzip.arcType = kArcCompressed;
    gzip.dirName = "\x8E\x91\x97\xBF\\"; // 資料\ in CP932
    gzip.fileName = "\x95\x5C.txt";     // 表.txt
    // Sizes with every byte's high bit set and a 0xFF name byte drive the signed sum below zero,
    // which gives the negative expected value.
    MemberHeader bzip2;
    bzip2.method = Method::Bzip2;
    bzip2.compressedSize = 0xFFFFFFFF;
    bzip2.originalSize = 0x80808080;
    bzip2.attributes = kAttrDirectory;
    bzip2.arcType = kArcStored;
    bzip2.fileName = "\xFF";
    const Case cases[] = {{gzip, 541}, {bzip2, -292}};
    for (const Case &c : cases) {
        EXPECT_EQ(HeaderChecksum(c.header), c.expected);
        const Bytes bytes = EncodeHeader(c.header);
        // The encoded length must equal headerSize(), the fixed part plus both names.
        ASSERT_EQ(bytes.size(), c.header.headerSize());
        // The first four bytes hold the checksum, little-endian. Casting the fourth byte keeps the
        // shift by 24 from overflowing a signed int before the whole is read as signed.
        const auto stored = static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                      static_cast<std::uint32_t>(bytes[3]) << 24);
        EXPECT_EQ(stored, c.expected);
    }
}

TEST(BgaHeader, RoundTripsCp932NamesAndEveryField)
{
    struct Case {
        Method method;
        const char *dir;
        const char *file;
        std::uint16_t arcType;
        std::uint8_t attributes;
    };
    const Case cases[] = {
        {Method::Gzip, "", "readme.txt", kArcCompressed, kAttrArchive},
        {Method::Gzip, "資料\\表\\", "ソース.cpp", kArcStored, kAttrReadOnly | kAttrArchive},
        {Method::Bzip2, "深い\\フォルダ\\構造\\", "十.dat", kArcCompressed, kAttrHidden},
        {Method::Bzip2, "空のフォルダ\\", "", kArcStored, kAttrDirectory},
    };
    for (const Case &c : cases) {
        MemberHeader h;
        h.method = c.method;
        h.compressedSize = 123456;
        h.originalSize = 654321;
        h.dosDate = kDate;
        h.dosTime = kTime;
        h.attributes = c.attributes;
        h.arcType = c.arcType;
        h.dirName = ToCp932(c.dir);
        h.fileName = ToCp932(c.file);
        Bytes bytes = EncodeHeader(h);
        // One byte past the header checks that the parser reports exactly headerSize() and does
        // not take data as part of the header.
        bytes.push_back(0xEE); // data follows
        MemberHeader back;
        const ParseResult r = ParseHeader(bytes, back);
        ASSERT_EQ(r.status, ParseStatus::Ok) << c.file;
        EXPECT_EQ(r.needed, h.headerSize());
        // The checksum field is filled from the bytes and must equal what HeaderChecksum computes
        // from the fields.
        EXPECT_EQ(back.checksum, HeaderChecksum(h));
        EXPECT_EQ(back.method, h.method);
        EXPECT_EQ(back.compressedSize, h.compressedSize);
        EXPECT_EQ(back.originalSize, h.originalSize);
        EXPECT_EQ(back.dosDate, kDate);
        EXPECT_EQ(back.dosTime, kTime);
        EXPECT_EQ(back.attributes, h.attributes);
        EXPECT_EQ(back.arcType, h.arcType);
        EXPECT_EQ(back.dirName, h.dirName);
        EXPECT_EQ(back.fileName, h.fileName);
        // fullName joins the directory, which keeps its trailing separator, with the file name.
        EXPECT_EQ(back.fullName(), ToCp932(std::string(c.dir) + c.file));
        EXPECT_EQ(back.isDirectory(), (c.attributes & kAttrDirectory) != 0);
    }
}

TEST(BgaHeader, ParseAsksForMoreOrRejects)
{
    MemberHeader h;
    h.dirName = "dir\\";
    h.fileName = "name.txt";
    const Bytes good = EncodeHeader(h);
    struct Case {
        const char *label;
        std::function<Bytes()> bytes;
        ParseStatus status;
        std::size_t needed;
    };
    // With nothing, or only the 4-byte checksum and 4-byte tag, the parser asks for
    // kFixedHeaderSize; at 28 bytes it asks for the whole header, good.size(). A changed tag is
    // rejected at once even in a 9-byte prefix, and every corrupt result asks for 0 more.
    const Case cases[] = {
        {"nothing", [] { return Bytes{}; }, ParseStatus::NeedMore, kFixedHeaderSize},
        {"tag only", [&] { return Bytes(good.begin(), good.begin() + 8); }, ParseStatus::NeedMore, kFixedHeaderSize},
        {"no names", [&] { return Bytes(good.begin(), good.begin() + 28); }, ParseStatus::NeedMore, good.size()},
        {"wrong tag", [&] { Bytes b = good; b[5] = 'X'; return b; }, ParseStatus::Corrupt, 0},
        {"wrong tag, short", [&] { Bytes b(good.begin(), good.begin() + 9); b[4] = 'b'; return b; },
         ParseStatus::Corrupt, 0},
        {"wrong checksum", [&] { Bytes b = good; b[0] ^= 1; return b; }, ParseStatus::Corrupt, 0},
        {"changed size", [&] { Bytes b = good; b[9] ^= 0x40; return b; }, ParseStatus::Corrupt, 0},
        {"changed name", [&] { Bytes b = good; b.back() ^= 0x20; return b; }, ParseStatus::Corrupt, 0},
    };
    for (const Case &c : cases) {
        MemberHeader out;
        const ParseResult r = ParseHeader(c.bytes(), out);
        // Each case checks both the status and how many bytes are asked for.
        EXPECT_EQ(r.status, c.status) << c.label;
        EXPECT_EQ(r.needed, c.needed) << c.label;
    }
}

TEST(BgaHeader, Cp932PathsSplitOnlyAtRealSeparators)
{
    struct Case {
        const char *path, *dir, *file;
    };
    // A trail byte of 5C has the same value as "\", so the split must step over double-byte
    // characters instead of cutting at every 5C byte.
    const Case cases[] = {
        {"a.txt", "", "a.txt"},
        {"資料\\表.txt", "資料\\", "表.txt"},
        {"表", "", "表"},                   // 95 5C: no separator
        {"表\\能\\", "表\\能\\", ""},       // both end in 5C before the separator
        {"ソ/ア.txt", "ソ\\", "ア.txt"},    // "/" counts as "\"
    };
    for (const Case &c : cases) {
        // SplitPath gives the folder part with its separator, and the file part.
        const auto [dir, file] = SplitPath(ToCp932(c.path));
        EXPECT_EQ(dir, ToCp932(c.dir)) << c.path;
        EXPECT_EQ(file, ToCp932(c.file)) << c.path;
    }
    // The same rule holds for EndsWithSeparator: the trailing 5C of 表 is not a separator.
    EXPECT_FALSE(EndsWithSeparator(ToCp932("表")));
    EXPECT_TRUE(EndsWithSeparator(ToCp932("表\\")));
}

TEST(BgaHeader, ArcTypeZeroStoresOnlyArchivesOfEqualSize)
{
    struct Case {
        std::uint16_t arcType;
        std::uint32_t compressed, original;
        const char *name;
        bool stored;
    };
    // kArcStored always stores and kArcCompressed never does, even at equal sizes. kArcOld stores
    // only when the sizes match and the name ends in an archive extension, in any case and after a
    // dot, so a.txt, the 9-of-10 a.zip and a bare "zip" are not stored.
    const Case cases[] = {
        {kArcStored, 10, 10, "a.txt", true},    {kArcCompressed, 10, 10, "a.lzh", false},
        {kArcOld, 10, 10, "a.LZH", true},        {kArcOld, 10, 10, "b.tar.gz", true},
        {kArcOld, 10, 10, "a.txt", false},       {kArcOld, 9, 10, "a.zip", false},
        {kArcOld, 10, 10, "zip", false},
    };
    for (const Case &c : cases) {
        MemberHeader h;
        h.arcType = c.arcType;
        h.compressedSize = c.compressed;
        h.originalSize = c.original;
        h.fileName = c.name;
        EXPECT_EQ(h.isStored(), c.stored) << c.name << " type " << c.arcType;
    }
}

// --- members ------------------------------------------------------------------

struct MemberCase {
    const char *label;
    Method method;
    int level;
    Bytes data;
    // The arcType WriteMember is expected to pick for this data.
    std::uint16_t arcType;
};

// Lets gtest print a parameter by its label instead of its bytes.
void PrintTo(const MemberCase &c, std::ostream *os)
{
    *os << c.label;
}

class BgaMembers : public ::testing::TestWithParam<MemberCase> {};

TEST_P(BgaMembers, WriteScanExtractAndCheckWithTheStreamTools)
{
    const MemberCase &c = GetParam();
    MemoryOutput out;
    // The folder is given without a trailing separator; the written header gets one added, as the
    // check below shows.
    const MemberHeader written =
        WriteMember(out, Spec(c.method, c.level, ToCp932("資料\\表"), ToCp932("データ.bin")), MemorySource(c.data));
    EXPECT_EQ(written.arcType, c.arcType);
    EXPECT_EQ(written.dirName, ToCp932("資料\\表\\"));

    const Bytes archive = out.bytes();
    MemoryInput input(archive);
    // An archive that begins with a member is found at offset 0.
    ASSERT_EQ(FindFirstHeader(input), 0u);
    // The walk must stop at the end of the input, exactly at the archive's size.
    const ScanResult scan = ScanMembers(input, 0);
    EXPECT_EQ(scan.end, WalkEnd::EndOfInput);
    EXPECT_EQ(scan.endOffset, archive.size());
    ASSERT_EQ(scan.members.size(), 1u);
    const Member &m = scan.members[0];
    EXPECT_EQ(m.header.checksum, written.checksum);
    EXPECT_EQ(m.header.originalSize, c.data.size());
    EXPECT_EQ(m.header.arcType, c.arcType);
    EXPECT_EQ(m.header.method, c.method);
    EXPECT_EQ(m.header.dosDate, kDate);
    EXPECT_EQ(m.header.dosTime, kTime);
    EXPECT_TRUE(Extract(input, m) == c.data);

    const Bytes data = DataOf(archive, m);
    // A stored member's data is the input itself, so there is nothing for the stream tools to
    // decode.
    if (c.arcType == kArcStored) {
        EXPECT_TRUE(data == c.data);
        return;
    }
    // Compressed members must be smaller than the input, which is why they were kept compressed.
    EXPECT_LT(data.size(), c.data.size());
    TempDir dir;
    if (c.method == Method::Gzip) {
        // A gzip file with the plain 10-byte header.
        ASSERT_GE(data.size(), 18u);
        EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), (Bytes{0x1F, 0x8B, 8, 0}));
        WriteFile(dir / "m.gz", data);
        // Asserted, not optional: the check against the stream tools is the point of this test.
        ASSERT_TRUE(RequireTool("gzip")) << "scripts/setup.sh installs gzip";
        EXPECT_EQ(RunCommand("gzip -t " + Quote(dir / "m.gz")).exitCode, 0);
        EXPECT_EQ(RunCommand("gzip -dc " + Quote(dir / "m.gz") + " > " + Quote(dir / "m")).exitCode, 0);
    } else {
        // The data must be a complete bzip2 stream that the bzip2 tool can read.
        WriteFile(dir / "m.bz2", data);
        ASSERT_TRUE(RequireTool("bzip2")) << "scripts/setup.sh installs bzip2";
        EXPECT_EQ(RunCommand("bzip2 -t " + Quote(dir / "m.bz2")).exitCode, 0);
        EXPECT_EQ(RunCommand("bzip2 -dc " + Quote(dir / "m.bz2") + " > " + Quote(dir / "m")).exitCode, 0);
    }
    EXPECT_TRUE(ReadFile(dir / "m") == c.data);
}

// Noise, empty and one-byte inputs do not shrink, so each is expected stored. The last argument
// names each test after its label.
INSTANTIATE_TEST_SUITE_P(
    Cases, BgaMembers,
    ::testing::Values(MemberCase{"GzipText", Method::Gzip, 9, Text(300000, 1), kArcCompressed},
                      MemberCase{"GzipFast", Method::Gzip, 1, Text(70000, 2), kArcCompressed},
                      MemberCase{"GzipNoise", Method::Gzip, 9, Noise(100000, 3), kArcStored},
                      MemberCase{"GzipEmpty", Method::Gzip, 9, {}, kArcStored},
                      MemberCase{"GzipOneByte", Method::Gzip, 6, {0x41}, kArcStored},
                      MemberCase{"Bzip2Text", Method::Bzip2, 9, Text(1200000, 4), kArcCompressed},
                      MemberCase{"Bzip2Small", Method::Bzip2, 1, Text(5000, 5), kArcCompressed},
                      MemberCase{"Bzip2Noise", Method::Bzip2, 9, Noise(50000, 6), kArcStored},
                      MemberCase{"Bzip2Empty", Method::Bzip2, 9, {}, kArcStored}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(BgaArchive, FilesFoldersAndAppendingToAFile)
{
    TempDir dir;
    const auto path = dir / "test.gza";
    const Bytes a = Text(50000, 7), b = Noise(3000, 8), c = Text(2, 9);
    {
        // Create starts a new file. The directory member comes first, then a file inside it.
        FileOutput out(path, FileOutput::Mode::Create);
        WriteDirectory(out, Method::Gzip, ToCp932("資料"), kDate, kTime);
        WriteMember(out, Spec(Method::Gzip, 9, ToCp932("資料"), ToCp932("一.txt")), MemorySource(a));
        out.close();
    }
    {
        // Appending, as adding files to an archive does; the file source rewinds.
        WriteFile(dir / "b.bin", b);
        // Append mode adds behind the existing members without touching them.
        FileOutput out(path, FileOutput::Mode::Append);
        WriteMember(out, Spec(Method::Gzip, 9, "", "b.bin"), FileSource(dir / "b.bin"));
        WriteMember(out, Spec(Method::Gzip, 9, ToCp932("資料\\表"), ToCp932("三.txt")), MemorySource(c));
        out.close();
    }
    // The two writing sessions must read back as one archive of four members, in write order.
    FileInput input(path);
    const ScanResult scan = ScanMembers(input, 0);
    EXPECT_EQ(scan.end, WalkEnd::EndOfInput);
    ASSERT_EQ(scan.members.size(), 4u);
    const char *names[] = {"資料\\", "資料\\一.txt", "b.bin", "資料\\表\\三.txt"};
    // The directory member has no content, so it extracts to nothing.
    const Bytes *contents[] = {nullptr, &a, &b, &c};
    for (std::size_t i = 0; i < 4; ++i) {
        const Member &m = scan.members[i];
        EXPECT_EQ(m.header.fullName(), ToCp932(names[i]));
        EXPECT_EQ(m.header.isDirectory(), i == 0);
        EXPECT_TRUE(Extract(input, m) == (contents[i] ? *contents[i] : Bytes{})) << names[i];
    }
    EXPECT_EQ(scan.members[0].header.attributes & kAttrDirectory, kAttrDirectory);
    // The noise file did not shrink, so it was stored; that needed the FileSource to rewind and
    // read it again.
    EXPECT_EQ(scan.members[2].header.arcType, kArcStored);
}

TEST(BgaArchive, WithoutRewindALargerMemberStaysCompressed)
{
    const Bytes noise = Noise(20000, 10);
    // Without rewind, WriteMember cannot read the data a second time to store it.
    Source once = MemorySource(noise);
    once.rewind = nullptr;
    MemoryOutput out;
    const MemberHeader h = WriteMember(out, Spec(Method::Gzip, 9, "", "n.bin"), once);
    // So the member stays compressed though its data grew, and it still extracts to the input.
    EXPECT_EQ(h.arcType, kArcCompressed);
    EXPECT_GT(h.compressedSize, h.originalSize);
    MemoryInput input(out.bytes());
    EXPECT_TRUE(Extract(input, ScanMembers(input, 0).members.at(0)) == noise);
}

TEST(BgaArchive, FindsTheArchiveAfterAProgramStub)
{
    MemoryOutput archive;
    WriteMember(archive, Spec(Method::Bzip2, 9, "", "a.txt"), MemorySource(Text(4000, 11)));
    WriteMember(archive, Spec(Method::Bzip2, 9, "", "b.txt"), MemorySource(Text(4000, 12)));
    // "MZ", 40 KiB of junk with look-alike method tags, then the archive.
    Bytes sfx = {'M', 'Z'};
    const Bytes junk = Noise(40 * 1024, 13);
    sfx.insert(sfx.end(), junk.begin(), junk.end());
    // Look-alike tags are planted at three places in the junk, each GZIP tag 900 bytes after a BZ2
    // tag; the search must pass over them all.
    for (std::size_t at : {100u, 5000u, 30000u}) {
        std::copy_n("\x10\0\0\0BZ2\0", 8, sfx.begin() + static_cast<std::ptrdiff_t>(at));
        std::copy_n("\0\0\0\0GZIP", 8, sfx.begin() + static_cast<std::ptrdiff_t>(at + 900));
    }
    // The real archive starts at 2 + 40960 = 40962 bytes.
    const std::uint64_t stub = sfx.size();
    sfx.insert(sfx.end(), archive.bytes().begin(), archive.bytes().end());
    MemoryInput input(sfx);
    ASSERT_EQ(FindFirstHeader(input), stub);
    const ScanResult scan = ScanMembers(input, stub);
    EXPECT_EQ(scan.members.size(), 2u);
    EXPECT_EQ(scan.end, WalkEnd::EndOfInput);
    EXPECT_TRUE(Extract(input, scan.members[1]) == Text(4000, 12));
    // A search limit of 32 KiB ends before offset 40962, so nothing is found.
    EXPECT_FALSE(FindFirstHeader(input, 32 * 1024).has_value());
    // The junk alone, without the planted tags or the archive, holds no header.
    EXPECT_FALSE(FindFirstHeader(MemoryInput(junk)).has_value());
}

// --- damage -------------------------------------------------------------------

Bytes TwoMemberArchive(Method method)
{
    // Two members, the first inside a folder, so a cut can fall in either one.
    MemoryOutput out;
    WriteMember(out, Spec(method, 9, ToCp932("資料"), "a.txt"), MemorySource(Text(20000, 14)));
    WriteMember(out, Spec(method, 9, "", "b.txt"), MemorySource(Text(30000, 15)));
    return out.bytes();
}

TEST(BgaDamage, EveryTruncationEndsTheWalkCleanly)
{
    for (Method method : {Method::Gzip, Method::Bzip2}) {
        const Bytes archive = TwoMemberArchive(method);
        // The uncut archive gives the reference offsets.
        const ScanResult whole = ScanMembers(MemoryInput(archive), 0);
        ASSERT_EQ(whole.members.size(), 2u);
        const std::uint64_t firstEnd = whole.members[0].end();
        for (std::size_t cut = 0; cut < archive.size(); ++cut) {
            const Bytes part(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(cut));
            MemoryInput input(part);
            const ScanResult scan = ScanMembers(input, 0);
            // Every cut is shorter than the archive, so the second member is never complete: there
            // is one member once the first is whole, and none before.
            const std::size_t expected = cut >= firstEnd ? 1 : 0;
            ASSERT_EQ(scan.members.size(), expected) << cut;
            const std::uint64_t start = expected ? firstEnd : 0;
            // into counts the bytes of the member being cut. For example, a cut 5 bytes past
            // firstEnd holds less than the 8 bytes of checksum and tag, so the walk ends as
            // Overlay.
            const std::uint64_t into = cut - start;
            if (into == 0) {
                EXPECT_EQ(scan.end, WalkEnd::EndOfInput) << cut;
            } else if (into < 8) {
                EXPECT_EQ(scan.end, WalkEnd::Overlay) << cut; // too short to tell
            } else if (into < whole.members[expected].header.headerSize()) {
                EXPECT_EQ(scan.end, WalkEnd::TruncatedHeader) << cut;
            } else {
                EXPECT_EQ(scan.end, WalkEnd::TruncatedData) << cut;
            }
            // A member cut short in the middle of its data fails to extract.
            Member cutShort = whole.members[expected];
            // Only cuts past the data start count here. The size is set to the bytes present, so
            // cut = dataOffset + 1 gives a one-byte member whose stream ends too early.
            if (cut > cutShort.dataOffset()) {
                cutShort.header.compressedSize = static_cast<std::uint32_t>(cut - cutShort.dataOffset());
                EXPECT_THROW(Extract(input, cutShort), BgaError) << cut;
            }
        }
    }
}

TEST(BgaDamage, CorruptDataAndWrongSizesAreErrors)
{
    for (Method method : {Method::Gzip, Method::Bzip2}) {
        const Bytes archive = TwoMemberArchive(method);
        // Member 0 is damaged in each case, each time on a fresh copy of the archive and the
        // member.
        const Member m = ScanMembers(MemoryInput(archive), 0).members.at(0);
        struct Case {
            const char *label;
            std::function<void(Bytes &, Member &)> damage;
        };
        // The first, second and fourth cases damage the bytes; the third and fifth change only the
        // header the extraction goes by.
        const Case cases[] = {
            {"flipped byte mid-data", [](Bytes &a, Member &m) { a[m.dataOffset() + m.header.compressedSize / 2] ^= 0x55; }},
            {"flipped CRC", [](Bytes &a, Member &m) { a[m.end() - 6] ^= 1; }},
            {"wrong original size", [](Bytes &, Member &m) { m.header.originalSize += 1; }},
            {"zeroed data", [](Bytes &a, Member &m) {
                 std::fill(a.begin() + static_cast<std::ptrdiff_t>(m.dataOffset()),
                           a.begin() + static_cast<std::ptrdiff_t>(m.end()), 0);
             }},
            {"stored with differing sizes", [](Bytes &, Member &m) { m.header.arcType = kArcStored; }},
        };
        for (const Case &c : cases) {
            Bytes damaged = archive;
            Member member = m;
            c.damage(damaged, member);
            EXPECT_THROW(Extract(MemoryInput(damaged), member), BgaError) << c.label;
        }
        // 1000 is below the member's 20000 original bytes, so the output limit is hit.
        EXPECT_THROW(Extract(MemoryInput(archive), m, 1000), BgaError) << "output limit";
        // A limit of exactly the original size is allowed.
        EXPECT_NO_THROW(Extract(MemoryInput(archive), m, m.header.originalSize));
    }
}

TEST(BgaDamage, ABadHeaderEndsTheArchive)
{
    Bytes archive = TwoMemberArchive(Method::Gzip);
    const ScanResult whole = ScanMembers(MemoryInput(archive), 0);
    archive[whole.members[1].offset + 30] ^= 0x01; // a name byte of the second header
    const ScanResult scan = ScanMembers(MemoryInput(archive), 0);
    // The walk keeps the first member and stops where the damaged header begins, reporting the
    // rest as Overlay rather than failing.
    EXPECT_EQ(scan.members.size(), 1u);
    EXPECT_EQ(scan.end, WalkEnd::Overlay);
    EXPECT_EQ(scan.endOffset, whole.members[1].offset);
}

// --- copying ------------------------------------------------------------------

TEST(BgaCopy, RawCopyKeepsBytesAndRenameKeepsData)
{
    const Bytes archive = TwoMemberArchive(Method::Bzip2);
    MemoryInput input(archive);
    const ScanResult scan = ScanMembers(input, 0);
    MemoryOutput copy;
    for (const Member &m : scan.members) {
        CopyMemberRaw(input, m, copy);
    }
    // Raw copies of every member, in order, rebuild the archive byte for byte.
    EXPECT_TRUE(copy.bytes() == archive);

    MemoryOutput renamed;
    // The second member goes first, then the first under a new name, so the order changes as well.
    CopyMemberRaw(input, scan.members[1], renamed);
    // The folder is given without a separator, and fullName shows one added.
    const MemberHeader h = CopyMemberRenamed(input, scan.members[0], ToCp932("新しい"), ToCp932("名前.txt"), renamed);
    EXPECT_EQ(h.fullName(), ToCp932("新しい\\名前.txt"));
    MemoryInput renamedInput(renamed.bytes());
    const ScanResult after = ScanMembers(renamedInput, 0);
    ASSERT_EQ(after.members.size(), 2u);
    EXPECT_EQ(after.end, WalkEnd::EndOfInput);
    const Member &moved = after.members[1];
    EXPECT_EQ(moved.header.fullName(), ToCp932("新しい\\名前.txt"));
    // Only the header changes: the compressed size and data bytes are those of the source member,
    // and they still extract to the original text.
    EXPECT_EQ(moved.header.compressedSize, scan.members[0].header.compressedSize);
    EXPECT_TRUE(DataOf(renamed.bytes(), moved) == DataOf(archive, scan.members[0]));
    EXPECT_TRUE(Extract(renamedInput, moved) == Text(20000, 14));
}

TEST(BgaWrite, RefusesBadMembersAndLeavesTheOutputAsItWas)
{
    MemoryOutput out;
    WriteMember(out, Spec(Method::Gzip, 9, "", "a"), MemorySource(Text(10, 1)));
    const Bytes before = out.bytes();
    // Level 0 for gzip and level 10 for bzip2 are refused, as are an empty file name and a source
    // whose read throws.
    EXPECT_THROW(WriteMember(out, Spec(Method::Gzip, 0, "", "a"), MemorySource({})), BgaError);
    EXPECT_THROW(WriteMember(out, Spec(Method::Bzip2, 10, "", "a"), MemorySource({})), BgaError);
    EXPECT_THROW(WriteMember(out, Spec(Method::Gzip, 9, "", ""), MemorySource({})), BgaError);
    Source failing;
    failing.read = [](std::span<std::uint8_t>) -> std::size_t { throw BgaError("read error"); };
    EXPECT_THROW(WriteMember(out, Spec(Method::Gzip, 9, "", "x"), failing), BgaError);
    // After the four refusals the output holds only the first member's bytes, so no partial member
    // is left.
    EXPECT_TRUE(out.bytes() == before);
    // A directory with an empty name is refused too.
    EXPECT_THROW(WriteDirectory(out, Method::Gzip, "", kDate, kTime), BgaError);
}

}  // namespace
}  // namespace zb::bga::test
