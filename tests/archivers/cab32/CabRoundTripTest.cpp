// Creation: round trips through our own reading and the reference tools,
// spanning sets, and the creations that must fail without writing anything.

#include "CabFixture.h"
#include "cab/CabinetReader.h"

#include <algorithm>
#include <set>

namespace zb::test::modules {
namespace {

// Built once on first use, then shared by every test. The entries cover an empty file, a dash
// name, hidden names (a leading dot on the file or on a folder) and CP932-expressible Japanese
// names.
const std::map<std::string, std::string> &Tree()
{
    static const std::map<std::string, std::string> tree = [] {
        std::string text;
        // Lines are appended until the text reaches at least 300000 bytes, so big.txt spans
        // several compressed blocks.
        for (int i = 0; text.size() < 300000; ++i)
            text += "行 " + std::to_string(i) + ": Zelkobar compresses and extracts.\r\n";
        return std::map<std::string, std::string>{
            {"readme.txt", "Zelkobar\r\n"},
            {"empty.dat", ""},
            {"-dash.txt", "dash"},
            {".dotfile", "hidden"},
            {"日本語/資料.txt", "日本語の資料"},
            {"日本語/表/一覧表.csv", "a,b\r\n1,2\r\n"},
            {"dir/big.txt", text},
            {"dir/sub/deep.bin", NoiseBytes(100000, 1)},
            {"dir/.hidden/secret.txt", "secret"},
        };
    }();
    return tree;
}

void MakeTree(const fs::path &base)
{
    // Each map key serves as the file's relative path below base.
    for (const auto &[name, content] : Tree())
        WriteFile(base / name, content);
}

// What extracting the named files gives: the files and their folders.
std::map<std::string, std::string> Expected(const std::vector<std::string> &names)
{
    // For example, "日本語/表/一覧表.csv" adds that file plus folders "日本語/表" and "日本語". Tree().at throws
    // std::out_of_range for a name that is not in Tree.
    std::map<std::string, std::string> tree;
    for (const std::string &name : names) {
        tree[name] = "file:" + Tree().at(name);
        for (fs::path p = fs::path(name).parent_path(); !p.empty(); p = p.parent_path())
            tree[p.generic_string()] = "folder";
    }
    return tree;
}

bool IsHidden(const std::string &name)
{
    // Only the last component is looked at. ".dotfile" counts as hidden, but
    // "dir/.hidden/secret.txt" does not, since only its folder starts with a dot.
    return fs::path(name).filename().string()[0] == '.';
}

void ExpectToolsAccept(const fs::path &cabinet)
{
    // A single buffer serves both tools, so a failure message shows that tool's output.
    std::string output;
    if (RequireTool("cabextract")) {
        EXPECT_EQ(RunTool({"cabextract", "-t", cabinet.string()}, {}, &output), 0) << output;
    }
    if (RequireTool("7zz")) {
        EXPECT_EQ(RunTool({"7zz", "t", cabinet.string()}, {}, &output), 0) << output;
    }
}

TEST_F(CabTest, RoundTrips)
{
    MakeTree(dir / "base");
    std::vector<std::string> all;
    for (const auto &[name, content] : Tree())
        all.push_back(name);
    std::vector<std::string> visible;
    // Drops any name that starts with '.' or contains "/.": ".dotfile" and
    // "dir/.hidden/secret.txt". The -g case expects this set.
    std::copy_if(all.begin(), all.end(), std::back_inserter(visible),
                 [](const std::string &n) { return n.find("/.") == std::string::npos && n[0] != '.'; });
    const struct {
        const char *name;
        const char *switches;
        std::vector<std::string> entries;
        std::vector<std::string> stored;
        const char *method;
    } cases[] = {
        {"stored, everything with subfolders", "-a -r -ms ", {"*"}, all, "Stored"},
        {"MSZIP, hidden files left out", "-a -g -r -mz ", {"*"}, visible, "MSZIP"},
        {"without -r only the files of the base", "-a -mz ", {"*"},
         {"readme.txt", "empty.dat", "-dash.txt", ".dotfile"}, "MSZIP"},
        {"a folder with its subfolders, a dash name", "-a -r -mz ", {"dir/*", "./-dash.txt"},
         {"dir/big.txt", "dir/sub/deep.bin", "dir/.hidden/secret.txt", "-dash.txt"}, "MSZIP"},
        {"folders without -r: their own files", "-a -g -mz ", {"dir/*", "日本語"},
         {"dir/big.txt", "日本語/資料.txt"}, "MSZIP"},
        {"named files, MSZIP by default", "-a -r ", {"日本語/表/一覧表.csv", "readme.txt", "empty.dat"},
         {"日本語/表/一覧表.csv", "readme.txt", "empty.dat"}, "MSZIP"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path cabinet = dir / "out" / "Docs.cab";
        // out is emptied and recreated so every case creates Docs.cab from nothing.
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        ASSERT_EQ(create(cabinet, dir / "base", c.entries, c.switches), ARCHIVER_OK);

        const std::vector<Listed> listed = List(module, cabinet);
        std::set<std::string> names;
        for (const Listed &e : listed) {
            names.insert(e.name);
            // ASSERT stops the case on an unknown name, because Tree().at below would otherwise
            // throw.
            ASSERT_TRUE(Tree().count(e.name)) << e.name;
            EXPECT_EQ(e.original, Tree().at(e.name).size()) << e.name;
            EXPECT_EQ(e.mode, c.method) << e.name;
            // Rotated: the program moves the fourth character to the front.
            EXPECT_EQ(e.attribute, IsHidden(e.name) ? "-H-A" : "---A") << e.name;
        }
        EXPECT_EQ(names, std::set<std::string>(c.stored.begin(), c.stored.end()));
        EXPECT_EQ(count(cabinet), static_cast<int32_t>(c.stored.size()));

        ASSERT_EQ(extract(cabinet, dir / "x"), ARCHIVER_OK);
        // An exact comparison, so the extraction may create no folders beyond those Expected
        // derives from the stored names.
        EXPECT_EQ(Snapshot(dir / "x"), Expected(c.stored));
        fs::remove_all(dir / "x");
        ExpectToolsAccept(cabinet);
    }
}

TEST_F(CabTest, NamesAreStoredInCp932WithBackslashes)
{
    MakeTree(dir / "base");
    ASSERT_EQ(create(dir / "n.cab", dir / "base", {"日本語/表/一覧表.csv"}), ARCHIVER_OK);
    const std::string image = ReadFile(dir / "n.cab");
    // The raw image is parsed with the cabinet codec rather than the module, so the stored bytes
    // are checked directly.
    const cab::Cabinet cabinet =
        cab::ParseCabinet(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(image.data()), image.size()));
    ASSERT_EQ(cabinet.files.size(), 1u);
    // 日本語\表\一覧表.csv; 表 is 95 5C, its second byte a "\".
    EXPECT_EQ(cabinet.files[0].name, "\x93\xFA\x96\x7B\x8C\xEA\\\x95\x5C\\\x88\xEA\x97\x97\x95\x5C.csv");
    // The UTF-8 name flag must be clear, so the name is read as code-page bytes.
    EXPECT_EQ(cabinet.files[0].attributes & cab::kAttribNameIsUtf, 0);
}

TEST_F(CabTest, CabinetsOfGcabExtract)
{
    if (!RequireTool("gcab"))
        return;  // RequireTool has reported it
    const fs::path src = dir / "g";
    WriteFile(src / "a.txt", "gcab a");
    WriteFile(src / "日本語.txt", "gcab 日本語");
    WriteFile(src / "big.bin", NoiseBytes(200000, 7));
    std::string output;
    // gcab runs inside src with bare names, so the entries are stored without folders. That lets
    // Snapshot(x) equal Snapshot(src).
    ASSERT_EQ(RunTool({"gcab", "-c", "-z", (dir / "g.cab").string(), "a.txt", "日本語.txt", "big.bin"}, src, &output),
              0)
        << output;
    const std::vector<std::string> names = ListNames(module, dir / "g.cab");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"a.txt", "日本語.txt", "big.bin"}));
    ASSERT_EQ(extract(dir / "g.cab", dir / "x"), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(dir / "x"), Snapshot(src));
}

