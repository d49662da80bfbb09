// Broken archives, missing files, impossible destinations, odd command lines:
// an error result, no crash, nothing half-written.

#include "TarFixture.h"

namespace zb::test::modules {
namespace {

// An archive whose second member is large (several bzip2 blocks) and
// compressible (so that gzip codes it rather than storing it), so that damage
// in the middle of the file lands inside it.
void MakeArchive(const fs::path &path, const std::string &filter)
{
    std::string text;
    const std::string noise = NoiseBytes(1 << 16, 2);
    for (size_t i = 0; text.size() < (2u << 20); ++i)
        text += "line " + std::to_string(i) + ": " + std::to_string(static_cast<unsigned char>(noise[i % noise.size()]))
              + "\n";
    WriteTar(path, {File("first.txt", "complete"), File("second.txt", text), File("third.txt", "never reached")},
             filter);
}

TEST_F(TarTest, TruncatedAndCorruptArchives)
{
    const struct {
        const char *name;
        const char *filter;
        double keep;        // fraction of the file kept
        bool corrupt;       // overwrite bytes in the middle instead
    } cases[] = {
        {"cut.tar", "", 0.5, false},
        {"cut.tgz", "gzip", 0.5, false},
        {"cut.tbz", "bzip2", 0.6, false},
        {"cut.taz", "compress", 0.5, false},
        {"bad.tgz", "gzip", 1.0, true},
        {"bad.tbz", "bzip2", 1.0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = dir / c.name;
        MakeArchive(archive, c.filter);
        std::string bytes = ReadFile(archive);
        if (c.corrupt) {
            for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
                bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
        } else {
            bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * c.keep));
        }
        WriteFile(archive, bytes);

        const fs::path out = dir / (std::string("out-") + c.name);
        const int32_t result = extract(archive, out);
        EXPECT_NE(result, ARCHIVER_OK);
        EXPECT_TRUE(result == ARCHIVER_ERROR_BROKEN_DATA || result == ARCHIVER_ERROR_HEADER_BROKEN) << result;
        EXPECT_EQ(ReadFile(out / "first.txt"), "complete");
        if (!c.corrupt) {
            // The cut member leaves nothing. (Damage inside a gzip stream may
            // show only at its closing CRC, after later members were written.)
            EXPECT_FALSE(fs::exists(out / "second.txt"));
            EXPECT_FALSE(fs::exists(out / "third.txt"));
        }
        EXPECT_TRUE(Leftovers(out).empty());
        EXPECT_EQ(count(archive), -1);
        EXPECT_EQ(check(archive, 1), 0);
        int32_t end = 0;
        List(module, archive, "*", &end);
        EXPECT_NE(end, ARCHIVER_FIND_END);
    }
}

TEST_F(TarTest, MissingArchiveAndImpossibleDestinations)
{
    const fs::path missing = dir / "missing.tgz";
    EXPECT_EQ(extract(missing, dir / "out"), ARCHIVER_ERROR_ARC_FILE_OPEN);
    EXPECT_EQ(count(missing), -1);
    EXPECT_EQ(check(missing), 0);
    EXPECT_EQ(module.openArchive(nullptr, QString::fromStdString(missing.string()), 0), nullptr);
    EXPECT_FALSE(fs::exists(dir / "out"));

    WriteTar(dir / "ok.tar", {File("a.txt", "a")});
    WriteFile(dir / "file", "a file where a folder should be");
    EXPECT_EQ(extract(dir / "ok.tar", dir / "file/dest"), ARCHIVER_ERROR_MAKE_DIRECTORY);
    if (geteuid() != 0) {
        fs::create_directories(dir / "ro");
        fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(extract(dir / "ok.tar", dir / "ro"), ARCHIVER_ERROR_CANNOT_WRITE);
        EXPECT_TRUE(fs::is_empty(dir / "ro"));
    }
    // A folder in the place of a file.
    fs::create_directories(dir / "clash/a.txt");
    EXPECT_EQ(extract(dir / "ok.tar", dir / "clash"), ARCHIVER_OK);  // existing: kept, never asked
    ScriptedHost host;
    host.overwriteAnswers = {ARCHIVER_OVERWRITE_YES};
    module.setHostCallbacks(host.table());
    int owner = 0;
    EXPECT_EQ(extract(dir / "ok.tar", dir / "clash", "", nullptr, &owner), ARCHIVER_ERROR_CANNOT_WRITE);
    module.setHostCallbacks(nullptr);
    EXPECT_TRUE(fs::is_directory(dir / "clash/a.txt"));
}

TEST_F(TarTest, CreationFailuresLeaveNoArchive)
{
    const fs::path base = dir / "base";
    WriteFile(base / "a.txt", "a");
    WriteFile(base / "dir/b.txt", "b");
    const fs::path existing = dir / "existing.tgz";
    WriteFile(existing, "the old archive");
    const struct {
        const char *name;
        fs::path archive;
        fs::path base;
        std::vector<std::string> entries;
        int32_t result;
    } cases[] = {
        {"missing entry", dir / "x.tgz", base, {"a.txt", "nope.txt"}, ARCHIVER_ERROR_NOT_FIND_FILE},
        {"missing folder entry", dir / "x.tgz", base, {"nodir/*"}, ARCHIVER_ERROR_NOT_FIND_FILE},
        {"no wildcard match", dir / "x.tgz", base, {"*.none"}, ARCHIVER_ERROR_NOT_FIND_FILE},
        {"climbing entry", dir / "x.tgz", base, {"../x.tgz"}, ARCHIVER_ERROR_UNSAFE_PATH},
        {"missing base", dir / "x.tgz", dir / "nobase", {"*"}, ARCHIVER_ERROR_NOT_EXIST},
        {"existing archive kept", existing, base, {"a.txt", "gone.txt"}, ARCHIVER_ERROR_NOT_FIND_FILE},
        {"folder missing for the archive", dir / "no/such/x.tgz", base, {"*"}, ARCHIVER_ERROR_CANNOT_WRITE},
        {"no entries", dir / "x.tgz", base, {}, ARCHIVER_ERROR_NOT_FIND_FILE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(create(c.archive, c.base, c.entries, "-z9 "), c.result);
        EXPECT_FALSE(fs::exists(dir / "x.tgz"));
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
    EXPECT_EQ(ReadFile(existing), "the old archive");
}

TEST_F(TarTest, ResponseFilesOfTenThousandEntries)
{
    const fs::path base = dir / "base";
    std::vector<std::string> entries;
    for (int i = 0; i < 10000; ++i) {
        const std::string name = "d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".txt";
        WriteFile(base / name, std::to_string(i));
        entries.push_back(name);
    }
    ASSERT_EQ(create(dir / "many.tar", base, entries), ARCHIVER_OK);
    EXPECT_EQ(count(dir / "many.tar"), 10000);
    entries[9999] = "d0/missing.txt";
    EXPECT_EQ(create(dir / "many.tgz", base, entries, "-z1 "), ARCHIVER_ERROR_NOT_FIND_FILE);
    EXPECT_FALSE(fs::exists(dir / "many.tgz"));
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST_F(TarTest, CommandLinesItCannotRun)
{
    WriteTar(dir / "ok.tar", {File("a.txt", "a")});
    const std::string archive = Quoted(dir / "ok.tar");
    const struct {
        const char *name;
        std::string line;
        int32_t result;
    } cases[] = {
        {"no verb", archive, ARCHIVER_ERROR_COMMAND},
        {"unclosed quote", "-xvaf " + archive + " \"" + (dir / "out").string(), ARCHIVER_ERROR_COMMAND},
        {"no archive", "-xvaf", ARCHIVER_ERROR_COMMAND},
        {"missing list file", "-xvaf " + archive + " " + QuotedFolder(dir / "out") + " \"@" + (dir / "none.tmp").string()
                                  + "\"",
         ARCHIVER_ERROR_RESPONSE_READ},
        {"missing response file", "-c -v " + Quoted(dir / "n.tar") + " " + QuotedFolder(dir.path()) + " \"@"
                                      + (dir / "none.tmp").string() + "\"",
         ARCHIVER_ERROR_RESPONSE_READ},
        {"not a tar", "-xvaf " + Quoted(dir / "list.txt") + " " + QuotedFolder(dir / "out"), ARCHIVER_ERROR_NOT_ARC_FILE},
    };
    WriteFile(dir / "list.txt", "plain text");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.line), c.result);
    }
    EXPECT_FALSE(fs::exists(dir / "out"));
    EXPECT_FALSE(fs::exists(dir / "n.tar"));
}

TEST_F(TarTest, ListingHandlesAndTotals)
{
    WriteTar(dir / "t.tar", {File("a.txt", std::string(1000, 'a')), Folder("d/"), File("d/b.txt", "bb")});
    const QString archive = QString::fromStdString((dir / "t.tar").string());
    void *h = module.openArchive(nullptr, archive, 0);
    ASSERT_NE(h, nullptr);
    ArchiveEntryRecord r{};
    ASSERT_EQ(module.findFirst(h, QStringLiteral("*"), &r), ARCHIVER_FIND_DELIVERED);
    int64_t original = 0, compressed = 0;
    EXPECT_TRUE(module.getEntrySizesEx(h, &original, &compressed));
    EXPECT_EQ(original, 1000);
    while (module.findNext(h, &r) == ARCHIVER_FIND_DELIVERED) {
    }
    EXPECT_EQ(module.getArcOriginalSize(h), 1002u);
    int64_t total = 0;
    EXPECT_TRUE(module.getArcCompressedSizeEx(h, &total));
    EXPECT_EQ(total, 1002);
    EXPECT_EQ(module.closeArchive(h), 0);
    // After the close, and for NULL, every call answers without a crash.
    for (void *bad : {h, static_cast<void *>(nullptr)}) {
        EXPECT_NE(module.findFirst(bad, QStringLiteral("*"), &r), ARCHIVER_FIND_DELIVERED);
        EXPECT_NE(module.findNext(bad, &r), ARCHIVER_FIND_DELIVERED);
        EXPECT_EQ(module.getArcOriginalSize(bad), 0u);
        EXPECT_FALSE(module.getArcCompressedSizeEx(bad, &total));
        EXPECT_FALSE(module.getEntrySizesEx(bad, &original, &compressed));
    }
    EXPECT_EQ(module.closeArchive(nullptr), 0);
    EXPECT_EQ(module.getVersion(), 100);
}

}  // namespace
}  // namespace zb::test::modules
