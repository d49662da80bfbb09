#pragma once
// The member header of GZA/BZA archives.
//
// An archive is a plain run of members with no archive header: each member is
// a 28-byte little-endian header, the directory name, the file name, then the
// member's data: a complete gzip file (GZA) or bzip2 stream (BZA), or the
// file's bytes as they are for a stored member.
//
//   0x00 i32  checksum: bytes 0x04..0x1B and every name byte, each as a
//             signed char, summed
//   0x04 4    method tag "GZIP" or "BZ2\0"
//   0x08 u32  compressed size (the data only)
//   0x0C u32  original size
//   0x10 u16  DOS date, then 0x12 u16 DOS time
//   0x14 u8   DOS attributes (0x10 directory)
//   0x15 u8   header type, 0
//   0x16 u16  arc type: 1 compressed, 2 stored, 0 older archives (stored when
//             both sizes agree and the name is that of an archive)
//   0x18 u16  directory-name length, 0x1A u16 file-name length
//
// Names are CP932 bytes with "\" between folders; the directory name ends
// with "\". A directory's own header has the directory attribute, no data,
// and its path as directory name.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zb::bga {

class BgaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Method : std::uint8_t { Gzip, Bzip2 };

inline constexpr std::size_t kFixedHeaderSize = 28;
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

inline constexpr std::uint16_t kArcOld = 0;
inline constexpr std::uint16_t kArcCompressed = 1;
inline constexpr std::uint16_t kArcStored = 2;

// The method tag at offset 4 of a header.
std::string_view MethodTag(Method method);

struct MemberHeader {
    std::int32_t checksum = 0; // as read; EncodeHeader writes the right one
    Method method = Method::Gzip;
    std::uint32_t compressedSize = 0;
    std::uint32_t originalSize = 0;
    std::uint16_t dosDate = 0;
    std::uint16_t dosTime = 0;
    std::uint8_t attributes = 0;
    std::uint8_t headerType = 0;
    std::uint16_t arcType = kArcCompressed;
    std::string dirName;  // CP932, ends with "\" when not empty
    std::string fileName; // CP932, no folder

    std::size_t headerSize() const { return kFixedHeaderSize + dirName.size() + fileName.size(); }
    // Directory and file name joined, "\" between them.
    std::string fullName() const;
    bool isDirectory() const;
    // Whether the data is the file's bytes as they are (arc type 2, or an
    // older archive's member that the arc-type-0 rule counts as stored).
    bool isStored() const;
};

// The checksum of the header as it would be written.
std::int32_t HeaderChecksum(const MemberHeader &header);

// The header's bytes with its checksum computed. Throws BgaError for names
// longer than 65535 bytes.
std::vector<std::uint8_t> EncodeHeader(const MemberHeader &header);

enum class ParseStatus {
    Ok,       // a whole header with the right checksum
    NeedMore, // `needed` bytes from the header's start are wanted
    Corrupt,  // no header here: unknown method tag or a wrong checksum
};

struct ParseResult {
    ParseStatus status = ParseStatus::Corrupt;
    std::size_t needed = 0; // NeedMore: bytes wanted; Ok: the header's size
};

// Parses the header at the start of `bytes` into `out` (filled only on Ok).
ParseResult ParseHeader(std::span<const std::uint8_t> bytes, MemberHeader &out);

// CP932 helpers: "\" counts only where it is not the second byte of a
// double-byte character (as in 表 = 95 5C).
bool IsCp932LeadByte(std::uint8_t byte);
bool EndsWithSeparator(std::string_view cp932);
// Splits "a\b\c.txt" into {"a\b\", "c.txt"}; a path ending with "\" is all
// directory. "/" is taken as "\".
std::pair<std::string, std::string> SplitPath(std::string_view cp932);

}  // namespace zb::bga
