/*
 * Serves libzip as a source that reads an existing archive and writes its replacement. Reads cover
 * the ZIP part of the original file (layout().base to its end) through a 1 MiB read-ahead window
 * used for sequential access. Writes go to an AtomicFile through a 256 KiB buffer that follows
 * libzip's seeks back to local headers. BEGIN_WRITE opens the file and copies a kept stub,
 * COMMIT_WRITE flushes, truncates and commits, and ROLLBACK_WRITE drops the file. failure_ keeps
 * the first ARCHIVER_ code, while error_ holds the latest libzip error.
 */
#include "zip32/ArchiveSource.h"
#include "common/AtomicFile.h"

#include "common/FileIo.h"

#include <archiver_api.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace zb::zip32 {

// Without an original archive there is no stub to copy, so stubEnd_ is forced to 0.
ArchiveSource::ArchiveSource(std::string target, const zipfmt::ZipFile *original, uint64_t stubEnd, bool keepStub)
    : target_(std::move(target)), original_(original), stubEnd_(stubEnd), keepStub_(keepStub), failure_(ARCHIVER_OK)
{
    zip_error_init(&error_);
    if (original_ != nullptr) {
        base_ = original_->layout().base;
        viewSize_ = original_->layout().fileSize - base_;
    }
    if (original_ == nullptr)
        stubEnd_ = 0;
}

ArchiveSource::~ArchiveSource()
{
    zip_error_fini(&error_);
}

bool ArchiveSource::readView(uint64_t position, void *data, size_t size)
{
    constexpr size_t kReadAhead = size_t{1} << 20;
    // A read that starts where the previous one ended counts as sequential.
    const bool sequential = position == lastReadEnd_;
    lastReadEnd_ = position + size;
    auto *out = static_cast<char *>(data);
    // The request is served from the window when it lies fully inside it.
    if (position >= readAheadStart_ && position + size <= readAheadStart_ + readAheadLength_) {
        std::memcpy(out, readAhead_.data() + (position - readAheadStart_), size);
        return true;
    }
    // Random or large reads bypass the window. Otherwise the window is refilled from this position
    // with up to 1 MiB, less near the view's end; for example, position viewSize_ - 4096 fills
    // 4096 bytes.
    if (!sequential || size >= kReadAhead)
        return original_->readAt(base_ + position, out, size);
    const size_t fill = static_cast<size_t>(std::min<uint64_t>(kReadAhead, viewSize_ - position));
    readAhead_.resize(kReadAhead);
    readAheadLength_ = 0;
    if (!original_->readAt(base_ + position, readAhead_.data(), fill))
        return false;
    readAheadStart_ = position;
    readAheadLength_ = fill;
    std::memcpy(out, readAhead_.data(), size);
    return true;
}

zip_source_t *ArchiveSource::create(zip_error_t *error)
{
    return zip_source_function_create(&Callback, this, error);
}

zip_int64_t ArchiveSource::Callback(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    return static_cast<ArchiveSource *>(self)->handle(data, length, command);
}

// Keeps only the first archiver code but always replaces the libzip error, and returns -1, the
// failure value libzip takes from a callback.
zip_int64_t ArchiveSource::fail(int zipError, int systemError, int32_t archiverError)
{
    zip_error_set(&error_, zipError, systemError);
    if (failure_ == ARCHIVER_OK)
        failure_ = archiverError;
    return -1;
}

namespace {

// The write buffer: an entry that fits is finished (libzip going back to its
// local header) without a system call; a larger one costs one more write.
// 1 MiB took no less time than this, and its pages stay with the process
// for the whole call.
constexpr size_t kBuffer = 256 << 10;

}  // namespace

void ArchiveSource::beginOutput()
{
    buffer_.assign(kBuffer, '\0');
    bufferStart_ = 0;
    bufferLength_ = 0;
    writePosition_ = 0;
    writeEnd_ = 0;
}

bool ArchiveSource::flush()
{
    if (bufferLength_ > 0 && !arc::WriteAllAt(output_->fd(), buffer_.data(), bufferLength_, bufferStart_))
        return false;
    bufferStart_ += bufferLength_;
    bufferLength_ = 0;
    return true;
}

