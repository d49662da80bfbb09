/*
 * Round-trips LZH headers through WriteHeader, WriteLevel2Header and ParseHeader at levels 0 to 3.
 * The sample Headers cover Unix and Windows extension data, directories, symlinks, sizes past 32
 * bits, long names and Shift_JIS names. LevelHolds decides which levels a sample may be written
 * at, and ExpectSame decides which fields each level must keep. Further tests give ParseHeader
 * every short prefix, damaged bytes, end marks and junk. A last test checks that FindFirstHeader
 * locates an archive behind a stub and a decoy header.
 */
#include "lzh/Header.h"

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace zb::lzh {
namespace {

using test::Bytes;

// 表 and ソ in Shift_JIS end with 0x5C, the byte of '\'.
const std::string kSjisPath = "\x95\x5C/\x83\x5C.txt";

struct SampleHeader {
    const char *name;
    Header header;
};

// Baseline member; every other sample copies it and changes a few fields.
Header Plain()
{
    Header h;
    h.method = "-lh5-";
    h.path = "readme.txt";
    h.compressedSize = 1234;
    h.originalSize = 5678;
    h.dataCrc = 0xBEEF;
    h.unixTime = 1700000000;
    h.osId = 'M';
    return h;
}

std::vector<SampleHeader> Samples()
{
    // Order matters here: ValidHeaders takes index 1 (UnixNested) and
    // RewritingKeepsWhatItDoesNotChange takes index 4 (WindowsExtras).
    std::vector<SampleHeader> samples;
    samples.push_back({"Plain", Plain()});

    Header unix = Plain();
    unix.path = "dir/sub/file.bin";
    unix.osId = 'U';
    unix.unixMode = 0100640;
    unix.unixUid = 1000;
    unix.unixGid = 100;
    unix.unixUser = "user";
    unix.unixGroup = "users";
    samples.push_back({"UnixNested", unix});

    Header dir = Plain();
    dir.method = "-lhd-";
    dir.path = "dir/sub";
    dir.isDirectory = true;
    // A directory entry carries no data, so both sizes and the CRC are zero.
    dir.compressedSize = dir.originalSize = 0;
    dir.dataCrc = 0;
    dir.attribute = 0x10;
    samples.push_back({"Directory", dir});

    Header sjis = Plain();
    sjis.path = kSjisPath;
    samples.push_back({"ShiftJisTrailBytes", sjis});

    Header windows = Plain();
    windows.path = "docs/notes.txt";
    // Code page 65001 is set alongside a UTF-16 name, and ExpectSame expects NameEncoding::Utf16
    // because a non-empty UTF-16 name takes precedence over the code page.
    windows.codePage = 65001;
    windows.utf16Path = u"ドキュメント/メモ.txt";
    windows.windowsTimes = std::array<uint64_t, 3>{133000000000000000ull, 133000000010000000ull, 133000000020000000ull};
    windows.comment = "a comment";
    windows.attribute = 0x21;
    // These are record types the Header has no field for; they are kept as raw bytes in
    // otherExtensions.
    windows.otherExtensions.push_back({0x7F, Bytes(16, 0xAB)});
    windows.otherExtensions.push_back({0x43, {0x09, 0x00}});
    samples.push_back({"WindowsExtras", windows});

    Header link = Plain();
    link.method = "-lhd-";
    link.path = "bin/link";
    link.symlinkTarget = "../lib/target";
    link.compressedSize = link.originalSize = 0;
    samples.push_back({"Symlink", link});

    Header huge = Plain();
    // Sizes past 32 bits: LevelHolds accepts only levels 2 and 3, so WriteHeader must return
    // nothing at levels 0 and 1.
    huge.compressedSize = 0x123456789ull;
    huge.originalSize = 0x987654321ull;
    samples.push_back({"SizesBeyond32Bits", huge});

    Header longName = Plain();
    // The path is 5 + 300 + 4 = 309 bytes, past the 230-byte limit that LevelHolds sets for level
    // 0.
    longName.path = "deep/" + std::string(300, 'n') + ".txt";
    samples.push_back({"NameTooLongForABaseHeader", longName});
    return samples;
}

bool LevelHolds(const Header &h, int level)
{
    const bool bigSizes = h.compressedSize > 0xFFFFFFFFu || h.originalSize > 0xFFFFFFFFu;
    // Levels 2 and 3 accept anything. Level 1 needs both sizes within 32 bits, and level 0 also
    // needs a path under 230 bytes. For example, SizesBeyond32Bits at level 1 has bigSizes true,
    // so that level does not hold.
    return level >= 2 || (!bigSizes && (level == 1 || h.path.size() < 230));
}

void ExpectSame(const Header &in, const Header &out, int level)
{
    EXPECT_EQ(out.level, level);
    EXPECT_EQ(out.method, in.method);
    EXPECT_EQ(out.path, in.path);
    EXPECT_EQ(out.isDirectory, in.isDirectory);
    EXPECT_EQ(out.symlinkTarget, in.symlinkTarget);
    EXPECT_EQ(out.compressedSize, in.compressedSize);
    EXPECT_EQ(out.originalSize, in.originalSize);
    EXPECT_EQ(out.dataCrc, in.dataCrc);
    // Modification times may differ by at most one after the round trip.
    EXPECT_LE(std::llabs(out.modificationTime() - in.modificationTime()), 1);
    EXPECT_EQ(out.attribute, in.attribute);
    // The Unix ids and mode must survive at every level above 0, and at level 0 only when the OS
    // id is 'U'.
    const bool unixArea = level == 0 && in.osId == 'U';
    if (level > 0 || unixArea) {
        EXPECT_EQ(out.osId, in.osId);
        EXPECT_EQ(out.unixMode, in.unixMode);
        EXPECT_EQ(out.unixUid, in.unixUid);
        EXPECT_EQ(out.unixGid, in.unixGid);
    }
    // The remaining fields are compared only from level 1 up.
    if (level == 0)
        return;
    EXPECT_EQ(out.unixUser, in.unixUser);
    EXPECT_EQ(out.unixGroup, in.unixGroup);
    EXPECT_EQ(out.codePage, in.codePage);
    EXPECT_EQ(out.utf16Path, in.utf16Path);
    EXPECT_EQ(out.windowsTimes, in.windowsTimes);
    EXPECT_EQ(out.comment, in.comment);
    EXPECT_EQ(out.otherExtensions, in.otherExtensions);
    // A non-empty UTF-16 name means Utf16; otherwise code page 65001 means Utf8; anything else
    // means Default.
    EXPECT_EQ(out.nameEncoding, !in.utf16Path.empty() ? NameEncoding::Utf16
                                : in.codePage == 65001 ? NameEncoding::Utf8
                                                       : NameEncoding::Default);
}

TEST(Header, WriteThenParseEveryLevel)
{
    for (const SampleHeader &sample : Samples()) {
        for (uint8_t level = 0; level <= 3; ++level) {
            SCOPED_TRACE(std::string(sample.name) + " level " + std::to_string(level));
            Header in = sample.header;
            in.level = level;
            const Bytes bytes = WriteHeader(in);
            if (!LevelHolds(in, level)) {
                EXPECT_TRUE(bytes.empty());
                continue;
            }
            ASSERT_FALSE(bytes.empty());
            Bytes withData = bytes;
            // Ten trailing 0x55 bytes stand in the place of member data; the headerSize check
            // below shows the parser stopped at the header's own end.
            withData.resize(bytes.size() + 10, 0x55);
            // 1000 is passed as the header's file position, so offset is 1000 and dataOffset is
            // 1000 plus the header length.
            const HeaderParse parse = ParseHeader(withData, 1000);
            ASSERT_EQ(parse.status, HeaderStatus::Ok);
            EXPECT_EQ(parse.header.headerSize, bytes.size());
            EXPECT_EQ(parse.header.offset, 1000u);
            EXPECT_EQ(parse.header.dataOffset(), 1000u + bytes.size());
            ExpectSame(in, parse.header, level);
        }
    }
}

TEST(Header, Level2SizeNeverEndsInAZeroByte)
{
    bool padded = false;
    // Name lengths of 1 to 299 bytes carry the level-2 total size across 256.
    for (size_t nameSize = 1; nameSize < 300; ++nameSize) {
        Header h = Plain();
        h.path = std::string(nameSize, 'n');
        const Bytes bytes = WriteLevel2Header(h);
        ASSERT_FALSE(bytes.empty());
        // Byte 0 is the low byte of the total size, and a leading 0x00 parses as the end mark (see
        // EndMarkAndJunk). A header that would be 256 bytes long must therefore come out one byte
        // longer.
        EXPECT_NE(bytes[0], 0) << nameSize;
        padded = padded || bytes.size() == 257;
        const HeaderParse parse = ParseHeader(bytes);
        ASSERT_EQ(parse.status, HeaderStatus::Ok) << nameSize;
        EXPECT_EQ(parse.header.path, h.path);
        EXPECT_EQ(parse.header.headerSize, bytes.size());
    }
    // At least one name length must produce the 257-byte padded size; otherwise the padding path
    // is never exercised.
    EXPECT_TRUE(padded);
}

TEST(Header, RewritingKeepsWhatItDoesNotChange)
{
    Header original = Samples()[4].header;  // with extras and unknown records
    const HeaderParse first = ParseHeader(WriteLevel2Header(original));
    ASSERT_EQ(first.status, HeaderStatus::Ok);
    // This starts from the parsed header, so its level, times and unknown records come from the
    // parse rather than from the sample.
    Header renamed = first.header;
    renamed.path = "new/name.txt";
    renamed.compressedSize = 99;
    // WriteHeader writes at the level the parse reported, here 2.
    const HeaderParse second = ParseHeader(WriteHeader(renamed));
    ASSERT_EQ(second.status, HeaderStatus::Ok);
    EXPECT_EQ(second.header.path, "new/name.txt");
    EXPECT_EQ(second.header.compressedSize, 99u);
    EXPECT_EQ(second.header.otherExtensions, original.otherExtensions);
    EXPECT_EQ(second.header.windowsTimes, original.windowsTimes);
    EXPECT_EQ(second.header.dataCrc, original.dataCrc);
}

TEST(Header, SeparatorsAreNormalisedWithShiftJisInMind)
{
    // Level 0 names carry '\' separators; the 0x5C trail bytes stay.
    Header h = Plain();
    h.level = 0;
    h.path = kSjisPath;
    Bytes bytes = WriteHeader(h);
    ASSERT_FALSE(bytes.empty());
    // In the raw bytes, '\' appears only where '/' was, and the two 0x5C trail bytes are left as
    // they were.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("\x95\x5C\\\x83\x5C.txt"), std::string::npos);
    EXPECT_EQ(ParseHeader(bytes).header.path, kSjisPath);

    // With a UTF-8 hint every '\' is a separator.
    h.level = 2;
    h.path = "a\\b";
    h.codePage = 65001;
    EXPECT_EQ(ParseHeader(WriteHeader(h)).header.path, "a/b");
}

// One valid header of each level, with extension records.
std::vector<Bytes> ValidHeaders()
{
    std::vector<Bytes> headers;
    for (uint8_t level = 0; level <= 3; ++level) {
        // UnixNested fits every level, so every entry is non-empty and each index equals its
        // level.
        Header h = Samples()[1].header;
        h.level = level;
        headers.push_back(WriteHeader(h));
    }
    return headers;
}

TEST(Header, EveryShortPrefixAsksForMore)
{
    for (const Bytes &bytes : ValidHeaders()) {
        for (size_t size = 0; size < bytes.size(); ++size) {
            const HeaderParse parse = ParseHeader(std::span<const uint8_t>(bytes.data(), size));
            // Byte 20 holds the level, the same byte EndMarkAndJunk sets to 7.
            ASSERT_EQ(parse.status, HeaderStatus::NeedMore) << "level " << int(bytes[20]) << " size " << size;
            // needed must exceed what was supplied and must not pass the full header. A caller
            // that reads up to needed therefore makes progress and never reads into the data.
            EXPECT_GT(parse.needed, size);
            EXPECT_LE(parse.needed, bytes.size());
        }
    }
}

TEST(Header, DamagedHeadersAreCorrupt)
{
    const std::vector<Bytes> valid = ValidHeaders();
    struct Damage {
        const char *name;
        int level;
        std::function<void(Bytes &)> apply;
    };
    const Damage damages[] = {
        {"Level0Checksum", 0, [](Bytes &b) { b[25] ^= 1; }},
        {"Level1Checksum", 1, [](Bytes &b) { b[22] ^= 1; }},
        {"Level2Crc", 2, [](Bytes &b) { b[b.size() - 4] ^= 1; }},
        {"Level3Crc", 3, [](Bytes &b) { b[b.size() - 6] ^= 1; }},
        {"Level0SizeBelowFixedPart", 0, [](Bytes &b) { b[0] = 10; }},
        {"Level0NameBeyondHeader", 0, [](Bytes &b) { b[21] = 200; }},
        {"Level2TotalBelowFixedPart", 2, [](Bytes &b) { b[0] = 20, b[1] = 0; }},
        {"Level2RecordBeyondTotal", 2, [](Bytes &b) { b[24] = 0xF0, b[25] = 0x00; }},
        {"Level2RecordTooShort", 2, [](Bytes &b) { b[24] = 2, b[25] = 0; }},
        {"Level1RecordsBeyondSkipSize", 1, [](Bytes &b) { b[7] = b[8] = b[9] = b[10] = 0; }},
        {"Level3WordSize", 3, [](Bytes &b) { b[0] = 2; }},
        {"Level3HugeTotal", 3, [](Bytes &b) { b[27] = 0x10; }},
    };
    for (const Damage &d : damages) {
        Bytes bytes = valid[d.level];
        d.apply(bytes);
        // Any damage other than to the checksum would also break the level 0 and 1 header
        // checksum. Recomputing the checksum leaves the named damage as the only cause of Corrupt.
        if (d.level <= 1 && std::string(d.name).find("Checksum") == std::string::npos) {
            unsigned sum = 0;  // keep the checksum right: only the damage counts
            // Sums bytes 2 through bytes[0] + 1, capped at the buffer end. For example, after b[0]
            // = 10 it sums bytes 2 to 11 and stores the low 8 bits at byte 1.
            for (size_t i = 2; i < size_t{bytes[0]} + 2 && i < bytes.size(); ++i)
                sum += bytes[i];
            bytes[1] = static_cast<uint8_t>(sum);
        }
        // 64 zero bytes give the parser room past the header, so running out of input is not what
        // decides the status.
        bytes.resize(bytes.size() + 64, 0);
        EXPECT_EQ(ParseHeader(bytes).status, HeaderStatus::Corrupt) << d.name;
    }
}

TEST(Header, EndMarkAndJunk)
{
    // A first byte of 0 is the end mark whatever follows, an empty buffer asks for more, and plain
    // text or a method id ending in 'x' is not a header.
    const std::pair<Bytes, HeaderStatus> cases[] = {
        {{0x00}, HeaderStatus::End},
        {{0x00, 0x12, 0x34}, HeaderStatus::End},
        {{}, HeaderStatus::NeedMore},
        {{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, HeaderStatus::NotHeader},
        {{0x20, 0x00, '-', 'l', 'h', '5', 'x'}, HeaderStatus::NotHeader},
    };
    for (const auto &[bytes, status] : cases)
        EXPECT_EQ(ParseHeader(bytes).status, status) << bytes.size();
    Bytes badLevel = ValidHeaders()[2];
    badLevel[20] = 7;
    // An unknown level is reported as NotHeader rather than Corrupt.
    EXPECT_EQ(ParseHeader(badLevel).status, HeaderStatus::NotHeader);
}

TEST(Header, FindFirstHeaderSkipsStubsAndDecoys)
{
    const Bytes archive = test::BuildArchive({{"a.txt", test::TextData(5000)}});
    Bytes decoy = ValidHeaders()[0];
    // The decoy still looks like a header but fails its checksum, so the search must move past it.
    decoy[30] ^= 0x40;  // checksum no longer matches
    Bytes file = {'M', 'Z'};
    const Bytes stub = test::RandomData(9000, 21);
    file.insert(file.end(), stub.begin(), stub.end());
    file.insert(file.end(), decoy.begin(), decoy.end());
    const size_t start = file.size();
    file.insert(file.end(), archive.begin(), archive.end());

    // The search has to skip the 'MZ' stub, the 9000 random bytes and the decoy to land on the
    // real archive.
    EXPECT_EQ(FindFirstHeader(file), start);
    EXPECT_EQ(FindFirstHeader(archive), 0u);
    EXPECT_EQ(FindFirstHeader(stub), std::nullopt);
    // A header cut off by the end of what was read still counts.
    EXPECT_EQ(FindFirstHeader(std::span<const uint8_t>(file.data(), start + 30)), start);
}

}  // namespace
}  // namespace zb::lzh
