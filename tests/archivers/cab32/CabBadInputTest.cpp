// Bad input: broken cabinets, files that are no cabinets, incomplete sets.
// Missing archives, unwritable places and long lists:
// common/ModuleConformanceTest.cpp.

#include "CabFixture.h"

namespace zb::test::modules {
namespace {

TEST_F(CabTest, BrokenCabinetsFailWithoutPartialFiles)
{
    const std::string data = NoiseBytes(200000, 2);
    WriteCabinet(dir / "good.cab", {{"a.txt", "first"}, {"b.bin", data}});
    const std::string good = ReadFile(dir / "good.cab");
    std::string flipped = good;
    flipped[flipped.size() - 5000] ^= 0x55;  // inside b.bin's last block
    const struct {
        const char *name;
        std::string bytes;
        int32_t result;
        bool listed;  // the header is whole: the listing works
    } cases[] = {
        {"truncated in the data", good.substr(0, good.size() - 10000), ARCHIVER_ERROR_BROKEN_DATA, true},
        {"a flipped data byte", flipped, ARCHIVER_ERROR_FILE_CRC, true},
        {"truncated in the header", good.substr(0, 30), ARCHIVER_ERROR_NOT_ARC_FILE, false},
        {"not a cabinet", "MSCX" + NoiseBytes(1000, 3), ARCHIVER_ERROR_NOT_ARC_FILE, false},
        {"empty", "", ARCHIVER_ERROR_NOT_ARC_FILE, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "bad.cab", c.bytes);
        EXPECT_EQ(check(dir / "bad.cab"), c.listed ? 1 : 0);
        EXPECT_EQ(count(dir / "bad.cab"), c.listed ? 2 : -1);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        EXPECT_EQ(extract(dir / "bad.cab", out), c.result);
        EXPECT_FALSE(fs::exists(out / "b.bin"));
        EXPECT_EQ(fs::exists(out / "a.txt"), c.listed);  // the whole file before the damage
        if (fs::exists(out)) {
            EXPECT_TRUE(Leftovers(out).empty());
        }
    }
}

TEST_F(CabTest, OtherFormatsAreNotCabinets)
{
    WriteCabinet(dir / "in.cab", {{"a.txt", "a"}});
    WriteTar(dir / "t.tar", {File("a.txt", "a")});
    WriteFile(dir / "text.txt", "MSCF is how a cabinet begins");
    std::vector<fs::path> files = {dir / "t.tar", dir / "text.txt"};
    if (RequireTool("zip")) {
        // A ZIP that stores a cabinet as it is.
        ASSERT_EQ(RunTool({"zip", "-0", "-q", (dir / "z.zip").string(), "in.cab"}, dir.path()), 0);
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

TEST_F(CabTest, IncompleteSets)
{
    const fs::path corpus = ZB_CORPUS_DIR;
    fs::copy_file(corpus / "test_read_format_cab_multi.p1.cab", dir / "test_read_format_cab_multi.p1.cab");
    // The listing shows what the first cabinet holds; the file continued in
    // the missing one cannot be extracted, and leaves nothing.
    EXPECT_EQ(ListNames(module, dir / "test_read_format_cab_multi.p1.cab"), std::vector<std::string>{"ones"});
    EXPECT_NE(extract(dir / "test_read_format_cab_multi.p1.cab", dir / "out"), ARCHIVER_OK);
    EXPECT_FALSE(fs::exists(dir / "out/ones"));
    EXPECT_TRUE(Leftovers(dir / "out").empty());
    // The neighbour is found whatever the case of its name.
    fs::copy_file(corpus / "test_read_format_cab_multi.p2.cab", dir / "TEST_READ_FORMAT_CAB_MULTI.P2.CAB");
    EXPECT_EQ(extract(dir / "test_read_format_cab_multi.p1.cab", dir / "out"), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out/ones"), std::string(512, '\x01'));
}

}  // namespace
}  // namespace zb::test::modules
