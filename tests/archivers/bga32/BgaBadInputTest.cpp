// Bad input: truncated archives, files of other formats, renaming what
// cannot be renamed. Missing archives, unwritable destinations and long
// lists: common/ModuleConformanceTest.cpp.

#include "BgaFixture.h"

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

// Renaming in an archive that is not there, or without a new name. (What
// every module does with missing archives: ModuleConformanceTest.)
TEST_F(BgaTest, RenamingWhatCannotBeRenamed)
{
    EXPECT_EQ(renameMember(dir / "missing.gza", "a.txt", "b.txt"), ARCHIVER_ERROR_ARC_FILE_OPEN);
    WriteFile(dir / "a.gza", RawArchive({{"", "a.txt", "a"}}));
    EXPECT_EQ(run("n " + Quoted(dir / "a.gza") + " \"a.txt\""), ARCHIVER_ERROR_COMMAND);  // no new name
    EXPECT_EQ(ListNames(module, dir / "a.gza"), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace zb::test::modules