TEST_F(CabTest, SpanningSets)
{
    const fs::path base = dir / "base";
    // 5 MiB of noise split at volumes of at most 1423 KiB needs ceil(5120 / 1423) = 4 volumes.
    // That is why at least four are required.
    WriteFile(base / "big.bin", NoiseBytes(5 << 20, 3));
    WriteFile(base / "small.txt", "small");
    WriteFile(base / "zero.dat", "");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    ASSERT_EQ(create(out / "Docs.cab", base, {"*"}, "-a -r -v:1423 -mz "), ARCHIVER_OK);

    std::vector<fs::path> volumes;
    // The volumes are Docs01.cab, Docs02.cab, and so on. The loop stops at the first missing
    // number.
    for (int n = 1; fs::exists(out / ("Docs0" + std::to_string(n) + ".cab")); ++n)
        volumes.push_back(out / ("Docs0" + std::to_string(n) + ".cab"));
    ASSERT_GE(volumes.size(), 4u);
    // Everything in out is one of the numbered volumes, so no unnumbered Docs.cab was written.
    EXPECT_EQ(Snapshot(out).size(), volumes.size());  // no Docs.cab, nothing else
    for (const fs::path &v : volumes)
        EXPECT_LE(fs::file_size(v), 1423u * 1024u) << v;

    const std::vector<std::string> names = ListNames(module, volumes[0]);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"big.bin", "small.txt", "zero.dat"}));
    // Extraction starts at the first volume and must continue through the rest of the set.
    ASSERT_EQ(extract(volumes[0], dir / "ours"), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(dir / "ours"), Snapshot(base));
    std::string output;
    if (RequireTool("cabextract")) {
        EXPECT_EQ(RunTool({"cabextract", "-q", "-d", (dir / "theirs").string(), volumes[0].string()}, {}, &output), 0)
            << output;
        EXPECT_EQ(Snapshot(dir / "theirs"), Snapshot(base));
    }
    if (RequireTool("7zz")) {
        EXPECT_EQ(RunTool({"7zz", "x", "-o" + (dir / "7z").string(), volumes[0].string()}, {}, &output), 0) << output;
        EXPECT_EQ(Snapshot(dir / "7z"), Snapshot(base));
    }

    // One volume is still numbered; the later volumes of the older set,
    // which would now continue it, are gone.
    fs::remove(base / "big.bin");
    ASSERT_EQ(create(out / "Docs.cab", base, {"*"}, "-a -r -v:1423 -mz "), ARCHIVER_OK);
    // The remaining files fit in one volume. The size of 1 means Docs02.cab and later from the
    // first run were deleted, not left behind.
    EXPECT_EQ(Snapshot(out).size(), 1u);
    ASSERT_TRUE(fs::exists(out / "Docs01.cab"));
    const std::vector<std::string> again = ListNames(module, out / "Docs01.cab");
    EXPECT_EQ(std::set<std::string>(again.begin(), again.end()), (std::set<std::string>{"small.txt", "zero.dat"}));
    ExpectToolsAccept(out / "Docs01.cab");
}

