#pragma once
// LZH archives as files: finding the first member (behind a self-extracting
// program too), walking the members, their names as text, reading a
// member's data, and writing archives (member headers, raw copies).
//
// Layout: [program] member* [0 end mark] [anything]. A plain archive starts
// with its first header. A self-extracting one starts with a program (an
// MS-DOS/Windows "MZ" file, ELF, an Amiga, Atari, X68000 or MS-DOS .COM
// program) and its first header is searched for in the first MiB. Other
// files are never searched, so that an archive of another format that
// happens to hold an LZH file is not taken for one.
//
// The members end at the end mark (a 0 byte where a header would start), at
// the end of the file, or where the bytes stop looking like a header (junk
// after an archive). A header whose fields or checksum are wrong, one cut
// off by the end of the file, and a member whose data runs past the end
// are errors.

#include "lzh/ByteStream.h"
#include "lzh/Header.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zb::unlha32 {

// A file read with pread (no shared offset); closed with the object.
class ArchiveFile {
public:
    ArchiveFile() = default;
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile &) = delete;
    ArchiveFile &operator=(const ArchiveFile &) = delete;

    // ARCHIVER_OK, or ARCHIVER_ERROR_ARC_FILE_OPEN (missing, not a regular
    // file, unreadable).
    int32_t open(const std::string &path);
    uint64_t size() const { return size_; }
    // Up to `size` bytes at `offset`; fewer only at the end of the file.
    size_t readAt(uint64_t offset, uint8_t *buffer, size_t size) const;
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }
    // For copies of byte ranges (read with pread: no position is shared).
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// One member as the walk found it.
struct Member {
    lzh::Header header;
    std::string name;        // UTF-8, "/" separators; folders end with "/"
    std::string key;         // the name without the trailing "/" of a folder
    std::string linkTarget;  // UTF-8 target of a symbolic link ("" for others)
    bool folder = false;
    bool link = false;
    uint64_t begin() const { return header.offset; }
    uint64_t end() const { return header.nextHeaderOffset(); }
};

enum class WalkEnd {
    EndMark,          // a 0 byte: the archive's own end
    EndOfFile,        // the file ends right after a member
    Junk,             // bytes that are no header follow the last member
    BrokenHeader,     // a header with wrong fields or checksum
    TruncatedHeader,  // a header cut off by the end of the file
    TruncatedData,    // the last member's data runs past the end of the file
};

// ARCHIVER_OK for the clean ends, else the error the end stands for.
int32_t WalkError(WalkEnd end);

class Archive {
public:
    // ARCHIVER_OK, ARCHIVER_ERROR_ARC_FILE_OPEN or ARCHIVER_ERROR_NOT_ARC_FILE
    // (no LZH header at the start or after a program).
    int32_t open(const std::string &path);
    const ArchiveFile &file() const { return file_; }
    // 0 for a plain archive, else the size of the program in front.
    uint64_t start() const { return start_; }

private:
    ArchiveFile file_;
    uint64_t start_ = 0;
};

// Walks the members from the first one.
class MemberWalker {
public:
    explicit MemberWalker(const Archive &archive);
    // The next member, or std::nullopt at the end (see end()).
    std::optional<Member> next();
    WalkEnd end() const { return end_; }
    int32_t error() const { return WalkError(end_); }
    // Where the members end: the offset of the end mark, of the junk, of the
    // end of the file, or of the broken header.
    uint64_t endOffset() const { return at_; }

private:
    const Archive &archive_;
    uint64_t at_;
    bool done_ = false;
    WalkEnd end_ = WalkEnd::EndOfFile;
};

// Every member; ARCHIVER_OK, or the error of a broken walk (the members
// before it are in *members).
struct Scan {
    std::vector<Member> members;
    WalkEnd end = WalkEnd::EndOfFile;
    uint64_t endOffset = 0;  // where the members end
};
int32_t ScanMembers(const Archive &archive, Scan *scan);

// Parses the header at `offset`, reading more of the file as the parser asks.
lzh::HeaderParse ParseAt(const ArchiveFile &file, uint64_t offset);

// A member's stored path and link target made UTF-8: UTF-8 when the header's
// code page says so, another code page when it names one, otherwise CP932
// (or UTF-8 for bytes that are no CP932 text but valid UTF-8). A header with
// UTF-16 names may have them for the folder part, the file part or both
// (Windows tools write UTF-16 only for the part CP932 cannot hold): each
// part comes from its UTF-16 record when there is one. `headerBytes` are
// the header's own bytes (needed only for UTF-16 names).
std::string DecodePath(const lzh::Header &header, std::span<const uint8_t> headerBytes = {});
std::string DecodeLinkTarget(const lzh::Header &header);
// Fills name, key, linkTarget, folder and link from the header. A member
// with the MS-DOS folder attribute is a folder even when it carries data
// (OS/2 tools keep a folder's extended attributes so).
void Describe(Member &member, std::span<const uint8_t> headerBytes = {});

// The compressed data of a member, read from the file.
class MemberSource final : public lzh::ByteSource {
public:
    MemberSource(const ArchiveFile &file, const lzh::Header &header);
    size_t read(uint8_t *buffer, size_t capacity) override;
    uint64_t consumed() const { return position_ - begin_; }

private:
    const ArchiveFile &file_;
    uint64_t begin_;
    uint64_t position_;
    uint64_t end_;
};

// Unix time of a member (Unix time of levels 2/3 and of Unix extensions;
// the local MS-DOS time of levels 0/1 otherwise).
time_t MemberTime(const lzh::Header &header);

}  // namespace zb::unlha32
