/*
 * Checks ArchiveLock, the lock file kept beside an archive. Its path is ".<name>.zblock" in the
 * archive's folder, found through symbolic links. The tests cover acquire and release, held, and
 * the inode of the locked file. A missing folder means no lock and no error. The last test blocks
 * a second lock behind the first, detecting the wait through /proc/locks. After the first releases
 * and removes its file, the second must end up holding the file that is actually at the path.
 */
#include "common/ArchiveLock.h"

#include "TestFolder.h"

#include <archiver_api.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zb::arc {
namespace {

namespace fs = std::filesystem;

// Whether /proc/locks lists a request of this process waiting for a lock on
// the file with this inode.
bool WaitingOn(ino_t inode)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    // Blocked requests appear in /proc/locks with "->" as their second field, followed by kind,
    // ADVISORY, mode, the pid and "major:minor:inode". Other lines fail the arrow test and are
    // skipped.
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, arrow, kind, advisory, mode, file;
        long owner = 0;
        if (!(fields >> number >> arrow >> kind >> advisory >> mode >> owner >> file) || arrow != "->")
            continue;
        // The inode is the text after the last colon of the device field.
        const size_t colon = file.rfind(':');
        if (owner == getpid() && colon != std::string::npos
            && file.substr(colon + 1) == std::to_string(static_cast<unsigned long long>(inode)))
            return true;
    }
    return false;
}

TEST(ArchiveLock, IsAFileBesideTheArchiveRemovedAfter)
{
    test::TestFolder folder;
    const std::string archive = folder.write("data/a.lzh", "old");
    ArchiveLock lock(archive);
    // data/a.lzh gets its lock at data/.a.lzh.zblock.
    EXPECT_EQ(lock.path(), folder / "data/.a.lzh.zblock");
    ASSERT_EQ(lock.acquire(), ARCHIVER_OK);
    EXPECT_TRUE(lock.held());
    struct stat st {};
    ASSERT_EQ(stat(lock.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, lock.inode());
    lock.release();
    EXPECT_FALSE(lock.held());
    // Release deletes the lock file, and the archive's contents are untouched.
    EXPECT_FALSE(fs::exists(lock.path()));
    EXPECT_EQ(test::ReadAll(archive), "old");
}

TEST(ArchiveLock, ThroughALinkBesideTheFileItLeadsTo)
{
    test::TestFolder folder;
    const std::string archive = folder.write("real/a.zip", "zip");
    fs::create_directories(folder / "links");
    fs::create_symlink(archive, folder / "links/b.zip");
    ArchiveLock lock(folder / "links/b.zip");
    EXPECT_EQ(lock.path(), folder / "real/.a.zip.zblock");
}

TEST(ArchiveLock, NoFolderNoLock)
{
    test::TestFolder folder;
    ArchiveLock lock(folder / "missing/a.7z");
    // Acquiring succeeds but holds nothing, and the missing folder is not created.
    EXPECT_EQ(lock.acquire(), ARCHIVER_OK);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

// The second waits on the file the first removes as it lets go; it then
// holds the lock on the file in the folder, not on the removed one.
TEST(ArchiveLock, AWaiterTakesTheLockOnTheFileInTheFolder)
{
    test::TestFolder folder;
    const std::string archive = folder.write("a.gza", "bga");
    ArchiveLock first(archive);
    ASSERT_EQ(first.acquire(), ARCHIVER_OK);
    // The inode of the first lock file, which first.release() will delete.
    const ino_t removed = first.inode();
    ArchiveLock second(archive);
    std::atomic<bool> done{false};
    int32_t result = -1;
    std::thread waiter([&] {
        result = second.acquire();
        done = true;
    });
    bool waiting = false;
    // Polls every millisecond until the waiter finishes or /proc/locks shows this process waiting
    // on that inode. If the waiter finished first, the expectation below fails.
    while (!done && !(waiting = WaitingOn(removed)))
        usleep(1000);
    EXPECT_TRUE(waiting) << "the second did not wait for the first";
    first.release();
    waiter.join();
    ASSERT_EQ(result, ARCHIVER_OK);
    ASSERT_TRUE(second.held());
    struct stat st {};
    ASSERT_EQ(stat(second.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, second.inode());
    // The inode second holds is the file now at the path, and that file has one link.
    EXPECT_EQ(st.st_nlink, 1u);
    second.release();
    EXPECT_FALSE(fs::exists(second.path()));
}

}  // namespace
}  // namespace zb::arc
