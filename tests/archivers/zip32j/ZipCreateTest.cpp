// Creation: what the entries and switches take, levels, round trips through
// Unzip32, failures that leave nothing behind.

#include "ZipFixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace zb::test::modules {
namespace {

// Only its address is used, as the owner argument of the calls made with a host installed.
int owner = 0;

// Japanese names, nested and empty folders, text with CR LF, binary data,
// hidden files, a name with "[" and one beginning with "-".
void MakeTree(const fs::path &root)
{
    WriteFile(root / "日本語フォルダ/資料.txt", "資料の中身\r\n二行目\r\n");
    // 70000 bytes of noise, three folders deep.
    WriteFile(root / "日本語フォルダ/深い/更に深い/表.bin", NoiseBytes(70000, 21));
    WriteFile(root / "readme.txt", std::string(20000, 'r'));
    WriteFile(root / "a[1].txt", "bracket");
    // A leading dash would read as a switch, so where this entry is named it is passed as
    // "./-dash.txt".
    WriteFile(root / "-dash.txt", "dash");
    WriteFile(root / ".hidden", "dot");
    WriteFile(root / "sub/.config/x", "hidden folder");
    WriteFile(root / "sub/y.txt", "y");
    // Folders with no files in them; "sub/空" holds only "もっと空", which is itself empty.
    fs::create_directories(root / "空のフォルダ");
    fs::create_directories(root / "sub/空/もっと空");
}

// Returns a sorted copy, so listings are compared without relying on entry order.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST_F(Zip32jTest, RoundTripThroughUnzip32)
{
    const fs::path tree = dir / "tree";
    MakeTree(tree);
    const fs::path archive = dir / "日本語.zip";
    // -S takes the hidden files in, as .hidden and sub/.config/x in the listing show.
    ASSERT_EQ(create("-r -S -D -6 ", archive, tree, {"*"}), ARCHIVER_OK);
    EXPECT_NE(check(archive, 0), 0);
    // Both check modes, 0 and 1, must accept the archive.
    EXPECT_NE(check(archive, 1), 0);
    // -D: no folder entries, except for the empty folders.
    EXPECT_EQ(Sorted(ListNames(unzip, archive)),
              Sorted({"日本語フォルダ/資料.txt", "日本語フォルダ/深い/更に深い/表.bin", "readme.txt", "a[1].txt",
                      "-dash.txt", ".hidden", "sub/.config/x", "sub/y.txt", "空のフォルダ/", "sub/空/もっと空/"}));
    // The non-ASCII name must carry the UTF-8 flag.
    EXPECT_TRUE(Utf8Flagged(archive, "日本語フォルダ/資料.txt"));
    const fs::path out = dir / "out";
    ASSERT_EQ(extract("-x -n -a ", archive, out), ARCHIVER_OK);
    EXPECT_TRUE(SameTree(out, tree));
    // Times are cut to whole seconds before comparing, so only the sub-second parts may differ.
    const auto seconds = [](const fs::path &p) {
        return std::chrono::floor<std::chrono::seconds>(fs::last_write_time(p));
    };
    EXPECT_EQ(seconds(out / "readme.txt"), seconds(tree / "readme.txt"));
    // Nothing but these four is left in dir, so creation leaves no temporary file beside the
    // archive.
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"create.tmp", "out", "tree", "日本語.zip"}));
}

