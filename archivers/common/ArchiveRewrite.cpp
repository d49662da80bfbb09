/*
 * Builds the new file through three stages kept in order: an in-memory buffer whose file offset is
 * flushed_, one pending copy range that grows while each new range starts where the last one
 * ended, and positioned writes to the AtomicFile's descriptor. Every call that writes or moves the
 * position first runs settle(), so a pending range reaches the file before anything after it, and
 * position_ stays flushed_ plus the buffer plus the pending range. The first failure sticks in
 * failure_, and commit() cuts the file at position_ before AtomicFile::commit renames it into
 * place.
 */
#include "common/ArchiveRewrite.h"

#include "common/FileIo.h"

#include <archiver_api.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zb::arc {
namespace {

// One MiB: the most the buffer holds; a write() of at least this size skips the buffer and goes
// straight to the file.
constexpr size_t kBuffer = 1u << 20;
// Ranges from this size on are copied by the kernel; smaller ones cost less
// as one read into the buffer.
constexpr uint64_t kKernelCopy = 64 * 1024;
// How much a copy with a progress moves between two reports.
constexpr uint64_t kProgressPiece = 4u << 20;

}  // namespace

ArchiveRewrite::ArchiveRewrite(std::string target) : file_(std::move(target)), failure_(ARCHIVER_OK) {}

int32_t ArchiveRewrite::open()
{
    const int32_t r = file_.open();
    if (r == ARCHIVER_OK)
        buffer_.reserve(kBuffer);
    return r;
}

// Keeps only the first result and always answers false, so callers can write "return fail(...)".
bool ArchiveRewrite::fail(int32_t result)
{
    if (failure_ == ARCHIVER_OK)
        failure_ = result;
    return false;
}

