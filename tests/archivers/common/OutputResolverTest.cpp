/*
 * Checks how OutputResolver turns archive entry names into paths under a destination folder and
 * writes them there. Table tests cover the pure name checks: Relative under both layouts, the
 * NUL-byte refusals and LinkTargetStaysInside. ResolverOnDisk then drives the order the resolver
 * expects: open the destination, place each entry, create and commit files or make folders, record
 * links, and finish, which makes the recorded links. The refused() and relocated() counters, file
 * modes and times, and existing links in the destination are checked along the way.
 */
#include "common/OutputResolver.h"

#include "TestFolder.h"

#include <archiver_api.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::arc {
namespace {

namespace fs = std::filesystem;
using Status = OutputResolver::Status;

// One entry name with its expected Relative result under each layout; nullopt means the name is
// refused.
struct RelativeCase {
    const char *entry;
    std::optional<std::string> keep;
    std::optional<std::string> flat;
};

TEST(OutputResolver, RelativeTable)
{
    // Leading slashes and a "C:" drive prefix are dropped, "." components vanish, and any ".."
    // component refuses the whole name. "..x" and "y.." are ordinary names.
    const RelativeCase cases[] = {
        {"a.txt", "a.txt", "a.txt"},
        {"dir/sub/a.txt", "dir/sub/a.txt", "a.txt"},
        {"/etc/passwd", "etc/passwd", "passwd"},
        {"//abs//x", "abs/x", "x"},
        {"C:\\x.txt", "\\x.txt", "\\x.txt"},  // the drive goes; "\" is a name character
        {"C:/win/x.txt", "win/x.txt", "x.txt"},
        {"./a/./b", "a/b", "b"},
        {"../evil", std::nullopt, std::nullopt},
        {"a/../b", std::nullopt, std::nullopt},
        {"a/..", std::nullopt, std::nullopt},
        {"..x/y..", "..x/y..", "y.."},
        {"./", "", ""},
        {"", "", ""},
    };
    for (const RelativeCase &c : cases) {
        EXPECT_EQ(OutputResolver::Relative(c.entry, Layout::KeepFolders), c.keep) << c.entry;
        EXPECT_EQ(OutputResolver::Relative(c.entry, Layout::Flatten), c.flat) << c.entry;
    }
}

// Names read from a header may hold NUL bytes; the system cuts a name there,
// so "..\0" would reach the disk as "..". Such names are refused whole.
TEST(OutputResolver, NamesWithANulByteAreRefused)
{
    using namespace std::string_literals;
    for (const std::string entry : {"..\0/x"s, "a/..\0/..\0/x"s, "x\0y"s, "/abs/..\0/x"s, "dir/\0"s}) {
        SCOPED_TRACE(testing::PrintToString(entry));
        EXPECT_EQ(OutputResolver::Relative(entry, Layout::KeepFolders), std::nullopt);
        EXPECT_EQ(OutputResolver::Relative(entry, Layout::Flatten), std::nullopt);
        // RuleFor and UnfitNewName must agree with Relative, so a NUL name is turned down
        // whichever check meets it.
        EXPECT_EQ(OutputResolver::RuleFor(entry), OutputResolver::NameRule::Refused);
        EXPECT_TRUE(UnfitNewName(entry));
    }
    // A target cut at its NUL would read as "..", so such targets are refused as well.
    for (const std::string target : {"..\0"s, "../..\0"s, "a\0b"s})
        EXPECT_FALSE(OutputResolver::LinkTargetStaysInside("dir/l", target)) << testing::PrintToString(target);
}

TEST(OutputResolver, LinkTargetTable)
{
    // A target is resolved from the link's own folder. "dir/l" -> "../a.txt" climbs from dir to
    // the destination root and stays inside, while "l" -> "../a.txt" leaves it. Absolute and empty
    // targets are refused.
    const struct {
        const char *link;
        const char *target;
        bool inside;
    } cases[] = {
        {"l", "a.txt", true},
        {"l", "dir/a.txt", true},
        {"l", ".", true},
        {"dir/l", "../a.txt", true},
        {"dir/sub/l", "../../a.txt", true},
        {"l", "../a.txt", false},
        {"dir/l", "../../a.txt", false},
        {"l", "/etc/passwd", false},
        {"l", "/tmp", false},
        {"l", "", false},
        {"l", "x/../../y", false},
        {"dir/l", "x/../y", false},  // a climb after a name that may itself be a link
    };
    for (const auto &c : cases)
        EXPECT_EQ(OutputResolver::LinkTargetStaysInside(c.link, c.target), c.inside) << c.link << " -> " << c.target;
}

class ResolverOnDisk : public ::testing::Test {
protected:
    // Runs one file through place, createFile, write and commit. A place status other than Ok
    // becomes ARCHIVER_ERROR_UNSAFE_PATH here in the helper. The resolver itself still counts the
    // refusal.
    int32_t writeFile(OutputResolver &resolver, const std::string &entry, const std::string &content,
                      mode_t mode = 0644)
    {
        const OutputResolver::Target target = resolver.place(entry);
        if (target.status != Status::Ok)
            return ARCHIVER_ERROR_UNSAFE_PATH;
        std::unique_ptr<OutputFile> file;
        if (const int32_t r = resolver.createFile(target, &file); r != ARCHIVER_OK)
            return r;
        EXPECT_TRUE(file->write(content.data(), content.size()));
        return file->commit(mode, 1600000000);
    }