TEST_F(Zip32jTest, EntriesAndSwitches)
{
    const fs::path tree = dir / "tree";
    MakeTree(tree);
    const struct {
        const char *name;
        const char *switches;
        std::vector<std::string> entries;
        std::vector<std::string> listed;
    } cases[] = {
        {"escaped names, as the program writes them", "-D -6 ", {"a[[]1].txt", "./-dash.txt"},
         {"a[1].txt", "-dash.txt"}},
        {"a class", "-D -6 ", {"[ar]*.txt"}, {"a[1].txt", "readme.txt"}},
        {"folder contents without -r", "-D -6 ", {"sub/*"}, {"sub/y.txt"}},
        {"folder contents without -r, folder entries", "-6 ", {"sub/*"}, {"sub/", "sub/y.txt", "sub/空/"}},
        {"folder contents with -r", "-r -D -6 ", {"sub/*"}, {"sub/y.txt", "sub/空/もっと空/"}},
        {"hidden files with -S", "-r -S -D -6 ", {"sub/*"}, {"sub/.config/x", "sub/y.txt", "sub/空/もっと空/"}},
        {"a hidden file named", "-D -6 ", {".hidden"}, {".hidden"}},
        {"a named folder with -r, folder entries", "-r -6 ", {"sub"},
         {"sub/", "sub/y.txt", "sub/空/", "sub/空/もっと空/"}},
        {"a named folder without -r", "-6 ", {"sub"}, {"sub/"}},
        {"everything without -r", "-D -6 ", {"*"}, {"-dash.txt", "a[1].txt", "readme.txt"}},
    };
    // With -r an empty leaf such as sub/空/もっと空/ keeps its entry even under -D, while hidden names
    // like sub/.config/x need -S. A named folder without -r gives only its own entry.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = dir / "case.zip";
        // Each case starts with no archive, so entries cannot carry over from the case before.
        fs::remove(archive);
        ASSERT_EQ(create(c.switches, archive, tree, c.entries), ARCHIVER_OK);
        EXPECT_EQ(Sorted(ListNames(unzip, archive)), Sorted(c.listed));
    }
}

TEST_F(Zip32jTest, LevelsAndMethods)
{
    const fs::path tree = dir / "tree";
    WriteFile(tree / "text.txt", std::string(100000, 'z'));
    WriteFile(tree / "noise.bin", NoiseBytes(400000, 4));
    const struct {
        const char *switches;
        const char *textMethod;
        bool textSmall;
    } cases[] = {{"-D -0 ", "Stored", false}, {"-D -1 ", "Deflate", true}, {"-D -9 ", "Deflate", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.switches);
        const fs::path archive = dir / "level.zip";
        fs::remove(archive);
        ASSERT_EQ(create(c.switches, archive, tree, {"*"}), ARCHIVER_OK);
        // At every level the noise file is stored, with a compressed size equal to its 400000
        // bytes.
        for (const Listed &e : List(unzip, archive)) {
            if (e.name == "text.txt") {
                EXPECT_EQ(e.mode, c.textMethod);
                EXPECT_EQ(e.compressed < 1000, c.textSmall);
            } else {
                EXPECT_EQ(e.mode, "Stored");  // data that does not shrink is stored
                EXPECT_EQ(e.compressed, 400000u);
            }
        }
        // dir/out is not cleared between cases, yet extraction must still succeed and match the
        // tree.
        ASSERT_EQ(extract("-x -o -a --i ", archive, dir / "out"), ARCHIVER_OK);
        EXPECT_TRUE(SameTree(dir / "out", tree));
    }
}

// Missing and climbing entries, archives below a file, over a folder or
// over a file of another kind: ModuleConformanceTest.
TEST_F(Zip32jTest, FailuresLeaveNothingBehind)
{
    const fs::path tree = dir / "tree";
    MakeTree(tree);
    const fs::path archive = dir / "fail.zip";
    // A wildcard that matches nothing and a base folder that does not exist each fail with their
    // own code.
    const struct {
        const char *name;
        fs::path base;
        std::vector<std::string> entries;
        int32_t result;
    } cases[] = {
        {"no match for a wildcard", tree, {"*.none"}, ARCHIVER_ERROR_NOT_FIND_FILE},
        {"a missing base", dir / "nowhere", {"*"}, ARCHIVER_ERROR_NOT_EXIST},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(create("-r -D -6 ", archive, c.base, c.entries), c.result);
        // No archive is left behind after either failure.
        EXPECT_FALSE(fs::exists(archive));
    }
    // A file nobody may read (root may read anyway): the whole command fails.
    if (geteuid() != 0) {
        WriteFile(tree / "secret.txt", "s");
        // With no permissions at all, opening the file fails for a non-root user.
        fs::permissions(tree / "secret.txt", fs::perms::none);
        // One unreadable file fails the whole command with an open error rather than being
        // skipped.
        EXPECT_EQ(create("-r -D -6 ", archive, tree, {"*"}), ARCHIVER_ERROR_FILE_OPEN);
        EXPECT_FALSE(fs::exists(archive));
        // Removed so the tree is readable again for the step below.
        fs::remove(tree / "secret.txt");
    }
    // Into a folder that does not exist.
    EXPECT_NE(create("-r -D -6 ", dir / "no/such/folder/x.zip", tree, {"*"}), ARCHIVER_OK);
    // After all the failures only create.tmp and the tree remain.
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"create.tmp", "tree"}));
}

