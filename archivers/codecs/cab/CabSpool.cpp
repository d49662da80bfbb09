// The cabinet writer's spool file and its file helpers (see CabSpool.h).

#include "cab/CabSpool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zb::cab {

// Reads errno when called, so it must follow the failing system call before anything else can
// change errno.
[[noreturn]] void ThrowIo(const std::string &what, const std::filesystem::path &path)
{
    throw CabError(what + " " + path.string() + ": " + std::strerror(errno));
}

void Fd::reset()
{
    // Marks the descriptor -1 after closing, so the destructor or a later reset never closes it
    // twice.
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
}

void WriteAll(int fd, const std::uint8_t *p, std::size_t n, const std::filesystem::path &path)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        // Partial writes advance the pointer; a call cut short by a signal is retried, and any
        // other failure throws.
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowIo("cannot write", path);
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

Spool::Spool(const std::filesystem::path &folder) : folder_(folder)
{
    // An unnamed O_TMPFILE file vanishes on close; when that open fails, the mkstemp file is
    // unlinked at once to the same end.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string templ = (folder / ".zb-cab-spool-XXXXXX").string();
        fd = ::mkstemp(templ.data());
        if (fd < 0) {
            ThrowIo("cannot create a spool file in", folder);
        }
        ::unlink(templ.c_str());
    }
    fd_ = Fd(fd);
    buffer_.reserve(kBufferSize);
}

void Spool::append(const std::uint8_t *p, std::size_t n)
{
    size_ += n;
    // size_ counts buffered bytes too; a piece that would overflow the buffer flushes it first,
    // and one of 1 MiB or more then skips the buffer.
    if (buffer_.size() + n > kBufferSize) {
        flush();
        if (n >= kBufferSize) {
            WriteAll(fd_.get(), p, n, folder_);
            return;
        }
    }
    buffer_.insert(buffer_.end(), p, p + n);
}

void Spool::drainTo(int out, const std::filesystem::path &outPath)
{
    flush();
    std::vector<std::uint8_t> chunk(std::min<std::uint64_t>(size_, 1u << 20));
    std::uint64_t at = 0;
    while (at < size_) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), size_ - at));
        const ssize_t r = ::pread(fd_.get(), chunk.data(), want, static_cast<off_t>(at));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            ThrowIo("cannot read the spool file in", folder_);
        }
        WriteAll(out, chunk.data(), static_cast<std::size_t>(r), outPath);
        at += static_cast<std::uint64_t>(r);
    }
    // Truncating alone leaves the write position at the old end, so the next append would leave a
    // gap; the seek puts it back at 0.
    if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) < 0) {
        ThrowIo("cannot reset the spool file in", folder_);
    }
    size_ = 0;
}

void Spool::flush()
{
    if (!buffer_.empty()) {
        WriteAll(fd_.get(), buffer_.data(), buffer_.size(), folder_);
        buffer_.clear();
    }
}

}  // namespace zb::cab
