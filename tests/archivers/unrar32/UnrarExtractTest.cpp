// The six extraction uses the program sends, with their overwrite rules, list
// files, flattening, cancelling and the command lines the module refuses.

#include "UnrarFixture.h"

namespace zb::test::modules {
namespace {

const std::string kDocument = "test text document\r\n";  // both files of the archive
const fs::path kArchive = kCorpus / "test_read_format_rar.rar";

struct Use {
    const char *name;
    const char *switches;
    std::vector<std::string> list;  // empty: no list file
    bool owner;
    std::vector<int32_t> answers;   // the host's answers to overwrite questions
    int32_t result;
    // Afterwards: the content of test.txt and of testdir/test.txt ("" = absent).
    std::string top, inner;
    size_t asked;
};

void PrintTo(const Use &use, std::ostream *os)
{
    *os << use.name;
}

class UnrarUses : public UnrarTest, public ::testing::WithParamInterface<Use> {};

// The destination already holds both files with other content.
TEST_P(UnrarUses, OverwriteRules)
{
    const Use &use = GetParam();
    const fs::path out = dir / "out";
    ExistingFiles scene(module, out, {{"test.txt", "old"}, {"testdir/test.txt", "old"}},
                        std::deque<int32_t>(use.answers.begin(), use.answers.end()));
    int owner = 0;
    const int32_t r = extract(use.switches, kArchive, out, use.list.empty() ? nullptr : &use.list,
                              use.owner ? &owner : nullptr);
    EXPECT_EQ(r, use.result);
    const auto content = [&](const char *name) {
        return fs::exists(out / name) ? ReadFile(out / name) : std::string();
    };
    EXPECT_EQ(content("test.txt"), use.top);
    EXPECT_EQ(content("testdir/test.txt"), use.inner);
    EXPECT_EQ(scene.host.overwriteAsked.size(), use.asked);
    EXPECT_TRUE(Leftovers(out).empty());
}

const std::string D = kDocument;
INSTANTIATE_TEST_SUITE_P(
    Table, UnrarUses,
    ::testing::Values(
        // A and C: never overwrite, never ask (even with an owner and a host).
        Use{"A", "-x -o- ", {}, false, {}, ARCHIVER_OK, "old", "old", 0},
        Use{"C_with_owner", "-x -o- ", {}, true, {ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, "old", "old", 0},
        // B: ask; "yes" replaces, "no" keeps.
        Use{"B", "-x ", {}, true, {ARCHIVER_OVERWRITE_YES, ARCHIVER_OVERWRITE_NO}, ARCHIVER_OK, D, "old", 2},
        Use{"B_all", "-x ", {}, true, {ARCHIVER_OVERWRITE_ALL}, ARCHIVER_OK, D, D, 1},
        Use{"B_none", "-x ", {}, true, {ARCHIVER_OVERWRITE_NONE}, ARCHIVER_OK, "old", "old", 1},
        Use{"B_cancel", "-x ", {}, true, {ARCHIVER_OVERWRITE_CANCEL}, ARCHIVER_ERROR_USER_CANCEL, "old", "old", 1},
        // Without an owner nobody can be asked: existing files are kept.
        Use{"B_no_owner", "-x ", {}, false, {ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, "old", "old", 0},
        // D: the listed folder with its subtree, asked.
        Use{"D", "-x -s -r ", {"testdir/*"}, true, {ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, "old", D, 1},
        // E: flattened: testdir/test.txt lands on test.txt, asked.
        Use{"E", "-e -s -r ", {"testdir/test.txt"}, true, {ARCHIVER_OVERWRITE_YES}, ARCHIVER_OK, D, "old", 1},
        Use{"E_kept", "-e -s -r ", {"testdir/test.txt"}, true, {ARCHIVER_OVERWRITE_NO}, ARCHIVER_OK, "old", "old",
            1},
        // F: flattened, overwritten without a question.
        Use{"F", "-e -s -r -o ", {"testdir/test.txt"}, true, {ARCHIVER_OVERWRITE_NO}, ARCHIVER_OK, D, "old", 0}),
    [](const ::testing::TestParamInfo<Use> &info) { return std::string(info.param.name); });

TEST_F(UnrarTest, ListFilesSelectAndFlatten)
{
    const struct {
        const char *switches;
        std::vector<std::string> list;
        std::map<std::string, std::string> tree;
    } cases[] = {
        // "dir/*": the folder and everything below it.
        {"-x -s -r ", {"testdir/*"}, {{"testdir", "folder"}, {"testdir/test.txt", "file:" + kDocument}}},
        // Flattened: files only, no folders.
        {"-e -s -r ", {"testdir/*"}, {{"test.txt", "file:" + kDocument}}},
        // A full path with -s takes that entry only.
        {"-x -s -r ", {"test.txt"}, {{"test.txt", "file:" + kDocument}}},
        // Without -s a plain name matches the last component anywhere.
        {"-x -r ", {"test.txt"}, {{"test.txt", "file:" + kDocument}, {"testdir", "folder"},
                                  {"testdir/test.txt", "file:" + kDocument}}},
        // Several entries, an empty folder among them.
        {"-x -s -r ", {"testemptydir/*", "test.txt"}, {{"test.txt", "file:" + kDocument}, {"testemptydir", "folder"}}},
        // A link.
        {"-x -s -r ", {"testlink", "test.txt"}, {{"test.txt", "file:" + kDocument}, {"testlink", "link:test.txt"}}},
    };
    int n = 0;
    for (const auto &c : cases) {
        const fs::path out = dir / ("out" + std::to_string(++n));
        SCOPED_TRACE(out.filename().string());
        ASSERT_EQ(extract(c.switches, kArchive, out, &c.list), ARCHIVER_OK);
        EXPECT_EQ(Snapshot(out), c.tree);
    }
    // Nothing matched.
    const std::vector<std::string> none = {"nothing/*"};
    EXPECT_EQ(extract("-x -s -r ", kArchive, dir / "none", &none), ARCHIVER_ERROR_NOT_FIND_FILE);
}

TEST_F(UnrarTest, ProgressCanCancel)
{
    ScriptedHost host;
    host.cancelAtProgress = 1;
    module.setHostCallbacks(host.table());
    EXPECT_EQ(extract("-x ", kArchive, dir / "out", nullptr, &host), ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_TRUE(Leftovers(dir / "out").empty());
    module.setHostCallbacks(nullptr);
    ScriptedHost counting;
    module.setHostCallbacks(counting.table());
    EXPECT_EQ(extract("-x -o ", kArchive, dir / "again"), ARCHIVER_OK);
    EXPECT_GE(counting.progressCalls, 5);
    module.setHostCallbacks(nullptr);
}

// Commands no module runs: ModuleConformanceTest.
TEST_F(UnrarTest, TwoVerbsAreRefused)
{
    EXPECT_EQ(run("-x -e " + Quoted(kArchive) + " " + QuotedFolder(dir / "out")), ARCHIVER_ERROR_COMMAND);
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace zb::test::modules
