// Changing archives: adding and updating (a, u), deleting, renaming, adding
// to a self-extracting file, and the self-extracting command we do not have.
// Every member a command does not touch keeps its bytes.

#include "UnlhaFixture.h"

#include <set>
#include <sys/stat.h>

namespace zb::test::modules {
namespace {

// Converts seconds since the Unix epoch to the filesystem clock through from_sys, so the tests can
// give files exact whole-second times.
void SetTime(const fs::path &path, int64_t unixTime)
{
    fs::last_write_time(path, fs::file_time_type::clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(unixTime))));
}

// SetUp builds the archive from dir/in through the module and records each member's bytes in
// before. After an edit, a test calls ExpectOthersKept with the members it expected to change.
class UnlhaEdit : public UnlhaTest {
protected:
    // An archive of five members (one a folder) made by the module.
    void SetUp() override
    {
        // The base SetUp runs first, because it provides dir.
        UnlhaTest::SetUp();
        // Each file holds 2000 copies of its first character followed by its own name. For
        // example, doc/b.txt holds 2000 'd' then "doc/b.txt", 2009 bytes in all.
        for (const char *name : {"a.txt", "doc/b.txt", "doc/img/c.png", "d.txt"})
            WriteFile(dir / "in" / name, std::string(2000, name[0]) + name);
        // Every input gets time 1600000000, so the update test later knows exactly which files are
        // older, equal or newer than their members.
        for (const char *name : {"a.txt", "doc/b.txt", "doc/img/c.png", "d.txt"})
            SetTime(dir / "in" / name, 1600000000);
        // Adding "*" also stores the folders doc and doc/img as entries, so the listing has six
        // entries: four files and two folders.
        ASSERT_EQ(add(archive, dir / "in", {"*"}), ARCHIVER_OK);
        ASSERT_EQ(ListNames(module, archive),
                  (std::vector<std::string>{"a.txt", "d.txt", "doc/", "doc/b.txt", "doc/img/", "doc/img/c.png"}));
        before = MemberBytes(archive);
    }

    // The members other than `changed` (raw paths) kept their bytes.
    void ExpectOthersKept(const std::set<std::string> &changed)
    {
        const std::map<std::string, std::string> after = MemberBytes(archive);
        // Keys are raw member paths. Folders appear without the trailing slash the listing shows,
        // as "doc/img" in the delete test. Each key outside changed must still exist and keep
        // identical bytes.
        for (const auto &[path, bytes] : before) {
            if (changed.count(path))
                continue;
            ASSERT_TRUE(after.count(path)) << path;
            EXPECT_TRUE(after.at(path) == bytes) << path;
        }
    }

    const fs::path archive = dir / "e.lzh";
    // Filled in by SetUp. Tests refresh it between steps so that later comparisons start from the
    // current state.
    std::map<std::string, std::string> before;
};

