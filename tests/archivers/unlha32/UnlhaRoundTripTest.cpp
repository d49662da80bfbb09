// Creation and extraction through the ABI: every method and size, trees with
// Japanese names and empty folders, what -r and -a select, names CP932
// cannot hold, cancelling; lhasa and bsdtar read what we write.

#include "UnlhaFixture.h"

#include "common/Names.h"

#include <random>
#include <sys/stat.h>

namespace zb::test::modules {
namespace {

// Text-like bytes that compress well, deterministic.
std::string WordData(size_t size, uint32_t seed)
{
    // Mixes ASCII and multi-byte UTF-8 words with occasional noise runs. The seed fixes the
    // output, so equal arguments give equal bytes.
    static const char *const words[] = {"archive", "member", "header", "圧縮", "解凍", "window", "block",
                                        "table",   "the",    "of",     "and",  "data", "ファイル"};
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(size + 16);
    // The loop can overshoot by a word, a separator and up to 63 noise bytes, so resize cuts the
    // result to exactly size. Size 0 gives an empty string and size 1 gives one byte.
    while (out.size() < size) {
        out += words[rng() % std::size(words)];
        out += rng() % 10 == 0 ? '\n' : ' ';
        if (rng() % 50 == 0)
            out += NoiseBytes(rng() % 64, rng());
    }
    out.resize(size);
    return out;
}

// A tree as lhasa or bsdtar left it: names made UTF-8 from CP932 where
// they are not UTF-8 already (lhasa writes the stored bytes as they are).
std::map<std::string, std::string> DecodedSnapshot(const fs::path &root)
{
    std::map<std::string, std::string> out;
    // Each name passes through DecodeArchiveName. Two raw names that decode to the same text
    // collide in the map, and the later one wins.
    for (const auto &[name, what] : Snapshot(root))
        out[arc::DecodeArchiveName(name, false)] = what;
    return out;
}

// Extracts with lhasa and with bsdtar; false when the tool is missing.
void ExpectToolsExtract(const fs::path &archive, const fs::path &work,
                        const std::map<std::string, std::string> &expected)
{
    // Each tool is optional: when RequireTool finds it missing, that half is skipped and the other
    // still runs.
    if (RequireTool("lhasa")) {
        const fs::path out = work / "by-lhasa";
        fs::create_directories(out);
        std::string log;
        EXPECT_EQ(Shell("lhasa xqw=" + ShellQuote(out.string()) + " " + ShellQuote(archive.string()), work, &log), 0)
            << log;
        EXPECT_EQ(DecodedSnapshot(out), expected) << "lhasa";
    }
    if (RequireTool("bsdtar")) {
        const fs::path out = work / "by-bsdtar";
        fs::create_directories(out);
        std::string log;
        // LC_ALL=C.UTF-8 gives bsdtar a UTF-8 locale whatever the runner's own is, which bsdtar
        // uses to convert the names it writes.
        EXPECT_EQ(Shell("LC_ALL=C.UTF-8 bsdtar -xf " + ShellQuote(archive.string()) + " -C " + ShellQuote(out.string()),
                        work, &log),
                  0)
            << log;
        EXPECT_EQ(DecodedSnapshot(out), expected) << "bsdtar";
    }
}

// jm is the number given as -jm<n>; mode is the method string the listing must show for it.
struct MethodCase {
    int jm;
    const char *mode;
};

class UnlhaMethods : public UnlhaTest, public ::testing::WithParamInterface<std::tuple<MethodCase, size_t>> {};

TEST_P(UnlhaMethods, RoundTripsAndToolsAgree)
{
    const auto [method, size] = GetParam();
    // The seed adds size and jm so that every case gets its own data.
    const std::string data = WordData(size, static_cast<uint32_t>(size) + method.jm);
    WriteFile(dir / "in" / "data.bin", data);
    const fs::path archive = dir / "t.lzh";
    ASSERT_EQ(add(archive, dir / "in", {"data.bin"}, CreateSwitches("a", method.jm, true, true)), ARCHIVER_OK);

    const std::vector<Listed> listed = List(module, archive);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "data.bin");
    EXPECT_EQ(listed[0].original, size);
    // Members that do not shrink (nothing, one byte) are stored.
    EXPECT_EQ(listed[0].mode, size <= 1 ? "-lh0-" : method.mode);
    // With a compressing method, anything over 1000 bytes must more than halve: 65536 bytes must
    // pack below 32768.
    if (size > 1000 && method.jm != 0) {
        EXPECT_LT(listed[0].compressed, size / 2);
    }