bool ArchiveRewrite::flush()
{
    if (failure_ != ARCHIVER_OK)
        return false;
    // Written at the explicit offset flushed_, so after a rewind the buffer lands over the bytes
    // it replaces.
    if (!buffer_.empty() && !WriteAllAt(file_.fd(), buffer_.data(), buffer_.size(), flushed_))
        return fail(WriteFailure(errno));
    flushed_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool ArchiveRewrite::write(const void *data, size_t size)
{
    if (!settle())
        return false;
    // Example: 900 KiB buffered plus a 200 KiB write exceeds 1024 KiB, so the buffer is flushed
    // and the 200 KiB is buffered alone; a 2 MiB write is flushed past and written directly.
    if (buffer_.size() + size > kBuffer) {
        if (!flush())
            return false;
        if (size >= kBuffer) {
            if (!WriteAllAt(file_.fd(), data, size, flushed_))
                return fail(WriteFailure(errno));
            flushed_ += size;
            // The buffer is empty and nothing is pending here, so the next byte's offset is
            // flushed_.
            position_ = flushed_;
            return true;
        }
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    position_ += size;
    return true;
}

bool ArchiveRewrite::patch(uint64_t offset, const void *data, size_t size)
{
    if (!settle())
        return false;
    // offset is checked first so that position_ - offset cannot wrap around; the whole range must
    // already lie below position_.
    if (offset > position_ || size > position_ - offset)
        return fail(ARCHIVER_ERROR_CANNOT_WRITE);  // not written yet: a fault of the caller
    // The end is at most position_, which equals flushed_ plus the buffer size after settle(), so
    // the whole patch fits in the buffer: with flushed_ 1000, 50 bytes buffered, offset 1010 and
    // size 8, bytes 10 to 17 of the buffer change.
    if (offset >= flushed_) {
        std::memcpy(buffer_.data() + (offset - flushed_), data, size);
        return true;
    }
    // Flushing first matters when the patch straddles flushed_: otherwise a later flush would
    // write the old buffered bytes over the patched ones.
    if (!flush())
        return false;
    if (!WriteAllAt(file_.fd(), data, size, offset))
        return fail(WriteFailure(errno));
    return true;
}

bool ArchiveRewrite::rewind(uint64_t position)
{
    if (!settle())
        return false;
    if (position > position_)
        return fail(ARCHIVER_ERROR_CANNOT_WRITE);
    // Inside the buffer the buffer is just shortened; further back the buffer is dropped and
    // flushed_ moves back, leaving the old file bytes to be overwritten or cut off by commit().
    if (position >= flushed_) {
        buffer_.resize(static_cast<size_t>(position - flushed_));
    } else {
        buffer_.clear();
        flushed_ = position;
    }
    position_ = position;
    return true;
}

bool ArchiveRewrite::copy(int in, uint64_t from, uint64_t to)
{
    if (failure_ != ARCHIVER_OK)
        return false;
    if (to < from)
        return fail(ARCHIVER_ERROR_CANNOT_READ);
    // Joined without copying anything yet: pending (fd 5, 100, 200) and copy(5, 200, 350) become
    // pending (5, 100, 350).
    if (pending_.fd == in && pending_.to == from) {
        pending_.to = to;
    } else {
        if (!settle())
            return false;
        pending_ = {in, from, to};
    }
    // position_ counts the range even though its bytes reach the file only in settle().
    position_ += to - from;
    return true;
}

bool ArchiveRewrite::copy(int in, uint64_t from, uint64_t to, const Progress &progress)
{
    if (!settle())
        return false;
    if (to < from)
        return fail(ARCHIVER_ERROR_CANNOT_READ);
    position_ += to - from;
    // A non-null progress always sends copyNow down the piece-by-piece path, never into the
    // buffer.
    return copyNow(in, from, to, &progress);
}

bool ArchiveRewrite::settle()
{
    if (failure_ != ARCHIVER_OK)
        return false;
    // nullptr as progress lets a small joined range be read into the buffer.
    const Range range = pending_;
    pending_ = {};
    return range.fd < 0 || copyNow(range.fd, range.from, range.to, nullptr);
}

// position_ already counts the range; flushed_ and buffer_ do not.
bool ArchiveRewrite::copyNow(int in, uint64_t from, uint64_t to, const Progress *progress)
{
    const uint64_t length = to - from;
    // A range under 64 KiB is appended to the buffer, flushed first if it would pass kBuffer;
    // after a flush it fits, because 64 KiB is below kBuffer.
    if (length < kKernelCopy && progress == nullptr) {
        if (buffer_.size() + length > kBuffer && !flush())
            return false;
        const size_t at = buffer_.size();
        buffer_.resize(at + static_cast<size_t>(length));
        if (!ReadAllAt(in, buffer_.data() + at, static_cast<size_t>(length), from)) {
            buffer_.resize(at);
            return fail(ARCHIVER_ERROR_CANNOT_READ);
        }
        return true;
    }
    // Flushed so that flushed_ is the file offset where the range begins.
    if (!flush())
        return false;
    uint64_t done = 0;
    bool kernel = true;
    while (done < length) {
        // Pieces are 4 MiB with a progress and 1 GiB without: a 10 MiB range with progress goes as
        // 4, 4 and 2 MiB, reporting 4, 8 and 10 MiB.
        const uint64_t piece = std::min<uint64_t>(length - done, progress != nullptr ? kProgressPiece : 1u << 30);
        uint64_t moved = 0;
        while (moved < piece) {
            ssize_t n;
            if (kernel) {
                // Offsets are passed by pointer and rebuilt from done + moved on every call, so
                // neither descriptor's own position is used or moved.
                loff_t inAt = static_cast<loff_t>(from + done + moved);
                loff_t outAt = static_cast<loff_t>(flushed_ + done + moved);
                n = copy_file_range(in, &inAt, file_.fd(), &outAt, static_cast<size_t>(piece - moved), 0);
                // These errors mean the kernel cannot copy between these files; the loop retries
                // the same spot through pread and the buffer, keeping what was already moved.
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                    kernel = false;  // on from where it stopped, through the buffer
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return fail(errno == EIO ? ARCHIVER_ERROR_CANNOT_READ : WriteFailure(errno));
            } else {
                // The buffer is empty after the flush and is used here as scratch, cleared after
                // each chunk so flushed_ stays right.
                buffer_.resize(static_cast<size_t>(std::min<uint64_t>(kBuffer, piece - moved)));
                n = ::pread(in, buffer_.data(), buffer_.size(), static_cast<off_t>(from + done + moved));
                if (n < 0 && errno == EINTR)
                    continue;
                const bool written =
                    n <= 0 || WriteAllAt(file_.fd(), buffer_.data(), static_cast<size_t>(n), flushed_ + done + moved);
                buffer_.clear();
                if (n < 0)
                    return fail(ARCHIVER_ERROR_CANNOT_READ);
                if (!written)
                    return fail(WriteFailure(errno));
            }
            // Either path answering 0 bytes means the input ended before the range did.
            if (n == 0)
                return fail(ARCHIVER_ERROR_CANNOT_READ);  // the file ends before the range does
            moved += static_cast<uint64_t>(n);
        }
        done += piece;
        if (progress != nullptr && !(*progress)(done))
            return fail(ARCHIVER_ERROR_USER_CANCEL);
    }
    // flushed_ moves only once the whole range is in the file; until then offsets are flushed_ +
    // done + moved.
    flushed_ += length;
    return true;
}

int32_t ArchiveRewrite::commit()
{
    if (!settle() || !flush())
        return failure_;
    // Cuts off what a rewind left behind: 5000 bytes written, rewind(3000) and 1200 more leave a
    // 5000-byte file cut to 4200.
    if (::ftruncate(file_.fd(), static_cast<off_t>(position_)) != 0) {
        fail(WriteFailure(errno));
        return failure_;
    }
    return file_.commit();
}

}  // namespace zb::arc
