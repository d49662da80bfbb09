// Extraction and listing: the six uses' rules for existing files, list files
// and flattening, hidden members, members of methods we cannot decode, the
// listing functions and the archive check.

#include "UnlhaFixture.h"

namespace zb::test::modules {
namespace {

// Its address serves as the owner argument in calls that need a non-null owner.
int owner = 0;  // any non-NULL owner

TEST_F(UnlhaTest, TheSixUses)
{
    WriteFile(dir / "c.lzh", RawArchive({{"a.txt", "new-a"}, {"sub/b.txt", "new-b"}, {"c.txt", "new-c"}}));
    // RunSixUses drives A, B, C, E and F. The callback maps B with a list to kUseD, so all six
    // uses are exercised.
    RunSixUses(module, dir / "out", {kUseA, kUseB, kUseC, kUseE, kUseF}, [&](const SixUse &use) {
        // D (listed, with folders) is B's case with a list: its own switches.
        const std::string switches = use.list != nullptr && use.switches == kUseB ? kUseD : use.switches;
        return extract(dir / "c.lzh", dir / "out", switches, use.list, &owner);
    });
    // Asking without a table, or without an owner, keeps the files.
    module.setHostCallbacks(nullptr);
    ASSERT_EQ(extract(dir / "c.lzh", dir / "out", kUseB, nullptr, &owner), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out" / "a.txt"), "old-a");
    ScriptedHost host;
    host.overwriteAnswers = {ARCHIVER_OVERWRITE_YES, ARCHIVER_OVERWRITE_YES};
    module.setHostCallbacks(host.table());
    // With a table but no owner, the host is never asked, so the two prepared YES answers go
    // unused.
    ASSERT_EQ(extract(dir / "c.lzh", dir / "out", kUseB), ARCHIVER_OK);
    EXPECT_TRUE(host.overwriteAsked.empty());
    // Cancel from the question stops the command.
    host.overwriteAnswers = {ARCHIVER_OVERWRITE_CANCEL};
    // Now an owner is passed, so the first overwrite question is asked and answered with cancel.
    EXPECT_EQ(extract(dir / "c.lzh", dir / "out", kUseB, nullptr, &owner), ARCHIVER_ERROR_USER_CANCEL);
    // -n1 makes no host calls at all; without it progress reaches the host.
    host.progressCalls = 0;
    fs::remove_all(dir / "fresh");
    // Fresh destinations have nothing to overwrite, so the only host traffic to count is progress.
    ASSERT_EQ(extract(dir / "c.lzh", dir / "fresh", kUseC, nullptr, &owner), ARCHIVER_OK);
    EXPECT_EQ(host.progressCalls, 0);
    ASSERT_EQ(extract(dir / "c.lzh", dir / "fresh2", kUseA, nullptr, &owner), ARCHIVER_OK);
    EXPECT_GT(host.progressCalls, 0);
}

TEST_F(UnlhaTest, ListFilesAndFlattening)
{
    WriteFile(dir / "t.lzh", RawArchive({RawFolder("doc"),
                                         {"doc/img/p.png", "png"},
                                         {"doc/a.txt", "doc-a"},
                                         {"a.txt", "top-a"},
                                         {"docs/x.txt", "x"},
                                         {"[1].txt", "bracket"}}));
    const struct {
        const char *name;
        const char *switches;
        std::vector<std::string> list;
        int32_t result;
        std::map<std::string, std::string> tree;
    } cases[] = {
        {"folder subtree", kUseD, {"doc\\*"}, ARCHIVER_OK,
         {{"doc", "folder"}, {"doc/img", "folder"}, {"doc/img/p.png", "file:png"}, {"doc/a.txt", "file:doc-a"}}},
        {"folder subtree with /", kUseD, {"doc/img/*"}, ARCHIVER_OK,
         {{"doc", "folder"}, {"doc/img", "folder"}, {"doc/img/p.png", "file:png"}}},
        {"full path", kUseD, {"a.txt"}, ARCHIVER_OK, {{"a.txt", "file:top-a"}}},
        {"last component without -p1", "x -a1 -jn1 ", {"a.txt"}, ARCHIVER_OK,
         {{"a.txt", "file:top-a"}, {"doc", "folder"}, {"doc/a.txt", "file:doc-a"}}},
        {"bracket is literal", kUseD, {"[1].txt"}, ARCHIVER_OK, {{"[1].txt", "file:bracket"}}},
        {"flattened", kUseE, {"doc/img/p.png", "docs/x.txt"}, ARCHIVER_OK, {{"p.png", "file:png"}, {"x.txt", "file:x"}}},
        {"flattened folder", kUseE, {"doc\\img\\*"}, ARCHIVER_OK, {{"p.png", "file:png"}}},
        {"not there", kUseD, {"nothing.txt"}, ARCHIVER_ERROR_NOT_FIND_FILE, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        // The list is passed by address, and an empty list still goes through as a list.
        EXPECT_EQ(extract(dir / "t.lzh", out, c.switches, &c.list), c.result);
        EXPECT_EQ(Snapshot(out), c.tree);
    }
}

TEST_F(UnlhaTest, HiddenMembersNeedTheSwitch)
{
    WriteFile(dir / "h.lzh", RawArchive({{"shown.txt", "shown"},
                                         RawMember("hidden.txt", "hidden").withAttribute(0x22),
                                         RawMember("system.txt", "system", "-lh0-", 1).withAttribute(0x24)}));
    // kUseA extracts all three members. The bare "x -jn1 " leaves out the two marked by
    // withAttribute and extracts only shown.txt.
    ASSERT_EQ(extract(dir / "h.lzh", dir / "all", kUseA), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(dir / "all").size(), 3u);
    ASSERT_EQ(extract(dir / "h.lzh", dir / "some", "x -jn1 "), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(dir / "some"), (std::map<std::string, std::string>{{"shown.txt", "file:shown"}}));
}

TEST_F(UnlhaTest, MethodsWeCannotDecodeFailTheirMembersOnly)
{
    // Members of other methods: their data is anything, they are never decoded.
    std::string image = RawArchive({{"before.txt", "before"}}, false);
    for (const char *method : {"-lh2-", "-lh3-", "-pm2-", "-lz7-"}) {
        // Each odd member starts as a stored "payload" member, so its data is the plain text
        // whatever method the header later names.
        RawMember m(std::string("odd") + method + ".bin", "payload", "-lh0-");
        std::string member = RawArchive({m}, false);
        // The same header with the method replaced (level 2 has no checksum,
        // but its header CRC covers the method: rewrite it through the codec).
        lzh::HeaderParse parse = lzh::ParseHeader(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t *>(member.data()), member.size()));
        ASSERT_EQ(parse.status, lzh::HeaderStatus::Ok);
        parse.header.method = method;
        const std::vector<uint8_t> header = lzh::WriteHeader(parse.header);
        // Only the header is replaced: the data after the old headerSize bytes is appended
        // unchanged.
        image += std::string(header.begin(), header.end()) + member.substr(parse.header.headerSize);
    }
    image += RawArchive({{"after.txt", "after"}});
    WriteFile(dir / "m.lzh", image);
    const std::vector<Listed> listed = List(module, dir / "m.lzh");
    ASSERT_EQ(listed.size(), 6u);
    // The second odd member: the listing reports its method even though it is never decoded.
    EXPECT_EQ(listed[2].mode, "-lh3-");
    // Overall the result is METHOD, yet before.txt and after.txt are still extracted.
    EXPECT_EQ(extract(dir / "m.lzh", dir / "out", kUseB), ARCHIVER_ERROR_METHOD);
    EXPECT_EQ(Snapshot(dir / "out"),
              (std::map<std::string, std::string>{{"before.txt", "file:before"}, {"after.txt", "file:after"}}));
    EXPECT_TRUE(Leftovers(dir / "out").empty());
    for (const char *file : {"lzh/unlha32/lh2.lzh", "lzh/unlha32/lh3.lzh"}) {
        // Corpus files that are not present are skipped.
        if (!fs::exists(kCorpus / file))
            continue;
        EXPECT_EQ(extract(kCorpus / file, dir / "old", kUseC), ARCHIVER_ERROR_METHOD) << file;
        EXPECT_TRUE(Snapshot(dir / "old").empty());
    }
}

TEST_F(UnlhaTest, ListingAndChecks)
{
    WriteFile(dir / "in" / "a.txt", std::string(5000, 'a'));
    WriteFile(dir / "in" / "d" / "b.txt", "bb");
    fs::create_directories(dir / "in" / "e");
    // The empty folder e is stored as an entry, so there are four entries: a.txt, d/, d/b.txt and
    // e/.
    ASSERT_EQ(add(dir / "l.lzh", dir / "in", {"*"}), ARCHIVER_OK);
    const std::vector<Listed> listed = List(module, dir / "l.lzh");
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].name, "a.txt");
    EXPECT_EQ(listed[0].attribute, "A---");
    EXPECT_EQ(listed[0].mode, "-lh5-");
    EXPECT_EQ(listed[0].original, 5000u);
    // 5000 copies of 'a' compress to fewer than 100 bytes.
    EXPECT_LT(listed[0].compressed, 100u);
    EXPECT_NE(listed[0].date, 0);
    EXPECT_EQ(listed[1].name, "d/");
    EXPECT_EQ(listed[1].attribute, "D---");
    EXPECT_EQ(listed[1].mode, "-lhd-");
    EXPECT_EQ(listed[2].name, "d/b.txt");
    EXPECT_EQ(listed[3].name, "e/");
    EXPECT_EQ(ListNames(module, dir / "l.lzh").size(), 4u);
    EXPECT_EQ(List(module, dir / "l.lzh", "d/*").size(), 2u);
    EXPECT_EQ(count(dir / "l.lzh"), 4);

