// Archives other tools made: every 7Z and ZIP of the corpus lists and
// extracts; everything else is refused.

#include "SevenZipFixture.h"

#include <zlib.h>

namespace zb::test::modules {
namespace {

// Only the address of this variable is used: it is passed to extract as the owner, and the cancel
// test compares it with the owners the host callbacks received.
int owner = 0;  // any non-NULL owner

// One corpus archive and what listing, typing and extracting it must give.
struct Fixture {
    const char *file;
    // Expected result of type(): 2 for every 7Z fixture, including the .exe self-extractor, and 1
    // for every ZIP fixture, including the one with no extension.
    int32_t type;
    // The exact set of names a full listing yields; directories keep their trailing slash, as
    // "表だよ/" shows.
    std::set<std::string> names;
    const char *password;  // "" when none is needed
};

const Fixture kFixtures[] = {
    {"test_read_format_7zip_bcj2_lzma2_1.7z", 2, {"x86exe"}, ""},
    {"test_read_format_7zip_empty_archive.7z", 2, {}, ""},
    {"test_read_format_7zip_encryption.7z", 2, {"bar.txt"}, "12345678"},
    {"test_read_format_7zip_lzma2.7z", 2, {"file1"}, ""},
    {"test_read_format_7zip_ppmd.7z", 2, {"ppmd_test.txt"}, ""},
    {"test_read_format_7zip_sfx_pe.exe", 2, {"test.txt.txt"}, ""},
    // A Unicode path field counts when its CRC matches the stored name of
    // the central record or of the local header (entries 2 and 3 match only
    // their local names), as Unzip32 has it.
    {"test_read_format_zip_7075_utf8_paths.zip", 1,
     {"File 1.txt", "File 2 - ö.txt", "File 3 - ä.txt", "File 4 - å.txt"}, ""},
    {"test_read_format_zip_filename_cp932.zip", 1, {"表だよ/一覧表.txt", "表だよ/漢字.txt"}, ""},
    {"test_read_format_zip_filename_utf8_jp.zip", 1, {"表だよ/", "表だよ/一覧表.txt", "表だよ/漢字.txt"}, ""},
    {"test_read_format_zip_sfx", 1, {"file0", "build.sh"}, ""},
    {"test_read_format_zip_traditional_encryption_data.zip", 1, {"bar.txt", "foo.txt"}, "12345678"},
    {"test_read_format_zip_winzip_aes256.zip", 1, {"README"}, "password"},
};

// crc32 seeded with 0 gives the plain CRC-32 of the bytes; for an empty string it returns 0.
uint32_t Crc(const std::string &data)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(data.data()), static_cast<uInt>(data.size())));
}

TEST_F(SevenZipTest, CorpusListsAndExtracts)
{
    for (const Fixture &f : kFixtures) {
        SCOPED_TRACE(f.file);
        const fs::path archive = fs::path(ZB_CORPUS_DIR) / f.file;
        EXPECT_NE(check(archive, 0), 0);
        EXPECT_NE(check(archive, 1), 0);
        EXPECT_EQ(type(archive), f.type);
        // List reports how the enumeration stopped; it must stop at ARCHIVER_FIND_END.
        int32_t end = 0;
        const std::vector<Listed> listed = List(module, archive, "*", &end);
        EXPECT_EQ(end, ARCHIVER_FIND_END);
        // Comparing sets ignores listing order and folds duplicate names together.
        std::set<std::string> seen;
        for (const Listed &e : listed)
            seen.insert(e.name);
        EXPECT_EQ(seen, f.names);

        // The host answers the module's password question with f.password, which is empty for
        // fixtures that need none.
        ScriptedHost host;
        host.password = f.password;
        module.setHostCallbacks(host.table());
        const fs::path out = dir / "out";
        // Cleared on each pass so that files from the previous fixture cannot satisfy this one's
        // checks.
        fs::remove_all(out);
        ASSERT_EQ(extract("x ", archive, out, nullptr, &owner), ARCHIVER_OK);
        // Every file is there with the CRC the archive records.
        void *h = module.openArchive(nullptr, QString::fromStdString(archive.string()), 0);
        ArchiveEntryRecord record{};
        for (int32_t r = module.findFirst(h, "*", &record); r == ARCHIVER_FIND_DELIVERED;
             r = module.findNext(h, &record)) {
            const std::string name(record.fileName);
            // A name ending in '/' is a directory entry; it has no content to compare.
            if (name.back() == '/') {
                EXPECT_TRUE(fs::is_directory(out / name)) << name;
                continue;
            }
            ASSERT_TRUE(fs::is_regular_file(out / name)) << name;
            const std::string content = ReadFile(out / name);
            EXPECT_EQ(content.size(), record.originalSize) << name;
            // A stored CRC of 0 with a non-zero size is not compared. A zero-length file is still
            // checked, and the CRC of empty content is 0.
            if (record.crc != 0 || record.originalSize == 0) {
                EXPECT_EQ(Crc(content), record.crc) << name;
            }
        }
        module.closeArchive(h);
        EXPECT_TRUE(Leftovers(out).empty());
    }
}

