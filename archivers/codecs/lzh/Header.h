#pragma once
// LZH member headers: parsing levels 0 to 3 from bytes that may still be
// incomplete, finding the first header behind a self-extractor stub, and
// writing headers (level 2 for new members; any level for rewriting one).
//
// Names stay raw bytes here. Separators are normalised to '/': '\' (not
// when it is the second byte of a Shift_JIS character in a name without an
// encoding hint) and 0xFF become '/'. Turning the bytes into text is the
// caller's business; `nameEncoding` tells what they are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zb::lzh {

enum class NameEncoding {
    Default,   // no hint: by convention CP932 (Shift_JIS)
    CodePage,  // extension 0x46 names the code page in `codePage`
    Utf8,      // extension 0x46 says UTF-8 (code page 65001)
    Utf16,     // extensions 0x44/0x45 carry the name in UTF-16 (`utf16Path`)
};

// An extension record kept as it was: type and payload (without the size).
struct ExtensionRecord {
    uint8_t type = 0;
    std::vector<uint8_t> data;
    bool operator==(const ExtensionRecord &) const = default;
};

struct Header {
    std::string method = "-lh5-";  // five characters
    uint64_t compressedSize = 0;   // the member's data only
    uint64_t originalSize = 0;
    // Modification time. Levels 2/3 carry Unix time (UTC); levels 0/1 carry
    // an MS-DOS date/time (local time, date in the upper 16 bits) and may
    // add a Unix time in an extension.
    std::optional<int64_t> unixTime;
    uint32_t dosDateTime = 0;
    uint16_t attribute = 0x20;  // MS-DOS attributes (base byte or extension 0x40)
    uint8_t level = 2;
    uint8_t osId = 0;
    bool hasDataCrc = true;  // false only for level-0 headers too short for one
    uint16_t dataCrc = 0;
    std::string path;               // raw bytes, '/' between components
    std::u16string utf16Path;       // from 0x44/0x45, '/' separated; empty if absent
    NameEncoding nameEncoding = NameEncoding::Default;
    uint32_t codePage = 0;          // from 0x46; 0 if absent
    bool isDirectory = false;       // -lhd- without a link target
    std::string symlinkTarget;      // -lhd- stored as "path|target"
    std::string comment;            // 0x3F, or the bytes after a NUL in the name
    std::optional<std::array<uint64_t, 3>> windowsTimes;  // FILETIME: creation, last write, last access
    std::optional<uint16_t> unixMode;
    std::optional<uint16_t> unixUid;
    std::optional<uint16_t> unixGid;
    std::string unixUser;
    std::string unixGroup;
    std::vector<ExtensionRecord> otherExtensions;  // types not listed above, in order

    // Set by the parser.
    uint32_t headerSize = 0;  // bytes from the header's start to the member's data
    uint64_t offset = 0;      // where the header starts in the archive

    uint64_t dataOffset() const { return offset + headerSize; }
    uint64_t nextHeaderOffset() const { return offset + headerSize + compressedSize; }
    // Unix time, from the DOS date/time (as local time) when there is none.
    int64_t modificationTime() const;
};

enum class HeaderStatus {
    Ok,
    NeedMore,   // give at least `needed` bytes from the header's start
    End,        // the end-of-archive mark (a 0 byte)
    NotHeader,  // the bytes do not start a header (junk after the last member)
    Corrupt,    // a header whose fields contradict each other or its checksum
};

struct HeaderParse {
    HeaderStatus status = HeaderStatus::Corrupt;
    size_t needed = 0;
    Header header;
};

// Parses the header at the start of `bytes`; `offset` is recorded as the
// header's position. Headers are at most 64 KiB, except level 1 and 3,
// which are capped at 1 MiB.
HeaderParse ParseHeader(std::span<const uint8_t> bytes, uint64_t offset = 0);

// The offset of the first valid header in `bytes` (the start of a file):
// an archive starts with one, a self-extracting one has it after a program
// stub. A candidate has a method "-lh?-", "-lz?-" or "-pm?-" at offset 2 and
// must pass its checksum or CRC; one cut off by the end of `bytes` is taken
// when nothing complete came before it.
std::optional<size_t> FindFirstHeader(std::span<const uint8_t> bytes);

// Writes `header` at header.level (0..3). Fields a level cannot hold are
// left out (level 0 keeps no extensions but a Unix area for osId 'U').
// Empty when the header cannot be written: a path too long for a level-0
// header (about 230 bytes), sizes beyond 32 bits at level 0/1, or more
// than 64 KiB of header at level 1/2.
std::vector<uint8_t> WriteHeader(const Header &header);
// The same with level 2, the form new members get.
std::vector<uint8_t> WriteLevel2Header(const Header &header);

// MS-DOS date/time (date << 16 | time) and Unix time, in local time.
int64_t DosDateTimeToUnix(uint32_t dosDateTime);
uint32_t UnixToDosDateTime(int64_t unixTime);

}  // namespace zb::lzh
