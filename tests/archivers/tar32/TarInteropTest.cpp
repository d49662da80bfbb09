// What we write, the reference tools read; what they write, we read; the
// interop corpus; and which files Tar32 claims.

#include "TarFixture.h"

#include <sys/stat.h>

namespace zb::test::modules {
namespace {

// Sample archives from the build's ZB_CORPUS_DIR. Two of them are tar forms, and every other file
// in the folder must be refused.
const fs::path kCorpus = ZB_CORPUS_DIR;

// Japanese names, including halfwidth katakana and a circled digit, a 70000-byte binary in a
// subfolder, and an empty folder with a Japanese name, which each reader must recreate.
void MakeSmallTree(const fs::path &base)
{
    WriteFile(base / "日本語/ﾌｧｲﾙ①.txt", "日本語の中身\n");
    WriteFile(base / "bin/data.bin", NoiseBytes(70000, 3));
    WriteFile(base / "top.txt", "top");
    fs::create_directories(base / "空のフォルダ");
}

// One archive kind: name becomes the test-name suffix, switches go to create before the paths, and
// extension names the archive file.
struct Written {
    const char *name;
    const char *switches;
    const char *extension;
};

// Lets GoogleTest print a parameter by its name.
void PrintTo(const Written &w, std::ostream *os)
{
    *os << w.name;
}

class TarWritesOthersRead : public TarTest, public ::testing::WithParamInterface<Written> {};

// Our archive of the whole tree is extracted by bsdtar and then by 7zz, and each result must equal
// the snapshot of the source. A missing tool ends the test at that point, skipping the later
// checks.
TEST_P(TarWritesOthersRead, BsdtarAnd7zzReadWhatWeWrite)
{
    const fs::path base = dir / "base";
    MakeSmallTree(base);
    const fs::path archive = dir / (std::string("ours") + GetParam().extension);
    ASSERT_EQ(create(archive, base, {"*"}, GetParam().switches), ARCHIVER_OK);
    const auto expected = Snapshot(base);

    if (!RequireTool("bsdtar"))
        return;  // RequireTool has reported it
    fs::create_directories(dir / "bsdtar");
    std::string output;
    ASSERT_EQ(RunTool({"bsdtar", "-xf", archive.string(), "-C", (dir / "bsdtar").string()}, {}, &output), 0) << output;
    EXPECT_EQ(Snapshot(dir / "bsdtar"), expected);

    if (!RequireTool("7zz"))
        return;  // RequireTool has reported it
    // 7zz unpacks the compression layer first, then the tar inside.
    fs::path tar = archive;
    // Only the plain TAR kind has empty switches. For TGZ and TBZ, 7zz first writes the inner tar
    // into layer, and the first entry of that folder is taken as that tar.
    if (std::string(GetParam().switches) != "") {
        ASSERT_EQ(RunTool({"7zz", "x", "-y", archive.string(), "-o" + (dir / "layer").string()}, {}, &output), 0)
            << output;
        tar = fs::directory_iterator(dir / "layer")->path();
    }
    ASSERT_EQ(RunTool({"7zz", "x", "-y", tar.string(), "-o" + (dir / "7zz").string()}, {}, &output), 0) << output;
    EXPECT_EQ(Snapshot(dir / "7zz"), expected);
}

// Three kinds: plain, gzip level 6 and bzip2 level 9. The lambda names each instance TAR, TGZ or
// TBZ.
INSTANTIATE_TEST_SUITE_P(Kinds, TarWritesOthersRead,
                         ::testing::Values(Written{"TAR", "", ".tar"}, Written{"TGZ", "-z6 ", ".tgz"},
                                           Written{"TBZ", "-B9 ", ".tbz"}),
                         [](const ::testing::TestParamInfo<Written> &info) { return std::string(info.param.name); });

// bsdtar runs inside base and archives ".", so names are relative and the archive, written in dir,
// is not part of its own input. Type codes 1, 2, 3 and 6 are tar, tar.gz, tar.Z and tar.bz2, as in
// ArchiveTypeTable.
TEST_F(TarTest, WeReadWhatBsdtarWrites)
{
    if (!RequireTool("bsdtar"))
        return;  // RequireTool has reported it
    const fs::path base = dir / "base";
    MakeSmallTree(base);
    const struct {
        std::vector<std::string> options;
        const char *name;
        int32_t type;
    } cases[] = {
        {{"-cf"}, "b.tar", 1},
        {{"--format", "ustar", "-cf"}, "u.tar", 1},
        {{"--format", "gnutar", "-cf"}, "g.tar", 1},
        {{"-czf"}, "b.tgz", 2},
        {{"-cZf"}, "b.taz", 3},
        {{"-cjf"}, "b.tbz2", 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {"bsdtar"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back((dir / c.name).string());
        argv.push_back(".");
        std::string output;
        ASSERT_EQ(RunTool(argv, base, &output), 0) << output;
        EXPECT_EQ(type(dir / c.name), c.type);
        // The tree has six entries: two folders with one file each, top.txt and the empty folder.
        // Allowing at least six leaves room for extra entries such as one for ".".
        EXPECT_GE(count(dir / c.name), 6);
        const fs::path out = dir / (std::string("x-") + c.name);
        ASSERT_EQ(extract(dir / c.name, out), ARCHIVER_OK);
        EXPECT_EQ(Snapshot(out), Snapshot(base));
    }
}

// Single compressed files, not tars. Each lists exactly one member, whose packed size is the whole
// file. Its original size is known only for gzip, from the length kept in the gzip trailer.
TEST_F(TarTest, BareCompressedFiles)
{
    const std::string content = "単一ファイルの中身\n" + NoiseBytes(50000, 9);
    WriteFile(dir / "memo.txt", content);
    std::string output;
    struct Bare {
        fs::path archive;
        int32_t type;
        std::string name;
        uint32_t original;  // 0: the format does not tell
    };
    std::vector<Bare> cases;
    if (RequireTool("gzip")) {
        // gzip stores the original name in the header.
        ASSERT_EQ(RunTool({"gzip", "-k", "-9", (dir / "memo.txt").string()}, {}, &output), 0) << output;
        // The rename shows that the listed name comes from the gzip header (memo.txt), not from
        // the file name.
        fs::rename(dir / "memo.txt.gz", dir / "renamed.gz");
        cases.push_back({dir / "renamed.gz", 4, "memo.txt", static_cast<uint32_t>(content.size())});
        // -n leaves the name out of the header, so the listed name falls back to the archive name
        // without .gz: nameless.txt. -c writes to stdout, hence the shell redirection run in dir.
        ASSERT_EQ(RunTool({"sh", "-c", "gzip -n -c memo.txt > nameless.txt.gz"}, dir.path(), &output), 0);
        cases.push_back({dir / "nameless.txt.gz", 4, "nameless.txt", static_cast<uint32_t>(content.size())});
    }
    if (RequireTool("bzip2")) {
        ASSERT_EQ(RunTool({"sh", "-c", "bzip2 -c memo.txt > memo.txt.bz2"}, dir.path(), &output), 0);
        cases.push_back({dir / "memo.txt.bz2", 7, "memo.txt", 0});
    }
    // The .Z case needs no external tool, so it always runs.
    WriteCompressed(dir / "memo.txt.Z", content, "compress");
    cases.push_back({dir / "memo.txt.Z", 5, "memo.txt", 0});
    for (const Bare &c : cases) {
        SCOPED_TRACE(c.archive.filename().string());
        EXPECT_EQ(type(c.archive), c.type);
        EXPECT_NE(check(c.archive, 1), 0);
        const std::vector<Listed> listed = List(module, c.archive);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].name, c.name);
        EXPECT_EQ(listed[0].original, c.original);
        EXPECT_EQ(listed[0].compressed, fs::file_size(c.archive));
        const fs::path out = dir / ("x-" + c.archive.filename().string());
        ASSERT_EQ(extract(c.archive, out), ARCHIVER_OK);
        EXPECT_EQ(ReadFile(out / c.name), content);
    }
}

// The table fixes the codes used across these tests: 1 tar, 2 tar.gz, 3 tar.Z, 4 gz, 5 Z, 6
// tar.bz2, 7 bz2. The bare files hold plain text rather than a tar.
TEST_F(TarTest, ArchiveTypeTable)
{
    const std::vector<Member> members = {File("a.txt", "hello")};
    const struct {
        const char *name;
        const char *filter;
        bool tar;
        int32_t type;
    } cases[] = {
        {"t.tar", "", true, 1},      {"t.tar.gz", "gzip", true, 2},   {"t.tar.Z", "compress", true, 3},
        {"s.gz", "gzip", false, 4},  {"s.Z", "compress", false, 5},   {"t.tar.bz2", "bzip2", true, 6},
        {"s.bz2", "bzip2", false, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tar)
            WriteTar(dir / c.name, members, c.filter);
        else
            WriteCompressed(dir / c.name, "not a tar, just text", c.filter);
        EXPECT_EQ(type(dir / c.name), c.type);
        EXPECT_NE(check(dir / c.name, 0), 0);
    }
    // Not ours: text, zeros, a lone gzip magic, an empty file, a missing file,
    // a folder, a FIFO (which must not block).
    WriteFile(dir / "text.txt", "just some text that is not an archive at all");
    // Opening a FIFO for reading blocks until a writer appears, so a probe that opened it would
    // hang the test.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    WriteFile(dir / "zeros.bin", std::string(10240, '\0'));
    // The gzip magic and deflate method byte followed by garbage are not enough to claim the file.
    WriteFile(dir / "magic.gz", "\x1F\x8B\x08 garbage after the magic");
    WriteFile(dir / "empty.tar", "");
    // An empty name makes dir / "" the temporary folder itself, which is the folder case;
    // missing.tar is never created.
    for (const char *name : {"text.txt", "zeros.bin", "magic.gz", "empty.tar", "missing.tar", "", "fifo"}) {
        EXPECT_EQ(type(dir / name), 0) << name;
        EXPECT_EQ(check(dir / name, 0), 0) << name;
        EXPECT_EQ(check(dir / name, 1), 0) << name;
    }
    // Zero blocks alone are an empty TAR only under a ".tar" name.
    WriteFile(dir / "zeros.tar", std::string(10240, '\0'));
    EXPECT_EQ(type(dir / "zeros.tar"), 1);
    EXPECT_EQ(count(dir / "zeros.tar"), 0);
}

// A 40000-byte stub beginning with "MZ" precedes a gzipped tar. The module finds the tar.gz after
// it (type 2), lists folders with a trailing slash and extracts.
TEST_F(TarTest, SelfExtractingFormsAreFoundAfterTheStub)
{
    WriteTar(dir / "inner.tgz", {Folder("doc/"), File("doc/a.txt", "in the sfx")}, "gzip");
    const std::string stub = "MZ" + NoiseBytes(40000, 5);
    WriteFile(dir / "sfx.exe", stub + ReadFile(dir / "inner.tgz"));
    EXPECT_EQ(type(dir / "sfx.exe"), 2);
    EXPECT_NE(check(dir / "sfx.exe", 1), 0);
    EXPECT_EQ(ListNames(module, dir / "sfx.exe"), (std::vector<std::string>{"doc/", "doc/a.txt"}));
    ASSERT_EQ(extract(dir / "sfx.exe", dir / "out"), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out/doc/a.txt"), "in the sfx");
    // A stub with nothing of ours after it is not claimed.
    WriteFile(dir / "plain.exe", stub + "\x1F\x8B\x08 not really gzip");
    // A stub followed only by a fake gzip header is claimed neither by type nor by check.
    EXPECT_EQ(type(dir / "plain.exe"), 0);
    EXPECT_EQ(check(dir / "plain.exe", 0), 0);
}

// An empty names list checks only that the listing is non-empty. count must agree with the
// listing, and extraction must produce at least one regular file.
TEST_F(TarTest, CorpusTarFilesListAndExtract)
{
    const struct {
        const char *name;
        int32_t type;
        std::vector<std::string> names;  // empty: only a non-empty listing is checked
    } cases[] = {
        {"test_compat_gzip_1.tgz", 2, {}},
        {"test_read_format_gtar_filename_eucjp.tar.Z", 3, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = kCorpus / c.name;
        EXPECT_EQ(type(archive), c.type);
        EXPECT_NE(check(archive, 1), 0);
        const std::vector<std::string> names = ListNames(module, archive);
        EXPECT_FALSE(names.empty());
        EXPECT_EQ(count(archive), static_cast<int32_t>(names.size()));
        const fs::path out = dir / c.name;
        ASSERT_EQ(extract(archive, out), ARCHIVER_OK);
        size_t files = 0;
        for (const auto &e : fs::recursive_directory_iterator(out))
            files += e.is_regular_file() ? 1 : 0;
        EXPECT_GT(files, 0u);
    }
}

TEST_F(TarTest, EucJpNamesStaySafeUtf8)
{
    // EUC-JP bytes are neither UTF-8 nor CP932 text; they must come out as
    // valid UTF-8 names, whatever they read as.
    for (const std::string &name : ListNames(module, kCorpus / "test_read_format_gtar_filename_eucjp.tar.Z")) {
        // QString::fromStdString decodes UTF-8 and replaces invalid sequences, so the round trip
        // gives back the same bytes only when the name was already valid UTF-8.
        EXPECT_TRUE(QString::fromStdString(name).toStdString() == name) << name;
        EXPECT_EQ(name.find('\0'), std::string::npos);
    }
}

TEST_F(TarTest, CorpusFilesOfOtherFormatsAreRefused)
{
    // Every corpus file except the two tar forms goes through each entry point, and each must
    // refuse it. Requiring at least 30 refusals keeps an empty or wrong corpus path from passing
    // unnoticed.
    int refused = 0;
    for (const auto &e : fs::directory_iterator(kCorpus)) {
        const std::string name = e.path().filename().string();
        if (name == "test_compat_gzip_1.tgz" || name == "test_read_format_gtar_filename_eucjp.tar.Z")
            continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(check(e.path(), 0), 0);
        EXPECT_EQ(check(e.path(), 1), 0);
        EXPECT_EQ(type(e.path()), 0);
        EXPECT_EQ(count(e.path()), -1);
        EXPECT_EQ(module.openArchive(nullptr, QString::fromStdString(e.path().string()), 0), nullptr);
        EXPECT_EQ(extract(e.path(), dir / "never"), ARCHIVER_ERROR_NOT_ARC_FILE);
        ++refused;
    }
    EXPECT_GE(refused, 30);
    // No refused extraction created the destination folder.
    EXPECT_FALSE(fs::exists(dir / "never"));
}

}  // namespace
}  // namespace zb::test::modules
