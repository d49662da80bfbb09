// Changing archives: adding (plain and self-extracting), deleting, renaming,
// and the self-extracting conversions. Members a command does not change
// stay byte for byte.

#include "BgaFixture.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace zb::test::modules {
namespace {

void SetTime(const fs::path &path, time_t t)
{
    const struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> Names(const std::vector<ImageMember> &members)
{
    std::vector<std::string> names;
    for (const ImageMember &m : members)
        names.push_back(m.member.header.fullName());
    return names;
}

TEST_F(BgaTest, AddingReplacesAndAppends)
{
    const fs::path base = dir / "base";
    WriteFile(base / "a.txt", "a, first");
    WriteFile(base / "b.txt", "b, first");
    SetTime(base / "a.txt", 1700000000);
    SetTime(base / "b.txt", 1700000000);
    const fs::path archive = dir / "t.gza";
    ASSERT_EQ(add(archive, base, {"*"}, "a -n -a -r -m1 -l6 "), ARCHIVER_OK);
    const std::vector<ImageMember> before = ImageMembers(ReadFile(archive));
    ASSERT_EQ(Names(before), (std::vector<std::string>{"a.txt", "b.txt"}));

    // -n: b.txt is newer and replaced in its place, a.txt is not and stays
    // as it was, c.txt follows.
    WriteFile(base / "a.txt", "a, second");
    SetTime(base / "a.txt", 1700000000);
    WriteFile(base / "b.txt", "b, second");
    SetTime(base / "b.txt", 1700000100);
    WriteFile(base / "c.txt", "c");
    ASSERT_EQ(add(archive, base, {"*"}, "a -n -a -r -m1 -l6 "), ARCHIVER_OK);
    std::vector<ImageMember> after = ImageMembers(ReadFile(archive));
    ASSERT_EQ(Names(after), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(after[0].bytes, before[0].bytes);
    ASSERT_EQ(extract(archive, dir / "x"), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "x/a.txt"), "a, first");
    EXPECT_EQ(ReadFile(dir / "x/b.txt"), "b, second");

    // An older file does not replace a newer member under -n; -n- replaces.
    SetTime(base / "b.txt", 1600000000);
    WriteFile(base / "b.txt", "b, third");
    SetTime(base / "b.txt", 1600000000);
    ASSERT_EQ(add(archive, base, {"b.txt"}, "a -n -a -r -m1 -l6 "), ARCHIVER_OK);
    EXPECT_EQ(ImageMembers(ReadFile(archive))[1].bytes, after[1].bytes);
    ASSERT_EQ(add(archive, base, {"a.txt"}, "a -n- -a -r -m1 -l6 "), ARCHIVER_OK);
    after = ImageMembers(ReadFile(archive));
    ASSERT_EQ(Names(after), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    fs::remove_all(dir / "x");
    ASSERT_EQ(extract(archive, dir / "x"), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "x/a.txt"), "a, second");

    // One archive, one method: BZA members are not added to a GZA.
    const std::string image = ReadFile(archive);
    EXPECT_EQ(add(archive, base, {"c.txt"}, "a -n- -a -r -m2 -l6 "), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_EQ(ReadFile(archive), image);
}

TEST_F(BgaTest, AddingToASelfExtractingArchiveKeepsItsProgram)
{
    for (const bga::Method method : {bga::Method::Gzip, bga::Method::Bzip2}) {
        const bool bzip2 = method == bga::Method::Bzip2;
        SCOPED_TRACE(bzip2 ? "BZA" : "GZA");
        const std::string program = "MZ" + NoiseBytes(50000, 8);
        const std::string members = RawArchive({{"", "a.txt", "first"}, {"doc\\", "b.txt", "second"}}, method);
        const fs::path exe = dir / (bzip2 ? "setup-b.exe" : "setup-g.exe");
        WriteFile(exe, program + members);
        EXPECT_EQ(check(exe, 0), bzip2 ? 2 : 1);
        EXPECT_EQ(check(exe, 1), bzip2 ? 2 : 1);
        EXPECT_EQ(ListNames(module, exe), (std::vector<std::string>{"a.txt", "doc/b.txt"}));

        WriteFile(dir / "base/new.txt", "added");
        ASSERT_EQ(add(exe, dir / "base", {"new.txt"}, bzip2 ? "a -n- -a -r -m2 -l9 " : "a -n- -a -r -m1 -l9 "),
                  ARCHIVER_OK);
        const std::string image = ReadFile(exe);
        EXPECT_EQ(image.substr(0, program.size() + members.size()), program + members);
        EXPECT_EQ(ListNames(module, exe), (std::vector<std::string>{"a.txt", "doc/b.txt", "new.txt"}));
        fs::remove_all(dir / "x");
        ASSERT_EQ(extract(exe, dir / "x"), ARCHIVER_OK);
        EXPECT_EQ(ReadFile(dir / "x/new.txt"), "added");
        EXPECT_EQ(ReadFile(dir / "x/doc/b.txt"), "second");

        // j: the members after the program, as a plain archive named by method.
        fs::create_directories(dir / "plain");
        ASSERT_EQ(run("j " + Quoted(exe) + " " + QuotedFolder(dir / "plain") + " "), ARCHIVER_OK);
        const fs::path plain = dir / "plain" / (bzip2 ? "setup-b.bza" : "setup-g.gza");
        EXPECT_EQ(ReadFile(plain), image.substr(program.size()));
        EXPECT_EQ(check(plain), bzip2 ? 2 : 1);
    }
    // j needs a program in front, and writes nothing without one.
    WriteFile(dir / "p.gza", RawArchive({{"", "a.txt", "a"}}));
    fs::create_directories(dir / "none");
    EXPECT_EQ(run("j " + Quoted(dir / "p.gza") + " " + QuotedFolder(dir / "none") + " "), ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_TRUE(fs::is_empty(dir / "none"));
}

// A Windows program of one section (0x200..0x300) holding `inside` at its
// start; what follows it is appended data.
std::string Program(const std::string &inside)
{
    std::string image(0x300, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    image[0x3C] = 0x40;
    image.replace(0x40, 4, std::string("PE\0\0", 4));
    image[0x40 + 6] = 1;            // one section, no optional header
    image[0x40 + 24 + 16 + 1] = 1;  // its data: 0x100 bytes
    image[0x40 + 24 + 20 + 1] = 2;  // at 0x200
    image.replace(0x200, inside.size(), inside);
    return image;
}

// The members of a program are looked for where it ends: a member inside
// the program's own data (a stub may well hold one) is not the archive.
TEST_F(BgaTest, MembersAreFoundWhereTheProgramEnds)
{
    const std::string decoy = RawArchive({{"", "decoy.txt", "x"}});
    ASSERT_LE(decoy.size(), 0x100u);
    const std::string members = RawArchive({{"", "a.txt", "first"}, {"doc\\", "b.txt", "second"}});
    WriteFile(dir / "p.exe", Program(decoy) + members);
    EXPECT_EQ(ListNames(module, dir / "p.exe"), (std::vector<std::string>{"a.txt", "doc/b.txt"}));
    fs::create_directories(dir / "plain");
    ASSERT_EQ(run("j " + Quoted(dir / "p.exe") + " " + QuotedFolder(dir / "plain") + " "), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "plain/p.gza"), members);
}

// s puts the extractor stub that lies beside the module in front of the
// archive's members. The module reads the program as the archive, and j
// takes the members back out unchanged.
TEST_F(BgaTest, SelfExtractingProgramsBeginWithTheStub)
{
    const std::string stub = ReadFile(fs::path(ZB_BGA32_MODULE).parent_path() / "zelkobar-sfx.exe");
    ASSERT_GT(stub.size(), 1024u) << "the stub is built beside the module";
    WriteFile(dir / "base/readme.txt", "hello");
    WriteFile(dir / "base/日本語/表.txt", "第一行\n");
    WriteFile(dir / "base/big.bin", NoiseBytes(3 << 20, 9));
    fs::create_directories(dir / "base/empty");
    for (const char *kind : {"gza", "bza"}) {
        SCOPED_TRACE(kind);
        const bool bzip2 = kind == std::string("bza");
        // As the program asks for it: the archive made under a temporary
        // name in the destination, then s with that folder.
        const fs::path dest = dir / kind;
        const fs::path archive = dest / (std::string("setup.sfx$.") + kind);
        fs::create_directories(dest);
        ASSERT_EQ(add(archive, dir / "base", {"*"}, bzip2 ? "a -n- -a -r -m2 -l9 " : "a -n- -a -r -m1 -l9 "),
                  ARCHIVER_OK);
        ASSERT_EQ(run("s " + Quoted(archive) + " " + QuotedFolder(dest) + " "), ARCHIVER_OK);
        const fs::path exe = dest / "setup.sfx$.exe";
        const std::string image = ReadFile(archive);
        EXPECT_EQ(ReadFile(exe), stub + image);
        EXPECT_EQ(check(exe, 1), bzip2 ? 2 : 1);
        EXPECT_EQ(ListNames(module, exe), ListNames(module, archive));
        ASSERT_EQ(extract(exe, dest / "out"), ARCHIVER_OK);
        EXPECT_EQ(Snapshot(dest / "out"), Snapshot(dir / "base"));
        fs::create_directories(dest / "back");
        ASSERT_EQ(run("j " + Quoted(exe) + " " + QuotedFolder(dest / "back") + " "), ARCHIVER_OK);
        EXPECT_EQ(ReadFile(dest / "back" / (std::string("setup.sfx$.") + kind)), image);

        // From a self-extracting archive, another program in front or ours:
        // its members behind our stub, named after the source.
        WriteFile(dest / "old.exe", "MZ" + NoiseBytes(70000, 10) + image);
        fs::create_directories(dest / "again");
        ASSERT_EQ(run("s " + Quoted(dest / "old.exe") + " " + QuotedFolder(dest / "again") + " "), ARCHIVER_OK);
        EXPECT_EQ(ReadFile(dest / "again/old.exe"), stub + image);
        ASSERT_EQ(run("s " + Quoted(exe) + " " + QuotedFolder(dest / "again") + " "), ARCHIVER_OK);
        EXPECT_EQ(ReadFile(dest / "again/setup.sfx$.exe"), stub + image);
    }

    // Nothing that is no archive, and nothing when the user cancels.
    fs::create_directories(dir / "none");
    WriteFile(dir / "plain.txt", "not an archive");
    EXPECT_EQ(run("s " + Quoted(dir / "plain.txt") + " " + QuotedFolder(dir / "none") + " "),
              ARCHIVER_ERROR_NOT_ARC_FILE);
    ScriptedHost host;
    host.cancelAtProgress = 0;
    module.setHostCallbacks(host.table());
    EXPECT_EQ(run("s " + Quoted(dir / "gza/setup.sfx$.gza") + " " + QuotedFolder(dir / "none") + " "),
              ARCHIVER_ERROR_USER_CANCEL);
    EXPECT_TRUE(fs::is_empty(dir / "none"));

    // Without a stub beside the module there is no program to make.
    fs::create_directories(dir / "lone");
    fs::copy_file(ZB_BGA32_MODULE, dir / "lone/bga32.dll");
    ArchiverModule lone(ArchiverPrefix::Bga, QString::fromStdString((dir / "lone/bga32.dll").string()));
    ASSERT_TRUE(lone.load()) << lone.loadError().toStdString();
    EXPECT_EQ(lone.run(nullptr, QString::fromStdString("s " + Quoted(dir / "gza/setup.sfx$.gza") + " "
                                                       + QuotedFolder(dir / "none") + " ")),
              ARCHIVER_ERROR_NOT_SUPPORT);
    EXPECT_TRUE(fs::is_empty(dir / "none"));
}

TEST_F(BgaTest, DeletingKeepsTheOthersByteForByte)
{
    const std::string original = RawArchive({{"", "a.txt", "a"},
                                             {"dir\\", "", "", true},
                                             {"dir\\", "x.txt", "x"},
                                             {"dir\\sub\\", "y.txt", "y"},
                                             {"dirt\\", "z.txt", "z"},
                                             {"", "b.txt", "b"}});
    const std::vector<ImageMember> members = ImageMembers(original);
    const struct {
        const char *name;
        std::vector<std::string> entries;
        int32_t result;
        std::vector<size_t> kept;  // indexes into members; empty: the archive is gone
    } cases[] = {
        {"a folder and everything below it", {"dir\\*"}, ARCHIVER_OK, {0, 4, 5}},
        {"files by their paths", {"a.txt", "dir/sub/y.txt"}, ARCHIVER_OK, {1, 2, 4, 5}},
        {"nothing matches", {"no.txt"}, ARCHIVER_ERROR_NOT_FIND_FILE, {0, 1, 2, 3, 4, 5}},
        {"everything", {"*"}, ARCHIVER_OK, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = dir / "d.gza";
        WriteFile(archive, original);
        EXPECT_EQ(erase(archive, c.entries), c.result);
        if (c.kept.empty()) {
            EXPECT_FALSE(fs::exists(archive));
            continue;
        }
        std::string expected;
        for (size_t i : c.kept)
            expected += members[i].bytes;
        EXPECT_EQ(ReadFile(archive), expected);
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
}

TEST_F(BgaTest, RenamingOneMember)
{
    const std::string original = RawArchive({{"doc\\", "a.txt", "the text of a"},
                                             {"doc\\", "other.txt", "other"},
                                             {"img\\", "", "", true},
                                             {"", "top.txt", "top"}});
    const std::vector<ImageMember> members = ImageMembers(original);
    const struct {
        const char *name;
        const char *from;
        const char *to;
        int32_t result;
        size_t index;             // the member renamed
        const char *storedDir;    // its new names, CP932
        const char *storedFile;
    } cases[] = {
        {"within its folder", "doc/a.txt", "doc/b.txt", ARCHIVER_OK, 0, "doc\\", "b.txt"},
        {"to a Japanese name in a new folder", "doc/a.txt", "資料/一覧表.txt", ARCHIVER_OK, 0,
         "\x8E\x91\x97\xBF\\", "\x88\xEA\x97\x97\x95\x5C.txt"},
        {"to the top", "doc/a.txt", "a.txt", ARCHIVER_OK, 0, "", "a.txt"},
        {"a folder's own header", "img/", "pictures/", ARCHIVER_OK, 2, "pictures\\", ""},
        {"a missing name", "doc/none.txt", "doc/b.txt", ARCHIVER_ERROR_NOT_FIND_FILE, 0, nullptr, nullptr},
        {"onto another member", "doc/a.txt", "top.txt", ARCHIVER_ERROR_ALREADY_EXIST, 0, nullptr, nullptr},
        {"out of the archive's tree", "doc/a.txt", "../up.txt", ARCHIVER_ERROR_UNSAFE_PATH, 0, nullptr, nullptr},
        {"below another member's file", "doc/a.txt", "top.txt/a.txt", ARCHIVER_ERROR_ALREADY_EXIST, 0, nullptr,
         nullptr},
        {"onto a folder of other members", "top.txt", "doc", ARCHIVER_ERROR_ALREADY_EXIST, 0, nullptr, nullptr},
        // Names that would not list as they were given.
        {"with an empty folder", "doc/a.txt", "doc//b.txt", ARCHIVER_ERROR_UNSAFE_PATH, 0, nullptr, nullptr},
        {"with a \".\" folder", "doc/a.txt", "doc/./b.txt", ARCHIVER_ERROR_UNSAFE_PATH, 0, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = dir / "r.gza";
        WriteFile(archive, original);
        EXPECT_EQ(renameMember(archive, c.from, c.to), c.result);
        if (c.result != ARCHIVER_OK) {
            EXPECT_EQ(ReadFile(archive), original);
            continue;
        }
        const std::vector<ImageMember> after = ImageMembers(ReadFile(archive));
        ASSERT_EQ(after.size(), members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            if (i != c.index) {
                EXPECT_EQ(after[i].bytes, members[i].bytes) << i;
                continue;
            }
            EXPECT_EQ(after[i].member.header.dirName, c.storedDir);
            EXPECT_EQ(after[i].member.header.fileName, c.storedFile);
            EXPECT_EQ(after[i].data, members[i].data);
        }
        const std::vector<std::string> names = ListNames(module, archive);
        std::string listedName = c.to;
        EXPECT_NE(std::find(names.begin(), names.end(), listedName), names.end());
    }
}

}  // namespace
}  // namespace zb::test::modules