    void *handle = module.openArchive(nullptr, QString::fromStdString((dir / "l.lzh").string()), 0);
    ASSERT_NE(handle, nullptr);
    // 5002 is 5000 + 2 from the two files; folder entries add nothing to the original size.
    EXPECT_EQ(module.getArcOriginalSize(handle), 5002u);
    int64_t original = 0, compressed = 0;
    EXPECT_TRUE(module.getArcOriginalSizeEx(handle, &original));
    EXPECT_EQ(original, 5002);
    EXPECT_TRUE(module.getArcCompressedSizeEx(handle, &compressed));
    // Only the two files' compressed sizes make up the total.
    EXPECT_EQ(compressed, listed[0].compressed + listed[2].compressed);
    EXPECT_EQ(module.closeArchive(handle), 0);

    EXPECT_NE(check(dir / "l.lzh", 0), 0);
    EXPECT_NE(check(dir / "l.lzh", 1), 0);
    WriteFile(dir / "text.txt", "-lh5- is not an archive");
    // Text that starts with a method name is still not an archive.
    EXPECT_EQ(check(dir / "text.txt", 0), 0);
    WriteTar(dir / "t.tar", {File("x.lzh", ReadFile(dir / "l.lzh"))});
    EXPECT_EQ(check(dir / "t.tar", 1), 0);  // an LZH inside another archive is not ours
    // A broken second header fails the thorough check only.
    std::string image = ReadFile(dir / "l.lzh");
    const std::vector<ImageMember> members = ImageMembers(image);
    // One byte of the second header is replaced with '?'. The mode-0 check still accepts the
    // archive, while mode 1 rejects it.
    image[members[1].header.offset + 3] = '?';
    WriteFile(dir / "broken.lzh", image);
    EXPECT_NE(check(dir / "broken.lzh", 0), 0);
    EXPECT_EQ(check(dir / "broken.lzh", 1), 0);
}

}  // namespace
}  // namespace zb::test::modules
