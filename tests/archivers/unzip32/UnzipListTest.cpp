// Checks and listings: which files are ZIPs, names, sizes.

#include "ZipFixture.h"

#include <fstream>

namespace zb::test::modules {
namespace {

const fs::path kCorpus = ZB_CORPUS_DIR;

// Both check modes and getFileCount must agree with the "_zip_" naming on every corpus file.
TEST_F(UnzipTest, CheckAcceptsZipsOnlyInBothModes)
{
    for (const auto &e : fs::directory_iterator(kCorpus)) {
        const std::string name = e.path().filename().string();
        const bool isZip = name.find("_zip_") != std::string::npos;
        SCOPED_TRACE(name);
        EXPECT_EQ(check(e.path(), 0) != 0, isZip);
        EXPECT_EQ(check(e.path(), 1) != 0, isZip);
        EXPECT_EQ(unzip.getFileCount(QString::fromStdString(e.path().string())) > 0, isZip);
    }
}

// check mode 0 is the quick check and mode 1 the strict one. Each case gives the answer expected
// from each.
TEST_F(UnzipTest, StricterCheckRefusesWhatTheQuickOnePasses)
{
    const fs::path good = dir / "good.zip";
    WriteZip(good, {{"a.txt", std::string(1000, 'a')}, {"b.txt", "bbbb"}});
    std::string bytes = ReadFile(good);
    // Confirms the archive starts with a local header, which the patches below rely on.
    ASSERT_EQ(bytes.substr(0, 4), "PK\x03\x04");

    // The second local header loses its signature; the directory is intact.
    std::string brokenLocal = bytes;
    // Searching from 4 skips the first local header.
    const size_t second = brokenLocal.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    // Only the signature breaks. The central directory still points here, so the quick check,
    // which is expected to pass, does not see it.
    brokenLocal[second + 2] = 'X';
    // The first entry's CRC differs between its local header and the directory.
    std::string brokenCrc = bytes;
    // Byte 14 of the first local header is the first byte of its CRC-32 (4 signature bytes, then
    // five two-byte fields), so only the local copy changes.
    brokenCrc[14] ^= 0x55;
    // The end record points past a directory that is not there.
    std::string truncated = bytes.substr(0, bytes.size() / 2);

    const struct {
        const char *name;
        std::string bytes;
        int quick, strict;
    } cases[] = {
        {"intact", bytes, 1, 1},
        {"local header lost", brokenLocal, 1, 0},
        {"CRC differs", brokenCrc, 1, 0},
        {"cut in half", truncated, 0, 0},
        {"trailing junk", bytes + "junk", 0, 0},
        {"empty file", "", 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "case.zip";
        WriteFile(path, c.bytes);
        EXPECT_EQ(check(path, 0) != 0, c.quick != 0);
        EXPECT_EQ(check(path, 1) != 0, c.strict != 0);
    }
}

// Names must come out as UTF-8 in stored order, whether the corpus stored them in CP932 or UTF-8.
// The UTF-8 archive also lists its folder entry, and getFileCount counts the same entries.
TEST_F(UnzipTest, NamesOfTheCorpusComeOutRight)
{
    const struct {
        const char *file;
        std::vector<std::string> names;
    } cases[] = {
        {"test_read_format_zip_filename_cp932.zip", {"表だよ/一覧表.txt", "表だよ/漢字.txt"}},
        {"test_read_format_zip_filename_utf8_jp.zip",
         {"表だよ/", "表だよ/一覧表.txt", "表だよ/漢字.txt"}},
        {"test_read_format_zip_7075_utf8_paths.zip",
         {"File 1.txt", "File 2 - ö.txt", "File 3 - ä.txt", "File 4 - å.txt"}},
        {"test_read_format_zip_sfx", {"file0", "build.sh"}},
        {"test_read_format_zip_traditional_encryption_data.zip", {"bar.txt", "foo.txt"}},
        {"test_read_format_zip_winzip_aes256.zip", {"README"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        int32_t end = 0;
        std::vector<std::string> names;
        for (const Listed &e : List(unzip, kCorpus / c.file, "*", &end))
            names.push_back(e.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(end, ARCHIVER_FIND_END);
        EXPECT_EQ(unzip.getFileCount(QString::fromStdString((kCorpus / c.file).string())),
                  static_cast<int32_t>(c.names.size()));
    }
}

// Totals, patterns and handles: ModuleConformanceTest.
TEST_F(UnzipTest, Records)
{
    // Three entries in stored order: a folder, 10000 identical bytes and 300 noise bytes.
    const fs::path archive = dir / "t.zip";
    WriteZip(archive, {{"dir/", ""}, {"dir/big.txt", std::string(10000, 'x')}, {"small.bin", NoiseBytes(300, 1)}});
    const std::vector<Listed> listed = List(unzip, archive);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].name, "dir/");
    // A folder's attribute string starts with "D".
    EXPECT_EQ(listed[0].attribute.substr(0, 1), "D");
    EXPECT_EQ(listed[1].original, 10000u);
    // 10000 repeated 'x' bytes deflate to well under 1000.
    EXPECT_LT(listed[1].compressed, 1000u);
    EXPECT_EQ(listed[1].mode, "Deflate");
    EXPECT_EQ(listed[2].original, 300u);
}

TEST_F(UnzipTest, BackslashesOfWindowsArchivesAreSeparators)
{
    // zip -r on Unix never writes "\"; a name made on MS-DOS may. Made here
    // by patching the host byte of a libzip archive.
    const fs::path archive = dir / "dos.zip";
    WriteZip(archive, {{"dir\\file.txt", "x"}, {"plain.txt", "y"}});
    std::string bytes = ReadFile(archive);
    // Each pass finds the next central directory header. Byte +5 is the high byte of "version made
    // by", the host system field, and the next search starts past this signature.
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4))
        bytes[at + 5] = 0;  // made by: MS-DOS
    WriteFile(archive, bytes);
    // Because the host is MS-DOS, the backslash is expected to be listed as "/".
    EXPECT_EQ(ListNames(unzip, archive), (std::vector<std::string>{"dir/file.txt", "plain.txt"}));
}

}  // namespace
}  // namespace zb::test::modules
