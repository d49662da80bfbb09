#pragma once
// Where GZA/BZA archives are read from and written to: random-access input,
// and output that can go back to fill in a member's header once its data is
// written. Files and memory buffers for both.

#include "bga/BgaFormat.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace zb::bga {

class Input {
public:
    virtual ~Input() = default;
    virtual std::uint64_t size() const = 0;
    // Reads up to out.size() bytes at `offset`; fewer only at the end.
    virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

class MemoryInput final : public Input {
public:
    explicit MemoryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

class FileInput final : public Input {
public:
    explicit FileInput(const std::filesystem::path &path);
    ~FileInput() override;
    FileInput(const FileInput &) = delete;
    FileInput &operator=(const FileInput &) = delete;
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;
    // For copies of byte ranges (read with pread: no position is shared).
    int fd() const { return fd_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Appends at position(); writeAt() overwrites bytes already written.
class Output {
public:
    virtual ~Output() = default;
    virtual std::uint64_t position() const = 0;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    virtual void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // Drops everything from `size` on; writing goes on from there.
    virtual void truncate(std::uint64_t size) = 0;
};

class MemoryOutput final : public Output {
public:
    std::uint64_t position() const override { return bytes_.size(); }
    void write(std::span<const std::uint8_t> bytes) override;
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    void truncate(std::uint64_t size) override;
    const std::vector<std::uint8_t> &bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

class FileOutput final : public Output {
public:
    enum class Mode { Create, Append };
    FileOutput(const std::filesystem::path &path, Mode mode);
    ~FileOutput() override; // flushes; call close() to see errors
    FileOutput(const FileOutput &) = delete;
    FileOutput &operator=(const FileOutput &) = delete;
    std::uint64_t position() const override { return written_ + buffer_.size(); }
    void write(std::span<const std::uint8_t> bytes) override;
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    void truncate(std::uint64_t size) override;
    void close();

private:
    void flush();

    std::filesystem::path path_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// A file's data for a new member. `read` fills the buffer and returns how
// many bytes, 0 at the end. `rewind` goes back to the first byte so that a
// member that compression would enlarge can be stored instead; without it
// (or when it returns false) such a member stays compressed.
struct Source {
    std::function<std::size_t(std::span<std::uint8_t>)> read;
    std::function<bool()> rewind;
};

// Reads the span, which must outlive the source.
Source MemorySource(std::span<const std::uint8_t> bytes);
// Reads the file from its start.
Source FileSource(const std::filesystem::path &path);

}  // namespace zb::bga
