#pragma once
// What a 7z archive is to its reader: the vocabulary the whole reader
// shares (statuses, limits, the archive's bytes, CRC-32) and the model of
// the archive's header that SevenZipHeader.h reads: folders with their
// coders and pack streams, the streams of files, and the entries.
//
// Beside it: SevenZipHeader.h reads the header into this model,
// SevenZipFolderDecoder.h decodes a folder, SevenZipReader.h extracts.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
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

// The signature every 7z archive starts with.
inline constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
inline constexpr size_t kStartHeaderSize = 32;

// What the start header says: where the next header lies (counted from the
// end of the start header), how long it is and its CRC.
struct StartHeader {
    uint64_t nextOffset = 0;
    uint64_t nextSize = 0;
    uint32_t nextCrc = 0;
};

// A coder's method: its id bytes, most significant first, and how many
// there are (at most 8).
struct MethodId {
    uint64_t value = 0;
    uint8_t size = 0;
    bool operator==(const MethodId &) const = default;
};

inline constexpr MethodId kMethodCopy{0x00, 1};
inline constexpr MethodId kMethodLzma{0x030101, 3};
inline constexpr MethodId kMethodLzma2{0x21, 1};
inline constexpr MethodId kMethodBcjX86{0x03030103, 4};
inline constexpr MethodId kMethodAes{0x06F10701, 4};

struct Coder {
    MethodId method;
    std::vector<uint8_t> properties;
    uint32_t inStreams = 1;
    uint32_t outStreams = 1;
};

// One block of packed data: coders whose streams are numbered across the
// folder in coder order (in streams and out streams apart), joined by bind
// pairs; the pack streams feed the unbound in streams, and the one unbound
// out stream is the folder's output, cut into the streams of its files.
struct Folder {
    std::vector<Coder> coders;
    std::vector<std::pair<uint32_t, uint32_t>> bindPairs;  // in stream, out stream
    std::vector<uint32_t> packedStreams;                   // in streams fed by the pack streams, in order
    std::vector<uint64_t> unpackSizes;                     // one per out stream
    bool hasCrc = false;
    uint32_t crc = 0;
    uint64_t firstPackStream = 0;  // its first pack stream in StreamsInfo::packSizes
    uint64_t packOffset = 0;       // where that pack stream begins in the archive
    uint64_t packedSize = 0;       // the size of all its pack streams
    uint64_t firstStream = 0;      // its first stream in StreamsInfo::streams
    uint64_t numStreams = 1;       // how many streams its output holds (0 to many)

    uint32_t mainOutIndex() const;
    uint64_t unpackSize() const;  // the size of the folder's output
    bool encrypted() const;       // a coder needs a password
};

// A piece of a folder's output: the data of one file.
struct Stream {
    uint64_t size = 0;
    bool hasCrc = false;
    uint32_t crc = 0;
};

struct StreamsInfo {
    uint64_t packPosition = 0;  // where the first pack stream begins, after the start header
    std::vector<uint64_t> packSizes;
    std::vector<Folder> folders;
    std::vector<Stream> streams;  // folder after folder
};

struct Entry {
    std::string name;  // UTF-8, with the archive's "/" or "\" separators as stored
    uint64_t size = 0;
    bool directory = false;
    bool hasData = false;  // false for folders and empty files
    bool hasCrc = false;
    uint32_t crc = 0;
    bool hasAttributes = false;
    uint32_t attributes = 0;  // Windows attributes; with 0x8000, a Unix mode in the high 16 bits
    bool hasMTime = false;
    uint64_t mtime = 0;  // 100 ns units since 1601-01-01 (UTC)
    // Where the data lies: the folder and the position of its stream there.
    uint32_t folder = 0;
    uint32_t streamInFolder = 0;
};

// The archive's header: where the data lies and how it is coded, and the
// files in archive order.
struct Header : StreamsInfo {
    std::vector<Entry> entries;
};

// CRC-32 as 7z uses it (reflected, polynomial 0xEDB88320).
uint32_t Crc32(const uint8_t *data, size_t size, uint32_t crc = 0);

}  // namespace zb::sevenzip
