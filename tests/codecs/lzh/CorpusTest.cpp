// Archives made by other tools: every one parses member by member (behind
// self-extractor stubs too), every member in a method we read decodes to its
// CRC, and the bytes are the ones lhasa extracts.

#include "lzh/Crc16.h"

#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zb::lzh {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Where lhasa 0.3.1 is not the reference.
enum class Reference {
    // Byte-for-byte comparison with lhasa's output.
    Lhasa,
    LhasaStripsMacBinary,  // it drops the 128-byte MacBinary head of Mac members
    LhasaStopsEarly,       // it gives up on a member we read (by its CRC)
    ForeignLh7,            // LHARK's own "-lh7-", another format: must fail cleanly
    TooLargeForLhasa,      // a 64-bit size lhasa does not know; CRC only
};

// Matches by prefix, so one entry can cover a whole folder or a file name stem. The first match
// wins, and any other path is compared in full.
Reference ReferenceFor(const std::string &relative)
{
    const std::pair<const char *, Reference> special[] = {
        {"lzh/maclha_224/l1_lh", Reference::LhasaStripsMacBinary},
        {"lzh/maclha_224/l1_subdir", Reference::LhasaStripsMacBinary},
        {"lzh/maclha_224/l1_full_subdir", Reference::LhasaStripsMacBinary},
        {"lzh/maclha_224/l2_lh", Reference::LhasaStripsMacBinary},
        {"lzh/maclha_224/l2_subdir", Reference::LhasaStripsMacBinary},
        {"lzh/maclha_224/l2_full_subdir", Reference::LhasaStripsMacBinary},
        {"lzh/lha_amiga_122/lh0_dirs_bug.lzh", Reference::LhasaStopsEarly},
        {"lzh/lha_osk_201/h0_subdir.lzh", Reference::LhasaStopsEarly},
        {"lzh/lha_unix114i/h0_subdir.lzh", Reference::LhasaStopsEarly},
        {"lzh/lhark04d/lh7", Reference::ForeignLh7},
        {"lzh/morphos_lha_2717/h2_huge.lzh", Reference::TooLargeForLhasa},
    };
    for (const auto &[prefix, reference] : special)
        if (relative.starts_with(prefix))
            return reference;
    return Reference::Lhasa;
}

