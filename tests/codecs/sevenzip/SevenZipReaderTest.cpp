// The 7z reader on archives 7zz writes: names (UTF-16 in the archive),
// folders, empty files, solid and non-solid folders, packed and plain
// headers, each coder we decode; every file's bytes must equal the source.
// Encrypted archives, damaged and cut archives end in an error status.

#include "sevenzip/SevenZipReader.h"

#include "CodecTestFiles.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace zb::sevenzip {
namespace {

using codectest::Bytes;
namespace fs = std::filesystem;

// Deterministic, compressible text: words drawn by an mt19937 with the given seed are appended
// until there are at least size bytes, then the result is cut to size, so the last word may be cut
// short.
Bytes TextData(size_t size, uint32_t seed)
{
    static const char *const kWords[] = {"archive ", "folder ", "the ", "7z ", "header\n", "zelkobar "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        // The modulus must match the six entries of kWords.
        const std::string w = kWords[rng() % 6];
        out.insert(out.end(), w.begin(), w.end());
    }
    out.resize(size);
    return out;
}

// The source tree: path (with "/") -> content; a trailing "/" marks a folder.
std::map<std::string, Bytes> SourceTree()
{
    // Folders map to empty content and carry a trailing "/"; Archive and the tests both build the
    // tree here, so they always agree on its entries.
    std::map<std::string, Bytes> tree;
    tree["docs/"] = {};
    tree["docs/empty.txt"] = {};
    tree["docs/readme.txt"] = TextData(70000, 1);
    tree["docs/sub/"] = {};
    tree["docs/sub/noise.bin"] = codectest::Noise(50000, 2);
    // A non-ASCII name checks that the name stored in the archive comes back as this UTF-8 string.
    tree["日本語の名前.txt"] = TextData(3000, 3);
    tree["one.byte"] = {'1'};
    // Only the first of the two paths that exists is added; when neither exists the tree simply
    // has no "program" entry.
    for (const char *p : {"/usr/bin/ls", "/bin/ls"}) {
        if (fs::exists(p)) {
            tree["program"] = codectest::ReadFile(p);
            break;
        }
    }
    tree["empty-folder/"] = {};
    return tree;
}

// The archive bytes stay in memory after construction; dir_ is a TempDir, so the source tree and
// "a.7z" are removed when the Archive is destroyed.
class Archive {
public:
    // Writes the tree and makes "a.7z" of it with the given 7zz switches.
    explicit Archive(const std::string &switches)
    {
        const fs::path root = dir_ / "src";
        for (const auto &[path, content] : SourceTree()) {
            // A trailing "/" makes a folder, so "empty-folder/" exists on disk even though nothing
            // is written into it.
            if (path.back() == '/') {
                fs::create_directories(root / path);
            } else {
                fs::create_directories((root / path).parent_path());
                codectest::WriteFile(root / path, content);
            }
        }
        // Archiving "." from inside the source root keeps the stored names relative, such as
        // "docs/readme.txt", so they match the keys of SourceTree.
        const auto result = codectest::RunCommand("cd " + codectest::Quote(root) + " && 7zz a -t7z -bso0 -bsp0 " +
                                                  switches + " " + codectest::Quote(dir_ / "a.7z") + " .");
        EXPECT_EQ(result.exitCode, 0) << result.output;
        bytes = codectest::ReadFile(dir_ / "a.7z");
    }
    Bytes bytes;

private:
    codectest::TempDir dir_{"sevenzip"};
};

struct Extracted {
    Status open = Status::Ok;
    Status extract = Status::Ok;
    std::map<std::string, Bytes> files;  // folders with a trailing "/"
    uint64_t total = 0;
};

// Opens the archive and, if that works, extracts everything into a map keyed like SourceTree; on a
// failed open it returns at once with an empty map and extract left at Ok.
Extracted Extract(const Bytes &archive)
{
    Extracted x;
    MemoryArchiveInput input(archive);
    Reader reader(input);
    x.open = reader.open();
    if (x.open != Status::Ok)
        return x;
    const auto &entries = reader.entries();
    for (const Entry &e : entries)
        x.files[e.name + (e.directory ? "/" : "")];
    // Bytes delivered per entry index, so a reader that hands over more than an entry's size is
    // caught at once.
    std::vector<uint64_t> got(entries.size(), 0);
    x.extract = reader.extractAll([&](size_t index, const uint8_t *data, size_t size) {
        EXPECT_LT(index, entries.size());
        got[index] += size;
        EXPECT_LE(got[index], entries[index].size);  // never more than the entry's size
        const Entry &e = entries[index];
        Bytes &out = x.files[e.name + (e.directory ? "/" : "")];
        out.insert(out.end(), data, data + size);
        x.total += size;
        return true;
    });
    return x;
}

struct ArchiveCase {
    const char *name;
    const char *switches;
};

// Each name is used as the test's name suffix and states what its switches ask 7zz for.
const ArchiveCase kArchiveCases[] = {
    {"SolidLzma2PackedHeader", "-m0=LZMA2"},
    {"SolidLzmaPlainHeader", "-m0=LZMA -mhc=off"},
    {"NonSolidLzma", "-m0=LZMA -ms=off"},
    {"BcjAndLzma", "-m0=BCJ -m1=LZMA"},
    {"BcjAndLzma2", "-mf=BCJ -m0=LZMA2"},
    {"Copy", "-m0=Copy"},
    {"CopyPlainHeader", "-m0=Copy -mhc=off"},
};

class SevenZipArchive : public testing::TestWithParam<ArchiveCase> {};

TEST_P(SevenZipArchive, ReadsEveryEntryByteForByte)
{
    ASSERT_TRUE(codectest::RequireTool("7zz"));
    const Archive archive(GetParam().switches);
    const Extracted x = Extract(archive.bytes);
    ASSERT_EQ(x.open, Status::Ok) << StatusName(x.open);
    EXPECT_EQ(x.extract, Status::Ok) << StatusName(x.extract);
    const auto tree = SourceTree();
    // Equal sizes plus every source path found means both maps hold exactly the same keys.
    EXPECT_EQ(x.files.size(), tree.size());
    for (const auto &[path, content] : tree) {
        const auto found = x.files.find(path);
        ASSERT_NE(found, x.files.end()) << path;
        // Comparing with == inside EXPECT_TRUE reports only the path on failure instead of
        // printing both buffers, which reach tens of kilobytes.
        EXPECT_TRUE(found->second == content) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(SevenZip, SevenZipArchive, testing::ValuesIn(kArchiveCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SevenZipEntries, SizesCrcsAndFolderFlags)
{
    ASSERT_TRUE(codectest::RequireTool("7zz"));
    const Archive archive("-m0=LZMA2");
    MemoryArchiveInput input(archive.bytes);
    Reader reader(input);
    ASSERT_EQ(reader.open(), Status::Ok);
    const auto tree = SourceTree();
    for (const Entry &e : reader.entries()) {
        const auto found = tree.find(e.name + (e.directory ? "/" : ""));
        ASSERT_NE(found, tree.end()) << e.name;
        EXPECT_EQ(e.size, found->second.size()) << e.name;
        // hasData must be true exactly for non-empty content, so folders and "docs/empty.txt" have
        // none and no CRC is checked for them.
        EXPECT_EQ(e.hasData, !found->second.empty()) << e.name;
        if (e.hasData) {
            EXPECT_TRUE(e.hasCrc) << e.name;
            EXPECT_EQ(e.crc, Crc32(found->second.data(), found->second.size())) << e.name;
        }
    }
}

TEST(SevenZipEncrypted, EncryptedDataAndHeadersAreRefused)
{
    ASSERT_TRUE(codectest::RequireTool("7zz"));
    // With -mhe=off the headers stay readable, so open succeeds and the refusal comes at
    // extraction, before any byte is delivered.
    const Extracted data = Extract(Archive("-m0=LZMA2 -psecret -mhe=off").bytes);
    EXPECT_EQ(data.open, Status::Ok);
    EXPECT_EQ(data.extract, Status::Encrypted);
    EXPECT_EQ(data.total, 0u);
    // With -mhe=on the headers themselves are encrypted, so open already refuses.
    const Extracted headers = Extract(Archive("-m0=LZMA2 -psecret -mhe=on").bytes);
    EXPECT_EQ(headers.open, Status::Encrypted);
}

TEST(SevenZipDamage, NotAnArchive)
{
    // Neither empty input nor plain text is reported as Truncated.
    EXPECT_EQ(Extract(Bytes{}).open, Status::NotSevenZip);
    EXPECT_EQ(Extract(TextData(100, 4)).open, Status::NotSevenZip);
}

TEST(SevenZipDamage, CutArchivesEndInAnError)
{
    ASSERT_TRUE(codectest::RequireTool("7zz"));
    const Archive archive("-m0=LZMA2");
    const Bytes &whole = archive.bytes;
    // 31 and 32 bytes sit just short of and exactly at the end of the 32-byte start header (12
    // bytes plus 8 + 8 + 4, as withNext builds it); every cut, even 10 bytes, must give Truncated,
    // never NotSevenZip.
    for (size_t cut : {size_t{10}, size_t{31}, size_t{32}, size_t{1000}, whole.size() / 2, whole.size() - 10,
                       whole.size() - 1}) {
        const Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        const Extracted x = Extract(part);
        EXPECT_EQ(x.open, Status::Truncated) << "cut at " << cut << ": " << StatusName(x.open);
    }
}

TEST(SevenZipDamage, FlippedBitsNeverGiveWrongData)
{
    ASSERT_TRUE(codectest::RequireTool("7zz"));
    for (const char *switches : {"-m0=LZMA2", "-m0=LZMA -mhc=off -ms=off"}) {
        const Archive archive(switches);
        const Extracted clean = Extract(archive.bytes);
        ASSERT_EQ(clean.extract, Status::Ok);
        // A fixed seed makes the 150 flipped positions the same on every run; it is reseeded so
        // both archives see the same stream of draws.
        std::mt19937 rng(5);
        int caught = 0;
        for (int round = 0; round < 150; ++round) {
            Bytes damaged = archive.bytes;
            // The first draw picks the byte, the second the bit, so each round changes exactly one
            // bit.
            damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            const Extracted x = Extract(damaged);
            // Any error status, at open or at extraction, counts as caught; a damaged archive that
            // still reads must give exactly the clean contents.
            if (x.open != Status::Ok || x.extract != Status::Ok) {
                ++caught;
                continue;
            }
            // Only bytes nobody reads (times, say) may change unnoticed.
            EXPECT_TRUE(x.files == clean.files) << switches << " round " << round;
        }
        // More than 100 of the 150 flips must be detected.
        EXPECT_GT(caught, 100) << switches;
    }
}

// A start header whose next-header fields point past the end, or ask for a
// header larger than the limit: refused before anything is allocated.
TEST(SevenZipDamage, HeaderSizesAreCheckedFirst)
{
    // The signature, two version bytes, then four bytes that withNext overwrites with the CRC of
    // the following 20 bytes.
    Bytes start{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4, 0, 0, 0, 0};
    // Appends the next-header offset and size as 8-byte little-endian numbers and a 4-byte
    // next-header CRC, making 32 bytes, stores the CRC of bytes 12 to 31 at bytes 8 to 11, then
    // adds 64 zero bytes after the start header.
    auto withNext = [&](uint64_t offset, uint64_t size) {
        Bytes b = start;
        for (int i = 0; i < 8; ++i)
            b.push_back(static_cast<uint8_t>(offset >> (8 * i)));
        for (int i = 0; i < 8; ++i)
            b.push_back(static_cast<uint8_t>(size >> (8 * i)));
        b.insert(b.end(), {0, 0, 0, 0});
        const uint32_t crc = Crc32(b.data() + 12, 20);
        for (int i = 0; i < 4; ++i)
            b[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
        b.resize(b.size() + 64, 0);
        return b;
    };
    EXPECT_EQ(Extract(withNext(0, ~uint64_t{0})).open, Status::Truncated);
    // Offset plus size wraps past 2^64 and must still come out as Truncated.
    EXPECT_EQ(Extract(withNext(~uint64_t{0} - 5, 10)).open, Status::Truncated);
    // 65 is one byte more than the 64 bytes that follow the start header.
    EXPECT_EQ(Extract(withNext(0, 65)).open, Status::Truncated);
    EXPECT_EQ(Extract(withNext(0, 0)).open, Status::Ok);  // an empty archive
    Bytes bad = withNext(0, 0);
    // A stored start-header CRC that no longer matches bytes 12 to 31 gives CrcMismatch.
    bad[8] ^= 1;
    EXPECT_EQ(Extract(bad).open, Status::CrcMismatch);

    const Bytes sized = withNext(0, 64);
    MemoryArchiveInput input(sized);
    // The 64 header bytes are all present, but Limits is built with 32, so open must refuse with
    // LimitExceeded.
    Reader reader(input, Limits{32});
    EXPECT_EQ(reader.open(), Status::LimitExceeded);
}

}  // namespace
}  // namespace zb::sevenzip