bool ArchiveSource::write(const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    // The buffer holds one run of the file; a write elsewhere starts a new one.
    if (writePosition_ < bufferStart_ || writePosition_ > bufferStart_ + bufferLength_) {
        if (!flush())
            return false;
        bufferStart_ = writePosition_;
    }
    size_t within = static_cast<size_t>(writePosition_ - bufferStart_);
    // A write that would pass the buffer's end flushes first, and one larger than the whole buffer
    // goes straight to the file at writePosition_.
    if (within + size > buffer_.size()) {
        if (!flush())
            return false;
        bufferStart_ = writePosition_;
        within = 0;
        if (size > buffer_.size()) {
            if (!arc::WriteAllAt(output_->fd(), p, size, writePosition_))
                return false;
            writePosition_ += size;
            bufferStart_ = writePosition_;
            // writeEnd_ is the furthest byte written; SEEK_END and the final truncate use it.
            writeEnd_ = std::max(writeEnd_, writePosition_);
            return true;
        }
    }
    std::memcpy(buffer_.data() + within, p, size);
    bufferLength_ = std::max(bufferLength_, within + size);
    writePosition_ += size;
    writeEnd_ = std::max(writeEnd_, writePosition_);
    return true;
}

bool ArchiveSource::copyStub()
{
    if (!keepStub_ || stubEnd_ == 0)
        return true;
    std::vector<char> buffer(256 * 1024);
    // Copies bytes 0..stubEnd_ of the real file, not of the base-relative view, in 256 KiB blocks.
    for (uint64_t at = 0; at < stubEnd_;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), stubEnd_ - at));
        if (!original_->readAt(at, buffer.data(), n)) {
            fail(ZIP_ER_READ, errno, ARCHIVER_ERROR_CANNOT_READ);
            return false;
        }
        if (!write(buffer.data(), n)) {
            fail(ZIP_ER_WRITE, errno, arc::WriteFailure(errno));
            return false;
        }
        at += n;
    }
    return true;
}

int32_t ArchiveSource::writeEmpty()
{
    output_ = std::make_unique<arc::AtomicFile>(target_);
    if (const int32_t r = output_->open(); r != ARCHIVER_OK) {
        output_.reset();
        return r;
    }
    beginOutput();
    if (!copyStub()) {
        output_.reset();
        return failure_;
    }
    // With a kept stub, the empty directory starts right after it, so the end record's directory
    // offset (bytes 16..19, little-endian) is the stub's end; every other field stays 0.
    const uint64_t at = keepStub_ ? stubEnd_ : 0;
    unsigned char end[22] = {'P', 'K', 5, 6};
    for (int i = 0; i < 4; ++i)
        end[16 + i] = static_cast<unsigned char>(at >> (8 * i));
    if (!write(end, sizeof end) || !flush()) {
        output_.reset();
        return arc::WriteFailure(errno);
    }
    const int32_t r = output_->commit();
    output_.reset();
    return r;
}

