// Hostile and broken input: links that would lead out of the destination,
// damaged archives, a folder where a file goes. What every module does with
// missing archives, unsafe names, unwritable places and long lists is in
// common/ModuleConformanceTest.cpp.

#include "ZipFixture.h"

#include <sys/stat.h>

namespace zb::test::modules {
namespace {

const fs::path kCorpus = ZB_CORPUS_DIR;
constexpr uint32_t kLink = S_IFLNK | 0777;

// Links stored in a ZIP (names with "..", absolute names and NUL bytes:
// ModuleConformanceTest).
TEST_F(UnzipTest, LinksNeverLeadOutOfTheDestination)
{
    const struct {
        const char *name;
        std::vector<ZipMember> members;
        std::map<std::string, std::string> tree;  // what the destination holds afterwards
    } cases[] = {
        // Links are made last: the file makes a real folder, the link is refused.
        {"link out, then a file through it",
         {{"link", "..", kLink}, {"link/evil.txt", "x"}, {"ok.txt", "ok"}},
         {{"link", "folder"}, {"link/evil.txt", "file:x"}, {"ok.txt", "file:ok"}}},
        {"absolute link", {{"etc", "/etc", kLink}, {"etc/evil.txt", "x"}},
         {{"etc", "folder"}, {"etc/evil.txt", "file:x"}}},
        {"link climbing out", {{"up", "../../outside", kLink}}, {}},
        {"link staying inside", {{"d/target.txt", "t"}, {"d/link", "target.txt", kLink}},
         {{"d", "folder"}, {"d/target.txt", "file:t"}, {"d/link", "link:target.txt"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path sandbox = dir / "sandbox";
        fs::remove_all(sandbox);
        const fs::path out = sandbox / "out";
        fs::create_directories(out);
        const fs::path archive = dir / "evil.zip";
        WriteZip(archive, c.members);
        const bool unsafe = std::string(c.name) != "link staying inside";
        const int32_t r = extract("-x -o -a --i ", archive, out);
        if (unsafe)
            EXPECT_EQ(r, ARCHIVER_ERROR_UNSAFE_PATH);
        else
            EXPECT_EQ(r, ARCHIVER_OK);
        EXPECT_EQ(Tree(out), c.tree);
        EXPECT_EQ(FolderNames(sandbox), std::vector<std::string>{"out"});
    }
}

TEST_F(UnzipTest, BrokenArchivesFailCleanly)
{
    const fs::path good = dir / "good.zip";
    WriteZip(good, {{"a.bin", NoiseBytes(50000, 5)}, {"b.txt", std::string(50000, 'b')}});
    const std::string bytes = ReadFile(good);
    std::string corruptData = bytes;
    corruptData[2000] ^= 0x5A;  // inside a.bin's data
    std::string notZip = ReadFile(kCorpus / "test_compat_gzip_1.tgz");

    const struct {
        const char *name;
        std::string bytes;
        int32_t result;
        std::vector<std::string> files;  // extracted anyway
    } cases[] = {
        {"data damaged", corruptData, ARCHIVER_ERROR_FILE_CRC, {"b.txt"}},
        {"cut short", bytes.substr(0, bytes.size() - 30), ARCHIVER_ERROR_HEADER_BROKEN, {}},
        {"cut in the middle", bytes.substr(0, 30000), ARCHIVER_ERROR_HEADER_BROKEN, {}},
        {"not a zip", notZip, ARCHIVER_ERROR_NOT_ARC_FILE, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = dir / "case.zip";
        WriteFile(archive, c.bytes);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        EXPECT_EQ(extract("-x -n -a --i ", archive, out), c.result);
        std::vector<std::string> files;
        if (fs::exists(out))
            files = FolderNames(out);
        EXPECT_EQ(files, c.files);
    }
}

TEST_F(UnzipTest, AFolderInTheWayOfAFile)
{
    const fs::path archive = dir / "a.zip";
    WriteZip(archive, {{"a.txt", "a"}});
    fs::create_directories(dir / "out/a.txt");
    EXPECT_EQ(extract("-x -o -a ", archive, dir / "out"), ARCHIVER_ERROR_CANNOT_WRITE);
    EXPECT_TRUE(fs::is_directory(dir / "out/a.txt"));
}

}  // namespace
}  // namespace zb::test::modules
