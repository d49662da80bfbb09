#pragma once
// A new or changed archive, written so that nobody ever sees half of it.
//
// The target is the archive file itself: a symbolic link to a file is
// followed (ArchiveFileOf), so the archive it stands for is changed and the
// link stays. An existing target that cannot be written (read-only) is
// refused: replacing it by renaming would only need the folder's write
// permission, and a read-only archive is meant to stay as it is.
//
// open() makes a temporary file beside the target (same folder, so the final
// rename stays on one file system): ".<name>.zbtmp-XXXXXX". The module writes
// the whole archive into fd(). commit() flushes it to disk, gives it the
// permissions of the file it replaces (or 0666 less the umask for a new one),
// and renames it over the target. Destroying the object without a commit
// deletes the temporary file: a failed or cancelled command leaves no partial
// archive, and an existing archive stays as it was.

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace zb::arc {

class AtomicFile {
public:
    explicit AtomicFile(std::string target);
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // ARCHIVER_OK, or ARCHIVER_ERROR_CANNOT_WRITE when the folder does not
    // exist or cannot be written, or the target is a folder or a file that
    // cannot be written.
    int32_t open();
    int fd() const { return fd_; }
    const std::string &target() const { return target_; }
    const std::string &temporaryPath() const { return temporary_; }
    // The device and inode of the temporary file, so that a module that walks
    // folders can leave its own output out.
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }

    // ARCHIVER_OK, or ARCHIVER_ERROR_CANNOT_WRITE (the temporary file is then
    // deleted, the target untouched).
    int32_t commit();
    // Deletes the temporary file now.
    void discard();

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// Removes an archive that has nothing left to hold, by the rules of
// AtomicFile: through a link, the file it leads to; a read-only archive
// stays. ARCHIVER_OK or ARCHIVER_ERROR_CANNOT_WRITE.
int32_t RemoveArchive(const std::string &path);

// What a failed write of an archive makes a command's result, from the
// system's error: ARCHIVER_ERROR_DISK_SPACE for a full disk or quota, else
// ARCHIVER_ERROR_CANNOT_WRITE.
int32_t WriteFailure(int error);

}  // namespace zb::arc
