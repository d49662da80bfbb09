/*
 * Wraps read, write, pread, pwrite and copy_file_range in loops that finish the whole transfer or
 * report failure. The three buffer helpers share one retry loop. The two copy helpers try the
 * kernel copy first and fall back to a 1 MiB buffer from the same point. ReadWholeFile refuses
 * non-regular, non-folder paths before opening them.
 */
#include "common/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace zb::arc {
namespace {

// Calls io(bytes done, bytes left) until all size bytes went through; a call
// that a signal interrupted is made again, one that moves nothing fails.
template <typename Io>
bool Whole(size_t size, Io io)
{
    // A return of 0 fails, so a write that moves nothing or a read at end of file cannot loop
    // forever. EINTR retries at the same offset.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = io(done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    return Whole(size, [&](size_t at, size_t left) { return ::write(fd, p + at, left); });
}

bool WriteAllAt(int fd, const void *data, size_t size, uint64_t offset)
{
    const char *p = static_cast<const char *>(data);
    return Whole(size, [&](size_t at, size_t left) {
        // fd's own position is untouched. Each retry targets offset plus the bytes done: 4096
        // bytes at 100, written as 1000 then 3096, land at 100 and 1100.
        return pwrite(fd, p + at, left, static_cast<off_t>(offset + at));
    });
}

bool ReadAllAt(int fd, void *data, size_t size, uint64_t offset)
{
    char *p = static_cast<char *>(data);
    return Whole(size, [&](size_t at, size_t left) {
        return pread(fd, p + at, left, static_cast<off_t>(offset + at));
    });
}

bool IsSpecialFile(const std::string &path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> *bytes)
{
    bytes->clear();
    if (IsSpecialFile(path))
        return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    uint8_t buffer[65536];
    ssize_t n = 0;
    // EINTR retries. The loop ends on 0 (end of file) or another error, and only 0 returns true.
    // On error the bytes read so far remain in *bytes.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0)
            bytes->insert(bytes->end(), buffer, buffer + n);
    }
    ::close(fd);
    return n == 0;
}

mode_t CurrentUmask()
{
    // The mask cannot be read without setting it, so it is set to 0 and restored at once.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

bool CopyAll(int in, int out)
{
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        ssize_t n = -1;
        if (kernelCopy) {
            // Null offsets make the kernel use and advance both descriptors' positions, so a
            // fallback continues where the kernel copy stopped. Each call asks for up to 1 GiB.
            n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            // These errors mean the kernel copy is unavailable for this pair of files, not that
            // copying failed.
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;  // on from where it stopped
                continue;
            }
        } else {
            buffer.resize(1 << 20);
            n = ::read(in, buffer.data(), buffer.size());
            if (n > 0 && !WriteAll(out, buffer.data(), static_cast<size_t>(n)))
                return false;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
    }
}

bool CopyRange(int in, uint64_t offset, uint64_t length, int out)
{
    bool kernelCopy = true;
    std::vector<char> buffer;
    // at carries the read offset on both paths, and copy_file_range advances it through the
    // pointer, so in's position is never used.
    loff_t at = static_cast<loff_t>(offset);
    while (length > 0) {
        const size_t chunk = static_cast<size_t>(std::min<uint64_t>(length, 1 << 30));
        ssize_t n = -1;
        if (kernelCopy) {
            n = copy_file_range(in, &at, out, nullptr, chunk, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;  // on from where it stopped
                continue;
            }
        } else {
            buffer.resize(1 << 20);
            n = ::pread(in, buffer.data(), std::min(buffer.size(), chunk), at);
            if (n > 0) {
                if (!WriteAll(out, buffer.data(), static_cast<size_t>(n)))
                    return false;
                at += n;
            }
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Unlike CopyAll, 0 fails here, because the input ended before length bytes were copied.
        if (n <= 0)
            return false;  // an error, or the file ended first
        length -= static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace zb::arc