    ASSERT_EQ(extract(archive, dir / "out", kUseA), ARCHIVER_OK);
    EXPECT_TRUE(ReadFile(dir / "out" / "data.bin") == data);
    ExpectToolsExtract(archive, dir.path(), {{"data.bin", "file:" + data}});
}

// Four methods times four sizes give 16 cases, named like "jm2_65536".
INSTANTIATE_TEST_SUITE_P(All, UnlhaMethods,
                         ::testing::Combine(::testing::Values(MethodCase{0, "-lh0-"}, MethodCase{2, "-lh5-"},
                                                              MethodCase{3, "-lh6-"}, MethodCase{4, "-lh7-"}),
                                            ::testing::Values(size_t{0}, size_t{1}, size_t{64 * 1024},
                                                              size_t{1024 * 1024})),
                         [](const auto &info) {
                             return "jm" + std::to_string(std::get<0>(info.param).jm) + "_"
                                  + std::to_string(std::get<1>(info.param));
                         });

TEST_F(UnlhaTest, FiftyMegabytesInEveryMethod)
{
    // 50 << 20 is 52428800 bytes. Each method's archive and output are removed after its round so
    // only one pair exists at a time.
    const std::string data = WordData(50u << 20, 50);
    WriteFile(dir / "in" / "big.bin", data);
    for (const MethodCase &method : {MethodCase{0, "-lh0-"}, MethodCase{2, "-lh5-"}, MethodCase{3, "-lh6-"},
                                     MethodCase{4, "-lh7-"}}) {
        SCOPED_TRACE(method.mode);
        const fs::path archive = dir / ("big" + std::to_string(method.jm) + ".lzh");
        // With "*", no hidden files and no recursion, the selection is just the top-level big.bin.
        ASSERT_EQ(add(archive, dir / "in", {"*"}, CreateSwitches("a", method.jm, false, false)), ARCHIVER_OK);
        const std::vector<Listed> listed = List(module, archive);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].mode, method.mode);
        const fs::path out = dir / ("out" + std::to_string(method.jm));
        ASSERT_EQ(extract(archive, out, kUseC), ARCHIVER_OK);
        EXPECT_TRUE(ReadFile(out / "big.bin") == data);
        if (RequireTool("lhasa")) {
            std::string log;
            EXPECT_EQ(Shell("lhasa t " + ShellQuote(archive.string()), dir.path(), &log), 0) << log;
        }
        fs::remove(archive);
        fs::remove_all(out);
    }
}

TEST_F(UnlhaTest, TreesWithJapaneseNamesAndEmptyFolders)
{
    const fs::path in = dir / "in";
    const std::map<std::string, std::string> files = {
        {"日本語フォルダ/ファイル.txt", "nihongo"},
        {"表.txt", "a trail byte 0x5C"},
        {"a/b/c/deep.txt", "deep"},
        {"top.txt", WordData(10000, 1)},
        {".hidden", "dot"},
        {"[1] -x.txt", "brackets"},
    };
    for (const auto &[name, content] : files)
        WriteFile(in / name, content);
    fs::create_directories(in / "empty");
    fs::create_directories(in / "a" / "empty2");
    // Times and modes come back.
    for (const auto &entry : fs::recursive_directory_iterator(in))
        fs::last_write_time(entry.path(), fs::file_time_type::clock::from_sys(
                                              std::chrono::sys_seconds(std::chrono::seconds(1600000000))));
    // top.txt is left with owner read, write and execute only, so the executable bit must survive
    // the round trip.
    fs::permissions(in / "top.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
    const std::map<std::string, std::string> expected = Snapshot(in);

    const fs::path archive = dir / "tree.lzh";
    ASSERT_EQ(add(archive, in, {"*"}), ARCHIVER_OK);
    std::vector<std::string> names = ListNames(module, archive);
    std::sort(names.begin(), names.end());
    // Sorted because archive order is not asserted. Folders appear with a trailing '/', the empty
    // ones and every level of a/b/c included.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "[1] -x.txt", "a/", "a/b/", "a/b/c/", "a/b/c/deep.txt",
                                               "a/empty2/", "empty/", "top.txt", "日本語フォルダ/",
                                               "日本語フォルダ/ファイル.txt", "表.txt"}));
    // Stored as CP932 bytes.
    const std::map<std::string, std::string> raw = MemberBytes(archive);
    // MemberBytes keys members by their stored bytes; this key has 0x5C as the second byte of its
    // first character, the value of a backslash, and that byte must stay part of the name.
    EXPECT_TRUE(raw.count("\x95\x5C.txt"));

    const fs::path out = dir / "out";
    ASSERT_EQ(extract(archive, out, kUseA), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(out), expected);
    struct stat st {};
    ASSERT_EQ(stat((out / "a" / "b" / "c" / "deep.txt").c_str(), &st), 0);
    struct stat source {};
    ASSERT_EQ(stat((in / "a" / "b" / "c" / "deep.txt").c_str(), &source), 0);
    // st_mtime holds whole seconds, which matches the whole-second time set on the input.
    EXPECT_EQ(st.st_mtime, source.st_mtime);
    ASSERT_EQ(stat((out / "top.txt").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    ExpectToolsExtract(archive, dir.path(), expected);
}

TEST_F(UnlhaTest, RecursionAndHiddenFilesSelect)
{
    const fs::path in = dir / "in";
    for (const char *name : {"top.txt", ".dot.txt", "d/in.txt", "d/.hid.txt", "d/sub/deep.txt", "-dash.txt"})
        WriteFile(in / name, name);
    fs::create_directories(in / "e");
    const struct {
        std::vector<std::string> entries;
        bool hidden;
        bool recurse;
        std::vector<std::string> names;
    } cases[] = {
        {{"*"}, true, true, {"-dash.txt", ".dot.txt", "d/", "d/.hid.txt", "d/in.txt", "d/sub/", "d/sub/deep.txt", "e/", "top.txt"}},
        {{"*"}, false, true, {"-dash.txt", "d/", "d/in.txt", "d/sub/", "d/sub/deep.txt", "e/", "top.txt"}},
        {{"*"}, true, false, {"-dash.txt", ".dot.txt", "top.txt"}},
        {{"d/*"}, false, false, {"d/in.txt"}},
        {{"d"}, false, false, {"d/in.txt"}},
        {{"d/*"}, false, true, {"d/", "d/in.txt", "d/sub/", "d/sub/deep.txt"}},
        {{"-dash.txt", "d/sub/deep.txt"}, false, false, {"-dash.txt", "d/sub/deep.txt"}},
        {{"*.txt"}, false, false, {"-dash.txt", "top.txt"}},
    };
    // Numbers the archives so every case writes a fresh one.
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries[0] + (c.hidden ? " -a1" : " -a0") + (c.recurse ? " -r2" : " -r0"));
        const fs::path archive = dir / ("s" + std::to_string(i++) + ".lzh");
        ASSERT_EQ(add(archive, in, c.entries, CreateSwitches("a", 2, c.hidden, c.recurse)), ARCHIVER_OK);
        std::vector<std::string> names = ListNames(module, archive);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
    }
    // A missing name reports ARCHIVER_ERROR_NOT_FIND_FILE and a missing base reports
    // ARCHIVER_ERROR_NOT_EXIST; neither leaves an archive behind.
    EXPECT_EQ(add(dir / "none.lzh", in, {"missing.txt"}), ARCHIVER_ERROR_NOT_FIND_FILE);
    EXPECT_EQ(add(dir / "none.lzh", dir / "no-base", {"*"}), ARCHIVER_ERROR_NOT_EXIST);
    EXPECT_FALSE(fs::exists(dir / "none.lzh"));
}

