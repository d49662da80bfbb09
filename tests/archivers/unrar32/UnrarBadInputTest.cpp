// Broken and cut archives, missing volumes, and the module without its
// engine beside it. Missing archives and destinations that cannot be
// written: common/ModuleConformanceTest.cpp.

#include "StoredRar.h"
#include "UnrarFixture.h"

namespace zb::test::modules {
namespace {

// Every file extracted from a broken copy is whole: equal to the same file
// extracted from the intact archive.
void ExpectOnlyWholeFiles(const fs::path &out, const std::map<std::string, std::string> &whole)
{
    for (const auto &[name, content] : Snapshot(out)) {
        ASSERT_EQ(whole.count(name), 1u) << name;
        EXPECT_EQ(content, whole.at(name)) << name;
    }
}

TEST_F(UnrarTest, CutAndCorruptArchivesFailCleanly)
{
    for (const char *file : {"test_read_format_rar.rar", "test_read_format_rar5_compressed.rar"}) {
        const fs::path intact = kCorpus / file;
        ASSERT_EQ(extract("-x ", intact, dir / file / "whole"), ARCHIVER_OK);
        const auto whole = Snapshot(dir / file / "whole");
        const std::string data = ReadFile(intact);
        std::vector<std::pair<std::string, std::string>> broken;
        for (size_t cut : {size_t{10}, size_t{40}, data.size() / 2, data.size() - 20, data.size() - 1})
            broken.emplace_back("cut" + std::to_string(cut), data.substr(0, cut));
        for (size_t at : {data.size() / 2, data.size() * 3 / 4}) {
            std::string flipped = data;
            flipped[at] = static_cast<char>(flipped[at] ^ 0x5A);
            broken.emplace_back("flip" + std::to_string(at), flipped);
        }
        for (const auto &[label, bytes] : broken) {
            SCOPED_TRACE(std::string(file) + " " + label);
            const fs::path copy = dir / file / (label + ".rar");
            WriteFile(copy, bytes);
            if (label.rfind("cut", 0) == 0) {
                EXPECT_EQ(check(copy, 1), 0);
            }
            List(module, copy);  // whatever it lists, it ends
            const fs::path out = dir / file / ("out-" + label);
            const int32_t r = extract("-x -o ", copy, out);
            EXPECT_NE(r, ARCHIVER_OK);
            ExpectOnlyWholeFiles(out, whole);
            EXPECT_TRUE(Leftovers(out).empty());
        }
    }
}

// Stored data is not checked by the RAR reader underneath; a file whose data
// does not match the CRC of its header must still fail and not be kept.
TEST_F(UnrarTest, StoredDataWithAWrongCrcIsNotKept)
{
    std::string bytes = StoredRar4({{"damaged.txt", "the data of the damaged file"}, {"fine.txt", "fine"}});
    const size_t at = bytes.find("the data");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'T';
    const fs::path archive = dir / "crc.rar";
    WriteFile(archive, bytes);
    EXPECT_EQ(extract("-x -o ", archive, dir / "out"), ARCHIVER_ERROR_FILE_CRC);
    EXPECT_EQ(Snapshot(dir / "out"), (std::map<std::string, std::string>{{"fine.txt", "file:fine"}}));
    EXPECT_TRUE(Leftovers(dir / "out").empty());
}

TEST_F(UnrarTest, MissingVolumesFailCleanly)
{
    // Only the first volume: the first file goes on in part02, which is gone.
    const std::vector<fs::path> parts = copyVolumeSet(dir / "set");
    for (size_t i = 1; i < parts.size(); ++i)
        fs::remove(parts[i]);
    EXPECT_NE(check(parts[0]), 0);
    EXPECT_EQ(ListNames(module, parts[0]).size(), 1u);
    EXPECT_EQ(extract("-x ", parts[0], dir / "out"), ARCHIVER_ERROR_ARC_FILE_OPEN);
    EXPECT_TRUE(Snapshot(dir / "out").empty());
}

TEST_F(UnrarTest, WithoutItsEngineEveryCallFailsCleanly)
{
    const fs::path alone = dir / "alone";
    fs::create_directories(alone);
    fs::copy_file(ZB_UNRAR32_MODULE, alone / "unrar32.dll");
    ArchiverModule lonely(ArchiverPrefix::Unrar, QString::fromStdString((alone / "unrar32.dll").string()));
    ASSERT_TRUE(lonely.load()) << lonely.loadError().toStdString();
    const fs::path archive = kCorpus / "test_read_format_rar.rar";
    const QString path = QString::fromStdString(archive.string());
    EXPECT_EQ(lonely.checkArchive(path, 0), 0);
    EXPECT_EQ(lonely.checkArchive(path, 1), 0);
    EXPECT_EQ(lonely.getFileCount(path), -1);
    void *h = lonely.openArchive(nullptr, path, 0);
    EXPECT_EQ(h, nullptr);
    ArchiveEntryRecord record{};
    EXPECT_NE(lonely.findFirst(h, QStringLiteral("*"), &record), ARCHIVER_FIND_DELIVERED);
    EXPECT_EQ(lonely.closeArchive(h), 0);
    const QString line = QString::fromStdString("-x " + Quoted(archive) + " " + QuotedFolder(dir / "out"));
    EXPECT_EQ(lonely.run(nullptr, line), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_EQ(lonely.getVersion(), 100);

    // The engine put beside it later is found at the next call.
    fs::copy_file(ZB_UNRAR_ENGINE, alone / "unrar.dll");
    EXPECT_NE(lonely.checkArchive(path, 0), 0);
    EXPECT_EQ(lonely.run(nullptr, line), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out/test.txt"), "test text document\r\n");
}

}  // namespace
}  // namespace zb::test::modules