    test::TestFolder root;
};

TEST_F(ResolverOnDisk, FilesLandInsideWithTheirFolders)
{
    const std::string dest = root / "out";
    // The destination is given with a trailing "/", which open accepts.
    OutputResolver resolver(dest + "/", Layout::KeepFolders);
    ASSERT_EQ(resolver.open(), ARCHIVER_OK);  // made when missing
    EXPECT_EQ(writeFile(resolver, "/abs/a.txt", "A"), ARCHIVER_OK);
    EXPECT_EQ(writeFile(resolver, "d/e/f.txt", "F"), ARCHIVER_OK);
    EXPECT_EQ(writeFile(resolver, "../escape.txt", "X"), ARCHIVER_ERROR_UNSAFE_PATH);
    EXPECT_EQ(writeFile(resolver, "a/../b.txt", "X"), ARCHIVER_ERROR_UNSAFE_PATH);
    EXPECT_EQ(resolver.finish(), ARCHIVER_OK);
    // The two names holding ".." are refused; only the absolute name counts as relocated.
    EXPECT_EQ(resolver.refused(), 2);
    EXPECT_EQ(resolver.relocated(), 1);  // "/abs/a.txt": made relative, and counted
    EXPECT_EQ(test::ReadAll(dest + "/abs/a.txt"), "A");
    EXPECT_EQ(test::ReadAll(dest + "/d/e/f.txt"), "F");
    // Nothing reached the test folder above the destination.
    EXPECT_FALSE(fs::exists(root / "escape.txt"));
    EXPECT_FALSE(fs::exists(root / "b.txt"));
    struct stat st {};
    ASSERT_EQ(stat((dest + "/d/e/f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1600000000);
}

TEST_F(ResolverOnDisk, FlattenKeepsOnlyTheLastComponent)
{
    OutputResolver resolver(root / "flat", Layout::Flatten);
    ASSERT_EQ(resolver.open(), ARCHIVER_OK);
    EXPECT_EQ(resolver.makeFolder(resolver.place("deep/dir/", true), 0755, 0), ARCHIVER_OK);
    EXPECT_EQ(writeFile(resolver, "deep/dir/x.txt", "X"), ARCHIVER_OK);
    EXPECT_EQ(resolver.finish(), ARCHIVER_OK);
    EXPECT_EQ(test::ReadAll(root / "flat/x.txt"), "X");
    EXPECT_FALSE(fs::exists(root / "flat/deep"));
}

TEST_F(ResolverOnDisk, ALinkPointingOutsideNeverCarriesAFile)
{
    // An archive that stores "evil -> <outside>" and then "evil/file".
    const std::string outside = root / "outside";
    fs::create_directories(outside);
    OutputResolver resolver(root / "out", Layout::KeepFolders);
    ASSERT_EQ(resolver.open(), ARCHIVER_OK);
    // addLink only records the link. Its target is judged at finish, after "evil/file" has made
    // "evil" a real folder, so the file stays inside and the link is refused rather than set in
    // the folder's place.
    resolver.addLink(resolver.place("evil"), outside, 0, false);
    EXPECT_EQ(writeFile(resolver, "evil/file", "X"), ARCHIVER_OK);  // a real folder "evil" is made
    EXPECT_EQ(resolver.finish(), ARCHIVER_ERROR_UNSAFE_PATH);        // the link is refused
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::is_symlink(root / "out/evil"));

    // A link already in the destination is never written through either.
    fs::create_directory_symlink(outside, root / "out/pre");
    OutputResolver again(root / "out", Layout::KeepFolders);
    ASSERT_EQ(again.open(), ARCHIVER_OK);
    EXPECT_EQ(writeFile(again, "pre/file", "X"), ARCHIVER_ERROR_UNSAFE_PATH);
    EXPECT_EQ(again.makeFolder(again.place("pre/sub/", true), 0755, 0), ARCHIVER_ERROR_UNSAFE_PATH);
    EXPECT_EQ(again.refused(), 2);
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(ResolverOnDisk, LinksInsideAreMadeAfterTheFiles)
{
    OutputResolver resolver(root / "out", Layout::KeepFolders);
    ASSERT_EQ(resolver.open(), ARCHIVER_OK);
    // "dir/up" -> "../a.txt" points at out/a.txt, inside. It is made even though a.txt is written
    // later, because links come at finish. The absolute "abs" link is refused, so finish reports
    // UNSAFE_PATH while the good link still exists.
    resolver.addLink(resolver.place("dir/up"), "../a.txt", 0, false);
    resolver.addLink(resolver.place("abs"), "/etc/passwd", 0, false);
    EXPECT_EQ(writeFile(resolver, "a.txt", "A"), ARCHIVER_OK);
    EXPECT_EQ(resolver.finish(), ARCHIVER_ERROR_UNSAFE_PATH);
    EXPECT_EQ(fs::read_symlink(root / "out/dir/up"), "../a.txt");
    EXPECT_EQ(test::ReadAll(root / "out/dir/up"), "A");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "out/abs")));
}

TEST_F(ResolverOnDisk, AnExistingLinkIsReplacedNotFollowed)
{
    const std::string victim = root.write("victim.txt", "keep me");
    fs::create_directories(root / "out");
    // The destination's a.txt is a link to a file outside it. exists() sees it, and the write
    // replaces the link itself, so the victim keeps its content.
    fs::create_symlink(victim, root / "out/a.txt");
    OutputResolver resolver(root / "out", Layout::KeepFolders);
    ASSERT_EQ(resolver.open(), ARCHIVER_OK);
    EXPECT_TRUE(resolver.exists(resolver.place("a.txt")));
    EXPECT_EQ(writeFile(resolver, "a.txt", "new"), ARCHIVER_OK);
    EXPECT_EQ(test::ReadAll(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(root / "out/a.txt"));
    EXPECT_EQ(test::ReadAll(root / "out/a.txt"), "new");
}

TEST_F(ResolverOnDisk, AnUnfinishedFileLeavesNothing)
{
    OutputResolver resolver(root / "out", Layout::KeepFolders);
    ASSERT_EQ(resolver.open(), ARCHIVER_OK);
    {
        std::unique_ptr<OutputFile> file;
        ASSERT_EQ(resolver.createFile(resolver.place("part.bin"), &file), ARCHIVER_OK);
        ASSERT_TRUE(file->write("half", 4));
    }  // dropped without a commit
    EXPECT_TRUE(fs::is_empty(root / "out"));
}

TEST_F(ResolverOnDisk, ModesLoseSpecialBitsAndRespectTheUmask)
{
    // With umask 022, 06777 loses setuid and setgid and ends as 0755, and 0444 stays 0444. The
    // folder's 01777 loses the sticky bit and ends as 0755, and its mtime is read only after
    // finish.
    const mode_t old = umask(022);
    OutputResolver resolver(root / "out", Layout::KeepFolders);
    ASSERT_EQ(resolver.open(), ARCHIVER_OK);
    EXPECT_EQ(writeFile(resolver, "suid", "x", 06777), ARCHIVER_OK);
    EXPECT_EQ(writeFile(resolver, "ro", "x", 0444), ARCHIVER_OK);
    EXPECT_EQ(resolver.makeFolder(resolver.place("d/", true), 01777, 1500000000), ARCHIVER_OK);
    EXPECT_EQ(resolver.finish(), ARCHIVER_OK);
    // The umask is restored before the ASSERTs below, which could return early and leave it
    // changed.
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat((root / "out/suid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(stat((root / "out/ro").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    ASSERT_EQ(stat((root / "out/d").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_mtime, 1500000000);
}

TEST_F(ResolverOnDisk, AnUnwritableDestinationIsReported)
{
    // Root bypasses permission bits, so the failure would not show.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    fs::create_directories(root / "ro");
    // The folder is left with owner read and execute only. Opening it as the destination gives
    // CANNOT_WRITE, and creating a new folder inside it gives MAKE_DIRECTORY.
    fs::permissions(root / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(OutputResolver(root / "ro", Layout::KeepFolders).open(), ARCHIVER_ERROR_CANNOT_WRITE);
    EXPECT_EQ(OutputResolver(root / "ro/new", Layout::KeepFolders).open(), ARCHIVER_ERROR_MAKE_DIRECTORY);
    // Owner rights are given back so later handling of the folder is not blocked. This line is
    // reached even if an EXPECT above failed.
    fs::permissions(root / "ro", fs::perms::owner_all);
}

TEST_F(ResolverOnDisk, AFileInThePlaceOfTheDestinationIsReported)
{
    root.write("file", "x");
    // A regular file stands where a parent folder of the destination is needed.
    EXPECT_EQ(OutputResolver(root / "file/sub", Layout::KeepFolders).open(), ARCHIVER_ERROR_MAKE_DIRECTORY);
}

}  // namespace
}  // namespace zb::arc