TEST_F(CabTest, CreationsThatFailWriteNothing)
{
    MakeTree(dir / "base");
    WriteFile(dir / "odd/한국어.txt", "no CP932 form");
    WriteFile(dir / "odd/back\\slash.txt", "a backslash of its own");
    WriteFile(dir / "odd/fine.txt", "fine");
    const struct {
        const char *name;
        const char *switches;
        const char *base;
        std::vector<std::string> entries;
        int32_t result;
    } cases[] = {
        {"LZX has no encoder", "-a -r -ml21 ", "base", {"*"}, ARCHIVER_ERROR_NOT_SUPPORT},
        {"LZX, spanning", "-a -r -v:1423 -ml15 ", "base", {"*"}, ARCHIVER_ERROR_NOT_SUPPORT},
        {"a name CP932 cannot hold", "-a -mz ", "odd", {"fine.txt", "한국어.txt"}, ARCHIVER_ERROR_NOT_SUPPORT},
        {"a backslash in a name", "-a -mz ", "odd", {"*"}, ARCHIVER_ERROR_NOT_SUPPORT},
        {"a missing entry", "-a -mz ", "base", {"readme.txt", "missing.txt"}, ARCHIVER_ERROR_NOT_FIND_FILE},
        {"a missing base", "-a -mz ", "nowhere", {"*"}, ARCHIVER_ERROR_NOT_EXIST},
        {"an entry climbing out", "-a -mz ", "base", {"../odd/fine.txt"}, ARCHIVER_ERROR_UNSAFE_PATH},
        {"a volume size below the format's least", "-a -v:1 -mz ", "base", {"*"}, ARCHIVER_ERROR_NOT_SUPPORT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        WriteFile(out / "Docs.cab", "the old cabinet");
        EXPECT_EQ(create(out / "Docs.cab", dir / c.base, c.entries, c.switches), c.result);
        EXPECT_EQ(Snapshot(out), (std::map<std::string, std::string>{{"Docs.cab", "file:the old cabinet"}}));
    }
    // A self-extracting program: our stub, then the cabinet as it was. A
    // cabinet with LZX folders is refused, since the stub could not read it.
    WriteFile(dir / "out2/keep.txt", "keep");
    ASSERT_EQ(create(dir / "s.cab", dir / "base", {"readme.txt"}), ARCHIVER_OK);
    // "-f" turns s.cab into s.exe in out2. That file must be the stub from beside the module
    // followed byte for byte by the cabinet.
    ASSERT_EQ(run("-f " + Quoted(dir / "s.cab") + " " + QuotedFolder(dir / "out2") + " "), ARCHIVER_OK);
    const std::string stub = ReadFile(fs::path(ZB_CAB32_MODULE).parent_path() / "zelkobar-sfx.exe");
    ASSERT_GT(stub.size(), 1024u) << "the stub is built beside the module";
    EXPECT_EQ(ReadFile(dir / "out2/s.exe"), stub + ReadFile(dir / "s.cab"));
    fs::copy_file(fs::path(ZB_CORPUS_DIR) / "test_read_format_cab_lzx_e8.cab", dir / "x.cab");
    EXPECT_EQ(run("-f " + Quoted(dir / "x.cab") + " " + QuotedFolder(dir / "out2") + " "), ARCHIVER_ERROR_NOT_SUPPORT);
    // The LZX corpus cabinet is refused, and no x.exe appears.
    EXPECT_EQ(Snapshot(dir / "out2").count("x.exe"), 0u);
}

TEST_F(CabTest, CancelledCreationLeavesNoCabinet)
{
    WriteFile(dir / "base/a.bin", NoiseBytes(3 << 20, 5));
    WriteFile(dir / "base/b.bin", NoiseBytes(3 << 20, 6));
    // The cancel must clean up both a single cabinet and a spanning set at 713 per volume.
    for (const char *switches : {"-a -r -mz ", "-a -r -v:713 -mz "}) {
        SCOPED_TRACE(switches);
        ScriptedHost host;
        host.cancelAtProgress = 1;  // the second call that reaches the host
        module.setHostCallbacks(host.table());
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        EXPECT_EQ(create(dir / "out/Docs.cab", dir / "base", {"*"}, switches), ARCHIVER_ERROR_USER_CANCEL);
        // Nothing may remain in out: no cabinet, no volume, no temporary file.
        EXPECT_TRUE(fs::is_empty(dir / "out"));
        // Cleared before host is destroyed at the end of the iteration. Each iteration, and any
        // later code, then starts without this host's callbacks.
        module.setHostCallbacks(nullptr);
    }
}

}  // namespace
}  // namespace zb::test::modules
