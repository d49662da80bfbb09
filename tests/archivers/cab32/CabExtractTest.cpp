// Extraction: the interop corpus, self-extracting cabinets, the six uses'
// rules for existing files, list files and flattening, and safety (drive
// letters; what every module does with unsafe names is in
// common/ModuleConformanceTest.cpp).

#include "CabFixture.h"

#include <algorithm>

namespace zb::test::modules {
namespace {

// Only its address matters: it is passed through extract as the owner, and ProgressAndCancel
// checks that the host callbacks report this same address.
int owner = 0;  // any non-NULL owner

// The contents of every file below root, sorted: trees compared without
// their names (cabextract spells CP932 names its own way).
std::vector<std::string> Contents(const fs::path &root)
{
    // Only descriptions that begin with "file:" are kept, so folders drop out. Names drop out too,
    // since only descriptions are collected. Sorting makes the order of the walk irrelevant, so
    // trees holding "file:a" and "file:b" under different names compare equal.
    std::vector<std::string> contents;
    for (const auto &[name, description] : Snapshot(root))
        if (description.rfind("file:", 0) == 0)
            contents.push_back(description);
    std::sort(contents.begin(), contents.end());
    return contents;
}

TEST_F(CabTest, CorpusListsAndExtracts)
{
    // Each corpus cabinet must be accepted by check, list to the end with exactly these names in
    // this order, and extract to files of the listed sizes. When cabextract is present, its output
    // must match ours by contents.
    const fs::path corpus = ZB_CORPUS_DIR;
    const struct {
        const char *file;
        std::vector<std::string> names;
    } cases[] = {
        {"test_read_format_cab_1.cab", {"empty", "dir1/file1", "dir2/file2"}},
        {"test_read_format_cab_2.cab", {"empty", "zero", "dir1/file1", "dir2/file2"}},
        {"test_read_format_cab_3.cab", {"empty", "zero", "dir1/file1", "dir2/file2"}},
        {"test_read_format_cab_filename_cp932.cab", {"表だよ/漢字.txt", "表だよ/一覧表.txt"}},
        {"test_read_format_cab_lzx_16bit.cab", {"lzx16.bin"}},
        {"test_read_format_cab_lzx_e8.cab", {"e8.bin"}},
        // A set: the second cabinet is found beside the first by the name
        // the first records, and the other way round.
        {"test_read_format_cab_multi.p1.cab", {"ones"}},
        {"test_read_format_cab_multi.p2.cab", {"ones"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path cabinet = corpus / c.file;
        EXPECT_EQ(check(cabinet, 0), 1);
        EXPECT_EQ(check(cabinet, 1), 1);
        int32_t end = 0;
        // end must come back as ARCHIVER_FIND_END, meaning the listing ran through every entry
        // rather than stopping on an error.
        const std::vector<Listed> listed = List(module, cabinet, "*", &end);
        EXPECT_EQ(end, ARCHIVER_FIND_END);
        std::vector<std::string> names;
        for (const Listed &e : listed)
            names.push_back(e.name);
        EXPECT_EQ(names, c.names);
        // Each cabinet extracts into its own folder, so the later Contents comparison sees only
        // this cabinet's files.
        const fs::path out = dir / "ours" / c.file;
        ASSERT_EQ(extract(cabinet, out), ARCHIVER_OK);
        for (const Listed &e : listed)
            EXPECT_EQ(fs::file_size(out / e.name), e.original) << e.name;
        if (RequireTool("cabextract")) {
            const fs::path theirs = dir / "theirs" / c.file;
            ASSERT_EQ(RunTool({"cabextract", "-q", "-d", theirs.string(), cabinet.string()}), 0);
            // Only contents are compared, because the two extractors spell the CP932 names
            // differently.
            EXPECT_EQ(Contents(out), Contents(theirs));
        }
    }
    // After the loop, the p1 output must hold the full 512 bytes of 0x01, which come from both
    // volumes of the set.
    EXPECT_EQ(ReadFile(dir / "ours/test_read_format_cab_multi.p1.cab/ones"), std::string(512, '\x01'));
}

TEST_F(CabTest, SelfExtractingCabinets)
{
    WriteCabinet(dir / "inner.cab", {{"a.txt", "inside a program"}, {"sub\\b.txt", "b"}});
    // The cabinet is appended after an "MZ" start and 40000 noise bytes. The module must find it
    // at that offset, list it, and extract it like a plain cabinet.
    std::string program = "MZ" + NoiseBytes(40000, 9);
    WriteFile(dir / "setup.exe", program + ReadFile(dir / "inner.cab"));
    EXPECT_EQ(check(dir / "setup.exe", 0), 1);
    EXPECT_EQ(check(dir / "setup.exe", 1), 1);
    // The stored name "sub\b.txt" is listed, and later extracted, with a forward slash.
    EXPECT_EQ(ListNames(module, dir / "setup.exe"), (std::vector<std::string>{"a.txt", "sub/b.txt"}));
    ASSERT_EQ(extract(dir / "setup.exe", dir / "x"), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "x/a.txt"), "inside a program");
    EXPECT_EQ(ReadFile(dir / "x/sub/b.txt"), "b");
    // A cabinet inside anything but a program is not a cabinet of ours.
    WriteFile(dir / "data.bin", "PK" + NoiseBytes(40000, 9) + ReadFile(dir / "inner.cab"));
    // Identical cabinet bytes placed after a "PK" start are refused by check and by extract.
    EXPECT_EQ(check(dir / "data.bin", 0), 0);
    EXPECT_EQ(extract(dir / "data.bin", dir / "y"), ARCHIVER_ERROR_NOT_ARC_FILE);
}

TEST_F(CabTest, TheSixUses)
{
    // a.txt at the top, b.txt in a folder; the destination holds old copies.
    WriteCabinet(dir / "c.cab", {{"a.txt", "new-a"}, {"sub\\b.txt", "new-b"}, {"c.txt", "new-c"}});
    // Each use's switches and optional list become one extraction of c.cab into out. The owner is
    // passed, so overwrite questions can reach the host.
    RunSixUses(module, dir / "out", {"-x -n ", "-x ", "-x -n -i ", "-x -j ", "-x -j -o -i "}, [&](const SixUse &use) {
        return extract(dir / "c.cab", dir / "out", use.switches, use.list, &owner);
    });
    // Without an owner nobody is asked: existing files stay.
    ScriptedHost host;
    // The host would answer yes, but no owner is given. The expected "old-a" therefore relies on
    // the destination left by RunSixUses still holding the old copy.
    host.overwriteAnswers = {ARCHIVER_OVERWRITE_YES};
    module.setHostCallbacks(host.table());
    EXPECT_EQ(extract(dir / "c.cab", dir / "out", "-x "), ARCHIVER_OK);
    EXPECT_TRUE(host.overwriteAsked.empty());
    EXPECT_EQ(ReadFile(dir / "out/a.txt"), "old-a");
    // Cancel stops the command.
    host.overwriteAnswers = {ARCHIVER_OVERWRITE_CANCEL};
    // Now the owner is passed, so the host is asked and answers cancel. The command must fail with
    // USER_CANCEL and leave the old file unchanged.
    EXPECT_EQ(extract(dir / "c.cab", dir / "out", "-x ", nullptr, &owner), ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_EQ(ReadFile(dir / "out/a.txt"), "old-a");
}

TEST_F(CabTest, ListFilesAndFlattening)
{
    WriteCabinet(dir / "t.cab", {{"doc\\img\\p.png", "png"},
                                 {"doc\\a.txt", "doc-a"},
                                 {"a.txt", "top-a"},
                                 {"docs\\x.txt", "x"},
                                 {"[1].txt", "bracket"},
                                 {"\x95\x5C\\\x88\xEA.txt", "表/一"}});
    // Each case extracts t.cab with a list into a fresh folder and expects exactly this tree. List
    // entries may use backslashes or slashes, and -j drops the folders.
    const struct {
        const char *name;
        const char *switches;
        std::vector<std::string> list;
        std::map<std::string, std::string> tree;
    } cases[] = {
        {"a folder entry with backslashes, a file entry", "-x ", {"doc\\img\\*", "doc/a.txt"},
         {{"doc", "folder"}, {"doc/img", "folder"}, {"doc/img/p.png", "file:png"}, {"doc/a.txt", "file:doc-a"}}},
        {"full paths only", "-x ", {"a.txt"}, {{"a.txt", "file:top-a"}}},
        {"flattened folder", "-x -j ", {"doc/*"}, {{"p.png", "file:png"}, {"a.txt", "file:doc-a"}}},
        {"a bracket is an ordinary character", "-x ", {"[1].txt"}, {{"[1].txt", "file:bracket"}}},
        {"a CP932 folder", "-x ", {"表\\*"}, {{"表", "folder"}, {"表/一.txt", "file:表/一"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        EXPECT_EQ(extract(dir / "t.cab", out, c.switches, &c.list), ARCHIVER_OK);
        // An exact map comparison, so any entry outside the list that got extracted fails the
        // case.
        EXPECT_EQ(Snapshot(out), c.tree);
    }
    const std::vector<std::string> none = {"no/such/entry"};
    // A list whose only entry matches nothing makes the whole command fail with NOT_FIND_FILE.
    EXPECT_EQ(extract(dir / "t.cab", dir / "none", "-x ", &none), ARCHIVER_ERROR_NOT_FIND_FILE);
}

TEST_F(CabTest, NothingLandsOutsideTheDestination)
{
    WriteCabinet(dir / "evil.cab", {{"..\\evil1.txt", "x"},
                                    {"a\\..\\..\\evil2.txt", "x"},
                                    {"C:\\evil3.txt", "x"},
                                    {"\\evil4.txt", "x"},
                                    {"c:evil5.txt", "x"},
                                    {"good.txt", "good"}});
    const fs::path work = dir / "work";
    // The destination sits one level inside work, so Snapshot(work) also catches anything written
    // beside dest. For example, "..\evil1.txt" resolved from work/dest would be work/evil1.txt.
    const fs::path out = work / "dest";
    // ".." is refused; absolute names and drive prefixes are made relative
    // and land below the destination; either makes the result UNSAFE_PATH.
    for (const char *switches : {"-x ", "-x -j -o -i "}) {
        SCOPED_TRACE(switches);
        fs::remove_all(work);
        EXPECT_EQ(extract(dir / "evil.cab", out, switches), ARCHIVER_ERROR_UNSAFE_PATH);
        EXPECT_EQ(Snapshot(work), (std::map<std::string, std::string>{{"dest", "folder"},
                                                                       {"dest/evil3.txt", "file:x"},
                                                                       {"dest/evil4.txt", "file:x"},
                                                                       {"dest/evil5.txt", "file:x"},
                                                                       {"dest/good.txt", "file:good"}}));
    }
    // A further check one level above work.
    EXPECT_FALSE(fs::exists(dir / "evil1.txt"));
    EXPECT_FALSE(fs::exists(dir / "evil2.txt"));
}

TEST_F(CabTest, ProgressAndCancel)
{
    // The 6 MiB of noise (6 << 20 bytes) makes big.bin long enough that progress call 3 falls
    // inside it.
    WriteCabinet(dir / "big.cab", {{"first.txt", "first"}, {"big.bin", NoiseBytes(6 << 20, 4)}});
    ScriptedHost host;
    host.cancelAtProgress = 3;  // within big.bin
    module.setHostCallbacks(host.table());
    EXPECT_EQ(extract(dir / "big.cab", dir / "out", "-x ", nullptr, &owner), ARCHIVER_ERROR_USER_CANCEL);
    // first.txt was complete before the cancel and stays. The half-written big.bin must be gone,
    // with no leftovers beside it.
    EXPECT_EQ(ReadFile(dir / "out/first.txt"), "first");
    EXPECT_FALSE(fs::exists(dir / "out/big.bin"));
    EXPECT_TRUE(Leftovers(dir / "out").empty());
    // -1 turns cancelling off. owners is cleared so that the owners recorded below come only from
    // the second run.
    host.cancelAtProgress = -1;
    host.owners.clear();
    EXPECT_EQ(extract(dir / "big.cab", dir / "out2", "-x ", nullptr, &owner), ARCHIVER_OK);
    ASSERT_FALSE(host.owners.empty());
    // The owner handed to extract must be the one the callbacks receive.
    EXPECT_EQ(host.owners.front(), &owner);
}

}  // namespace
}  // namespace zb::test::modules
