// Extraction: the six uses' rules for existing files, hidden members and
// folder headers, list files and flattening, safety, corrupt data, cancel.

#include "BgaFixture.h"

namespace zb::test::modules {
namespace {

// Only its address matters: it is passed as the owner of some extractions, and ProgressAndCancel
// checks that the host callbacks receive this same pointer.
int owner = 0;  // any non-NULL owner

TEST_F(BgaTest, TheSixUses)
{
    // Three members, one of them in a subfolder, so the flattening switch -j has a folder to drop.
    WriteFile(dir / "c.gza", RawArchive({{"", "a.txt", "new-a"}, {"sub\\", "b.txt", "new-b"}, {"", "c.txt", "new-c"}}));
    // RunSixUses calls the lambda once for each use; the lambda forwards that use's switches and
    // list, plus &owner, to a fresh extraction of c.gza into dir/out.
    RunSixUses(module, dir / "out", {"x -a -n ", "x -a ", "x -a -n -i ", "x -a -j ", "x -a -j -o -i "},
               [&](const SixUse &use) { return extract(dir / "c.gza", dir / "out", use.switches, use.list, &owner); });
    ScriptedHost host;
    // The host answers its first overwrite question with cancel, and the module must then end the
    // whole extraction with USER_CANCEL.
    host.overwriteAnswers = {ARCHIVER_OVERWRITE_CANCEL};
    module.setHostCallbacks(host.table());
    EXPECT_EQ(extract(dir / "c.gza", dir / "out", "x -a ", nullptr, &owner), ARCHIVER_ERROR_USER_CANCEL);
}

TEST_F(BgaTest, HiddenMembersAndFolderHeadersNeedTheSwitch)
{
    // The true field makes "empty\" a folder-only header; the fifth field sets the hidden
    // attribute on hidden.txt alone.
    WriteFile(dir / "h.gza", RawArchive({{"empty\\", "", "", true},
                                         {"", "shown.txt", "shown"},
                                         {"", "hidden.txt", "hidden", false, bga::kAttrArchive | bga::kAttrHidden}}));
    // With -a, both the hidden file and the empty folder from the folder-only header are written.
    ASSERT_EQ(extract(dir / "h.gza", dir / "all", "x -a "), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(dir / "all"), (std::map<std::string, std::string>{
                                         {"empty", "folder"}, {"shown.txt", "file:shown"}, {"hidden.txt", "file:hidden"}}));
    // Without -a, the hidden member and the folder header are both skipped, leaving only
    // shown.txt.
    ASSERT_EQ(extract(dir / "h.gza", dir / "some", "x "), ARCHIVER_OK);
    EXPECT_EQ(Snapshot(dir / "some"), (std::map<std::string, std::string>{{"shown.txt", "file:shown"}}));
}

TEST_F(BgaTest, ListFilesAndFlattening)
{
    // a.txt exists at the top and under doc, and docs shares the prefix "doc", so the cases can
    // show that list entries match whole paths and whole folder names.
    WriteFile(dir / "t.bza", RawArchive({{"doc\\img\\", "p.png", "png"},
                                         {"doc\\", "a.txt", "doc-a"},
                                         {"", "a.txt", "top-a"},
                                         {"docs\\", "x.txt", "x"},
                                         {"", "[1].txt", "bracket"}},
                                        bga::Method::Bzip2));
    const struct {
        const char *name;
        const char *switches;
        std::vector<std::string> list;
        std::map<std::string, std::string> tree;
    } cases[] = {
        {"a folder entry with backslashes, a file entry", "x -a ", {"doc\\img\\*", "doc/a.txt"},
         {{"doc", "folder"}, {"doc/img", "folder"}, {"doc/img/p.png", "file:png"}, {"doc/a.txt", "file:doc-a"}}},
        {"full paths only", "x -a ", {"a.txt"}, {{"a.txt", "file:top-a"}}},
        {"flattened folder", "x -a -j ", {"doc/*"}, {{"p.png", "file:png"}, {"a.txt", "file:doc-a"}}},
        {"a bracket is an ordinary character", "x -a ", {"[1].txt"}, {{"[1].txt", "file:bracket"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty destination, so its Snapshot shows only what that case
        // extracted.
        fs::remove_all(dir / "out");
        EXPECT_EQ(extract(dir / "t.bza", dir / "out", c.switches, &c.list), ARCHIVER_OK);
        EXPECT_EQ(Snapshot(dir / "out"), c.tree);
    }
    const std::vector<std::string> none = {"no/such/entry"};
    // A list whose only entry matches no member fails with NOT_FIND_FILE rather than succeeding
    // with nothing.
    EXPECT_EQ(extract(dir / "t.bza", dir / "none", "x -a ", &none), ARCHIVER_ERROR_NOT_FIND_FILE);
}

TEST_F(BgaTest, NothingLandsOutsideTheDestination)
{
    WriteFile(dir / "evil.gza", RawArchive({{"..\\..\\", "evil1", "x"},
                                            {"a\\..\\..\\", "evil2", "x"},
                                            {"\\", "evil3", "x"},
                                            {"C:\\", "evil4", "x"},
                                            {"..\\", "", "", true},
                                            {"", "good.txt", "good"}}));
    const fs::path work = dir / "work";
    // ".." is refused; absolute names and drive prefixes are made relative
    // and land below the destination; either makes the result UNSAFE_PATH.
    for (const char *switches : {"x -a ", "x -a -j -o -i "}) {
        SCOPED_TRACE(switches);
        fs::remove_all(work);
        // Both switch sets, including -j, must report UNSAFE_PATH yet still extract the safe
        // members.
        EXPECT_EQ(extract(dir / "evil.gza", work / "dest", switches), ARCHIVER_ERROR_UNSAFE_PATH);
        // The snapshot is of work, the parent of dest, so any member landing beside dest would
        // show up here.
        EXPECT_EQ(Snapshot(work), (std::map<std::string, std::string>{{"dest", "folder"},
                                                                       {"dest/evil3", "file:x"},
                                                                       {"dest/evil4", "file:x"},
                                                                       {"dest/good.txt", "file:good"}}));
    }
    // From work/dest, "..\..\" and "a\..\..\" both resolve to dir itself, which is why dir is
    // checked for the two climbing names.
    EXPECT_FALSE(fs::exists(dir / "evil1"));
    EXPECT_FALSE(fs::exists(dir / "evil2"));
}

TEST_F(BgaTest, CorruptDataLeavesNoFile)
{
    for (const bga::Method method : {bga::Method::Gzip, bga::Method::Bzip2}) {
        SCOPED_TRACE(method == bga::Method::Gzip ? "GZA" : "BZA");
        std::string text;
        // Thousands of lines compress to enough bytes that the damaged byte lies well inside the
        // member's data.
        for (int i = 0; i < 5000; ++i)
            text += "line " + std::to_string(i) + "\n";
        std::string image = RawArchive({{"", "good.txt", "good good good good good good"}, {"", "bad.txt", text},
                                        {"", "after.txt", "after after after after after"}},
                                       method);
        // A byte of bad.txt's compressed data (its gzip CRC-32 lies in its
        // last eight bytes; bzip2 checks every block).
        const std::vector<ImageMember> members = ImageMembers(image);
        const bga::Member &bad = members[1].member;
        // For gzip, end()-6 falls in the last eight bytes: the third byte of the trailing CRC-32.
        // For bzip2, the byte is the middle of the compressed data, inside a checked block.
        const uint64_t at = method == bga::Method::Gzip ? bad.end() - 6 : bad.dataOffset() + bad.header.compressedSize / 2;
        image[at] = static_cast<char>(image[at] ^ 0x10);
        WriteFile(dir / "c.gza", image);
        fs::remove_all(dir / "out");
        // The module reports FILE_CRC, yet it still writes the members before and after the bad
        // one.
        EXPECT_EQ(extract(dir / "c.gza", dir / "out", "x -a -n -i "), ARCHIVER_ERROR_FILE_CRC);
        EXPECT_FALSE(fs::exists(dir / "out/bad.txt"));
        EXPECT_EQ(ReadFile(dir / "out/good.txt"), "good good good good good good");
        EXPECT_EQ(ReadFile(dir / "out/after.txt"), "after after after after after");
        // No temporary file from the failed member stays behind.
        EXPECT_TRUE(Leftovers(dir / "out").empty());
    }
}

TEST_F(BgaTest, ProgressAndCancel)
{
    WriteFile(dir / "base/first.txt", "first");
    // Six MiB of noise makes the module report progress several times within big.bin, so
    // cancelling at the third report stops partway through it.
    WriteFile(dir / "base/big.bin", NoiseBytes(6 << 20, 4));
    ASSERT_EQ(add(dir / "big.gza", dir / "base", {"first.txt", "big.bin"}), ARCHIVER_OK);
    ScriptedHost host;
    host.cancelAtProgress = 3;  // within big.bin
    module.setHostCallbacks(host.table());
    EXPECT_EQ(extract(dir / "big.gza", dir / "out", "x -a ", nullptr, &owner), ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_EQ(ReadFile(dir / "out/first.txt"), "first");
    // The cancelled member is removed, but first.txt, which was finished before the cancel, stays.
    EXPECT_FALSE(fs::exists(dir / "out/big.bin"));
    EXPECT_TRUE(Leftovers(dir / "out").empty());
    // A value of -1 turns cancelling off.
    host.cancelAtProgress = -1;
    // Clearing owners makes front() the first owner seen in this run.
    host.owners.clear();
    EXPECT_EQ(extract(dir / "big.gza", dir / "out2", "x -a ", nullptr, &owner), ARCHIVER_OK);
    ASSERT_FALSE(host.owners.empty());
    EXPECT_EQ(host.owners.front(), &owner);

    // A cancelled addition leaves the archive as it was.
    const std::string image = ReadFile(dir / "big.gza");
    WriteFile(dir / "base/more.bin", NoiseBytes(3 << 20, 5));
    // The counter is reset so that cancelAtProgress = 1 counts reports from this addition only.
    host.progressCalls = 0;
    host.cancelAtProgress = 1;
    EXPECT_EQ(add(dir / "big.gza", dir / "base", {"more.bin"}), ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_EQ(ReadFile(dir / "big.gza"), image);
    // The whole temporary folder is checked, because an addition may write its work file beside
    // the archive.
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

}  // namespace
}  // namespace zb::test::modules
