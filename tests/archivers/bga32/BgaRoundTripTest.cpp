// Creation: GZA and BZA round trips through our own reading, and members
// whose data gzip and bzip2 themselves accept.

#include "BgaFixture.h"

#include <set>

namespace zb::test::modules {
namespace {

const std::map<std::string, std::string> &Tree()
{
    // The static lambda builds the tree once, and every test shares it.
    static const std::map<std::string, std::string> tree = [] {
        std::string text, readme, table;
        // Text is appended until it reaches at least 300000 bytes; this repetitive text is
        // expected to compress (the -gzip-/-bzip2- check below).
        for (int i = 0; text.size() < 300000; ++i)
            text += "行 " + std::to_string(i) + ": Zelkobar compresses and extracts.\r\n";
        for (int i = 0; i < 50; ++i) {
            readme += "Zelkobar\r\n";
            table += "a,b\r\n1,2\r\n";
        }
        // The names cover an empty file, a name starting with a dash, a dot name counted as
        // hidden, non-ASCII paths and a hidden folder.
        return std::map<std::string, std::string>{
            {"readme.txt", readme},
            {"empty.dat", ""},
            {"-dash.txt", "dash"},
            {".dotfile", "hidden"},
            {"日本語/資料.txt", "日本語の資料"},
            {"日本語/表/一覧表.csv", table},
            {"dir/big.txt", text},
            {"dir/sub/deep.bin", NoiseBytes(100000, 1)},
            {"dir/.hidden/secret.txt", "secret"},
        };
    }();
    return tree;
}

void MakeTree(const fs::path &base)
{
    for (const auto &[name, content] : Tree())
        WriteFile(base / name, content);
    // This folder holds no file, so only a folder header can bring it into an archive.
    fs::create_directories(base / "empty-folder");
}

// The names a listing shows for these files and folders.
std::set<std::string> ListedNames(const std::vector<std::string> &files, const std::vector<std::string> &folders)
{
    std::set<std::string> names(files.begin(), files.end());
    for (const std::string &f : folders)
        names.insert(f + "/");
    return names;
}

// What extracting gives: the files, their folders, and the folders listed.
std::map<std::string, std::string> Expected(const std::vector<std::string> &files,
                                            const std::vector<std::string> &folders)
{
    std::map<std::string, std::string> tree;
    for (const std::string &name : files) {
        tree[name] = "file:" + Tree().at(name);
        // Every ancestor of a file becomes a folder on extraction; e.g. "dir/sub/deep.bin" adds
        // "dir/sub" and then "dir".
        for (fs::path p = fs::path(name).parent_path(); !p.empty(); p = p.parent_path())
            tree[p.generic_string()] = "folder";
    }
    for (const std::string &f : folders)
        tree[f] = "folder";
    return tree;
}

bool IsHidden(const std::string &name)
{
    std::string n = name;
    // The trailing slash of a folder entry is dropped first, so "dir/.hidden/" is judged by
    // ".hidden".
    if (!n.empty() && n.back() == '/')
        n.pop_back();
    return fs::path(n).filename().string()[0] == '.';
}

// Every compressed member's data is a whole gzip file (GZA) or bzip2 stream
// (BZA) by the tools' own tests.
void ExpectStreamsPass(const fs::path &archive, bool bzip2, const fs::path &work)
{
    const std::string tool = bzip2 ? "bzip2" : "gzip";
    // When the tool is not available, the stream check is skipped.
    if (!RequireTool(tool))
        return;
    int tested = 0;
    for (const ImageMember &m : ImageMembers(ReadFile(archive))) {
        // Folders and stored members carry no compressed stream to test.
        if (m.member.header.isDirectory() || m.member.header.isStored())
            continue;
        const fs::path data = work / (bzip2 ? "member.bz2" : "member.gz");
        WriteFile(data, m.data);
        std::string output;
        EXPECT_EQ(RunTool({tool, "-t", data.string()}, {}, &output), 0) << output;
        ++tested;
    }
    // At least one stream must have been tested, so the check cannot pass with nothing checked.
    EXPECT_GT(tested, 0);
}

TEST_F(BgaTest, RoundTrips)
{
    MakeTree(dir / "base");
    std::vector<std::string> all, visible;
    for (const auto &[name, content] : Tree()) {
        all.push_back(name);
        // The check "/." also drops files below a hidden folder; e.g. "dir/.hidden/secret.txt" is
        // left out even though its own name is not hidden.
        if (!IsHidden(name) && name.find("/.") == std::string::npos)
            visible.push_back(name);
    }
    const std::vector<std::string> allFolders = {"dir", "dir/.hidden", "dir/sub", "empty-folder", "日本語",
                                                 "日本語/表"};
    const struct {
        const char *name;
        const char *switches;  // the method is added
        std::vector<std::string> entries;
        std::vector<std::string> files;
        std::vector<std::string> folders;  // directory-only headers
    } cases[] = {
        {"everything: hidden files, folder headers, subfolders", "a -n- -a -r ", {"*"}, all, allFolders},
        {"hidden files and folder headers left out", "a -n- -a- -r ", {"*"}, visible, {}},
        {"without subfolders", "a -n -a- -r- ", {"*"}, {"readme.txt", "empty.dat", "-dash.txt"}, {}},
        {"a folder and a dash name", "a -n- -a -r ", {"dir/*", "./-dash.txt"},
         {"dir/big.txt", "dir/sub/deep.bin", "dir/.hidden/secret.txt", "-dash.txt"},
         {"dir", "dir/sub", "dir/.hidden"}},
    };
    // Each case runs once for GZA and once for BZA.
    for (const bool bzip2 : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (bzip2 ? " (BZA)" : " (GZA)"));
            const fs::path archive = dir / (bzip2 ? "t.bza" : "t.gza");
            // The old archive is deleted so that add creates a new one rather than adding to the
            // last case's archive.
            fs::remove(archive);
            const std::string switches = std::string(c.switches) + (bzip2 ? "-m2 -l9 " : "-m1 -l6 ");
            ASSERT_EQ(add(archive, dir / "base", c.entries, switches), ARCHIVER_OK);
            // check gives 1 for GZA and 2 for BZA, in both of its modes.
            EXPECT_EQ(check(archive, 0), bzip2 ? 2 : 1);
            EXPECT_EQ(check(archive, 1), bzip2 ? 2 : 1);

            std::set<std::string> names;
            for (const Listed &e : List(module, archive)) {
                names.insert(e.name);
                if (e.name.back() == '/') {
                    EXPECT_EQ(e.attribute[0], 'D') << e.name;
                    continue;
                }
                EXPECT_EQ(e.original, Tree().at(e.name).size()) << e.name;
                EXPECT_EQ(e.attribute, IsHidden(e.name) ? "A-H-" : "A---") << e.name;
                // Data that compression would not shrink is stored.
                if (e.name == "dir/big.txt") {
                    EXPECT_EQ(e.mode, bzip2 ? "-bzip2-" : "-gzip-");
                }
                // Noise data and empty files must be stored.
                if (e.name == "dir/sub/deep.bin" || e.original == 0) {
                    EXPECT_EQ(e.mode, "-store-") << e.name;
                }
                // A stored member's compressed size equals its original size.
                if (e.mode == "-store-") {
                    EXPECT_EQ(e.compressed, e.original) << e.name;
                }
            }
            EXPECT_EQ(names, ListedNames(c.files, c.folders));

            fs::remove_all(dir / "x");
            ASSERT_EQ(extract(archive, dir / "x"), ARCHIVER_OK);
            EXPECT_EQ(Snapshot(dir / "x"), Expected(c.files, c.folders));
            // The work file for each tested member is written in the test's temporary folder.
            ExpectStreamsPass(archive, bzip2, dir.path());
        }
    }
}

