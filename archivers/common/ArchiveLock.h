#pragma once
// One change of an archive at a time, across processes.
//
// A command that changes an archive reads the old one, writes a new one
// beside it and renames that over it. Two such commands at once would each
// start from the same old archive, and the second rename would throw away
// what the first one did. So a changing command holds an ArchiveLock from
// before it looks at the archive until the new one has replaced it; a second
// command on the same archive waits in acquire() until the first is done and
// then works on what the first left.
//
// The lock is an flock on ".<name>.zblock" beside the archive file (through a
// symbolic link, the file it leads to), which the rename leaves alone. The
// holder removes the lock file when it lets go; a waiter that then finds
// itself holding a lock file no longer in the folder starts again with a new
// one. Advisory: only the modules heed it.

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace zb::arc {

class ArchiveLock {
public:
    explicit ArchiveLock(const std::string &archive);
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock &) = delete;
    ArchiveLock &operator=(const ArchiveLock &) = delete;

    // Waits until the lock is ours. ARCHIVER_OK, also when the folder does
    // not exist or cannot be written (nothing can change the archive there,
    // and the command fails as it would anyway); ARCHIVER_ERROR_CANNOT_WRITE
    // when the lock cannot be had otherwise.
    int32_t acquire();
    // Removes the lock file and lets the next command go (also done by the
    // destructor).
    void release();

    bool held() const { return fd_ >= 0; }
    // The lock file, for a command that walks the archive's folder to leave
    // out (with device() and inode() while it is held).
    const std::string &path() const { return path_; }
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }

private:
    std::string path_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace zb::arc
