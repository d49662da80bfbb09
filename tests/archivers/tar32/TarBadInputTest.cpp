// Broken archives, a folder where a file goes, creations that cannot be
// made: an error result, no crash, nothing half-written. Missing archives,
// impossible destinations, command lines no module runs, long response
// files and the listing handles: common/ModuleConformanceTest.cpp.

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

TEST_F(TarTest, AFolderInThePlaceOfAFile)
{
    WriteTar(dir / "ok.tar", {File("a.txt", "a")});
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

}  // namespace
}  // namespace zb::test::modules
