#include "common/ArchiveLock.h"

#include "common/Paths.h"

#include <archiver_api.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::arc {

ArchiveLock::ArchiveLock(const std::string &archive)
{
    const std::string file = ArchiveFileOf(archive);
    path_ = JoinPath(FolderOf(file), "." + NameOf(file) + ".zblock");
}

ArchiveLock::~ArchiveLock()
{
    release();
}

int32_t ArchiveLock::acquire()
{
    release();
    for (;;) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EPERM || errno == EROFS)
                return ARCHIVER_OK;
            return ARCHIVER_ERROR_CANNOT_WRITE;
        }
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat mine {}, named {};
        if (locked != 0 || fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
            close(fd);
            return ARCHIVER_ERROR_CANNOT_WRITE;
        }
        // The holder before us may have removed the file while we waited:
        // then the lock to take is on the file now in its place.
        if (lstat(path_.c_str(), &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino) {
            fd_ = fd;
            device_ = mine.st_dev;
            inode_ = mine.st_ino;
            return ARCHIVER_OK;
        }
        close(fd);
    }
}

void ArchiveLock::release()
{
    if (fd_ < 0)
        return;
    // Removed while still locked, so that nobody takes a lock on it that
    // the next one would not see.
    unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
    device_ = 0;
    inode_ = 0;
}

}  // namespace zb::arc
