// Extraction rules: existing files, flattening, list files, safety (links
// and hard links; what every module does with unsafe names and long lists is
// in common/ModuleConformanceTest.cpp), progress.

#include "TarFixture.h"

namespace zb::test::modules {
namespace {

// Only its address matters: it is passed as the owner and later compared with the owner the host
// recorded during progress.
int owner = 0;  // any non-NULL owner

// One row of ExistingFiles. withOwner chooses &owner or nullptr for extract, and withCallbacks
// decides whether the scene installs host callbacks. answers are the replies queued for overwrite
// prompts, in order, and asked is how many prompts are expected.
struct OverwriteCase {
    const char *name;
    bool withOwner;
    bool withCallbacks;
    const char *switches;
    std::deque<int32_t> answers;
    int32_t result;
    const char *a;  // content of a.txt afterwards
    const char *b;
    size_t asked;
};

// a.txt and b.txt already exist with old content and c.txt does not, so with the archive order a,
// b, c the first prompt is always for a.txt. ALL and NONE answer once and cover b.txt too, while
// "no / yes" needs two answers. Without an owner, with --display-dialog=0 or without callbacks,
// nothing is asked and both old files stay, even with YES queued.
TEST_F(TarTest, ExistingFiles)
{
    const fs::path archive = dir / "new.tar";
    WriteTar(archive, {File("a.txt", "new-a"), File("b.txt", "new-b"), File("c.txt", "new-c")});
    const OverwriteCase cases[] = {
        {"no owner: kept", false, true, "", {ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, "old-a", "old-b", 0},
        {"no / yes", true, true, "", {ARCHIVER_OVERWRITE_NO, ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, "old-a", "new-b", 2},
        {"all", true, true, "", {ARCHIVER_OVERWRITE_ALL}, ARCHIVER_OK, "new-a", "new-b", 1},
        {"none", true, true, "", {ARCHIVER_OVERWRITE_NONE}, ARCHIVER_OK, "old-a", "old-b", 1},
        {"cancel", true, true, "", {ARCHIVER_OVERWRITE_CANCEL}, ARCHIVER_ERROR_USER_CANCEL, "old-a", "old-b", 1},
        {"no dialogs: kept", true, true, "--display-dialog=0 ", {ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, "old-a",
         "old-b", 0},
        {"no callbacks: kept", true, false, "", {}, ARCHIVER_OK, "old-a", "old-b", 0},
    };
    for (const OverwriteCase &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "out";
        ExistingFiles scene(module, out, {{"a.txt", "old-a"}, {"b.txt", "old-b"}}, c.answers, c.withCallbacks);
        EXPECT_EQ(extract(archive, out, c.switches, nullptr, c.withOwner ? &owner : nullptr), c.result);
        EXPECT_EQ(ReadFile(out / "a.txt"), c.a);
        EXPECT_EQ(ReadFile(out / "b.txt"), c.b);
        EXPECT_EQ(scene.host.overwriteAsked.size(), c.asked);
        if (c.asked > 0) {
            // The host records full paths, so the first prompt is out/a.txt, not the bare member
            // name.
            EXPECT_EQ(scene.host.overwriteAsked[0], (out / "a.txt").string());
        }
        // A file that did not exist is written unless the user cancelled.
        EXPECT_EQ(fs::exists(out / "c.txt"), c.result == ARCHIVER_OK);
        EXPECT_TRUE(Leftovers(out).empty());
    }
}

TEST_F(TarTest, ListFilesAndFlattening)
{
    const fs::path archive = dir / "tree.tgz";
    WriteTar(archive,
             {Folder("doc/"),
              Folder("doc/img/"),
              File("doc/img/p.png", "png"),
              File("doc/a.txt", "doc-a"),
              File("a.txt", "top-a"),
              File("docs/x.txt", "x"),
              File("[1].txt", "bracket")},
             "gzip");
    const struct {
        const char *name;
        const char *switches;
        std::vector<std::string> list;
        std::map<std::string, std::string> tree;
    } cases[] = {
        {"folder pattern, full paths", "--check-all-path=1 ", {"doc/img/*", "doc/a.txt"},
         {{"doc", "folder"}, {"doc/img", "folder"}, {"doc/img/p.png", "file:png"}, {"doc/a.txt", "file:doc-a"}}},
        {"full path does not match a last component", "--check-all-path=1 ", {"a.txt"}, {{"a.txt", "file:top-a"}}},
        {"last component without the switch", "", {"a.txt"},
         {{"a.txt", "file:top-a"}, {"doc", "folder"}, {"doc/a.txt", "file:doc-a"}}},
        {"flattened", "--check-all-path=1 --use-directory=0 ", {"doc/*"},
         {{"p.png", "file:png"}, {"a.txt", "file:doc-a"}}},
        {"flattened, no dialog", "--use-directory=0 --check-all-path=1 --display-dialog=0 ", {"doc/img/p.png"},
         {{"p.png", "file:png"}}},
        {"a bracket is an ordinary character", "--check-all-path=1 ", {"[1].txt"}, {{"[1].txt", "file:bracket"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "out";
        // Each snapshot must equal its expected tree exactly, so the previous case's output is
        // removed first.
        fs::remove_all(out);
        EXPECT_EQ(extract(archive, out, c.switches, &c.list), ARCHIVER_OK);
        EXPECT_EQ(Snapshot(out), c.tree);
    }
    // Nothing matching the list is an error.
    const std::vector<std::string> none = {"no/such/entry"};
    EXPECT_EQ(extract(archive, dir / "none", "--check-all-path=1 ", &none), ARCHIVER_ERROR_NOT_FIND_FILE);
}

// Every kind of escape sits in one archive: an absolute name, ".." climbs, a symbolic link out
// followed by a file through it, a relative link out, and hard links to outside targets. The whole
// extraction reports ARCHIVER_ERROR_UNSAFE_PATH, yet the safe members are still written.
TEST_F(TarTest, NothingLandsOutsideTheDestination)
{
    const fs::path outside = dir / "outside";
    fs::create_directories(outside);
    const fs::path out = dir / "work/dest";
    WriteTar(dir / "evil.tar", {
                                   File((dir / "abs/absolute.txt").string(), "abs"),
                                   File("../escape.txt", "x"),
                                   File("ok/../../escape2.txt", "x"),
                                   Symlink("evil", outside.string()),
                                   File("evil/file", "through the link"),
                                   Symlink("rel", "../../outside"),
                                   File("rel/file2", "through the other link"),
                                   HardLink("passwd", "/etc/passwd"),
                                   HardLink("up", "../../outside/x"),
                                   File("good.txt", "good"),
                                   Symlink("sub/inside", "../good.txt"),
                               });
    const int32_t result = extract(dir / "evil.tar", out);
    EXPECT_NE(result, ARCHIVER_OK);
    EXPECT_EQ(result, ARCHIVER_ERROR_UNSAFE_PATH);
    // Neither link let a file through to the outside folder.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(dir / "work/escape.txt"));
    EXPECT_FALSE(fs::exists(dir / "escape2.txt"));
    EXPECT_FALSE(fs::exists(dir / "abs"));
    // What was safe is there: absolute names made relative, real folders
    // where links were refused, the link that stays inside.
    EXPECT_EQ(ReadFile(out / dir.path().relative_path() / "abs/absolute.txt"), "abs");
    EXPECT_EQ(ReadFile(out / "good.txt"), "good");
    // The link named evil was refused, so evil/file was written into a real folder inside out.
    EXPECT_FALSE(fs::is_symlink(out / "evil"));
    EXPECT_EQ(ReadFile(out / "evil/file"), "through the link");
    EXPECT_FALSE(fs::exists(fs::symlink_status(out / "passwd")));  // not a copy of the real one
    // A link whose target stays inside the destination is kept, with its target text unchanged.
    EXPECT_EQ(fs::read_symlink(out / "sub/inside"), "../good.txt");
    EXPECT_TRUE(Leftovers(out).empty());
}

// Only the content of b.txt is checked, not whether it shares a.txt's inode.
TEST_F(TarTest, HardLinksAreCopiesOfWhatWasExtracted)
{
    WriteTar(dir / "h.tar", {File("a.txt", "shared"), HardLink("b.txt", "a.txt")});
    ASSERT_EQ(extract(dir / "h.tar", dir / "out"), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out/b.txt"), "shared");
}

TEST_F(TarTest, CancelDuringExtractionRemovesTheFileBeingWritten)
{
    WriteTar(dir / "big.tgz", {File("first.txt", "first"), File("big.bin", NoiseBytes(6 << 20, 4))}, "gzip");
    ScriptedHost host;
    host.cancelAtProgress = 3;  // within big.bin
    module.setHostCallbacks(host.table());
    // The cancel arrives while big.bin is being written. first.txt stays complete, big.bin is
    // removed and nothing temporary is left behind.
    EXPECT_EQ(extract(dir / "big.tgz", dir / "out"), ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_EQ(ReadFile(dir / "out/first.txt"), "first");
    EXPECT_FALSE(fs::exists(dir / "out/big.bin"));
    EXPECT_TRUE(Leftovers(dir / "out").empty());
    // Progress reached the host with the owner passed in.
    host.cancelAtProgress = -1;
    // Cleared so that front() is the owner reported during this second run; with cancelAtProgress
    // at -1 this run is expected to finish.
    host.owners.clear();
    EXPECT_EQ(extract(dir / "big.tgz", dir / "out2", "", nullptr, &owner), ARCHIVER_OK);
    ASSERT_FALSE(host.owners.empty());
    EXPECT_EQ(host.owners.front(), &owner);
    module.setHostCallbacks(nullptr);
}

// 512 and 1024 zero bytes are one and two 512-byte tar blocks, and two zero blocks are also tar's
// end marker. Per the type table, 4 and 7 are a bare gzip and a bare bzip2 file. The single member
// is named after the archive without its last extension, so disk.img.gz gives disk.img.
TEST_F(TarTest, ACompressedImageThatStartsWithZeroBlocksIsOneFile)
{
    // A disk image or an ISO file: zero blocks first, data after. Without a
    // tar header it is the bare compressed file, not an empty tar.
    for (const size_t zeros : {size_t{512}, size_t{1024}}) {
        const std::string image = std::string(zeros, '\0') + "boot record " + NoiseBytes(3000, 7);
        const struct {
            const char *name;
            const char *filter;
            int32_t type;
        } cases[] = {{"disk.img.gz", "gzip", 4}, {"disk.img.bz2", "bzip2", 7}};
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(zeros) + " zero bytes");
            const fs::path archive = dir / c.name;
            const fs::path out = dir / "out";
            fs::remove_all(out);
            WriteCompressed(archive, image, c.filter);
            EXPECT_EQ(type(archive), c.type);
            EXPECT_NE(check(archive, 1), 0);
            EXPECT_EQ(count(archive), 1);
            EXPECT_EQ(ListNames(module, archive), (std::vector<std::string>{"disk.img"}));
            ASSERT_EQ(extract(archive, out), ARCHIVER_OK);
            ASSERT_TRUE(fs::exists(out / "disk.img"));
            // EXPECT_TRUE keeps a failure from printing the whole binary image.
            EXPECT_TRUE(ReadFile(out / "disk.img") == image);
        }
    }
    // A real compressed tar keeps its type.
    WriteTar(dir / "real.tar.gz", {File("a.txt", "in the tar")}, "gzip");
    // A tar header in the first block keeps the compressed-tar types 2 and 6.
    EXPECT_EQ(type(dir / "real.tar.gz"), 2);
    WriteTar(dir / "real.tar.bz2", {File("a.txt", "in the tar")}, "bzip2");
    EXPECT_EQ(type(dir / "real.tar.bz2"), 6);
}

}  // namespace
}  // namespace zb::test::modules