TEST_F(UnlhaEdit, DeleteKeepsTheOthersByteForByte)
{
    // The backslash pattern "doc\\img\\*" matches the folder entry and its contents, so doc/img,
    // doc/img/c.png and a.txt go.
    ASSERT_EQ(erase(archive, {"doc\\img\\*", "a.txt"}), ARCHIVER_OK);
    EXPECT_EQ(ListNames(module, archive), (std::vector<std::string>{"d.txt", "doc/", "doc/b.txt"}));
    ExpectOthersKept({"a.txt", "doc/img", "doc/img/c.png"});
    // Nothing matching changes nothing.
    const std::string image = ReadFile(archive);
    // When no member matches, the result is NOT_FIND_FILE and the archive keeps identical bytes.
    EXPECT_EQ(erase(archive, {"nothing.txt"}), ARCHIVER_ERROR_NOT_FIND_FILE);
    EXPECT_EQ(ReadFile(archive), image);
    // Deleting the last members removes the archive.
    ASSERT_EQ(erase(archive, {"*"}), ARCHIVER_OK);
    EXPECT_FALSE(fs::exists(archive));
    // Once the last members are deleted, no temporary file may remain anywhere in the test folder.
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

// An archive reached through a symbolic link: the archive changes, the link
// stays a link.
TEST_F(UnlhaEdit, ChangesThroughALinkChangeTheArchive)
{
    const fs::path link = dir / "link.lzh";
    fs::create_symlink(archive, link);
    WriteFile(dir / "more" / "new.txt", "new");
    ASSERT_EQ(add(link, dir / "more", {"new.txt"}), ARCHIVER_OK);
    ASSERT_EQ(renameMember(link, "d.txt", "e.txt"), ARCHIVER_OK);
    ASSERT_EQ(erase(link, {"a.txt"}), ARCHIVER_OK);
    EXPECT_TRUE(fs::is_symlink(link));
    // The renamed member keeps d.txt's place in the order, the added member comes last, and a.txt
    // is gone.
    EXPECT_EQ(ListNames(module, archive),
              (std::vector<std::string>{"e.txt", "doc/", "doc/b.txt", "doc/img/", "doc/img/c.png", "new.txt"}));
    // Deleting every member through the link removes the archive the link points to.
    ASSERT_EQ(erase(link, {"*"}), ARCHIVER_OK);
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST_F(UnlhaEdit, RenameRewritesOneHeader)
{
    ASSERT_EQ(renameMember(archive, "doc/b.txt", "doc/名前.txt"), ARCHIVER_OK);
    EXPECT_EQ(ListNames(module, archive),
              (std::vector<std::string>{"a.txt", "d.txt", "doc/", "doc/名前.txt", "doc/img/", "doc/img/c.png"}));
    ExpectOthersKept({"doc/b.txt"});
    const std::vector<ImageMember> members = ImageMembers(ReadFile(archive));
    // The saved member bytes, with one zero byte appended, are parsed as an image of their own so
    // that the old data section can be compared.
    const std::vector<ImageMember> old = ImageMembers(before.at("doc/b.txt") + std::string(1, '\0'));
    // The fourth member is the renamed one. Its header stores the name as these bytes, not as the
    // UTF-8 passed in, while the listing and extraction give back the UTF-8 name.
    EXPECT_EQ(members[3].header.path, "doc/\x96\xBC\x91\x4F.txt");
    // A rename leaves the member's data section unchanged.
    EXPECT_TRUE(members[3].data == old[0].data);
    ASSERT_EQ(extract(archive, dir / "out", kUseA), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out" / "doc" / "名前.txt"), std::string(2000, 'd') + "doc/b.txt");

    // A folder entry, and a name beginning with "-".
    ASSERT_EQ(renameMember(archive, "doc/img", "pictures"), ARCHIVER_OK);
    ASSERT_EQ(renameMember(archive, "a.txt", "-a.txt"), ARCHIVER_OK);
    // A name starting with "-" must work both as a new name and as the name of the member to
    // rename.
    ASSERT_EQ(renameMember(archive, "-a.txt", "a2.txt"), ARCHIVER_OK);
    EXPECT_EQ(ListNames(module, archive),
              (std::vector<std::string>{"a2.txt", "d.txt", "doc/", "doc/名前.txt", "pictures/", "doc/img/c.png"}));

    const std::string image = ReadFile(archive);
    // The file's status is captured before the failed renames, to show below that none of them
    // replaced or touched the file.
    const struct stat st0 = [&] {
        struct stat st {};
        stat(archive.c_str(), &st);
        return st;
    }();
    const struct {
        const char *from;
        const char *to;
        int32_t result;
    } failures[] = {
        {"missing.txt", "x.txt", ARCHIVER_ERROR_NOT_FIND_FILE},
        {"d.txt", "a2.txt", ARCHIVER_ERROR_ALREADY_EXIST},
        {"d.txt", "../up.txt", ARCHIVER_ERROR_UNSAFE_PATH},
        {"d.txt", "/abs.txt", ARCHIVER_ERROR_UNSAFE_PATH},
        {"d.txt", "한국어.txt", ARCHIVER_ERROR_NOT_SUPPORT},
    };
    // Failure cases: an unknown member gives NOT_FIND_FILE, an existing name gives ALREADY_EXIST,
    // names that climb out or are absolute give UNSAFE_PATH, and the Korean name gives
    // NOT_SUPPORT.
    for (const auto &f : failures) {
        SCOPED_TRACE(f.to);
        EXPECT_EQ(renameMember(archive, f.from, f.to), f.result);
    }
    EXPECT_EQ(ReadFile(archive), image);
    struct stat st {};
    stat(archive.c_str(), &st);
    // The same inode and the same modification time show that the file was neither rewritten with
    // equal bytes nor replaced by a new file.
    EXPECT_EQ(st.st_mtim.tv_nsec, st0.st_mtim.tv_nsec);
    EXPECT_EQ(st.st_ino, st0.st_ino);
}

TEST_F(UnlhaEdit, RenameInOldHeaderLevels)
{
    // Level 0 and 1 headers keep their level; lhasa reads the new names.
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        const fs::path old = dir / ("level" + std::to_string(level) + ".lzh");
        WriteFile(old, RawArchive({RawMember("x/one.txt", "one", "-lh5-", static_cast<uint8_t>(level)),
                                   RawMember("two.txt", "two", "-lh0-", static_cast<uint8_t>(level))}));
        // Raw bytes of the member the rename must not touch.
        const std::string oldTwo = MemberBytes(old).at("two.txt");
        ASSERT_EQ(renameMember(old, "x/one.txt", "y/uno.txt"), ARCHIVER_OK);
        EXPECT_EQ(ListNames(module, old), (std::vector<std::string>{"y/uno.txt", "two.txt"}));
        const std::vector<ImageMember> members = ImageMembers(ReadFile(old));
        // The renamed header keeps its level, 0 or 1, rather than being written at another level.
        EXPECT_EQ(members[0].header.level, level);
        EXPECT_TRUE(members[1].bytes == oldTwo);
        // The lhasa cross-check runs only when RequireTool returns true.
        if (RequireTool("lhasa")) {
            std::string out;
            EXPECT_EQ(Shell("lhasa t " + ShellQuote(old.string()), dir.path(), &out), 0) << out;
            EXPECT_NE(out.find("y/uno.txt"), std::string::npos) << out;
        }
    }
}

TEST_F(UnlhaEdit, AddReplacesAndUpdateOnlyWhenNewer)
{
    // a: a same-named member is replaced in place, a new one follows.
    WriteFile(dir / "in" / "d.txt", "changed d");
    // The file is older than its member (1500000000 against 1600000000), yet "a" replaces the
    // member anyway.
    SetTime(dir / "in" / "d.txt", 1500000000);  // older than the member
    WriteFile(dir / "in" / "new.txt", "new");
    ASSERT_EQ(add(archive, dir / "in", {"d.txt", "new.txt"}, CreateSwitches("a", 4, false, false)), ARCHIVER_OK);
    // d.txt keeps its place in the order, and new.txt is added at the end.
    EXPECT_EQ(ListNames(module, archive), (std::vector<std::string>{"a.txt", "d.txt", "doc/", "doc/b.txt", "doc/img/",
                                                                    "doc/img/c.png", "new.txt"}));
    ExpectOthersKept({"d.txt"});
    const std::vector<std::string> list = {"d.txt"};
    ASSERT_EQ(extract(archive, dir / "out1", kUseD, &list), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out1" / "d.txt"), "changed d");

    // u: an older or equally old file keeps the member, a newer one replaces it.
    before = MemberBytes(archive);
    WriteFile(dir / "in" / "a.txt", "older a");
    SetTime(dir / "in" / "a.txt", 1500000000);
    WriteFile(dir / "in" / "doc" / "b.txt", "same time b");
    SetTime(dir / "in" / "doc" / "b.txt", 1600000000);
    WriteFile(dir / "in" / "doc" / "img" / "c.png", "newer c");
    SetTime(dir / "in" / "doc" / "img" / "c.png", 1700000000);
    // Against members dated 1600000000, a.txt is older, b.txt is equally old and c.png is newer.
    // The d.txt and new.txt members were made from the files now in dir/in, so updating with "*"
    // changes only c.png.
    ASSERT_EQ(add(archive, dir / "in", {"*"}, CreateSwitches("u", 2, false, true)), ARCHIVER_OK);
    ExpectOthersKept({"doc/img/c.png"});
    EXPECT_FALSE(MemberBytes(archive).at("doc/img/c.png") == before.at("doc/img/c.png"));
    ASSERT_EQ(extract(archive, dir / "out2", kUseA), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out2" / "a.txt"), std::string(2000, 'a') + "a.txt");
    EXPECT_EQ(ReadFile(dir / "out2" / "doc" / "b.txt"), std::string(2000, 'd') + "doc/b.txt");
    EXPECT_EQ(ReadFile(dir / "out2" / "doc" / "img" / "c.png"), "newer c");
}

TEST_F(UnlhaEdit, AddToASelfExtractingFileKeepsItsProgram)
{
    const fs::path source = kCorpus / "lzh" / "lha255e" / "sfx.exe";
    // A missing corpus file fails the test; it does not skip it.
    if (!fs::exists(source))
        FAIL() << "no corpus";
    const fs::path exe = dir / "sfx.exe";
    CopyWritable(source, exe);
    const std::string original = ReadFile(exe);
    const std::vector<std::string> names = ListNames(module, exe);
    const std::vector<ImageMember> old = ImageMembers(original);
    ASSERT_FALSE(old.empty());
    // The first header's offset is the length of the program before the members. The ASSERT on the
    // next line requires that such a program exists.
    const size_t stub = old[0].header.offset;
    ASSERT_GT(stub, 0u);

    ASSERT_EQ(add(exe, dir / "in", {"a.txt"}), ARCHIVER_OK);
    const std::string changed = ReadFile(exe);
    // The program bytes before the first member are unchanged.
    EXPECT_EQ(changed.substr(0, stub), original.substr(0, stub));
    const std::vector<ImageMember> now = ImageMembers(changed);
    // Exactly one member is added, and every old member keeps its bytes.
    ASSERT_EQ(now.size(), old.size() + 1);
    for (size_t i = 0; i < old.size(); ++i)
        EXPECT_TRUE(now[i].bytes == old[i].bytes);
    std::vector<std::string> expected = names;
    expected.push_back("a.txt");
    EXPECT_EQ(ListNames(module, exe), expected);
    EXPECT_NE(check(exe, 1), 0);
    ASSERT_EQ(extract(exe, dir / "out", kUseA), ARCHIVER_OK);
    EXPECT_EQ(ReadFile(dir / "out" / "a.txt"), std::string(2000, 'a') + "a.txt");
    if (RequireTool("lhasa")) {
        std::string out;
        EXPECT_EQ(Shell("lhasa t " + ShellQuote(exe.string()), dir.path(), &out), 0) << out;
    }
    // Adding to something that is no LZH archive changes nothing.
    WriteFile(dir / "other.bin", "not an archive at all");
    // A file that is not LZH is reported as NOT_ARC_FILE and keeps its content.
    EXPECT_EQ(add(dir / "other.bin", dir / "in", {"a.txt"}), ARCHIVER_ERROR_NOT_ARC_FILE);
    EXPECT_EQ(ReadFile(dir / "other.bin"), "not an archive at all");
}

// "s" puts the extractor stub that lies beside the module in front of the
// archive's members; "j" takes them back out unchanged.
TEST_F(UnlhaEdit, SelfExtractingProgramsBeginWithTheStub)
{
    const std::string image = ReadFile(archive);
    // The stub is read from beside the module at ZB_UNLHA32_MODULE. A size above 1024 bytes is
    // taken as proof that it is there.
    const std::string stub = ReadFile(fs::path(ZB_UNLHA32_MODULE).parent_path() / "zelkobar-sfx.exe");
    ASSERT_GT(stub.size(), 1024u) << "the stub is built beside the module";
    // Without -gr the program is named after the archive, giving e.exe. The second run names it
    // through -gr.
    ASSERT_EQ(run("s -x1 -a1 -jsz1 -gw4 " + Quoted(archive) + " " + QuotedFolder(dir.path()) + " "), ARCHIVER_OK);
    ASSERT_EQ(run("s -x1 -a1 -jsz1 -gw3 " + Quoted(archive) + " " + QuotedFolder(dir.path()) + " \"-gr自己解凍.exe\""),
              ARCHIVER_OK);
    for (const char *name : {"e.exe", "自己解凍.exe"}) {
        SCOPED_TRACE(name);
        const std::string exe = ReadFile(dir.path() / fs::u8path(name));
        // Each program must begin with the stub byte for byte.
        EXPECT_EQ(exe.substr(0, stub.size()), stub);
        ASSERT_EQ(run("j " + Quoted(dir / "back.lzh") + " " + Quoted(dir.path() / fs::u8path(name)) + " "), ARCHIVER_OK);
        // "j" must give back the original archive image exactly. back.lzh is then removed, so the
        // next round writes a fresh file.
        EXPECT_EQ(ReadFile(dir / "back.lzh"), image);
        fs::remove(dir / "back.lzh");
    }
    // A name that is not a plain file name is refused; the archive never changes.
    EXPECT_EQ(run("s " + Quoted(archive) + " " + QuotedFolder(dir.path()) + " \"-gr../x.exe\""), ARCHIVER_ERROR_COMMAND);
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x.exe"));
    EXPECT_EQ(ReadFile(archive), image);
}

}  // namespace
}  // namespace zb::test::modules
