// The RAR archives of the interop corpus, read through the ABI and compared
// with what bsdtar extracts from them; volume sets; self-extracting files;
// which files Unrar32 claims.

#include "StoredRar.h"
#include "UnrarFixture.h"

#include <algorithm>
#include <zlib.h>

namespace zb::test::modules {
namespace {

// bsdtar's extraction of an archive read from standard input (a volume set is
// given as its volumes one after the other).
std::map<std::string, std::string> BsdtarTree(const std::vector<fs::path> &volumes, const fs::path &out)
{
    fs::create_directories(out);
    std::string command = "cat";
    for (const fs::path &v : volumes)
        command += " '" + v.string() + "'";
    command += " | bsdtar -xf - -C '" + out.string() + "'";
    std::string output;
    RunTool({"sh", "-c", command}, {}, &output);
    return Snapshot(out);
}

struct CorpusCase {
    const char *file;
    std::vector<std::string> names;
};

void PrintTo(const CorpusCase &c, std::ostream *os)
{
    *os << c.file;
}

class UnrarCorpus : public UnrarTest, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(UnrarCorpus, ListsAndExtractsLikeBsdtar)
{
    const fs::path archive = kCorpus / GetParam().file;
    EXPECT_NE(check(archive, 0), 0);
    EXPECT_NE(check(archive, 1), 0);
    EXPECT_EQ(count(archive), static_cast<int32_t>(GetParam().names.size()));
    int32_t end = 0;
    const std::vector<Listed> listed = List(module, archive, "*", &end);
    EXPECT_EQ(end, ARCHIVER_FIND_END);
    std::vector<std::string> names;
    for (const Listed &e : listed) {
        names.push_back(e.name);
        const bool folder = e.name.back() == '/';
        EXPECT_EQ(e.attribute.substr(0, 1) == "D", folder) << e.name << " " << e.attribute;
        EXPECT_EQ(e.mode.substr(0, 1), "m") << e.name;
        if (!folder && e.original > 0) {
            EXPECT_GT(e.compressed, 0u) << e.name;
        }
    }
    EXPECT_EQ(names, GetParam().names);

