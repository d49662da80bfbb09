/*
 * Checks AtomicFile, which opens a temporary file beside the target, takes writes through fd() and
 * puts the result in place only at commit(). A committed file keeps the permissions of the file it
 * replaces, and a new one gets the umask. Without a commit, or after discard(), the target is
 * unchanged and no temporary file is left behind. A target reached through a symbolic link is
 * handled in the folder of the file the link leads to. RemoveArchive is checked against the same
 * link and read-only cases.
 */
#include "common/AtomicFile.h"

#include "TestFolder.h"

#include <archiver_api.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::arc {
namespace {

namespace fs = std::filesystem;

// A failed ASSERT_EQ returns from Put only, so a short write is reported but the calling test goes
// on.
void Put(const AtomicFile &file, const std::string &text)
{
    ASSERT_EQ(write(file.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(AtomicFile, CommitReplacesAndKeepsThePermissions)
{
    test::TestFolder folder;
    const std::string target = folder.write("a.tgz", "old");
    // A mode other than the usual default shows whether commit carries the old file's permissions
    // over to the new one.
    chmod(target.c_str(), 0640);
    AtomicFile file(target);
    ASSERT_EQ(file.open(), ARCHIVER_OK);
    Put(file, "new");
    EXPECT_EQ(test::ReadAll(target), "old");  // untouched until the commit
    EXPECT_EQ(fs::path(file.temporaryPath()).parent_path(), fs::path(folder.path()));
    ASSERT_EQ(file.commit(), ARCHIVER_OK);
    EXPECT_EQ(test::ReadAll(target), "new");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Only the target is left, so commit consumed the temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, WithoutACommitNothingChanges)
{
    test::TestFolder folder;
    const std::string existing = folder.write("a.tar", "old");
    {
        AtomicFile file(existing);
        ASSERT_EQ(file.open(), ARCHIVER_OK);
        Put(file, "half");
    }
    {
        AtomicFile file(folder / "new.tar");
        ASSERT_EQ(file.open(), ARCHIVER_OK);
        Put(file, "half");
        file.discard();
        // After discard there is nothing left to put in place, so the commit fails.
        EXPECT_EQ(file.commit(), ARCHIVER_ERROR_CANNOT_WRITE);
    }
    EXPECT_EQ(test::ReadAll(existing), "old");
    EXPECT_FALSE(fs::exists(folder / "new.tar"));
    // Neither the file dropped uncommitted at the end of its scope nor the discarded one left
    // anything in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFile, ANewFileGetsTheUmask)
{
    test::TestFolder folder;
    // Umask 027 clears group write and every bit for others, so the new file is expected with
    // 0640.
    const mode_t old = umask(027);
    AtomicFile file(folder / "n.tar");
    ASSERT_EQ(file.open(), ARCHIVER_OK);
    ASSERT_EQ(file.commit(), ARCHIVER_OK);
    umask(old);
    struct stat st {};
    ASSERT_EQ(stat((folder / "n.tar").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(AtomicFile, ImpossibleTargetsFailToOpen)
{
    test::TestFolder folder;
    fs::create_directories(folder / "dir");
    // The cases are a missing parent folder, a folder, a folder with a trailing slash, and an
    // empty name.
    for (const std::string &target : {folder / "missing/a.tar", folder / "dir", folder / "dir/", std::string()})
        EXPECT_EQ(AtomicFile(target).open(), ARCHIVER_ERROR_CANNOT_WRITE) << target;
}

// An archive reached through a symbolic link is the file the link leads to:
// that file changes (or goes, when nothing is left), the link stays.
TEST(AtomicFile, ALinkToAnArchiveChangesTheArchive)
{
    test::TestFolder folder;
    fs::create_directories(folder / "real");
    const std::string real = folder.write("real/a.lzh", "old");
    const std::string link = folder / "a.lzh";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    AtomicFile file(link);
    ASSERT_EQ(file.open(), ARCHIVER_OK);
    // The temporary file sits beside the real file, not beside the link.
    EXPECT_EQ(fs::path(file.temporaryPath()).parent_path(), fs::path(folder / "real"));
    Put(file, "new");
    ASSERT_EQ(file.commit(), ARCHIVER_OK);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadAll(real), "new");

    EXPECT_EQ(RemoveArchive(link), ARCHIVER_OK);
    EXPECT_FALSE(fs::exists(real));
    EXPECT_TRUE(fs::is_symlink(link));  // left dangling: the archive it stood for is gone

    // A dangling link is a name like any other: the new archive takes its place.
    AtomicFile fresh(link);
    ASSERT_EQ(fresh.open(), ARCHIVER_OK);
    Put(fresh, "fresh");
    ASSERT_EQ(fresh.commit(), ARCHIVER_OK);
    EXPECT_EQ(test::ReadAll(link), "fresh");
}

TEST(AtomicFile, AReadOnlyArchiveStaysAsItIs)
{
    // Root ignores the file's mode bits, so the refusal checked below could not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    test::TestFolder folder;
    const std::string target = folder.write("a.gza", "old");
    chmod(target.c_str(), 0444);
    EXPECT_EQ(AtomicFile(target).open(), ARCHIVER_ERROR_CANNOT_WRITE);
    EXPECT_EQ(RemoveArchive(target), ARCHIVER_ERROR_CANNOT_WRITE);
    EXPECT_EQ(test::ReadAll(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zb::arc
