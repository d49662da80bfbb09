// What other tools write, we read: the corpus, zip -r, 7zz a -tzip, and
// archives after an executable stub.

#include "ZipFixture.h"

namespace zb::test::modules {
namespace {

// Passed as the owner so password callbacks can be used.
int owner = 0;
const fs::path kCorpus = ZB_CORPUS_DIR;

// A tree with Japanese names, nested and empty folders, text and binary data.
void MakeTree(const fs::path &root)
{
    WriteFile(root / "日本語フォルダ/資料.txt", "資料の中身\r\n");
    WriteFile(root / "日本語フォルダ/深い/表.bin", NoiseBytes(20000, 11));
    WriteFile(root / "readme.txt", std::string(5000, 'r'));
    // Tree reports folders too, so this empty folder must come back from each archive.
    fs::create_directories(root / "空のフォルダ");
}

// Every corpus ZIP is extracted, then listed. Each listed name must exist in the output, and each
// file must have the listed original size.
TEST_F(UnzipTest, CorpusZipsListAndExtract)
{
    const std::map<std::string, std::string> passwords = {
        {"test_read_format_zip_traditional_encryption_data.zip", "12345678"},
        {"test_read_format_zip_winzip_aes256.zip", "password"},
    };
    for (const auto &e : fs::directory_iterator(kCorpus)) {
        const std::string name = e.path().filename().string();
        // Only corpus files with "_zip_" in their name are ZIPs; the others are skipped.
        if (name.find("_zip_") == std::string::npos)
            continue;
        SCOPED_TRACE(name);
        ScriptedHost host;
        // Only the two encrypted archives get a password; the rest run with an empty one.
        if (passwords.count(name) != 0)
            host.password = passwords.at(name);
        unzip.setHostCallbacks(host.table());
        const fs::path out = dir / name;
        EXPECT_EQ(extract("-x -a ", e.path(), out, nullptr, &owner), ARCHIVER_OK);
        int32_t end = 0;
        const std::vector<Listed> listed = List(unzip, e.path(), "*", &end);
        // The listing must end with ARCHIVER_FIND_END, not an error, or entries could be missing
        // without notice.
        EXPECT_EQ(end, ARCHIVER_FIND_END);
        ASSERT_FALSE(listed.empty());
        for (const Listed &l : listed) {
            SCOPED_TRACE(l.name);
            EXPECT_TRUE(fs::exists(out / l.name));
            // Names ending in "/" are folders and have no size to compare.
            if (l.name.back() != '/') {
                EXPECT_EQ(fs::file_size(out / l.name), l.original);
            }
        }
    }
}

// Each tool packs "." from inside tree, so stored names are relative. The result must pass the
// strict check (mode 1), and its extraction must equal tree.
TEST_F(UnzipTest, WeReadWhatZipAnd7zzWrite)
{
    const fs::path tree = dir / "tree";
    MakeTree(tree);
    struct Tool {
        const char *name;
        std::vector<std::string> argv;
    };
    const fs::path archive = dir / "made.zip";
    const Tool tools[] = {
        {"zip", {"zip", "-q", "-r", archive.string(), "."}},
        {"7zz", {"7zz", "a", "-tzip", "-bd", "-bso0", archive.string(), "."}},
    };
    for (const Tool &t : tools) {
        SCOPED_TRACE(t.name);
        if (!RequireTool(t.name)) {
            std::cout << t.name << " is not installed; skipped\n";
            continue;
        }
        // Both "zip -r" and "7zz a" add to an archive that already exists, so the previous tool's
        // output is removed first.
        fs::remove(archive);
        ASSERT_EQ(RunTool(t.argv, tree), 0);
        EXPECT_NE(check(archive, 1), 0);
        const fs::path out = dir / (std::string("out-") + t.name);
        EXPECT_EQ(extract("-x -n -a ", archive, out), ARCHIVER_OK);
        EXPECT_TRUE(SameTree(out, tree));
    }
}

// Each compression method and encryption that 7zz offers is extracted and compared with the source
// tree. Encrypted ones are also tried with a wrong password.
TEST_F(UnzipTest, MethodsAndEncryptionOf7zz)
{
    if (!RequireTool("7zz"))
        return;  // RequireTool has reported it
    const fs::path tree = dir / "tree";
    WriteFile(tree / "text.txt", std::string(30000, 't') + "日本語\r\n");
    WriteFile(tree / "noise.bin", NoiseBytes(40000, 9));
    WriteFile(tree / "tiny.txt", "x");
    const struct {
        const char *name;
        std::vector<std::string> switches;
        std::string password;
        int32_t result;
    } cases[] = {
        {"Deflate", {"-mm=Deflate"}, "", ARCHIVER_OK},
        {"BZip2", {"-mm=BZip2"}, "", ARCHIVER_OK},
        {"LZMA", {"-mm=LZMA"}, "", ARCHIVER_OK},
        {"PPMd", {"-mm=PPMd"}, "", ARCHIVER_OK},
        {"stored", {"-mx=0"}, "", ARCHIVER_OK},
        {"ZipCrypto", {"-mem=ZipCrypto", "-psecret"}, "secret", ARCHIVER_OK},
        {"ZipCrypto BZip2", {"-mem=ZipCrypto", "-mm=BZip2", "-psecret"}, "secret", ARCHIVER_OK},
        {"AES-256 deflated", {"-mem=AES256", "-psecret"}, "secret", ARCHIVER_OK},
        {"AES-256 stored", {"-mem=AES256", "-mx=0", "-psecret"}, "secret", ARCHIVER_OK},
        // Neither library decrypts these: a clean failure.
        {"AES-128 LZMA", {"-mem=AES128", "-mm=LZMA", "-psecret"}, "secret", ARCHIVER_ERROR_METHOD},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One archive per case, because "7zz a" would add to an existing file.
        const fs::path archive = dir / (std::string(c.name) + ".zip");
        std::vector<std::string> argv = {"7zz", "a", "-tzip", "-bd", "-bso0", archive.string()};
        argv.insert(argv.end(), c.switches.begin(), c.switches.end());
        // The folder comes last, after the method and password switches.
        argv.push_back(".");
        ASSERT_EQ(RunTool(argv, tree), 0);
        ScriptedHost host;
        host.password = c.password;
        unzip.setHostCallbacks(host.table());
        const fs::path out = dir / (std::string("out-") + c.name);
        EXPECT_EQ(extract("-x -a ", archive, out, nullptr, &owner), c.result);
        // The AES-128 LZMA case is expected to fail, so there is no tree to compare.
        if (c.result != ARCHIVER_OK)
            continue;
        EXPECT_TRUE(SameTree(out, tree));
        if (!c.password.empty()) {
            host.password = "wrong";
            const fs::path bad = dir / (std::string("bad-") + c.name);
            EXPECT_EQ(extract("-x -a ", archive, bad, nullptr, &owner), ARCHIVER_ERROR_PASSWORD);
            // The destination is expected to exist but hold nothing: FolderNames would throw on a
            // missing folder.
            EXPECT_TRUE(FolderNames(bad).empty());
        }
    }
}

// The same ZIP is tried behind a 4096-byte prefix (2 + 4094 bytes) twice, once with offsets left
// unchanged and once after zip -A adjusts them, plus a self-extracting corpus file. Both checks
// and extraction must accept all three.
TEST_F(UnzipTest, ArchivesAfterAStub)
{
    if (!RequireTool("zip"))
        return;  // RequireTool has reported it
    const fs::path tree = dir / "tree";
    MakeTree(tree);
    const fs::path plain = dir / "plain.zip";
    ASSERT_EQ(RunTool({"zip", "-q", "-r", plain.string(), "."}, tree), 0);
    const std::string stub = "MZ" + std::string(4094, '\x90');
    const fs::path shifted = dir / "shifted.exe";   // offsets count from the archive
    const fs::path adjusted = dir / "adjusted.exe"; // offsets count from the file ("zip -A")
    WriteFile(shifted, stub + ReadFile(plain));
    WriteFile(adjusted, stub + ReadFile(plain));
    ASSERT_EQ(RunTool({"zip", "-q", "-A", adjusted.string()}), 0);
    for (const fs::path &exe : {shifted, adjusted, kCorpus / "test_read_format_zip_sfx"}) {
        SCOPED_TRACE(exe.filename().string());
        EXPECT_NE(check(exe, 0), 0);
        EXPECT_NE(check(exe, 1), 0);
        const fs::path out = dir / ("out-" + exe.filename().string());
        EXPECT_EQ(extract("-x -n -a ", exe, out), ARCHIVER_OK);
        // The corpus sfx has no source tree, so only one known file, build.sh at 23 bytes, is
        // checked.
        if (exe != kCorpus / "test_read_format_zip_sfx") {
            EXPECT_TRUE(SameTree(out, tree));
        } else {
            EXPECT_EQ(ReadFile(out / "build.sh").size(), 23u);
        }
    }
}

}  // namespace
}  // namespace zb::test::modules