TEST_F(BgaTest, NamesAreStoredInCp932)
{
    MakeTree(dir / "base");
    // With -a- and a single file, no folder headers are written, so the archive holds exactly one
    // member.
    ASSERT_EQ(add(dir / "n.gza", dir / "base", {"日本語/表/一覧表.csv"}, "a -n- -a- -r -m1 -l9 "), ARCHIVER_OK);
    const std::vector<ImageMember> members = ImageMembers(ReadFile(dir / "n.gza"));
    ASSERT_EQ(members.size(), 1u);
    // 日本語\表\ and 一覧表.csv; 表 is 95 5C, its second byte a "\".
    EXPECT_EQ(members[0].member.header.dirName, "\x93\xFA\x96\x7B\x8C\xEA\\\x95\x5C\\");
    EXPECT_EQ(members[0].member.header.fileName, "\x88\xEA\x97\x97\x95\x5C.csv");
    // A gzip file with a bare 10-byte header.
    EXPECT_EQ(members[0].data.substr(0, 4), std::string("\x1F\x8B\x08\x00", 4));
}

TEST_F(BgaTest, CreationsThatFailWriteNothing)
{
    MakeTree(dir / "base");
    // A Korean name has no CP932 form, so an addition that includes it must fail.
    WriteFile(dir / "odd/한국어.txt", "no CP932 form");
    WriteFile(dir / "odd/fine.txt", "fine");
    const struct {
        const char *name;
        const char *base;
        std::vector<std::string> entries;
        int32_t result;
    } cases[] = {
        {"a name CP932 cannot hold", "odd", {"fine.txt", "한국어.txt"}, ARCHIVER_ERROR_NOT_SUPPORT},
        {"a missing entry", "base", {"readme.txt", "missing.txt"}, ARCHIVER_ERROR_NOT_FIND_FILE},
        {"a missing base", "nowhere", {"*"}, ARCHIVER_ERROR_NOT_EXIST},
        {"an entry climbing out", "base", {"../odd/fine.txt"}, ARCHIVER_ERROR_UNSAFE_PATH},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "out");
        // The out folder is empty again before each case, so a failure that leaves a partial
        // archive or a work file fails the is_empty check.
        fs::create_directories(dir / "out");
        EXPECT_EQ(add(dir / "out/new.gza", dir / c.base, c.entries), c.result);
        EXPECT_TRUE(fs::is_empty(dir / "out"));
    }
    // A file that is no BGA archive is never written over by adding.
    WriteFile(dir / "out/other.gza", "not an archive");
    // Adding to a file that is not a BGA archive is refused, and the file keeps its text.
    EXPECT_EQ(add(dir / "out/other.gza", dir / "base", {"readme.txt"}), ARCHIVER_ERROR_NOT_ARC_FILE);
    EXPECT_EQ(ReadFile(dir / "out/other.gza"), "not an archive");
}

}  // namespace
}  // namespace zb::test::modules
