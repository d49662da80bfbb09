// What we write, other tools read: unzip and 7zz, Japanese names included.

#include "ZipFixture.h"

namespace zb::test::modules {
namespace {

TEST_F(Zip32jTest, UnzipAnd7zzReadWhatWeWrite)
{
    const fs::path tree = dir / "tree";
    WriteFile(tree / "日本語フォルダ/資料.txt", "資料\r\n");
    WriteFile(tree / "日本語フォルダ/深い/表.bin", NoiseBytes(50000, 31));
    WriteFile(tree / "readme.txt", std::string(40000, 'r'));
    WriteFile(tree / "ｶﾀｶﾅ①.txt", "half-width and circled");
    fs::create_directories(tree / "空のフォルダ");
    const fs::path archive = dir / "ours.zip";
    // -S and the empty folder add hidden and folder entries; the half-width katakana and
    // circled-digit name tests how names are encoded.
    ASSERT_EQ(create("-r -S -D -6 ", archive, tree, {"*"}), ARCHIVER_OK);

    // Each reader runs with its own output folder as the working folder, so the two extract apart.
    const struct {
        const char *tool;
        std::vector<std::string> argv;  // run in the output folder
    } readers[] = {
        {"unzip", {"unzip", "-q", archive.string()}},
        {"7zz", {"7zz", "x", "-bd", "-bso0", archive.string()}},
    };
    for (const auto &r : readers) {
        SCOPED_TRACE(r.tool);
        // A missing tool is reported and skipped rather than failing the test.
        if (!RequireTool(r.tool)) {
            std::cout << r.tool << " is not installed; skipped\n";
            continue;
        }
        const fs::path out = dir / (std::string("out-") + r.tool);
        fs::create_directories(out);
        std::string output;
        // The tool's output is printed only when the tool fails.
        EXPECT_EQ(RunTool(r.argv, out, &output), 0) << output;
        EXPECT_TRUE(SameTree(out, tree));
    }
    if (RequireTool("unzip")) {
        std::string output;
        // unzip -t tests the integrity of every entry.
        EXPECT_EQ(RunTool({"unzip", "-t", "-q", archive.string()}, {}, &output), 0) << output;
    }
}

}  // namespace
}  // namespace zb::test::modules
