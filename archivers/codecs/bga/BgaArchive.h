#pragma once
// Reading and writing GZA/BZA archives member by member.

#include "bga/BgaFormat.h"
#include "bga/BgaIo.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zb::bga {

// A member found in an archive.
struct Member {
    MemberHeader header;
    std::uint64_t offset = 0; // of its header

    std::uint64_t dataOffset() const { return offset + header.headerSize(); }
    std::uint64_t end() const { return dataOffset() + header.compressedSize; }
};

// --- reading ------------------------------------------------------------------

// How far a self-extracting program is searched for the first header.
inline constexpr std::uint64_t kDefaultHeaderSearchLimit = 1u << 20;

// The offset of the first member: 0 for a plain archive, past the program of a
// self-extracting one. A header counts when its checksum is right, its data
// lies within the input and, when compressed, starts as its method's stream
// does. Searches offsets below `searchLimit`; nullopt when none is found.
std::optional<std::uint64_t> FindFirstHeader(const Input &input,
                                             std::uint64_t searchLimit = kDefaultHeaderSearchLimit);

// Why a walk over the members stopped.
enum class WalkEnd {
    EndOfInput,      // the last member ends where the input does
    Overlay,         // bytes that are not a member header follow (ignored)
    TruncatedHeader, // a header starts but the input ends inside it
    TruncatedData,   // a header's data runs past the end of the input
};

// Walks the members one by one from `start`: the next header follows the
// previous member's data; the walk ends at the end of the input or at the
// first bytes that do not check out as a header.
class MemberWalker {
public:
    MemberWalker(const Input &input, std::uint64_t start);
    // The next member, or nullopt at the end (see end()).
    std::optional<Member> next();
    WalkEnd end() const { return end_; }
    // Where the walk stopped: the end of the last member.
    std::uint64_t position() const { return position_; }

private:
    const Input &input_;
    std::uint64_t position_;
    bool done_ = false;
    WalkEnd end_ = WalkEnd::EndOfInput;
};

// Every member from `start` on (MemberWalker in one go).
struct ScanResult {
    std::vector<Member> members;
    WalkEnd end = WalkEnd::EndOfInput;
    std::uint64_t endOffset = 0;
};
ScanResult ScanMembers(const Input &input, std::uint64_t start);

// Receives a member's data piece by piece.
using DataSink = std::function<void(std::span<const std::uint8_t>)>;

// Streams the member's file data to `sink`: gzip or bzip2 decompressed with
// their checks (gzip CRC-32 and length, bzip2 block and stream CRCs), or the
// stored bytes. Throws BgaError for corrupt or truncated data, a size other
// than the header's original size, or more than `maxOutput` bytes.
void ExtractMember(const Input &input, const Member &member, const DataSink &sink,
                   std::uint64_t maxOutput = UINT64_MAX);

// --- writing ------------------------------------------------------------------

struct NewMember {
    Method method = Method::Gzip;
    int level = 9;         // 1..9: deflate level, or bzip2 block size in 100 kB
    std::string dirName;   // CP932, "\" between folders, ending with "\" (added when missing)
    std::string fileName;  // CP932
    std::uint16_t dosDate = 0;
    std::uint16_t dosTime = 0;
    std::uint8_t attributes = kAttrArchive;
};

// Appends one member: a placeholder header, the data compressed straight to
// `out` (a gzip file with a 10-byte header, or a bzip2 stream), then the
// header filled in. Data that compression would not shrink is written again
// as stored (arc type 2) when the source can rewind. Memory stays bounded.
// Throws BgaError for files of 4 GiB or more and for I/O errors; `out` is then
// left cut back to where the member began.
MemberHeader WriteMember(Output &out, const NewMember &member, const Source &source);

// Appends the header of a directory (no data): the path, ending with "\",
// as directory name, and the directory attribute.
MemberHeader WriteDirectory(Output &out, Method method, std::string path, std::uint16_t dosDate,
                            std::uint16_t dosTime, std::uint8_t attributes = kAttrDirectory);

// Copies a member's header and data bytes unchanged.
void CopyMemberRaw(const Input &input, const Member &member, Output &out);

// Copies a member under a new name: a new header (checksum recomputed), the
// data bytes unchanged.
MemberHeader CopyMemberRenamed(const Input &input, const Member &member, std::string dirName,
                               std::string fileName, Output &out);

}  // namespace zb::bga