// Missing folders are skipped. READMEs are skipped everywhere, and only .lzh files are taken from
// libarchive. Sorting keeps the parameter order and test names stable from run to run.
std::vector<fs::path> CorpusArchives()
{
    std::vector<fs::path> files;
    const fs::path root = CorpusDir();
    for (const char *folder : {"lzh", "libarchive"}) {
        if (!fs::is_directory(root / folder))
            continue;
        for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name.starts_with("README"))
                continue;
            if (std::string(folder) == "libarchive" && entry.path().extension() != ".lzh")
                continue;
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// decodable records whether the factory made a decoder for the method. status and crc are
// meaningful only when it did.
struct MemberResult {
    Header header;
    DecodeStatus status = DecodeStatus::Ok;
    uint16_t crc = 0;
    bool decodable = false;
};

struct ArchiveResult {
    std::vector<MemberResult> members;
    Bytes fileData;  // the decoded files, in archive order
    std::string failure;
};

// Walks the members from the first header found, which may follow a stub. Each member's data slice
// is decoded to get its CRC. The walk stops at End, at a non-header once some member was read, or
// at the first failure.
ArchiveResult ReadArchive(const Bytes &bytes)
{
    ArchiveResult result;
    const std::optional<size_t> first = FindFirstHeader(bytes);
    if (!first) {
        result.failure = "no header found";
        return result;
    }
    uint64_t at = *first;
    while (at < bytes.size()) {
        const HeaderParse parse = ParseHeader(std::span<const uint8_t>(bytes).subspan(at), at);
        // A non-header after members is taken as trailing bytes. Before any member, it falls
        // through to the failure below.
        if (parse.status == HeaderStatus::End || (parse.status == HeaderStatus::NotHeader && !result.members.empty()))
            break;
        if (parse.status != HeaderStatus::Ok) {
            result.failure = "header status " + std::to_string(int(parse.status)) + " at " + std::to_string(at);
            break;
        }
        MemberResult member{parse.header};
        const Header &h = member.header;
        // The data slice below must lie inside the buffer, or subspan would go out of range.
        if (h.nextHeaderOffset() > bytes.size()) {
            result.failure = "member data beyond the end";
            break;
        }
        // The source is limited to this member's compressed bytes, so the decoder cannot read into
        // the next header.
        MemorySource source(std::span<const uint8_t>(bytes).subspan(h.dataOffset(), h.compressedSize));
        std::unique_ptr<Decoder> decoder = CreateDecoder(h.method, source, h.originalSize, h.compressedSize);
        member.decodable = decoder != nullptr;
        // The factory and IsDecodableMethod must agree on every method met in the corpus.
        EXPECT_EQ(member.decodable, IsDecodableMethod(h.method)) << h.method;
        // Members of 64 MiB or more, directories and links stay out of fileData. Their output
        // still goes into the CRC.
        const bool keep = h.originalSize < (64u << 20) && !h.isDirectory && h.symlinkTarget.empty();
        if (decoder) {
            Crc16 crc;
            Bytes buffer(1 << 20);
            do {
                size_t produced = 0;
                member.status = decoder->decode(buffer.data(), buffer.size(), &produced);
                // The CRC covers every produced byte, whether or not it is kept.
                crc.update(buffer.data(), produced);
                if (keep)
                    result.fileData.insert(result.fileData.end(), buffer.begin(), buffer.begin() + produced);
            } while (member.status == DecodeStatus::Ok);
            member.crc = crc.value();
        }
        result.members.push_back(member);
        at = h.nextHeaderOffset();
    }
    return result;
}

class Corpus : public testing::TestWithParam<fs::path> {};

TEST_P(Corpus, ParsesAndDecodesLikeLhasa)
{
    const fs::path &file = GetParam();
    const std::string relative = fs::relative(file, CorpusDir()).string();
    const Reference reference = ReferenceFor(relative);
    const Bytes bytes = ReadFile(file);
    const ArchiveResult result = ReadArchive(bytes);
    ASSERT_EQ(result.failure, "");
    ASSERT_FALSE(result.members.empty());

    bool allDecodable = true;
    for (const MemberResult &m : result.members) {
        SCOPED_TRACE(m.header.path + " " + m.header.method);
        if (!m.decodable) {
            allDecodable = false;
            continue;
        }
        // In this archive only -lh7- members must fail as Corrupt. Its other members are still
        // checked as usual.
        if (reference == Reference::ForeignLh7 && m.header.method == "-lh7-") {
            EXPECT_EQ(m.status, DecodeStatus::Corrupt);
            continue;
        }
        EXPECT_EQ(m.status, DecodeStatus::Done);
        // The CRC is compared only when the header carries one and the member is a regular file.
        if (m.header.hasDataCrc && !m.header.isDirectory && m.header.symlinkTarget.empty()) {
            EXPECT_EQ(m.crc, m.header.dataCrc);
        }
    }
    // The lhasa comparison is skipped when any member was not decoded, since fileData would then
    // lack its bytes, or when the reference says lhasa's output does not apply.
    if (!allDecodable || reference == Reference::ForeignLh7 || reference == Reference::TooLargeForLhasa)
        return;
    if (!RequireTool("lhasa"))
        return;  // RequireTool has reported it
    Bytes expected;
    // Standard error is discarded. Only lhasa's standard output is compared with fileData, our
    // decoded members joined in archive order.
    RunCommand("lhasa pq " + ShellQuote(file.string()) + " 2>/dev/null", file.parent_path(), &expected);
    switch (reference) {
    case Reference::LhasaStripsMacBinary:
        // Our output starts with 128 bytes that lhasa leaves out, so lhasa's output must match
        // ours from offset 128.
        ASSERT_GE(result.fileData.size(), 128 + expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), result.fileData.begin() + 128));
        break;
    case Reference::LhasaStopsEarly:
        // lhasa's output must be strictly shorter than ours and a prefix of it.
        ASSERT_LT(expected.size(), result.fileData.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), result.fileData.begin()));
        break;
    default:
        EXPECT_TRUE(result.fileData == expected) << result.fileData.size() << " vs " << expected.size();
    }
}

// The test name is the relative path with every non-alphanumeric character turned into an
// underscore; for example, lzh/a-b.lzh becomes lzh_a_b_lzh.
INSTANTIATE_TEST_SUITE_P(Archives, Corpus, testing::ValuesIn(CorpusArchives()), [](const auto &info) {
    std::string name = fs::relative(info.param, CorpusDir()).string();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
});
// An empty corpus leaves the suite with no instances, and this keeps gtest from reporting that as
// an error.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

