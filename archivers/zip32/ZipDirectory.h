#pragma once
// The layout of a ZIP file as Zelkobar's ZIP modules see it, read without
// libzip: where the archive lies in the file (after an executable stub or
// not), and its central directory, one entry at a time.
//
// Unzip32 and 7-zip32 list and name entries from here, and the Zip32 engine
// matches names, keeps stubs and strips them from here, so that every module
// shows and matches an entry under the same name, size, time and attributes.
//
// Self-extracting files: an archive after a stub either has its offsets
// counted from the start of the file (what "zip -A" and our own writer make)
// or from the start of the archive (a stub put in front of a finished ZIP).
// Layout::base tells which: it is added to every offset stored in the
// archive to get a position in the file.
//
// Names: the Info-ZIP Unicode path field (0x7075) wins when its checksum
// matches the stored name of the central or of the local header; otherwise
// the stored name is UTF-8 when flagged so or valid, else CP932. What "\"
// in a name means, and which entries are special files, common/ZipNames.h
// decides for every ZIP reader.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zb::zipfmt {

struct Layout {
    uint64_t fileSize = 0;
    uint64_t base = 0;        // added to stored offsets (0 unless a stub came before unadjusted offsets)
    uint64_t cdStart = 0;     // position of the central directory in the file
    uint64_t cdSize = 0;
    uint64_t entries = 0;
    uint64_t eocdStart = 0;   // position of the end record (the ZIP64 end record when there is one)
    uint64_t eocd32Start = 0; // position of the classic end record
    uint64_t trailing = 0;    // bytes after the end record and its comment
    bool zip64 = false;
};

enum class Probe { Zip, NotZip, Broken, Missing };

// An open ZIP file: its descriptor and layout.
class ZipFile {
public:
    // Probe::Zip and *file set; Missing when the file cannot be opened or
    // is a folder;
    // NotZip when no end record is found; Broken when an end record is found
    // but what it points at is not a central directory, or when the file
    // begins like a ZIP and has no end record (a truncated archive).
    static Probe Open(const std::string &path, std::unique_ptr<ZipFile> *file);
    // The same through a descriptor the caller holds: it stays the
    // caller's, open for as long as the ZipFile lives. path() is empty.
    static Probe Open(int fd, std::unique_ptr<ZipFile> *file);

    ~ZipFile();
    ZipFile(const ZipFile &) = delete;
    ZipFile &operator=(const ZipFile &) = delete;

    const Layout &layout() const { return layout_; }
    const std::string &path() const { return path_; }
    int fd() const { return fd_; }
    time_t mtime() const { return mtime_; }
    // Reads exactly size bytes at a file position; false otherwise.
    bool readAt(uint64_t position, void *data, size_t size) const;

private:
    ZipFile() = default;
    static Probe Read(std::unique_ptr<ZipFile> file, std::unique_ptr<ZipFile> *out);
    std::string path_;
    int fd_ = -1;
    bool ownsFd_ = true;
    time_t mtime_ = 0;
    Layout layout_;
};

enum HostSystem : uint8_t {
    kHostFat = 0,
    kHostUnix = 3,
    kHostHpfs = 6,
    kHostNtfs = 10,
    kHostVfat = 14,
};

struct CentralEntry {
    uint64_t index = 0;
    uint64_t recordStart = 0;      // position of this central record in the file
    std::string rawName;           // the stored central name
    std::string name;              // UTF-8, "/" separators; a folder ends with "/"
    std::string unicodeName;       // the Info-ZIP Unicode path name came from; empty: from rawName
    bool utf8Flag = false;
    bool folder = false;
    bool symlink = false;
    bool special = false;           // a FIFO, device or socket: never made
    bool encrypted = false;
    bool aes = false;
    uint16_t aesVersion = 0;        // 1: AE-1 (with CRC), 2: AE-2 (authentication code only)
    uint8_t host = 0;
    uint16_t madeBy = 0;
    uint16_t flags = 0;             // general purpose bits
    uint16_t rawMethod = 0;         // the method field as stored (99 for WinZip AES)
    uint16_t method = 0;            // the real method (the one inside a WinZip AES field)
    uint32_t dosDateTime = 0;       // date in the high half, time in the low half
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;       // position of the local header in the file
    uint32_t externalAttributes = 0;
    mode_t unixMode = 0;            // 0 when the archive does not tell
    time_t mtime = 0;               // from the extended time fields when present, else the MS-DOS time
    bool exactTime = false;         // mtime came from an extended time field (else: 2-second steps)
};

// Walks the central directory of a file, one entry at a time.
class CentralDirectory {
public:
    explicit CentralDirectory(const ZipFile &file);
    enum class Status { Entry, End, Broken };
    Status next(CentralEntry *entry);

private:
    bool fill(size_t need);
    const ZipFile &file_;
    uint64_t position_;   // next unread byte of the directory
    uint64_t end_;
    uint64_t index_ = 0;
    std::vector<unsigned char> buffer_;
    size_t bufferStart_ = 0;
    size_t bufferEnd_ = 0;
};

// The stored name of an entry's local header; false when it cannot be read.
bool ReadLocalName(const ZipFile &file, uint64_t localOffset, std::string *name);

// Whether the local header of an entry agrees with its central record:
// signature, method, encryption, and (unless sizes follow the data) CRC and
// sizes; and whether its data lies inside the file before the directory.
// *dataStart is set to where the entry's data begins.
bool LocalHeaderConsistent(const ZipFile &file, const CentralEntry &entry, uint64_t *dataStart = nullptr);

// The MS-DOS attributes a listing shows for an entry: its stored read-only,
// hidden, system and archive bits, read-only also from a Unix mode without
// the owner's write bit, hidden for a name that starts with ".", the
// directory bit (and no archive bit) for a folder, and the archive bit for
// every file made elsewhere than on a Windows file system.
uint32_t DosAttributes(const CentralEntry &entry);

// Where the archive part of a file begins: its first local header, or its
// central directory when it has no entries. What comes before is a stub.
// false when the central directory cannot be read.
bool ArchiveStart(const ZipFile &file, uint64_t *start);

// Writes the archive part of a file, everything from position `from` (at
// most ArchiveStart) to its end, to out at out's current position: the
// entries byte for byte (the kernel copies them where it can), without those
// `drop` picks, and the central directory and end records with every offset
// made to count from `delta` bytes before the first byte written. delta 0
// gives a plain archive; the size of a stub written first gives a
// self-extracting file whose offsets count from its start, as "zip -A"
// leaves them. The one raw rewrite of a ZIP: deleting entries, and putting a
// stub in front or taking it off. ARCHIVER_OK, _HEADER_BROKEN (the directory
// cannot be read, or an entry lies before from), _NOT_SUPPORT (an offset
// would no longer fit the 32 bits its record has), _CANNOT_READ, _DISK_SPACE
// or _CANNOT_WRITE.
int32_t WriteMoved(const ZipFile &file, uint64_t from, uint64_t delta, int out,
                   const std::function<bool(const CentralEntry &)> &drop = nullptr);

// The method as the listing shows it ("Stored", "Deflate", ...), at most 7 bytes.
const char *MethodText(uint16_t method);

// The name of a path inside an archive without its trailing "/".
std::string WithoutSlash(std::string name);

}  // namespace zb::zipfmt