TEST_F(UnlhaTest, NamesOutsideCp932FailAndWriteNothing)
{
    WriteFile(dir / "in" / "ok.txt", "ok");
    WriteFile(dir / "in" / "한국어.txt", "hangul");
    WriteFile(dir / "in" / "back\\slash.txt", "a backslash of its own");
    const fs::path archive = dir / "n.lzh";
    // A Hangul name has no CP932 form, so the add fails before any archive exists.
    EXPECT_EQ(add(archive, dir / "in", {"한국어.txt"}), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_FALSE(fs::exists(archive));
    ASSERT_EQ(add(archive, dir / "in", {"ok.txt"}), ARCHIVER_OK);
    const std::string before = ReadFile(archive);
    // "*" also selects the unrepresentable names, so the whole update is refused. A name holding a
    // backslash character is refused as well, and the archive keeps its earlier bytes.
    EXPECT_EQ(add(archive, dir / "in", {"*"}), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_EQ(add(archive, dir / "in", {"back\\slash.txt"}), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_EQ(ReadFile(archive), before);
    // Leftovers checks the whole work folder, so no temporary file may survive the refused
    // updates.
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST_F(UnlhaTest, CancelledCreationLeavesNothing)
{
    // Five 3 MiB files make a run long enough to reach each progress point.
    for (int i = 0; i < 5; ++i)
        WriteFile(dir / "in" / ("f" + std::to_string(i)), WordData(3u << 20, i));
    int owner = 0;
    // Cancellation is set at progress 0, 3 and 12. Each -jm4 add must report
    // ARCHIVER_ERROR_USER_CANCEL and leave neither c.lzh nor any temporary file.
    for (int at : {0, 3, 12}) {
        SCOPED_TRACE(at);
        ScriptedHost host;
        host.cancelAtProgress = at;
        // Installed before every add, so each run uses the fresh ScriptedHost made for its
        // cancellation point.
        module.setHostCallbacks(host.table());
        EXPECT_EQ(add(dir / "c.lzh", dir / "in", {"*"}, CreateSwitches("a", 4, true, true), &owner),
                  ARCHIVER_ERROR_USER_CANCEL);
        EXPECT_FALSE(fs::exists(dir / "c.lzh"));
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
}

}  // namespace
}  // namespace zb::test::modules
