// Hostile and broken input: names that would escape the destination,
// damaged archives, missing files, unwritable destinations, long lists.

#include "ZipFixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zb::test::modules {
namespace {

const fs::path kCorpus = ZB_CORPUS_DIR;
constexpr uint32_t kLink = S_IFLNK | 0777;

TEST_F(UnzipTest, NothingLandsOutsideTheDestination)
{
    const struct {
        const char *name;
        std::vector<ZipMember> members;
        std::map<std::string, std::string> tree;  // what the destination holds afterwards
    } cases[] = {
        {"dot-dot", {{"../evil.txt", "x"}, {"ok.txt", "ok"}}, {{"ok.txt", "file:ok"}}},
        {"dot-dot inside", {{"a/../../evil.txt", "x"}, {"ok.txt", "ok"}}, {{"ok.txt", "file:ok"}}},
        // Extracted below the destination, and reported.
        {"absolute name", {{"/tmp/zb-abs-evil.txt", "x"}}, {{"tmp", "folder"}, {"tmp/zb-abs-evil.txt", "file:x"}}},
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
        EXPECT_FALSE(fs::exists("/tmp/zb-abs-evil.txt"));
    }
}

// A name may carry NUL bytes in the archive; "..\0" must not act as "..".
TEST_F(UnzipTest, ANulByteInANameDoesNotClimbOut)
{
    const fs::path sandbox = dir / "sandbox";
    const fs::path out = sandbox / "out";
    fs::create_directories(out);
    const fs::path archive = dir / "nul.zip";
    WriteZip(archive, {{"..#/evil.txt", "x"}, {"ok.txt", "ok"}});
    std::string bytes = ReadFile(archive);
    for (size_t at = bytes.find("..#/"); at != std::string::npos; at = bytes.find("..#/", at))
        bytes[at + 2] = '\0';  // in the local and the central header alike
    WriteFile(archive, bytes);
    EXPECT_EQ(extract("-x -o -a --i ", archive, out), ARCHIVER_ERROR_UNSAFE_PATH);
    EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{"ok.txt", "file:ok"}}));
    EXPECT_EQ(FolderNames(sandbox), std::vector<std::string>{"out"});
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
        {"empty file", "", ARCHIVER_ERROR_NOT_ARC_FILE, {}},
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

TEST_F(UnzipTest, MissingArchiveListAndDestination)
{
    const fs::path archive = dir / "a.zip";
    WriteZip(archive, {{"a.txt", "a"}});
    EXPECT_EQ(extract("-x -a ", dir / "missing.zip", dir / "out"), ARCHIVER_ERROR_ARC_FILE_OPEN);
    EXPECT_EQ(unzip.run(nullptr, QString::fromStdString("-x -a " + Quoted(archive) + " " + QuotedFolder(dir / "out")
                                                        + " \"@" + (dir / "no-list.tmp").string() + "\"")),
              ARCHIVER_ERROR_RESPONSE_READ);
    // A destination below a file cannot be made.
    WriteFile(dir / "file", "x");
    EXPECT_EQ(extract("-x -a ", archive, dir / "file/sub"), ARCHIVER_ERROR_MAKE_DIRECTORY);
    // A folder nobody may write to (root may write anyway).
    if (geteuid() != 0) {
        fs::create_directories(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(extract("-x -a ", archive, dir / "locked"), ARCHIVER_ERROR_CANNOT_WRITE);
        EXPECT_TRUE(FolderNames(dir / "locked").empty());
    }
    // A folder in the way of a file.
    fs::create_directories(dir / "out2/a.txt");
    EXPECT_EQ(extract("-x -o -a ", archive, dir / "out2"), ARCHIVER_ERROR_CANNOT_WRITE);
    EXPECT_EQ(unzip.run(nullptr, QStringLiteral("-x \"unclosed")), ARCHIVER_ERROR_COMMAND);
    EXPECT_EQ(unzip.run(nullptr, QString::fromStdString("-l " + Quoted(archive))), ARCHIVER_ERROR_COMMAND);
}

TEST_F(UnzipTest, ListOfTenThousandEntries)
{
    const fs::path archive = dir / "many.zip";
    std::vector<ZipMember> members;
    for (int i = 0; i < 2000; ++i)
        members.push_back({"d" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".txt", std::to_string(i)});
    WriteZip(archive, members);
    std::vector<std::string> list;
    for (int i = 0; i < 10000; ++i)
        list.push_back("d" + std::to_string(i % 10) + "/f" + std::to_string(i) + ".txt");
    EXPECT_EQ(extract("-x -a --i ", archive, dir / "out", &list), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out/d7/f1997.txt"), "1997");
    size_t count = 0;
    for (const auto &e : fs::recursive_directory_iterator(dir / "out"))
        count += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(count, 2000u);
}

}  // namespace
}  // namespace zb::test::modules
