#pragma once
// A new version of an archive, written front to back into an AtomicFile by a
// command that edits the archive member by member: members it keeps (and the
// program in front of a self-extracting archive, and whatever follows the
// last member) are copied byte for byte from the old file, members it adds
// or changes are written anew.
//
//   - write() goes through a buffer of its own.
//   - copy() takes a range of another file. Ranges that follow each other in
//     that file are joined and copied as one; a large range is copied by the
//     kernel (copy_file_range, so a file system that can share blocks shares
//     them), a small one is read into the buffer.
//   - patch() overwrites bytes already written (a member's header, once its
//     sizes and CRC are known); rewind() goes back to an earlier position and
//     writes on from there (a member written again as stored when compressing
//     did not make it smaller). What lies past the last position is cut off
//     at commit().
//
// The first failure is kept as the command's result (failure()) and every
// later call answers false: ARCHIVER_ERROR_DISK_SPACE or _CANNOT_WRITE for
// the archive's writes, _CANNOT_READ when the copied file cannot be read or
// ends early, _USER_CANCEL when a copy's progress answers false. Without a
// commit the new file is deleted and the old archive stays as it was.

#include "common/AtomicFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zb::arc {

class ArchiveRewrite {
public:
    explicit ArchiveRewrite(std::string target);
    ArchiveRewrite(const ArchiveRewrite &) = delete;
    ArchiveRewrite &operator=(const ArchiveRewrite &) = delete;

    // AtomicFile::open's result.
    int32_t open();
    // The offset in the new file of the next byte.
    uint64_t position() const { return position_; }

    bool write(const void *data, size_t size);
    bool write(std::span<const uint8_t> bytes) { return write(bytes.data(), bytes.size()); }
    // Overwrites size bytes at offset, all of them already written.
    bool patch(uint64_t offset, const void *data, size_t size);
    bool patch(uint64_t offset, std::span<const uint8_t> bytes) { return patch(offset, bytes.data(), bytes.size()); }
    // Goes back to an earlier position: what was written from there on is
    // written again or cut off.
    bool rewind(uint64_t position);

    // Bytes [from, to) of the file open as in (read with pread: its position
    // is left alone). With a progress, the range is copied at once and
    // progress(bytes copied so far) is told after every piece.
    bool copy(int in, uint64_t from, uint64_t to);
    using Progress = std::function<bool(uint64_t copied)>;
    bool copy(int in, uint64_t from, uint64_t to, const Progress &progress);

    // ARCHIVER_OK while nothing has failed.
    int32_t failure() const { return failure_; }
    // Writes what is pending, cuts the file at position() and puts it in
    // place of the target: ARCHIVER_OK or the first failure.
    int32_t commit();

    // The new file, so that a command that walks folders can leave it out.
    const AtomicFile &file() const { return file_; }

private:
    bool fail(int32_t result);
    bool flush();
    // Copies the joined range waiting in pending_.
    bool settle();
    bool copyNow(int in, uint64_t from, uint64_t to, const Progress *progress);

    AtomicFile file_;
    std::vector<uint8_t> buffer_;
    uint64_t flushed_ = 0;   // where buffer_ goes in the file
    uint64_t position_ = 0;  // flushed_ + buffer_.size() + the pending range
    struct Range {
        int fd = -1;
        uint64_t from = 0;
        uint64_t to = 0;
    } pending_;
    int32_t failure_;
};

}  // namespace zb::arc
