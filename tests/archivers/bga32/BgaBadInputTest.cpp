// Bad input: truncated archives, files of other formats, missing archives,
// destinations that cannot be written, long lists.

#include "BgaFixture.h"

#include <unistd.h>

namespace zb::test::modules {
namespace {

TEST_F(BgaTest, TruncatedArchives)
{
    const std::string image = RawArchive({{"", "a.txt", "first member"}, {"", "b.bin", NoiseBytes(50000, 2)}});
    const std::vector<ImageMember> members = ImageMembers(image);
    const struct {
        const char *name;
        size_t size;
        int32_t result;
        int32_t quickCheck;  // mode 0 looks at the first member alone
    } cases[] = {
        {"in the second member's data", image.size() - 1000, ARCHIVER_ERROR_BROKEN_DATA, 1},
        {"in the second member's header", members[1].member.offset + 10, ARCHIVER_ERROR_HEADER_BROKEN, 1},
        {"in the first member's data", members[0].member.dataOffset() + 3, ARCHIVER_ERROR_BROKEN_DATA, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "t.gza", image.substr(0, c.size));
        EXPECT_EQ(check(dir / "t.gza", 0), c.quickCheck);
        EXPECT_EQ(check(dir / "t.gza", 1), 0);
        EXPECT_EQ(count(dir / "t.gza"), -1);
        fs::remove_all(dir / "out");
        EXPECT_EQ(extract(dir / "t.gza", dir / "out"), c.result);
        EXPECT_FALSE(fs::exists(dir / "out/b.bin"));
        EXPECT_EQ(fs::exists(dir / "out/a.txt"), c.quickCheck == 1);
        // Nothing is added to a broken archive.
        WriteFile(dir / "base/new.txt", "new");
        EXPECT_NE(add(dir / "t.gza", dir / "base", {"new.txt"}), ARCHIVER_OK);
        EXPECT_EQ(ReadFile(dir / "t.gza"), image.substr(0, c.size));
    }
}

TEST_F(BgaTest, OtherFormatsAreNotArchives)
{
    WriteFile(dir / "in.gza", RawArchive({{"", "a.txt", "a"}}));
    WriteTar(dir / "t.tar", {File("a.txt", "a")});
    WriteCompressed(dir / "plain.gz", "just gzip", "gzip");
    WriteFile(dir / "text.txt", "GZIP is a method tag");
    WriteFile(dir / "empty", "");
    std::vector<fs::path> files = {dir / "t.tar", dir / "plain.gz", dir / "text.txt", dir / "empty"};
    if (RequireTool("zip")) {
        // A ZIP that stores a GZA as it is.
        ASSERT_EQ(RunTool({"zip", "-0", "-q", (dir / "z.zip").string(), "in.gza"}, dir.path()), 0);
        files.push_back(dir / "z.zip");
    }
    for (const fs::path &f : files) {
        SCOPED_TRACE(f.filename().string());
        EXPECT_EQ(check(f, 0), 0);
        EXPECT_EQ(check(f, 1), 0);
        EXPECT_EQ(count(f), -1);
        EXPECT_EQ(extract(f, dir / "out"), ARCHIVER_ERROR_NOT_ARC_FILE);
    }
}

TEST_F(BgaTest, MissingArchivesAndUnwritableDestinations)
{
    EXPECT_EQ(check(dir / "missing.gza"), 0);
    EXPECT_EQ(count(dir / "missing.gza"), -1);
    EXPECT_EQ(extract(dir / "missing.gza", dir / "out"), ARCHIVER_ERROR_ARC_FILE_OPEN);
    EXPECT_EQ(erase(dir / "missing.gza", {"a.txt"}), ARCHIVER_ERROR_ARC_FILE_OPEN);
    EXPECT_EQ(renameMember(dir / "missing.gza", "a.txt", "b.txt"), ARCHIVER_ERROR_ARC_FILE_OPEN);
    // A folder in the archive's place.
    EXPECT_EQ(check(dir.path()), 0);
    EXPECT_EQ(count(dir.path()), -1);
    EXPECT_EQ(extract(dir.path(), dir / "out"), ARCHIVER_ERROR_ARC_FILE_OPEN);
    ArchiveEntryRecord record{};
    EXPECT_NE(module.findFirst(nullptr, "*", &record), ARCHIVER_FIND_DELIVERED);
    EXPECT_EQ(module.closeArchive(nullptr), 0);

    WriteFile(dir / "a.gza", RawArchive({{"", "a.txt", "a"}}));
    WriteFile(dir / "plain", "a file where a folder should be");
    EXPECT_EQ(extract(dir / "a.gza", dir / "plain/sub"), ARCHIVER_ERROR_MAKE_DIRECTORY);
    EXPECT_EQ(add(dir / "plain/sub/new.gza", dir.path(), {"a.gza"}), ARCHIVER_ERROR_CANNOT_WRITE);
    if (geteuid() != 0) {
        fs::create_directories(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_NE(extract(dir / "a.gza", dir / "locked"), ARCHIVER_OK);
        EXPECT_NE(add(dir / "locked/new.gza", dir.path(), {"a.gza"}), ARCHIVER_OK);
        EXPECT_TRUE(fs::is_empty(dir / "locked"));
    }
    EXPECT_EQ(run("x"), ARCHIVER_ERROR_COMMAND);
    EXPECT_EQ(run("q " + Quoted(dir / "a.gza")), ARCHIVER_ERROR_COMMAND);
    EXPECT_EQ(run("n " + Quoted(dir / "a.gza") + " \"a.txt\""), ARCHIVER_ERROR_COMMAND);  // no new name
}

TEST_F(BgaTest, LongLists)
{
    std::vector<RawMember> raw;
    for (int i = 0; i < 300; ++i)
        raw.push_back({"d" + std::to_string(i % 10) + "\\", "f" + std::to_string(i) + ".txt", std::to_string(i)});
    WriteFile(dir / "many.gza", RawArchive(raw));
    std::vector<std::string> list;
    for (int i = 0; i < 10000; ++i)
        list.push_back("d" + std::to_string((i * 3) % 10) + "/f" + std::to_string(i * 3) + ".txt");
    ASSERT_EQ(extract(dir / "many.gza", dir / "out", "x -a -n -i ", &list), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(dir / "out").size(), 10u + 100u);
    EXPECT_EQ(ReadFile(dir / "out/d3/f3.txt"), "3");

    // Deletion by the same list: every third member goes.
    ASSERT_EQ(erase(dir / "many.gza", list), ARCHIVER_OK);
    EXPECT_EQ(count(dir / "many.gza"), 200);

    // Creation from a response file of 10,000 entries naming 100 files.
    std::vector<std::string> entries;
    for (int i = 0; i < 100; ++i)
        WriteFile(dir / "base" / ("f" + std::to_string(i)), std::to_string(i));
    for (int i = 0; i < 10000; ++i)
        entries.push_back("f" + std::to_string(i % 100));
    ASSERT_EQ(add(dir / "hundred.bza", dir / "base", entries, "a -n- -a -r -m2 -l9 "), ARCHIVER_OK);
    EXPECT_EQ(count(dir / "hundred.bza"), 100);
}

TEST_F(BgaTest, TotalsAndVersion)
{
    EXPECT_EQ(module.getVersion(), 100);
    const std::string image = RawArchive({{"", "a.txt", std::string(5000, 'a')}, {"d\\", "", "", true},
                                          {"d\\", "b.bin", NoiseBytes(3000, 1)}});
    WriteFile(dir / "t.gza", image);
    uint64_t packed = 0;
    for (const ImageMember &m : ImageMembers(image))
        packed += m.member.header.compressedSize;
    void *handle = module.openArchive(nullptr, QString::fromStdString((dir / "t.gza").string()), 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(module.getArcOriginalSize(handle), 8000u);
    EXPECT_EQ(module.getArcCompressedSize(handle), packed);
    ArchiveEntryRecord record{};
    EXPECT_EQ(module.findFirst(handle, "d/*", &record), ARCHIVER_FIND_DELIVERED);
    EXPECT_STREQ(record.fileName, "d/");
    EXPECT_EQ(record.attribute[0], 'D');
    EXPECT_EQ(module.findNext(handle, &record), ARCHIVER_FIND_DELIVERED);
    EXPECT_STREQ(record.fileName, "d/b.bin");
    EXPECT_STREQ(record.mode, "-store-");
    EXPECT_EQ(module.findNext(handle, &record), ARCHIVER_FIND_END);
    EXPECT_EQ(module.closeArchive(handle), 0);
}

}  // namespace
}  // namespace zb::test::modules
