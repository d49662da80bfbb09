// Creation, listing, extraction, update and deletion through the ABI, and
// what the reference tools make of what we write.

#include "SevenZipFixture.h"

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace zb::test::modules {
namespace {

// One way the program asks for an archive. The switches are passed unchanged to create(). The
// solid flag decides what the compressed-size checks in CreateListExtractCompare expect.
struct Kind {
    const char *name;
    const char *switches;  // as the program sends them
    const char *extension;
    bool solid;            // several files share a block
};

// Covers 7z with solid blocks on and off, header compression on and off and several levels, then
// ZIP from store to level 9. Each row runs once through CreateListExtractCompare under its own
// trace name.
const Kind kKinds[] = {
    {"7z solid, header compressed", "a -t7z -r0 -ms=on -mhc=on -mhcf=on -mx=5 ", ".7z", true},
    {"7z not solid, header plain", "a -t7z -r0 -ms=off -mhc=off -mhcf=off -mx=9 ", ".7z", false},
    {"7z store", "a -t7z -r0 -ms=off -mhc=on -mhcf=on -mx=0 ", ".7z", false},
    {"7z fastest, solid", "a -t7z -r0 -ms=on -mhc=off -mhcf=off -mx=1 ", ".7z", true},
    {"7z level 7", "a -t7z -r0 -ms=on -mhc=on -mhcf=on -mx=7 ", ".7z", true},
    {"zip store", "a -tzip -r0 -mx=0 ", ".zip", false},
    {"zip level 3", "a -tzip -r0 -mx=5 -mfb=32 -mpass=1 ", ".zip", false},
    {"zip level 9", "a -tzip -r0 -mx=9 -mfb=160 -mpass=3 ", ".zip", false},
};

// For every kind, it builds one archive from the writeTree tree and checks the type, the check
// call, the names, the count and the compressed totals. It then extracts with the module, 7zz and
// bsdtar and expects all three trees to match the source.
TEST_F(SevenZipTest, CreateListExtractCompare)
{
    const fs::path base = dir / "base";
    const std::map<std::string, std::string> tree = writeTree(base);
    std::set<std::string> expectedNames;
    // Snapshot maps a folder to the value "folder", and the module lists folders with a trailing
    // "/". The expected names follow that rule.
    for (const auto &[path, what] : tree)
        expectedNames.insert(what == "folder" ? path + "/" : path);

    for (const Kind &k : kKinds) {
        SCOPED_TRACE(k.name);
        const fs::path archive = dir / (std::string("made") + k.extension);
        // Both 7z kinds and all ZIP kinds share one file name. Without the removal, "a" would add
        // to the previous kind's archive instead of making a new one.
        fs::remove(archive);
        ASSERT_EQ(create(k.switches, archive, base, {"*"}), ARCHIVER_OK);
        // The module reports 1 for ZIP and 2 for 7z.
        EXPECT_EQ(type(archive), std::string(k.extension) == ".zip" ? 1 : 2);
        EXPECT_NE(check(archive, 1), 0);
        EXPECT_EQ(names(archive), expectedNames);
        EXPECT_EQ(count(archive), static_cast<int32_t>(expectedNames.size()));

        // -1 exactly for solid archives; else the packed total.
        uint32_t total32 = 1;
        const std::optional<int64_t> packed = compressedTotal(archive, &total32);
        ASSERT_TRUE(packed.has_value());
        // Solid archives give -1 from the 64-bit call, 0 from the 32-bit call and 0 for each
        // entry, because entries share a block.
        if (k.solid) {
            EXPECT_EQ(*packed, -1);
            EXPECT_EQ(total32, 0u);
            for (const Listed &e : List(module, archive))
                EXPECT_EQ(e.compressed, 0u) << e.name;
        } else {
            // Without solid blocks, each entry has its own packed size. Their sum must equal both
            // totals, and this small tree keeps the 32-bit total from wrapping.
            uint64_t sum = 0;
            for (const Listed &e : List(module, archive))
                sum += e.compressed;
            EXPECT_GT(*packed, 0);
            EXPECT_EQ(static_cast<uint64_t>(*packed), sum);
            EXPECT_EQ(total32, sum);
        }
        // Listing records: sizes, folders, attributes, methods.
        for (const Listed &e : List(module, archive)) {
            // Folder entries end in "/", and their attribute string must start with "D".
            if (e.name.back() == '/') {
                EXPECT_EQ(e.attribute.substr(0, 1), "D") << e.name;
            } else {
                // Snapshot stores a file as "file:" followed by its content. For example,
                // "readme.txt" maps to "file:read me\n" (13 bytes), and 13 - 5 = 8 is the original
                // size.
                EXPECT_EQ(e.original, tree.at(e.name).size() - 5) << e.name;  // "file:" prefix
                // An empty file such as zero.txt may have no method string. Every other file must
                // have one.
                EXPECT_TRUE(e.original == 0 || !e.mode.empty()) << e.name;
            }
        }

        // Ours, 7zz and bsdtar all extract the same tree.
        const fs::path ours = dir / "ours", theirs = dir / "theirs", bsd = dir / "bsd";
        // Each kind gets three fresh folders, so a snapshot sees only this kind's extraction.
        for (const fs::path &p : {ours, theirs, bsd}) {
            fs::remove_all(p);
            fs::create_directories(p);
        }
        EXPECT_EQ(extract("x -aos ", archive, ours), ARCHIVER_OK);
        EXPECT_EQ(Snapshot(ours), tree);
        EXPECT_EQ(sevenZip({"x", "-o" + theirs.string(), archive.string()}), 0);
        EXPECT_EQ(Snapshot(theirs), tree);
        EXPECT_EQ(RunTool({"bsdtar", "-xf", archive.string(), "-C", bsd.string()}), 0);
        EXPECT_EQ(Snapshot(bsd), tree);
        // After the module's runs, Leftovers must find nothing in the test folder.
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
}

// Checks that a ZIP made from a Japanese name stores UTF-8 bytes and sets the ZIP
// language-encoding flag (bit 11) in the central directory.
TEST_F(SevenZipTest, ZipNamesAreUtf8WithTheFlag)
{
    WriteFile(dir / "base/日本語.txt", "x");
    ASSERT_EQ(create("a -tzip -r0 -mx=5 -mfb=56 -mpass=2 ", dir / "j.zip", dir / "base", {"日本語.txt"}), ARCHIVER_OK);
    // The central record: general purpose flags (bit 11) and the name bytes.
    const std::string bytes = ReadFile(dir / "j.zip");
    // The archive has one entry, so the first central directory signature belongs to that file.
    const size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // The general purpose flags are a little-endian 16-bit field at offset 8 of the central
    // record. The name starts at offset 46.
    const unsigned flags = static_cast<unsigned char>(bytes[central + 8]) | static_cast<unsigned char>(bytes[central + 9]) << 8;
    EXPECT_NE(flags & 0x0800u, 0u);
    EXPECT_EQ(bytes.substr(central + 46, std::string("日本語.txt").size()), "日本語.txt");
}

// Each case's entries reach the module through the response file. Both formats must list exactly
// the expected names.
TEST_F(SevenZipTest, ResponseEntries)
{
    const fs::path base = dir / "base";
    writeTree(base);
    WriteFile(base / "dir/inner/x.txt", "x");
    fs::create_directories(base / "dir/void");
    const struct {
        const char *name;
        std::vector<std::string> entries;
        std::set<std::string> listed;
    } cases[] = {
        {"blanks, Japanese, bracket", {"with space.txt", "日本語のファイル.txt", "[1].txt"},
         {"with space.txt", "日本語のファイル.txt", "[1].txt"}},
        {"a leading minus, protected and not", {"./-minus.txt", "zero.txt"}, {"-minus.txt", "zero.txt"}},
        {"a bare leading minus", {"-minus.txt"}, {"-minus.txt"}},
        {"dir/* is the folder and everything below", {"dir/*"},
         {"dir/", "dir/inner/", "dir/inner/x.txt", "dir/void/"}},
        {"a folder name takes its content too", {"資料"},
         {"資料/", "資料/報告書.txt", "資料/深い/", "資料/深い/階層/", "資料/深い/階層/データ.bin", "資料/empty/"}},
        {"a file inside a folder keeps its path", {"資料/報告書.txt"}, {"資料/報告書.txt"}},
        {"a wildcard in the last component", {"*.txt"},
         {"readme.txt", "日本語のファイル.txt", "with space.txt", "[1].txt", "-minus.txt", "zero.txt"}},
        {"an empty folder", {"空のフォルダ"}, {"空のフォルダ/"}},
        {"the same entry twice", {"readme.txt", "./readme.txt"}, {"readme.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *ext : {".7z", ".zip"}) {
            const fs::path archive = dir / (std::string("r") + ext);
            fs::remove(archive);
            // The ZIP run selects the format with -tzip. The 7z run makes a solid archive.
            const std::string verb = std::string(ext) == ".zip" ? "a -tzip -r0 -mx=5 " : "a -t7z -r0 -ms=on -mx=5 ";
            ASSERT_EQ(create(verb, archive, base, c.entries), ARCHIVER_OK) << ext;
            EXPECT_EQ(names(archive), c.listed) << ext;
        }
    }
    // "*" is all of the base.
    ASSERT_EQ(create("a -t7z -r0 -ms=on -mx=1 ", dir / "all.7z", base, {"*"}), ARCHIVER_OK);
    EXPECT_EQ(names(dir / "all.7z").count("dir/inner/x.txt"), 1u);
    EXPECT_EQ(names(dir / "all.7z").count("-minus.txt"), 1u);
}

// The archive sits inside the folder being archived. Neither the new 7z nor the updated ZIP may
// list itself, and no stray files may remain in either folder.
TEST_F(SevenZipTest, TheArchiveIsNeverPartOfItself)
{
    const fs::path base = dir / "base";
    WriteFile(base / "a.txt", "a");
    WriteFile(base / "sub/b.txt", "b");
    // The archive inside the folder being archived, made and then updated.
    ASSERT_EQ(create("a -t7z -r0 -ms=on -mx=5 ", base / "self.7z", base, {"*"}), ARCHIVER_OK);
    EXPECT_EQ(names(base / "self.7z"), (std::set<std::string>{"a.txt", "sub/", "sub/b.txt"}));
    ASSERT_EQ(create("u -tzip -r0 -mx=5 ", base / "sub/inner.zip", base, {"sub/*"}), ARCHIVER_OK);
    EXPECT_EQ(names(base / "sub/inner.zip"), (std::set<std::string>{"sub/", "sub/b.txt"}));
    EXPECT_TRUE(Leftovers(base).empty());
    EXPECT_TRUE(Leftovers(base / "sub").empty());
}

TEST_F(SevenZipTest, UpdateAndAdd)
{
    for (const char *ext : {".7z", ".zip"}) {
        SCOPED_TRACE(ext);
        const bool zip = std::string(ext) == ".zip";
        const fs::path base = dir / (std::string("base") + ext);
        WriteFile(base / "keep.txt", "keep");
        WriteFile(base / "change.txt", "old");
        const fs::path archive = dir / (std::string("u") + ext);
        const std::string t = zip ? "-tzip -r0 -mx=5 " : "-t7z -r0 -ms=on -mhc=on -mhcf=on -mx=5 ";
        ASSERT_EQ(create("a " + t, archive, base, {"*"}), ARCHIVER_OK);
        // The mode is set here so that the check after the update shows the rewritten archive
        // keeps 0640.
        fs::permissions(archive, fs::perms(0640));

        // Newer content and a new file; u takes both.
        WriteFile(base / "change.txt", "new content");
        // Moving change.txt an hour past keep.txt makes it newer no matter how coarse the file
        // times are, so "u" replaces it.
        fs::last_write_time(base / "change.txt", fs::last_write_time(base / "keep.txt") + std::chrono::hours(1));
        WriteFile(base / "added/one.txt", "one");
        // The 7z update turns solid blocks off, unlike the creation. Updating therefore also
        // re-encodes with other settings.
        ASSERT_EQ(create(std::string("u ") + (zip ? "-tzip -r0 -mx=5 " : "-t7z -r0 -ms=off -mhc=on -mhcf=on -mx=5 "),
                         archive, base, {"*"}),
                  ARCHIVER_OK);
        EXPECT_EQ(names(archive), (std::set<std::string>{"keep.txt", "change.txt", "added/", "added/one.txt"}));
        EXPECT_EQ(fs::status(archive).permissions() & fs::perms::all, fs::perms(0640));
        const fs::path out = dir / (std::string("out") + ext);
        ASSERT_EQ(extract("x -aos ", archive, out), ARCHIVER_OK);
        EXPECT_EQ(ReadFile(out / "change.txt"), "new content");

        // a adds to the existing archive.
        WriteFile(dir / (std::string("more") + ext) / "more.txt", "more");
        // The base folder differs from the first creation. "a" must add more.txt and keep every
        // earlier entry.
        ASSERT_EQ(create("a " + t, archive, dir / (std::string("more") + ext), {"more.txt"}), ARCHIVER_OK);
        EXPECT_EQ(names(archive).count("more.txt"), 1u);
        EXPECT_EQ(names(archive).count("keep.txt"), 1u);
        EXPECT_EQ(sevenZip({"t", archive.string()}), 0);
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
}

// A corpus self-extractor gets one file added. The entries it already had must remain, its leading
// stub bytes must be unchanged, and 7zz must still test it as good.
TEST_F(SevenZipTest, AddToSelfExtractingArchives)
{
    WriteFile(dir / "src/added.txt", "added");
    const struct {
        const char *fixture;
        const char *switches;
        const char *stub;  // the first bytes, kept
    } cases[] = {
        {"test_read_format_7zip_sfx_pe.exe", "a -t7z -r0 -ms=off -mhc=on -mhcf=on -mx=5 ", "MZ"},
        {"test_read_format_zip_sfx", "u -tzip -r0 -mx=5 ", "\x05X*"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        const fs::path archive = dir / (std::string(c.fixture) + ".exe");
        CopyWritable(fs::path(ZB_CORPUS_DIR) / c.fixture, archive);
        // Owner write is added so the module can rewrite the copied fixture.
        fs::permissions(archive, fs::perms::owner_write, fs::perm_options::add);
        const std::set<std::string> before = names(archive);
        ASSERT_EQ(create(c.switches, archive, dir / "src", {"added.txt"}), ARCHIVER_OK);
        std::set<std::string> expected = before;
        expected.insert("added.txt");
        EXPECT_EQ(names(archive), expected);
        EXPECT_EQ(ReadFile(archive).substr(0, std::strlen(c.stub)), c.stub);
        EXPECT_EQ(sevenZip({"t", archive.string()}), 0);
    }
}

TEST_F(SevenZipTest, Delete)
{
    const fs::path base = dir / "base";
    writeTree(base);
    const struct {
        const char *name;
        const char *create;
        const char *remove;
        bool solid;
    } cases[] = {
        {"7z not solid", "a -t7z -r0 -ms=off -mhc=on -mhcf=on -mx=5 ", "d -hide -ms=off ", false},
        {"7z solid", "a -t7z -r0 -ms=on -mhc=on -mhcf=on -mx=5 ", "d -hide -ms=off ", true},
        {"zip", "a -tzip -r0 -mx=9 -mfb=64 -mpass=3 ", "d -hide ", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A case counts as ZIP when its create switches contain "zip".
        const fs::path archive = dir / (std::string(c.create).find("zip") != std::string::npos ? "d.zip" : "d.7z");
        fs::remove(archive);
        ASSERT_EQ(create(c.create, archive, base, {"*"}), ARCHIVER_OK);
        // Only the solid case reports -1 for the compressed total.
        EXPECT_EQ(compressedTotal(archive) == std::optional<int64_t>(-1), c.solid);
        // The expectation starts from what the archive actually lists, minus the whole 資料 subtree
        // and two single names.
        std::set<std::string> expected = names(archive);
        for (const char *gone : {"資料/", "資料/報告書.txt", "資料/深い/", "資料/深い/階層/", "資料/深い/階層/データ.bin",
                                 "資料/empty/", "[1].txt", "-minus.txt"})
            expected.erase(gone);
        ASSERT_EQ(remove(c.remove, archive, {"資料/*", "[1].txt", "-minus.txt"}), ARCHIVER_OK);
        EXPECT_EQ(names(archive), expected);
        EXPECT_EQ(sevenZip({"t", archive.string()}), 0);

        // An empty folder.
        ASSERT_EQ(remove(c.remove, archive, {"空のフォルダ/*"}), ARCHIVER_OK);
        EXPECT_EQ(names(archive).count("空のフォルダ/"), 0u);

        // Nothing matching: an error, and the archive untouched.
        const std::string before = ReadFile(archive);
        EXPECT_EQ(remove(c.remove, archive, {"no/such/entry"}), ARCHIVER_ERROR_NOT_FIND_FILE);
        EXPECT_EQ(ReadFile(archive), before);
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
}

TEST_F(SevenZipTest, ChangesThroughALinkChangeTheArchive)
{
    WriteFile(dir / "src/a.txt", "a");
    WriteFile(dir / "src/b.txt", "b");
    const fs::path archive = dir / "real.7z";
    const fs::path link = dir / "link.7z";
    ASSERT_EQ(create("a -t7z -r0 -mx=5 ", archive, dir / "src", {"a.txt"}), ARCHIVER_OK);
    // From here, every change goes through the link.
    fs::create_symlink(archive, link);
    ASSERT_EQ(create("a -t7z -r0 -mx=5 ", link, dir / "src", {"b.txt"}), ARCHIVER_OK);
    ASSERT_EQ(remove("d -hide -ms=off ", link, {"a.txt"}), ARCHIVER_OK);
    // The link must still be a link. The module wrote through it to the real archive, which now
    // holds only b.txt.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(names(archive), (std::set<std::string>{"b.txt"}));
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

// The corpus ZIP stores its names in CP932, and the module lists them decoded. Deleting one entry
// must leave the other readable.
TEST_F(SevenZipTest, DeleteFromZipWithCp932Names)
{
    const fs::path archive = dir / "cp932.zip";
    CopyWritable(fs::path(ZB_CORPUS_DIR) / "test_read_format_zip_filename_cp932.zip", archive);
    fs::permissions(archive, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_EQ(names(archive), (std::set<std::string>{"表だよ/一覧表.txt", "表だよ/漢字.txt"}));
    ASSERT_EQ(remove("d -hide ", archive, {"表だよ/一覧表.txt"}), ARCHIVER_OK);
    EXPECT_EQ(names(archive), (std::set<std::string>{"表だよ/漢字.txt"}));
}

TEST_F(SevenZipTest, VersionIsThatOf7zz)
{
    std::string banner;
    ASSERT_EQ(sevenZip({}, {}, &banner), 0);
    const size_t at = banner.find("7-Zip");
    ASSERT_NE(at, std::string::npos);
    // This parses the first number after "7-Zip". A major version M and minor version NN become
    // M*100+NN, so "12.34" gives 1234. The minor part takes at most two characters after the dot.
    const size_t digits = banner.find_first_of("0123456789", at + 5);
    const int major = std::stoi(banner.substr(digits));
    const int minor = std::stoi(banner.substr(banner.find('.', digits) + 1, 2));
    EXPECT_EQ(module.getVersion(), major * 100 + minor);
    // The version must be above 311.
    EXPECT_GT(module.getVersion(), 311);  // the program's threshold for 7Z self-extractors
}

}  // namespace
}  // namespace zb::test::modules

namespace zb::test::modules {
namespace {

// Adding to and deleting from a ZIP self-extractor keep its stub, whether
// its offsets count from the archive (a stub put in front of a finished
// ZIP) or from the start of the file (what "zip -A" makes).
TEST_F(SevenZipTest, AddingToAndDeletingFromAZipSelfExtractorKeepTheStub)
{
    ASSERT_TRUE(RequireTool("zip"));
    WriteFile(dir / "src/a.txt", "a");
    WriteFile(dir / "src/b.txt", "b");
    ASSERT_EQ(create("a -tzip -r0 -mx=5 ", dir / "plain.zip", dir / "src", {"a.txt"}), ARCHIVER_OK);
    // The stub is "MZ" followed by 5000 bytes from NoiseBytes, put in front of a finished ZIP.
    // Without "zip -A", its offsets still count from the archive.
    const std::string stub = "MZ" + NoiseBytes(5000, 4);
    for (const bool adjusted : {false, true}) {
        SCOPED_TRACE(adjusted ? "offsets from the file's start" : "offsets from the archive's start");
        const fs::path exe = dir / "Docs.exe";
        WriteFile(exe, stub + ReadFile(dir / "plain.zip"));
        if (adjusted) {
            // "zip -A" rewrites the offsets so they count from the start of the file.
            ASSERT_EQ(RunTool({"zip", "-A", exe.string()}), 0);
        }
        // With either kind of offsets, the module must still see the file as ZIP.
        ASSERT_EQ(type(exe), 1);

        EXPECT_EQ(create("a -tzip -r0 -mx=5 ", exe, dir / "src", {"b.txt"}), ARCHIVER_OK);
        EXPECT_EQ(ReadFile(exe).substr(0, stub.size()), stub);
        EXPECT_EQ(names(exe), (std::set<std::string>{"a.txt", "b.txt"}));
        EXPECT_EQ(remove("d -hide ", exe, {"a.txt"}), ARCHIVER_OK);
        EXPECT_EQ(ReadFile(exe).substr(0, stub.size()), stub);
        EXPECT_EQ(names(exe), (std::set<std::string>{"b.txt"}));
        // The reference tool reads what is left, offsets and all (1: it
        // warns of the stub when the offsets count from the archive).
        std::string listing;
        // "unzip -l" may exit with 1 only when the offsets are unadjusted. The listing must still
        // show b.txt.
        EXPECT_LE(RunTool({"unzip", "-l", exe.string()}, {}, &listing), adjusted ? 0 : 1) << listing;
        EXPECT_NE(listing.find("b.txt"), std::string::npos);
        const fs::path out = dir / (adjusted ? "out2" : "out1");
        EXPECT_EQ(extract("x -aos ", exe, out), ARCHIVER_OK);
        // Only b.txt remains. Snapshot stores it as "file:" followed by its content.
        EXPECT_EQ(Snapshot(out), (std::map<std::string, std::string>{{"b.txt", "file:b"}}));
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
}

}  // namespace
}  // namespace zb::test::modules