zip_int64_t ArchiveSource::handle(void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    switch (command) {
    case ZIP_SOURCE_OPEN:
        readPosition_ = 0;
        return 0;
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        // A read error with ENOENT is what libzip takes as an archive that does not exist yet, and
        // ARCHIVER_OK leaves failure_ unset.
        if (original_ == nullptr)
            return fail(ZIP_ER_READ, ENOENT, ARCHIVER_OK);  // a new archive
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
        if (st == nullptr)
            return -1;
        zip_stat_init(st);
        st->size = viewSize_;
        st->mtime = original_->mtime();
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_READ: {
        // With no original archive, every read is already at the end.
        if (original_ == nullptr || readPosition_ >= viewSize_)
            return 0;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, viewSize_ - readPosition_));
        if (!readView(readPosition_, data, n))
            return fail(ZIP_ER_READ, errno, ARCHIVER_ERROR_BROKEN_DATA);
        readPosition_ += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_SEEK: {
        // libzip computes the new offset within 0..viewSize_ and rejects out-of-range seeks
        // itself.
        const zip_int64_t at = zip_source_seek_compute_offset(readPosition_, viewSize_, data, length, &error_);
        if (at < 0)
            return -1;
        readPosition_ = static_cast<uint64_t>(at);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(readPosition_);
    case ZIP_SOURCE_BEGIN_WRITE:
        output_ = std::make_unique<arc::AtomicFile>(target_);
        if (const int32_t r = output_->open(); r != ARCHIVER_OK) {
            output_.reset();
            return fail(ZIP_ER_TMPOPEN, errno, r);
        }
        beginOutput();
        // copyStub leaves writePosition_ at the stub's end, so the offsets libzip gets from
        // TELL_WRITE count the stub.
        if (!copyStub()) {
            output_.reset();
            return -1;
        }
        return 0;
    case ZIP_SOURCE_WRITE:
        if (!output_)
            return fail(ZIP_ER_INTERNAL, 0, ARCHIVER_ERROR_CANNOT_WRITE);
        if (!write(data, static_cast<size_t>(length)))
            return fail(ZIP_ER_WRITE, errno, arc::WriteFailure(errno));
        return static_cast<zip_int64_t>(length);
    case ZIP_SOURCE_SEEK_WRITE: {
        auto *args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error_);
        if (args == nullptr || !output_)
            return -1;
        const int64_t base = args->whence == SEEK_SET   ? 0
                           : args->whence == SEEK_CUR ? static_cast<int64_t>(writePosition_)
                                                      : static_cast<int64_t>(writeEnd_);
        // SEEK_END counts from writeEnd_. A target before 0 fails, while one past writeEnd_ is
        // allowed.
        if (base + args->offset < 0)
            return fail(ZIP_ER_SEEK, EINVAL, ARCHIVER_ERROR_CANNOT_WRITE);
        writePosition_ = static_cast<uint64_t>(base + args->offset);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        if (!output_)
            return fail(ZIP_ER_INTERNAL, 0, ARCHIVER_ERROR_CANNOT_WRITE);
        return static_cast<zip_int64_t>(writePosition_);
    case ZIP_SOURCE_COMMIT_WRITE: {
        if (!output_)
            return fail(ZIP_ER_INTERNAL, 0, ARCHIVER_ERROR_CANNOT_WRITE);
        // The buffer is flushed and the file cut at writeEnd_ before commit; a failed commit
        // reports ZIP_ER_RENAME.
        if (!flush() || ftruncate(output_->fd(), static_cast<off_t>(writeEnd_)) != 0)
            return fail(ZIP_ER_WRITE, errno, arc::WriteFailure(errno));
        const int32_t r = output_->commit();
        output_.reset();
        if (r != ARCHIVER_OK)
            return fail(ZIP_ER_RENAME, errno, r);
        return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
        output_.reset();  // removes the temporary file
        return 0;
    case ZIP_SOURCE_REMOVE:
        // REMOVE writes an archive with no entries, keeping any stub, instead of deleting the
        // file.
        if (const int32_t r = writeEmpty(); r != ARCHIVER_OK)
            return fail(ZIP_ER_WRITE, errno, r);
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Maps a libzip error code from writing an archive to an ARCHIVER_ code: read and data errors
// become BROKEN_DATA, and any code not listed becomes CANNOT_WRITE.
int32_t WriteFailure(int zipError)
{
    switch (zipError) {
    case ZIP_ER_MEMORY: return ARCHIVER_ERROR_MEMORY;
    case ZIP_ER_CANCELLED: return ARCHIVER_ERROR_USER_CANCEL;
    case ZIP_ER_OPEN: return ARCHIVER_ERROR_FILE_OPEN;
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_EOF:
    case ZIP_ER_INCONS:
    case ZIP_ER_NOZIP:
    case ZIP_ER_COMPRESSED_DATA:
    case ZIP_ER_CRC: return ARCHIVER_ERROR_BROKEN_DATA;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP: return ARCHIVER_ERROR_NOT_SUPPORT;
    default: return ARCHIVER_ERROR_CANNOT_WRITE;
    }
}

}  // namespace zb::zip32
