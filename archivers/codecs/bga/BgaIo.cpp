/*
 * Gives the archive code byte access over POSIX descriptors or memory. Inputs answer positioned
 * reads, Outputs append and can later overwrite bytes already written, and Sources hand out a
 * file's bytes in order. File reads and writes go through pread/pwrite loops that retry on EINTR
 * and throw BgaError with the path and the errno text. FileOutput gathers appends in a buffer and
 * keeps written_ as the file offset where that buffer will land, so writeAt, truncate and close
 * flush first. Sources keep their offset in shared state, which the read and rewind callbacks both
 * see.
 */
#include "bga/BgaIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zb::bga {

namespace {

[[noreturn]] void ThrowIo(const char *what, const std::filesystem::path &path)
{
    // errno is read here, so the caller must throw before any other call can change it.
    throw BgaError(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

// Returns less than out.size() only when pread reports end of file; for example, 10 bytes asked at
// offset 95 of a 100-byte file give 5.
std::size_t PreadAll(int fd, std::uint64_t offset, std::span<std::uint8_t> out, const std::filesystem::path &path)
{
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t r = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r < 0) {
            ThrowIo("cannot read", path);
        }
        if (r == 0) {
            break;
        }
        done += static_cast<std::size_t>(r);
    }
    return done;
}

void PwriteAll(int fd, std::uint64_t offset, std::span<const std::uint8_t> bytes, const std::filesystem::path &path)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (w < 0 && errno == EINTR) {
            continue;
        }
        // A zero-byte write is thrown as an error rather than retried, so the loop cannot spin.
        if (w <= 0) {
            ThrowIo("cannot write", path);
        }
        done += static_cast<std::size_t>(w);
    }
}

// A shared file descriptor for sources that outlive their maker.
struct SharedFd {
    int fd = -1;
    // Runs when the last Source callback holding the shared_ptr is destroyed, so the descriptor
    // stays open as long as any of them exists.
    ~SharedFd()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

std::size_t MemoryInput::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // An offset at or past the end reads nothing instead of throwing.
    if (offset >= bytes_.size()) {
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
}

FileInput::FileInput(const std::filesystem::path &path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        ThrowIo("cannot open", path);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        ::close(fd_);
        ThrowIo("cannot read", path);
    }
    // The size is taken once, at open; later growth of the file is not seen by size().
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileInput::~FileInput()
{
    ::close(fd_);
}

std::size_t FileInput::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    return PreadAll(fd_, offset, out, path_);
}

void MemoryOutput::write(std::span<const std::uint8_t> bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void MemoryOutput::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    // Subtracting instead of adding keeps the check from overflowing; for example, 10 bytes held,
    // offset 8 and 3 bytes gives 2 < 3, so it throws.
    if (offset > bytes_.size() || bytes_.size() - offset < bytes.size()) {
        throw BgaError("writeAt past the end of the output");
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void MemoryOutput::truncate(std::uint64_t size)
{
    // Only shrinks; a larger size leaves the bytes as they are.
    if (size < bytes_.size()) {
        bytes_.resize(static_cast<std::size_t>(size));
    }
}

FileOutput::FileOutput(const std::filesystem::path &path, Mode mode) : path_(path)
{
    // Append keeps existing content, and the lseek below sets written_ to its end so new data
    // follows it.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::Create ? O_TRUNC : 0);
    fd_ = ::open(path.c_str(), flags, 0644);
    if (fd_ < 0) {
        ThrowIo("cannot create", path);
    }
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) {
        ::close(fd_);
        ThrowIo("cannot seek in", path);
    }
    written_ = static_cast<std::uint64_t>(end);
    // This reserved capacity is the threshold at which write() flushes.
    buffer_.reserve(1u << 20);
}

FileOutput::~FileOutput()
{
    // close() sets fd_ to -1, so a closed output is neither flushed nor closed again.
    if (fd_ >= 0) {
        try {
            flush();
        } catch (const BgaError &) {
            // Reported by close() to callers that want to know.
        }
        ::close(fd_);
    }
}

void FileOutput::flush()
{
    if (!buffer_.empty()) {
        PwriteAll(fd_, written_, buffer_, path_);
        written_ += buffer_.size();
        buffer_.clear();
    }
}

void FileOutput::write(std::span<const std::uint8_t> bytes)
{
    if (fd_ < 0) {
        throw BgaError("write to a closed file");
    }
    // With 1 MiB reserved, a 2 MiB write flushes and goes straight to the file; a 100 KiB write
    // that does not fit flushes and is then buffered.
    if (buffer_.size() + bytes.size() > buffer_.capacity()) {
        flush();
        if (bytes.size() >= buffer_.capacity()) {
            PwriteAll(fd_, written_, bytes, path_);
            written_ += bytes.size();
            return;
        }
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void FileOutput::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (offset + bytes.size() > position()) {
        throw BgaError("writeAt past the end of the output");
    }
    // The target range may still sit in the buffer; flushing first makes pwrite overwrite it in
    // the file.
    flush();
    PwriteAll(fd_, offset, bytes, path_);
}

void FileOutput::truncate(std::uint64_t size)
{
    flush();
    // After the flush written_ is the whole length, so only a smaller size cuts the file.
    if (size < written_) {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
            ThrowIo("cannot truncate", path_);
        }
        written_ = size;
    }
}

void FileOutput::close()
{
    if (fd_ < 0) {
        return;
    }
    flush();
    const int fd = fd_;
    // Cleared before closing, so the destructor does not close again even if this throws.
    fd_ = -1;
    if (::close(fd) != 0) {
        ThrowIo("cannot write", path_);
    }
}

Source MemorySource(std::span<const std::uint8_t> bytes)
{
    auto at = std::make_shared<std::size_t>(0);
    Source s;
    s.read = [bytes, at](std::span<std::uint8_t> out) {
        // *at never passes bytes.size(), so this is 0 at the end.
        const std::size_t n = std::min(out.size(), bytes.size() - *at);
        if (n > 0) {
            std::memcpy(out.data(), bytes.data() + *at, n);
        }
        *at += n;
        return n;
    };
    s.rewind = [at] {
        *at = 0;
        return true;
    };
    return s;
}

Source FileSource(const std::filesystem::path &path)
{
    auto fd = std::make_shared<SharedFd>();
    fd->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd->fd < 0) {
        ThrowIo("cannot open", path);
    }
    auto at = std::make_shared<std::uint64_t>(0);
    Source s;
    // Each read uses pread at *at, so the descriptor's own file offset is never moved.
    s.read = [fd, at, path](std::span<std::uint8_t> out) {
        const std::size_t n = PreadAll(fd->fd, *at, out, path);
        *at += n;
        return n;
    };
    s.rewind = [at] {
        *at = 0;
        return true;
    };
    return s;
}

}  // namespace zb::bga
