/*
 * Writes a new archive as a temporary file beside its target and renames it over the target on
 * commit; discard(), run by open(), the destructor and a failed commit, closes the descriptor and
 * unlinks the temporary file while temporary_ still names it. RemoveArchive and WriteFailure turn
 * file operations and errno values into archiver results by the same rules.
 */
#include "common/AtomicFile.h"

#include "common/FileIo.h"
#include "common/Paths.h"

#include <archiver_api.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zb::arc {

AtomicFile::AtomicFile(std::string target) : target_(ArchiveFileOf(target)) {}

AtomicFile::~AtomicFile()
{
    discard();
}

int32_t AtomicFile::open()
{
    // A second open() first drops the temporary file of the first.
    discard();
    struct stat st {};
    if (target_.empty() || target_.back() == '/')
        return ARCHIVER_ERROR_CANNOT_WRITE;
    // A missing target is allowed (a new archive); an existing folder or unwritable file is
    // refused.
    if (stat(target_.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || access(target_.c_str(), W_OK) != 0))
        return ARCHIVER_ERROR_CANNOT_WRITE;
    const std::string folder = FolderOf(target_);
    // For a target in "/" the folder is left empty, giving "/.a.zip.zbtmp-XXXXXX" rather than a
    // doubled slash; mkostemp rewrites the Xs in place, hence the writable copy.
    std::string pattern = (folder == "/" ? std::string() : folder) + "/." + NameOf(target_) + ".zbtmp-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0)
        return ARCHIVER_ERROR_CANNOT_WRITE;
    fd_ = fd;
    temporary_.assign(buffer.data());
    if (fstat(fd_, &st) == 0) {
        device_ = st.st_dev;
        inode_ = st.st_ino;
    }
    return ARCHIVER_OK;
}

int32_t AtomicFile::commit()
{
    if (fd_ < 0)
        return ARCHIVER_ERROR_CANNOT_WRITE;
    struct stat old {};
    // An existing target's bits are kept, setuid and sticky included (07777); a new one with umask
    // 022 gets 0644.
    const mode_t mode = stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777)
                                                         : (0666 & ~CurrentUmask());
    bool ok = fchmod(fd_, mode) == 0;
    // Each step runs even when an earlier one failed, so the descriptor is always closed.
    ok = fsync(fd_) == 0 && ok;
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    if (ok && rename(temporary_.c_str(), target_.c_str()) == 0) {
        temporary_.clear();
        // Make the rename itself durable.
        const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
        return ARCHIVER_OK;
    }
    // fd_ is already -1, so discard() only unlinks the temporary file.
    discard();
    return ARCHIVER_ERROR_CANNOT_WRITE;
}

void AtomicFile::discard()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

int32_t RemoveArchive(const std::string &path)
{
    const std::string file = ArchiveFileOf(path);
    // Refused when not writable, though unlink itself needs only the folder's permission.
    if (access(file.c_str(), W_OK) != 0 || unlink(file.c_str()) != 0)
        return ARCHIVER_ERROR_CANNOT_WRITE;
    return ARCHIVER_OK;
}

int32_t WriteFailure(int error)
{
    return error == ENOSPC || error == EDQUOT ? ARCHIVER_ERROR_DISK_SPACE : ARCHIVER_ERROR_CANNOT_WRITE;
}

}  // namespace zb::arc
