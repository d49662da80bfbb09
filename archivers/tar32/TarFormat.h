#pragma once
// What a file is for Tar32, and libarchive readers over it.
//
// Tar32 claims exactly these: TAR (ustar, GNU tar, pax), TAR.GZ, TAR.BZ2,
// TAR.Z, and bare GZ, BZ2 and Z files (one compressed file). Nothing else,
// even though libarchive reads more: detection asks the modules in a fixed
// order, and Tar32 asks first.
//
// Identification:
//   - the compression comes from the first bytes (gzip 1F 8B 08, bzip2
//     "BZh1".."BZh9" followed by a block or end-of-stream mark, compress
//     1F 9D); only that one filter is set up, so a .gz inside a .gz is not
//     unpacked twice;
//   - "tar inside?" is decided by libarchive's tar reader alone: a first
//     header (with a valid checksum) makes it TAR.x. A compressed stream that
//     starts with a zero block instead is no tar but a bare file, whatever
//     follows (disk images and ISO files start with zeros; an empty tar made
//     so is extracted as its one .tar file). An uncompressed file of end-of-
//     archive blocks only is claimed just when its name ends in ".tar"
//     (otherwise any file of zeros would be a TAR);
//   - a compressed stream without a tar inside is a bare GZ/BZ2/Z file when
//     its first block decompresses (every block with a full check);
//   - self-extracting files start with "MZ"; the first MiB is searched for a
//     gzip, bzip2, compress or ustar start from which a tar with at least one
//     entry reads. Without one the file is not claimed. Bare compressed files
//     after a stub are not claimed either: nothing tells them from chance
//     bytes.

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

namespace zb::tar32 {

enum class Compression { None, Gzip, Bzip2, Compress };

struct ArchiveKind {
    bool tar = true;           // false: a bare compressed file
    Compression compression = Compression::None;
    int64_t offset = 0;        // where the archive starts (after an SFX stub)
};

// The number of TarGetArchiveType: 1 TAR, 2 TAR.GZ, 3 TAR.Z, 4 GZ, 5 Z,
// 6 TAR.BZ2, 7 BZ2.
int32_t TypeNumber(const ArchiveKind &kind);
// The method text of listing records: "tar", "tar.gz", "tar.bz2", "tar.Z",
// "gz", "bz2", "Z".
const char *MethodText(const ArchiveKind &kind);

// Missing: nothing there to open as an archive (no file, or a folder).
enum class Identified { Ours, NotOurs, Missing };
// deep: read every header (a tar) or all data (a bare file) before claiming.
Identified Identify(const std::string &path, bool deep, ArchiveKind *kind);

// A libarchive reader (tar or raw format) over the archive, from its offset
// on. The compression layer is undone before libarchive sees the data:
// gzip with zlib, which checks every member's CRC-32 and length (libarchive
// skips those checks), bzip2 and compress with libarchive's own filters.
class ArchiveReader {
public:
    // nullptr and *error (ARCHIVER_ERROR_ARC_FILE_OPEN) when it cannot be opened.
    static std::unique_ptr<ArchiveReader> Open(const std::string &path, const ArchiveKind &kind,
                                               int32_t *error);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    struct archive *get() { return archive_; }
    const ArchiveKind &kind() const { return kind_; }
    int64_t fileSize() const { return fileSize_; }
    time_t fileTime() const { return fileTime_; }
    // Bytes of the archive file consumed so far.
    uint64_t consumed();
    // After the last entry: reads the rest of the compressed stream, so that
    // its checks run even when the tar ends before the stream does.
    // ARCHIVER_OK or ARCHIVER_ERROR_BROKEN_DATA.
    int32_t finish();

    class Stream;

private:
    ArchiveReader();
    static la_ssize_t Read(struct archive *, void *self, const void **buffer);
    static la_int64_t Skip(struct archive *, void *self, la_int64_t request);

    struct archive *archive_ = nullptr;
    std::unique_ptr<Stream> stream_;
    ArchiveKind kind_;
    int64_t fileSize_ = 0;
    time_t fileTime_ = 0;
};

// The one entry of a bare compressed file.
struct SingleFile {
    std::string name;           // UTF-8, one component
    time_t mtime = 0;
    uint64_t originalSize = 0;  // 0: unknown (BZ2, Z)
    uint32_t crc = 0;
};
SingleFile DescribeSingle(const std::string &path, const ArchiveKind &kind, time_t fileTime);

// The UTF-8 name a tar entry is listed and matched under: decoded (UTF-8 or
// CP932), "//" collapsed, leading "./" and "/" removed, folders ending in
// "/". "" for the archive's root folder ("./").
std::string ListedName(std::string_view raw, bool folder);
std::string EntryName(struct archive_entry *entry);
// The name as the entry stores it, decoded: what extraction places (a
// leading "/" is kept, so that it counts as an absolute name).
std::string StoredName(struct archive_entry *entry);

// For compressed tars whose stream size the file tells (gzip): the share of
// the archive file per byte of the tar stream; 0 when unknown.
double CompressedShare(const std::string &path, const ArchiveKind &kind, int64_t fileSize);

}  // namespace zb::tar32