    ASSERT_EQ(extract("-x ", archive, dir / "ours"), ARCHIVER_OK);
    if (!RequireTool("bsdtar"))
        return;  // RequireTool has reported it
    EXPECT_EQ(Snapshot(dir / "ours"), BsdtarTree({archive}, dir / "bsdtar"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnrarCorpus,
    ::testing::Values(CorpusCase{"test_read_format_rar.rar",
                                 {"test.txt", "testlink", "testdir/test.txt", "testdir/", "testemptydir/"}},
                      CorpusCase{"test_read_format_rar5_compressed.rar", {"test.bin"}}));

TEST_F(UnrarTest, EncryptedArchivesListButFailCleanly)
{
    for (const char *file : {"test_read_format_rar4_encrypted.rar", "test_read_format_rar5_encrypted.rar"}) {
        SCOPED_TRACE(file);
        const fs::path archive = kCorpus / file;
        EXPECT_NE(check(archive), 0);
        EXPECT_EQ(ListNames(module, archive), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
        // b.txt and d.txt are encrypted; a.txt and c.txt are not.
        const fs::path out = dir / (std::string("x-") + file);
        EXPECT_EQ(extract("-x -o- ", archive, out), ARCHIVER_ERROR_PASSWORD);
        const auto tree = Snapshot(out);
        EXPECT_EQ(tree.count("b.txt") + tree.count("d.txt"), 0u);
        EXPECT_TRUE(Leftovers(out).empty());
        EXPECT_EQ(tree.size(), 2u);
        if (!RequireTool("bsdtar"))
            continue;
        // bsdtar stops at the first encrypted entry it tries; asked for the
        // plain ones alone it gives them.
        const fs::path reference = dir / (std::string("b-") + file);
        fs::create_directories(reference);
        RunTool({"bsdtar", "-xf", archive.string(), "-C", reference.string(), "a.txt", "c.txt"});
        EXPECT_EQ(tree, Snapshot(reference));
    }
}

TEST_F(UnrarTest, EncryptedHeadersAreRecognisedButNotOpened)
{
    // A RAR 4 main header that says every later header is encrypted.
    const fs::path archive = dir / "headers.rar";
    WriteFile(archive, std::string("Rar!\x1A\x07\x00", 7) + RarBlock(0x73, 0x0080, std::string(6, '\0'))
                           + NoiseBytes(300, 7));
    EXPECT_NE(check(archive, 0), 0);
    EXPECT_NE(check(archive, 1), 0);
    EXPECT_EQ(count(archive), -1);
    EXPECT_EQ(module.openArchive(nullptr, QString::fromStdString(archive.string()), 0), nullptr);
    EXPECT_EQ(extract("-x ", archive, dir / "out"), ARCHIVER_ERROR_PASSWORD);
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(UnrarTest, ForeignFilesAreRefused)
{
    WriteFile(dir / "text.rar", "Rar! is not enough to be an archive");
    WriteFile(dir / "marker-only.rar", std::string("Rar!\x1A\x07\x00", 7));
    std::vector<fs::path> files = {dir / "text.rar", dir / "marker-only.rar"};
    for (const auto &e : fs::directory_iterator(kCorpus))
        if (e.path().extension() != ".rar")
            files.push_back(e.path());
    ASSERT_GT(files.size(), 20u);
    for (const fs::path &f : files) {
        SCOPED_TRACE(f.filename().string());
        EXPECT_EQ(check(f, 0), 0);
        EXPECT_EQ(check(f, 1), 0);
        EXPECT_EQ(count(f), -1);
        EXPECT_EQ(module.openArchive(nullptr, QString::fromStdString(f.string()), 0), nullptr);
        const int32_t r = extract("-x -o- ", f, dir / "out");
        EXPECT_TRUE(r == ARCHIVER_ERROR_NOT_ARC_FILE || r == ARCHIVER_ERROR_ARC_FILE_OPEN) << r;
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
}

TEST_F(UnrarTest, SelfExtractingRarIsReadWhereLibarchiveFindsIt)
{
    const std::string rar = ReadFile(kCorpus / "test_read_format_rar.rar");
    // libarchive looks for the archive at a multiple of 16 from 64 KiB on.
    const std::string stub = "MZ" + NoiseBytes(70000 - 2, 4);
    WriteFile(dir / "sfx.exe", stub + rar);
    EXPECT_NE(check(dir / "sfx.exe", 0), 0);
    EXPECT_NE(check(dir / "sfx.exe", 1), 0);
    EXPECT_EQ(ListNames(module, dir / "sfx.exe"), ListNames(module, kCorpus / "test_read_format_rar.rar"));
    ASSERT_EQ(extract("-x ", dir / "sfx.exe", dir / "out"), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out/testdir/test.txt"), ReadFile(dir / "out/test.txt"));
    EXPECT_EQ(fs::file_size(dir / "out/test.txt"), 20u);
    // Where libarchive would not look, nothing is claimed.
    WriteFile(dir / "odd.exe", "MZ" + NoiseBytes(70001 - 2, 4) + rar);
    EXPECT_EQ(check(dir / "odd.exe", 0), 0);
    WriteFile(dir / "text.exe", "MZ" + NoiseBytes(70000 - 2, 4));
    EXPECT_EQ(check(dir / "text.exe", 0), 0);
}

// ---------------------------------------------------------------------------
// Volume sets.

uint64_t Vint(const std::string &data, size_t *at)
{
    uint64_t v = 0;
    for (int shift = 0; *at < data.size(); shift += 7) {
        const unsigned char b = static_cast<unsigned char>(data[(*at)++]);
        v |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            break;
    }
    return v;
}

// A RAR 5 volume cut before the block that holds `name`, closed with an end
// block that says it is the last volume.
std::string EndBefore(const std::string &volume, const std::string &name)
{
    size_t pos = 8;
    while (pos < volume.size()) {
        size_t at = pos + 4;
        const uint64_t headerSize = Vint(volume, &at);
        const size_t headerStart = at;
        Vint(volume, &at);  // type
        const uint64_t flags = Vint(volume, &at);
        if (flags & 1)
            Vint(volume, &at);
        const uint64_t dataSize = (flags & 2) ? Vint(volume, &at) : 0;
        if (volume.substr(headerStart, headerSize).find(name) != std::string::npos) {
            const std::string end = std::string("\x03\x05\x00\x00", 4);
            const uint32_t crc = static_cast<uint32_t>(
                crc32(0, reinterpret_cast<const Bytef *>(end.data()), static_cast<uInt>(end.size())));
            std::string crcBytes(4, '\0');
            for (int i = 0; i < 4; ++i)
                crcBytes[i] = static_cast<char>(crc >> (8 * i));
            return volume.substr(0, pos) + crcBytes + end;
        }
        pos = headerStart + headerSize + dataSize;
    }
    return volume;
}

TEST_F(UnrarTest, CorpusVolumeSetIsReadFromItsFirstVolume)
{
    // The corpus holds the first 5 of the set's 8 volumes: the first file is
    // complete, the second goes on past part05.
    const std::vector<fs::path> parts = copyVolumeSet(dir / "set");
    const std::string first = "home/antek/temp/build/unrar5/libarchive/bin/bsdcat_test";
    const std::string second = "home/antek/temp/build/unrar5/libarchive/bin/bsdtar_test";
    EXPECT_NE(check(parts[0]), 0);
    EXPECT_EQ(ListNames(module, parts[0]), (std::vector<std::string>{first, second}));
    const std::vector<Listed> listed = List(module, parts[0]);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].original, 144608u);
    EXPECT_EQ(listed[1].original, 365672u);

    EXPECT_EQ(extract("-x -o- ", parts[0], dir / "ours"), ARCHIVER_ERROR_ARC_FILE_OPEN);
    const auto ours = Snapshot(dir / "ours");
    EXPECT_EQ(ours.count(second), 0u);  // nothing half-made
    ASSERT_EQ(ours.count(first), 1u);
    EXPECT_EQ(ours.at(first).size(), 5 + 144608u);
    EXPECT_TRUE(Leftovers(dir / "ours/home/antek/temp/build/unrar5/libarchive/bin").empty());
    if (!RequireTool("bsdtar"))
        return;  // RequireTool has reported it
    // bsdtar fills the cut-off file with zeros; the complete one must match.
    const auto reference = BsdtarTree(parts, dir / "bsdtar");
    ASSERT_EQ(reference.count(first), 1u);
    EXPECT_EQ(ours.at(first), reference.at(first));
}

TEST_F(UnrarTest, CompleteVolumeSetInBothNamings)
{
    // Volumes 1-3 hold the whole first file; volume 3 made the last one.
    const std::vector<fs::path> parts = copyVolumeSet(dir / "corpus");
    const fs::path set = dir / "set";
    fs::create_directories(set);
    std::vector<fs::path> volumes;
    for (int i = 0; i < 3; ++i) {
        volumes.push_back(set / ("files.part" + std::to_string(i + 1) + ".rar"));
        std::string data = ReadFile(parts[i]);
        if (i == 2)
            data = EndBefore(data, "bsdtar_test");
        WriteFile(volumes.back(), data);
    }
    WriteFile(set / "files.part4.rar", "not a volume of this set");
    const std::string first = "home/antek/temp/build/unrar5/libarchive/bin/bsdcat_test";
    EXPECT_EQ(ListNames(module, volumes[0]), std::vector<std::string>{first});
    ASSERT_EQ(extract("-x -o- ", volumes[0], dir / "new"), ARCHIVER_OK);
    const auto made = Snapshot(dir / "new");
    if (RequireTool("bsdtar")) {
        EXPECT_EQ(made, BsdtarTree(volumes, dir / "bsdtar"));
    }

    // The same volumes named the old way: files.rar, files.r00, files.r01.
    const fs::path old = dir / "old";
    fs::create_directories(old);
    const std::vector<fs::path> oldNames = {old / "files.rar", old / "files.r00", old / "files.r01"};
    for (int i = 0; i < 3; ++i)
        fs::copy_file(volumes[i], oldNames[i]);
    ASSERT_EQ(extract("-x -o- ", oldNames[0], dir / "oldout"), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(dir / "oldout"), made);

    // A volume missing in the middle: the file cannot be made, and nothing
    // half-made is left.
    fs::remove(oldNames[1]);
    EXPECT_EQ(ListNames(module, oldNames[0]), std::vector<std::string>{first});
    EXPECT_EQ(extract("-x -o- ", oldNames[0], dir / "gap"), ARCHIVER_ERROR_ARC_FILE_OPEN);
    EXPECT_EQ(Snapshot(dir / "gap").count(first), 0u);
}

}  // namespace
}  // namespace zb::test::modules
