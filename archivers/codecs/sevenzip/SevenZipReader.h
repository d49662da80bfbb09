#pragma once
// Reads 7z archives: the 32-byte start header, the header it points to
// (plain, or itself packed into a folder), the files with their names, sizes
// and CRCs, and the folders that hold their data.
//
// Only what 7-Zip writes with the Copy, LZMA, LZMA2 and x86 BCJ coders in
// plain chains is extracted; other methods answer UnsupportedMethod and
// encrypted folders answer Encrypted. Every count and size read from the
// archive is checked against the archive's size and the Limits before
// anything is allocated.

#include "lzma/Lzma.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zb::sevenzip {

enum class Status {
    Ok,
    NotSevenZip,        // no 7z signature at the start
    Truncated,          // the archive ends before what its headers describe
    Corrupt,            // malformed headers or packed data
    CrcMismatch,        // a header or a file's data does not match its CRC
    UnsupportedMethod,  // a coder or folder layout this reader does not decode
    Encrypted,          // the data or the headers are encrypted
    LimitExceeded,      // more entries, header bytes or dictionary than allowed
    Stopped,            // the caller's sink refused the data
};

const char *StatusName(Status status);

struct Limits {
    uint64_t maxHeaderSize = 64u << 20;  // the header, after unpacking
    uint64_t maxEntries = 1u << 20;
    uint64_t maxDictionary = uint64_t{1} << 30;
};

// The archive's bytes, read at any offset.
class ArchiveInput {
public:
    virtual ~ArchiveInput() = default;
    virtual uint64_t size() const = 0;
    // Copies `count` bytes at `offset`; false when they are not all there.
    virtual bool readAt(uint64_t offset, uint8_t *buffer, size_t count) = 0;
};

class MemoryArchiveInput final : public ArchiveInput {
public:
    explicit MemoryArchiveInput(std::span<const uint8_t> data) : data_(data) {}
    uint64_t size() const override { return data_.size(); }
    bool readAt(uint64_t offset, uint8_t *buffer, size_t count) override;

private:
    std::span<const uint8_t> data_;
};

struct Entry {
    std::string name;  // UTF-8, with the archive's "/" or "\" separators as stored
    uint64_t size = 0;
    bool directory = false;
    bool hasData = false;  // false for folders and empty files
    bool hasCrc = false;
    uint32_t crc = 0;
    bool hasAttributes = false;
    uint32_t attributes = 0;
    // Where the data lies: the folder and the position of its stream there.
    uint32_t folder = 0;
    uint32_t streamInFolder = 0;
};

class Reader {
public:
    // `input` must outlive the reader (the archive starts at offset 0 of it).
    explicit Reader(ArchiveInput &input, const Limits &limits = {});
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    Status open();
    const std::vector<Entry> &entries() const;

    // Hands every entry's data, in archive order, to `sink` in pieces (an
    // entry without data gets one call with no bytes); each entry's CRC is
    // checked when its last byte has been handed over. A sink answering
    // false stops with Stopped.
    using Sink = std::function<bool(size_t entry, const uint8_t *data, size_t size)>;
    Status extractAll(const Sink &sink);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// CRC-32 as 7z uses it (reflected, polynomial 0xEDB88320).
uint32_t Crc32(const uint8_t *data, size_t size, uint32_t crc = 0);

}  // namespace zb::sevenzip