// What a few archives must say about their members.
TEST(CorpusHeaders, NamesAndFields)
{
    // FAIL returns from the test, so nothing below runs without a corpus.
    if (!fs::is_directory(CorpusDir()))
        FAIL() << "no corpus at " << CorpusDir();
    struct Expectation {
        const char *file;
        // Zero-based index of the member to check.
        size_t member;
        std::function<void(const Header &)> check;
    };
    const Expectation expectations[] = {
        {"libarchive/test_read_format_lha_filename_cp932.lzh", 0,
         [](const Header &h) {
             EXPECT_EQ(h.path, "\x8A\xBF\x8E\x9A.txt");  // 漢字.txt
             EXPECT_EQ(h.nameEncoding, NameEncoding::CodePage);
             EXPECT_EQ(h.codePage, 932u);
         }},
        {"libarchive/test_read_format_lha_filename_utf16.lzh", 0,
         [](const Header &h) {
             EXPECT_EQ(h.utf16Path, u"ÜÖÄüöä/äöüÄÖÜ.txt");
             EXPECT_EQ(h.nameEncoding, NameEncoding::Utf16);
             EXPECT_EQ(h.codePage, 932u);
             EXPECT_TRUE(h.windowsTimes.has_value());
         }},
        {"libarchive/test_read_format_lha_header3.lzh", 1,
         [](const Header &h) {
             EXPECT_EQ(h.level, 3);
             EXPECT_EQ(h.path, "dir2");
             EXPECT_TRUE(h.isDirectory);
         }},
        {"libarchive/test_read_format_lha_header0.lzh", 2,
         [](const Header &h) {
             EXPECT_EQ(h.path, "dir2/symlink1");
             EXPECT_EQ(h.symlinkTarget, "../file1");
             // 0170000 masks the file-type bits of a Unix mode, and 0120000 is the symbolic-link
             // type.
             EXPECT_EQ(h.unixMode.value_or(0) & 0170000, 0120000);
         }},
        {"lzh/lha_osk_201/h2_subdir.lzh", 2,
         [](const Header &h) {
             EXPECT_EQ(h.path, "subdir/subdir2/hello.txt");  // header size field two bytes short
             EXPECT_EQ(h.osId, 'K');
         }},
        {"lzh/morphos_lha_2717/h0_metadata.lzh", 0,
         [](const Header &h) {
             EXPECT_EQ(h.path, "metadata.txt");
             EXPECT_EQ(h.comment, "This is a comment on the file.");
         }},
        {"lzh/morphos_lha_2717/h2_huge.lzh", 0, [](const Header &h) { EXPECT_GT(h.originalSize, 0xFFFFFFFFull); }},
        {"lzh/lha_amiga_122/sfx.run", 0,
         [](const Header &h) {
             EXPECT_EQ(h.path, "gpl-2");  // not the usage text inside the program
             EXPECT_EQ(h.method, "-lh4-");
         }},
        {"lzh/lha_amiga_122/lh0_dirs_bug.lzh", 2,
         [](const Header &h) {
             EXPECT_EQ(h.path, "MainDir/02_EmptyDir");
             EXPECT_TRUE(h.isDirectory);
         }},
    };
    for (const Expectation &e : expectations) {
        SCOPED_TRACE(e.file);
        const Bytes bytes = ReadFile(CorpusDir() / e.file);
        std::optional<size_t> at = FindFirstHeader(bytes);
        ASSERT_TRUE(at.has_value());
        Header h;
        // Parses member + 1 headers and keeps the last one; for member 2 that is three headers.
        for (size_t i = 0; i <= e.member; ++i) {
            const HeaderParse parse = ParseHeader(std::span<const uint8_t>(bytes).subspan(*at), *at);
            ASSERT_EQ(parse.status, HeaderStatus::Ok);
            h = parse.header;
            at = h.nextHeaderOffset();
        }
        e.check(h);
    }
}

// Old methods cut short report it, like the static-Huffman ones.
TEST(CorpusHeaders, TruncatedOldMethods)
{
    // Each file's first header sits at offset 0, so no header search is needed.
    for (const char *file : {"lzh/lengths/lh1-64k.lzh", "lzh/lengths/lz5-64k.lzs", "lzh/generated/lzs/lzs.lzs"}) {
        const Bytes bytes = ReadFile(CorpusDir() / file);
        // ReadFile returns empty for a missing file, which is taken to mean that the corpus is
        // absent.
        if (bytes.empty())
            FAIL() << "no corpus at " << CorpusDir();
        const HeaderParse parse = ParseHeader(bytes);
        ASSERT_EQ(parse.status, HeaderStatus::Ok) << file;
        const Header &h = parse.header;
        // Keeps only the first half of the member's data; for example, 1000 compressed bytes
        // become the first 500. Decoding toward the full original size must then end as Truncated,
        // not Done or Corrupt.
        const Bytes data(bytes.begin() + h.headerSize, bytes.begin() + h.headerSize + h.compressedSize / 2);
        const Decoded decoded = Decode(h.method, data, h.originalSize);
        EXPECT_EQ(decoded.status, DecodeStatus::Truncated) << file;
    }
}

}  // namespace
}  // namespace zb::lzh
