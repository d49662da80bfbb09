// Hostile and broken input: drive letters and links out of the destination,
// truncated archives, lying header fields, damaged data, cancelling. Names
// with ".." or a leading "/", missing archives, unwritable destinations and
// very long lists: common/ModuleConformanceTest.cpp.

#include "UnlhaFixture.h"

namespace zb::test::modules {
namespace {

// Each case writes a crafted archive into a freshly emptied work folder and extracts it into
// work/deep/out, two levels below work. A link to "../.." or a path that climbs out would
// therefore land in work or work/deep, where the sweep after the extraction sees it.
TEST_F(UnlhaTest, NamesAndLinksStayInside)
{
    // name labels the case for SCOPED_TRACE, members feed RawArchive, result is the expected
    // return code and tree is the expected Snapshot of the destination.
    const struct {
        const char *name;
        std::vector<RawMember> members;
        int32_t result;
        std::map<std::string, std::string> tree;
    } cases[] = {
        {"drive letters are dropped, and told", {{"C:/win.txt", "w"}}, ARCHIVER_ERROR_UNSAFE_PATH,
         {{"win.txt", "file:w"}}},
        {"a link out, then a file through it",
         {RawLink("link", "../.."), {"link/escape.txt", "x"}},
         ARCHIVER_ERROR_UNSAFE_PATH, {{"link", "folder"}, {"link/escape.txt", "file:x"}}},
        {"an absolute link", {RawLink("abs", "/etc")}, ARCHIVER_ERROR_UNSAFE_PATH, {}},
        {"a link inside", {{"t.txt", "t"}, RawLink("l", "t.txt")}, ARCHIVER_OK,
         {{"t.txt", "file:t"}, {"l", "link:t.txt"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path work = dir / "w";
        // Every case starts from an empty work folder, so nothing one case wrote can satisfy or
        // spoil the next case's snapshots.
        fs::remove_all(work);
        WriteFile(work / "a.lzh", RawArchive(c.members));
        const fs::path out = work / "deep" / "out";
        EXPECT_EQ(extract(work / "a.lzh", out, kUseA), c.result);
        // The expected trees show how unsafe entries are handled. The drive-letter member is
        // reported as ARCHIVER_ERROR_UNSAFE_PATH but still written as win.txt. The escaping link
        // becomes a plain folder, so escape.txt is written inside it and not through it.
        EXPECT_EQ(Snapshot(out), c.tree);
        // Nothing lands beside the destination.
        std::map<std::string, std::string> around = Snapshot(work);
        // Drops every entry under deep/out/ so that only what lies outside the destination
        // remains. erase returns the next iterator, so the loop advances on both branches.
        for (auto it = around.begin(); it != around.end();)
            it = it->first.starts_with("deep/out/") ? around.erase(it) : std::next(it);
        // Outside the destination only the archive itself, with its bytes unchanged, and the two
        // folders leading to the destination may exist.
        EXPECT_EQ(around, (std::map<std::string, std::string>{
                              {"a.lzh", "file:" + ReadFile(work / "a.lzh")}, {"deep", "folder"}, {"deep/out", "folder"}}));
    }
    // A link already in the destination is never followed; flattened, the
    // entry does not go through it.
    fs::remove_all(dir / "w");
    fs::create_directories(dir / "w" / "out");
    fs::create_directories(dir / "w" / "elsewhere");
    // The link is relative to out, so it points at w/elsewhere, a sibling of the destination.
    fs::create_directory_symlink("../elsewhere", dir / "w" / "out" / "sub");
    WriteFile(dir / "w" / "a.lzh", RawArchive({{"sub/x.txt", "x"}}));
    // kUseF flattens sub/x.txt to x.txt, so the member never has to pass through the sub link. It
    // lands directly in out, and elsewhere must stay empty.
    EXPECT_EQ(extract(dir / "w" / "a.lzh", dir / "w" / "out", kUseF), ARCHIVER_OK);  // e: flattened, lands inside
    EXPECT_EQ(ReadFile(dir / "w" / "out" / "x.txt"), "x");
    EXPECT_TRUE(fs::is_empty(dir / "w" / "elsewhere"));
}

TEST_F(UnlhaTest, TruncatedArchivesFailWithoutPartialFiles)
{
    // The noise plus the run of 'z' gives the second member a long data section, so a cut 300
    // bytes into its data falls well before that member ends.
    const std::string data = NoiseBytes(20000, 1) + std::string(20000, 'z');
    const std::string image = RawArchive({{"first.txt", "first"}, {"second.bin", data}, {"third.txt", "third"}});
    const std::vector<ImageMember> members = ImageMembers(image);
    // Indexing members[1] below relies on exactly three members.
    ASSERT_EQ(members.size(), 3u);
    const uint64_t secondHeader = members[1].header.offset;
    const uint64_t secondData = members[1].header.dataOffset();
    // size is the length of the prefix of the image that is kept. files lists the expected names
    // in sorted order. Ten bytes cuts into the first header. Dropping only the last byte still
    // extracts all three members.
    const struct {
        const char *name;
        size_t size;
        int32_t result;
        std::vector<std::string> files;
    } cases[] = {
        {"in the first header", 10, ARCHIVER_ERROR_NOT_ARC_FILE, {}},
        {"in the second header", secondHeader + 12, ARCHIVER_ERROR_HEADER_BROKEN, {"first.txt"}},
        {"in the second member's data", secondData + 300, ARCHIVER_ERROR_BROKEN_DATA, {"first.txt"}},
        {"before the end mark", image.size() - 1, ARCHIVER_OK, {"first.txt", "second.bin", "third.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        WriteFile(dir / "cut.lzh", image.substr(0, c.size));
        EXPECT_EQ(extract(dir / "cut.lzh", out, kUseA), c.result);
        std::vector<std::string> files;
        // Snapshot returns a map, so the names arrive sorted and can be compared directly with
        // each case's list.
        for (const auto &[name, what] : Snapshot(out))
            files.push_back(name);
        EXPECT_EQ(files, c.files);
        EXPECT_TRUE(Leftovers(out).empty());
        // The listing's result is ignored; the call only has to return on the cut image.
        List(module, dir / "cut.lzh");  // no crash
    }
}

// Each case changes a few bytes of the second header in its own copy of a good image. Extraction
// must then fail, but only after a.txt has been written whole, and b.txt must never appear. The
// mode-0 check still returns 1, because the first header is intact.
TEST_F(UnlhaTest, LyingHeaderFields)
{
    const std::string good = RawArchive({{"a.txt", std::string(3000, 'a')}, {"b.txt", "bbb"}});
    const std::vector<ImageMember> members = ImageMembers(good);
    // Offset of the second header in the intact image. The lambdas capture it by reference and
    // index bytes relative to it.
    const size_t second = members[1].header.offset;
    const struct {
        const char *name;
        std::function<void(std::string &)> change;
    } cases[] = {
        {"header size too large", [&](std::string &s) { s[second] = static_cast<char>(s[second] + 40); }},
        {"header size too small", [&](std::string &s) { s[second] = 10; }},
        {"packed size beyond the end", [&](std::string &s) { s[second + 10] = static_cast<char>(0x7F); }},
        {"original size larger", [&](std::string &s) { s[second + 12] = 0x10; }},
        {"level 9", [&](std::string &s) { s[second + 20] = 9; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string image = good;
        c.change(image);
        WriteFile(dir / "lie.lzh", image);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        // Any failure code is accepted, because each kind of lie can be caught at a different
        // point.
        EXPECT_NE(extract(dir / "lie.lzh", out, kUseA), ARCHIVER_OK);
        EXPECT_EQ(ReadFile(out / "a.txt"), std::string(3000, 'a'));
        EXPECT_FALSE(fs::exists(out / "b.txt"));
        EXPECT_TRUE(Leftovers(out).empty());
        EXPECT_EQ(check(dir / "lie.lzh", 0), 1);
    }
    // A level-0 header whose checksum does not add up is no header.
    std::string level0 = RawArchive({RawMember("z.txt", "zzz", "-lh5-", 0)});
    // With one byte of the level-0 header raised by one, the header is rejected outright. The
    // check returns 0 and extraction reports NOT_ARC_FILE, not a broken header.
    level0[1] = static_cast<char>(level0[1] + 1);
    WriteFile(dir / "l0.lzh", level0);
    EXPECT_EQ(check(dir / "l0.lzh", 0), 0);
    EXPECT_EQ(extract(dir / "l0.lzh", dir / "out0", kUseA), ARCHIVER_ERROR_NOT_ARC_FILE);
}

TEST_F(UnlhaTest, RandomDamageNeverEscapesOrCrashes)
{
    // Mixes methods, header levels 0 and 1 beside the default, a member in a subfolder and a
    // folder entry, so the random damage reaches several header and decoder paths.
    const std::string good = RawArchive({RawMember("a/one.txt", std::string(3000, 'a') + NoiseBytes(2000, 1)),
                                         RawMember("two.bin", NoiseBytes(4000, 2), "-lh0-", 1),
                                         RawMember("three.txt", std::string(5000, 't'), "-lh5-", 0), RawFolder("d")});
    // The fixed seed makes all 300 rounds apply the same damage on every run.
    uint32_t x = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string image = good;
        // round % 4 makes rounds 0, 1, 2 and 3 change 1, 2, 3 and 4 bytes, and the pattern
        // repeats.
        for (int flips = 1 + round % 4; flips > 0; --flips) {
            x = x * 1103515245 + 12345;
            // The position comes from the bits above the lowest 8, taken modulo the image size.
            // The new byte value comes from the top 8 bits. x wraps modulo 2^32.
            image[(x >> 8) % image.size()] = static_cast<char>(x >> 24);
        }
        const fs::path work = dir / "r";
        fs::remove_all(work);
        WriteFile(work / "x.lzh", image);
        // The listing and the check run only to show they return on damaged input; their results
        // are ignored.
        List(module, work / "x.lzh");
        check(work / "x.lzh", 1);
        const int32_t result = extract(work / "x.lzh", work / "out", kUseF);
        EXPECT_NE(result, 878);
        EXPECT_TRUE(Leftovers(work / "out").empty());
        // The ASSERT stops the test at the first stray path. Each path under work must be the
        // archive, out itself, or something inside out.
        for (const auto &[name, what] : Snapshot(work))
            ASSERT_TRUE(name == "x.lzh" || name == "out" || name.starts_with("out/")) << name;
    }
}

TEST_F(UnlhaTest, DamagedDataLeavesNoFile)
{
    for (const char *method : {"-lh5-", "-lh0-"}) {
        SCOPED_TRACE(method);
        // withCrc overrides the member's stored CRC, so that member fails its check while its data
        // stays readable, for both the compressed and the stored method.
        const RawMember bad = RawMember("bad.txt", std::string(10000, 'q'), method).withCrc(0x1234);
        // The bad member sits between two good ones, so the expected tree shows that extraction
        // carries on to last.txt after the failure.
        WriteFile(dir / "crc.lzh", RawArchive({{"good.txt", "good"}, bad, {"last.txt", "last"}}));
        const fs::path out = dir / (std::string("out") + method);
        EXPECT_EQ(extract(dir / "crc.lzh", out, kUseB), ARCHIVER_ERROR_FILE_CRC);
        EXPECT_EQ(Snapshot(out),
                  (std::map<std::string, std::string>{{"good.txt", "file:good"}, {"last.txt", "file:last"}}));
        EXPECT_TRUE(Leftovers(out).empty());
    }
    // Corrupt compressed bytes: the same, and an existing file stays as it was.
    std::string image = RawArchive({{"x.txt", NoiseBytes(5000, 2) + std::string(5000, 'x')}});
    const std::vector<ImageMember> members = ImageMembers(image);
    // XORs the 30 bytes from dataOffset+10 to dataOffset+39 with 0x5A, which changes every one of
    // them.
    for (uint64_t i = members[0].header.dataOffset() + 10; i < members[0].header.dataOffset() + 40; ++i)
        image[i] = static_cast<char>(image[i] ^ 0x5A);
    WriteFile(dir / "bits.lzh", image);
    WriteFile(dir / "kept" / "x.txt", "mine");
    // The damaged member must not be written over the existing x.txt, even though kUseF is used.
    EXPECT_EQ(extract(dir / "bits.lzh", dir / "kept", kUseF), ARCHIVER_ERROR_FILE_CRC);
    EXPECT_EQ(ReadFile(dir / "kept" / "x.txt"), "mine");
}

TEST_F(UnlhaTest, CancelledExtractionStops)
{
    // Two members of 5 MiB each (5u << 20 = 5242880 bytes) of noise.
    WriteFile(dir / "big.lzh", RawArchive({{"a.bin", NoiseBytes(5u << 20, 1)}, {"b.bin", NoiseBytes(5u << 20, 2)}}));
    int owner = 0;
    ScriptedHost host;
    host.cancelAtProgress = 2;
    module.setHostCallbacks(host.table());
    // A non-null owner is passed and the scripted host callbacks are installed, so the host's
    // cancel at its second progress call ends the command.
    EXPECT_EQ(extract(dir / "big.lzh", dir / "out", kUseB, nullptr, &owner), ARCHIVER_ERROR_USER_CANCEL);
    // Cut within the first member: neither file is there.
    EXPECT_TRUE(Snapshot(dir / "out").empty());
    EXPECT_TRUE(Leftovers(dir / "out").empty());
}

}  // namespace
}  // namespace zb::test::modules
