#pragma once
// The cabinet writer's spool (internal to the codec): the compressed blocks of
// the cabinet being filled wait in an unnamed temporary file until the cabinet
// is written out in front of them. With it, the file helpers the writer uses
// for its cabinets too: an owning descriptor, a write that finishes, and the
// CabError that names the file and the system's reason.

#include "cab/CabFormat.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zb::cab {

// Throws CabError with `what`, the path and errno's message.
[[noreturn]] void ThrowIo(const std::string &what, const std::filesystem::path &path);

// A file descriptor that closes itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd &operator=(Fd &&o) noexcept
    {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset();

private:
    int fd_ = -1;
};

// Writes all `n` bytes, going on after interruptions; throws on failure.
void WriteAll(int fd, const std::uint8_t *p, std::size_t n, const std::filesystem::path &path);

// The compressed blocks of the cabinet being filled, kept in an unnamed
// temporary file until the cabinet is written.
class Spool {
public:
    explicit Spool(const std::filesystem::path &folder);

    std::uint64_t size() const { return size_; }

    void append(const std::uint8_t *p, std::size_t n);

    // Copies everything to `out` and empties the spool.
    void drainTo(int out, const std::filesystem::path &outPath);

private:
    static constexpr std::size_t kBufferSize = 1u << 20;

    void flush();

    std::filesystem::path folder_;
    Fd fd_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t size_ = 0;
};

}  // namespace zb::cab