// Extracts each archive with the module and with 7zz into separate trees and requires both trees
// to be identical.
TEST_F(SevenZipTest, CorpusContentMatches7zz)
{
    // Byte for byte against 7zz for the archives whose names 7zz writes the
    // same way.
    for (const char *file : {"test_read_format_7zip_bcj2_lzma2_1.7z", "test_read_format_7zip_ppmd.7z",
                             "test_read_format_7zip_lzma2.7z", "test_read_format_7zip_sfx_pe.exe",
                             "test_read_format_zip_filename_utf8_jp.zip", "test_read_format_zip_sfx"}) {
        SCOPED_TRACE(file);
        const fs::path archive = fs::path(ZB_CORPUS_DIR) / file;
        const fs::path ours = dir / "ours", theirs = dir / "theirs";
        fs::remove_all(ours);
        fs::remove_all(theirs);
        // -aos -hide with no owner: nothing is asked and no dialog is shown.
        ASSERT_EQ(extract("x -aos -hide ", archive, ours), ARCHIVER_OK);
        ASSERT_EQ(sevenZip({"x", "-o" + theirs.string(), archive.string()}), 0);
        // Snapshot maps each relative path to "folder" or to "file:" plus the content, as the
        // expected trees in ListFilesAndFlattening show, so equal maps mean the same paths and the
        // same bytes.
        EXPECT_EQ(Snapshot(ours), Snapshot(theirs));
    }
}

TEST_F(SevenZipTest, OtherFormatsAreRefused)
{
    std::vector<fs::path> others;
    for (const char *folder : {"libarchive", "lzh"}) {
        // The other formats sit in folders beside ZB_CORPUS_DIR.
        const fs::path root = fs::path(ZB_CORPUS_DIR).parent_path() / folder;
        for (const auto &e : fs::recursive_directory_iterator(root)) {
            const std::string name = e.path().filename().string();
            // Names containing "7zip" or "_zip_" are formats this module reads, so they are left
            // out along with the folder's README.
            if (!e.is_regular_file() || name.find("7zip") != std::string::npos
                || name.find("_zip_") != std::string::npos || name == "README.md")
                continue;
            others.push_back(e.path());
        }
    }
    // Makes sure the walk really found the foreign corpus; with only a few files, every refusal
    // below would pass without proving much.
    ASSERT_GT(others.size(), 40u);  // tar, cab, lzh (also self-extracting), rar
    for (const fs::path &p : others) {
        SCOPED_TRACE(p.string());
        EXPECT_EQ(check(p, 0), 0);
        EXPECT_EQ(check(p, 1), 0);
        EXPECT_EQ(type(p), 0);
        EXPECT_EQ(count(p), -1);
        EXPECT_EQ(module.openArchive(nullptr, QString::fromStdString(p.string()), 0), nullptr);
    }
    // Only the first foreign file is extracted. The destination must not even be created, so the
    // refusal happens before anything is written.
    EXPECT_EQ(extract("x -aos ", others.front(), dir / "out"), ARCHIVER_ERROR_NOT_ARC_FILE);
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace zb::test::modules