TEST_F(Zip32jTest, CancelLeavesNoArchiveAndKeepsTheOldOne)
{
    const fs::path tree = dir / "tree";
    // 4 << 20 = 4 MiB of noise, so the work on big.bin is large.
    WriteFile(tree / "big.bin", NoiseBytes(4 << 20, 8));
    WriteFile(tree / "small.txt", "small");
    const fs::path archive = dir / "c.zip";
    ScriptedHost host;
    host.cancelAtProgress = 3;
    zip.setHostCallbacks(host.table());
    // With the cancelling host the result is the cancel code, and no archive exists afterwards.
    EXPECT_EQ(create("-r -D -6 ", archive, tree, {"*"}, &owner), ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"create.tmp", "tree"}));

    // Callbacks are removed, so the baseline archive is made with no host.
    zip.setHostCallbacks(nullptr);
    ASSERT_EQ(create("-r -D -6 ", archive, tree, {"small.txt"}), ARCHIVER_OK);
    const std::string before = ReadFile(archive);
    ScriptedHost again;
    again.cancelAtProgress = 3;
    zip.setHostCallbacks(again.table());
    // Cancelling while adding to an existing archive must leave that archive byte for byte as it
    // was, with no temporary file beside it.
    EXPECT_EQ(create("-r -D -6 ", archive, tree, {"big.bin"}, &owner), ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_EQ(ReadFile(archive), before);
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"c.zip", "create.tmp", "tree"}));
}

TEST_F(Zip32jTest, EmptyFoldersMakeAnEmptyArchive)
{
    fs::create_directories(dir / "empty");
    const fs::path archive = dir / "empty.zip";
    // An empty folder still gives an archive, one with no entries, and check accepts it.
    EXPECT_EQ(create("-r -D -6 ", archive, dir / "empty", {"*"}), ARCHIVER_OK);
    EXPECT_NE(check(archive, 1), 0);
    EXPECT_TRUE(ListNames(unzip, archive).empty());
    if (RequireTool("unzip")) {
        EXPECT_LE(RunTool({"unzip", "-t", "-q", archive.string()}), 1);  // 1: "empty zipfile" warning
    }
}

TEST_F(Zip32jTest, WithoutTheEngineEveryCommandFails)
{
    // Zip32j.dll alone in a folder: it finds no Zip32.dll beside it.
    const fs::path lonely = dir / "modules";
    fs::create_directories(lonely);
    fs::copy_file(ZB_ZIP32J_MODULE, lonely / "Zip32j.dll");
    ArchiverModule alone(ArchiverPrefix::Zip, QString::fromStdString((lonely / "Zip32j.dll").string()));
    // Loading succeeds without the engine; only running a command fails.
    ASSERT_TRUE(alone.load());
    WriteFile(dir / "tree/a.txt", "a");
    // The entries go in a list file, passed quoted as "@path" after the archive and the base
    // folder.
    const std::string line = "-r -D -6 " + Quoted(dir / "x.zip") + " " + QuotedFolder(dir / "tree") + " \"@"
                           + listFile({"*"}).string() + "\"";
    EXPECT_EQ(alone.run(nullptr, QString::fromStdString(line)), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_FALSE(fs::exists(dir / "x.zip"));
    // The version query still answers, with the value the test expects.
    EXPECT_EQ(alone.getVersion(), 100);

    // With the engine beside it, it works.
    fs::copy_file(ZB_ZIP32_ENGINE, lonely / "Zip32.dll");
    // A new module object loads the same path, now with Zip32.dll beside it.
    ArchiverModule paired(ArchiverPrefix::Zip, QString::fromStdString((lonely / "Zip32j.dll").string()));
    ASSERT_TRUE(paired.load());
    EXPECT_EQ(paired.run(nullptr, QString::fromStdString(line)), ARCHIVER_OK);
    EXPECT_TRUE(fs::exists(dir / "x.zip"));
}

}  // namespace
}  // namespace zb::test::modules
