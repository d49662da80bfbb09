#pragma once
// What a file is for 7-zip32, and the directory of its entries.
//
// 7-zip32 claims exactly two formats: 7Z and ZIP, also after a stub (a
// self-extracting file: the archive follows an executable). Nothing else,
// although libarchive and 7zz read many more: detection asks the modules in
// a fixed order.
//
// Identification:
//   - 7Z: the signature at the start of the file with a valid start header
//     (CRC) whose next header lies inside the file; after a stub ("MZ" or an
//     ELF header) the first 4 MiB are searched for such a signature;
//   - ZIP: an end-of-central-directory record that ends the file exactly
//     (its comment reaches the last byte), and a central directory in front
//     of it whose first record, and the local header it points to, carry
//     their signatures. Data in front of the archive (a stub) is allowed:
//     the offsets are corrected by the distance the archive was moved.
//   - deep: every header is read (7Z: the whole header, decoded and checked;
//     ZIP: every central record, and the local header of every entry
//     consistent with it, as Unzip32's strict check has it).
//
// The directory is read by the module itself (libarchive tells neither the
// packed sizes nor how a 7Z archive groups its files into solid blocks):
//   - 7Z: the header as the 7z reader (codecs/sevenzip) gives it, also a
//     packed one, with its folders (blocks) and their streams, through
//     SevenZipCatalog.h; an entry of a block that holds one file has the
//     block's packed size, entries of solid blocks (several files) report 0.
//     The archive is solid when any block holds more than one file. A header
//     packed with encryption cannot be read.
//   - ZIP: the central directory, ZIP64 included, through the reader
//     Unzip32 and the Zip32 engine use (zip32/ZipDirectory.h): names,
//     sizes, times and attributes as Unzip32 lists them.
// Names: 7Z names are UTF-16 and come out as UTF-8. ZIP names as
// zip32/ZipDirectory.h reads them (the UTF-8 flag, the Info-ZIP Unicode path
// field, CP932; "\" as common/ZipNames.h says). Listed names are
// normalised: "/" separators, empty and "." components and a leading "/"
// dropped, folders end with "/".

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zb::sevenzip32 {

enum class Format { SevenZip, Zip };

struct Item {
    std::string name;       // listed name (normalised, folders end with "/")
    std::string stored;     // the stored name when it differs from name (see ToolName)
    bool folder = false;
    bool symlink = false;
    bool special = false;   // a FIFO, device or socket: never extracted
    bool encrypted = false;
    bool decodable = true;  // libarchive can unpack it (method and encryption)
    uint64_t size = 0;
    uint64_t packed = 0;    // 0: unknown (an entry of a solid block)
    uint32_t crc = 0;
    bool crcKnown = false;    // the archive records the CRC of the data
    time_t mtime = 0;
    uint32_t attributes = 0;  // Windows attribute bits (low 16 bits)
    uint32_t unixMode = 0;    // 0 when the archive does not tell
    const char *method = "";
    uint64_t order = 0;       // ZIP: the local header offset (libarchive's order)
};

struct Catalog {
    Format format = Format::SevenZip;
    int64_t offset = 0;      // where the archive starts in the file (after a stub)
    bool solid = false;      // 7Z: some block holds more than one file
    bool encrypted = false;  // some entry needs a password
    std::vector<Item> items;
};

enum class Identified { Ours, NotOurs, Missing };

// What the file at path is: *format set when it is ours.
Identified Identify(const std::string &path, bool deep, Format *format);

// The directory of an archive of ours. ARCHIVER_OK, or ARCHIVER_ERROR_ARC_FILE_OPEN
// (missing or unreadable), _NOT_ARC_FILE, _HEADER_BROKEN, _HEADER_CRC (a 7Z
// header, plain or unpacked, that fails its CRC), _PASSWORD (an encrypted 7Z
// header) or _MEMORY.
int32_t ReadCatalog(const std::string &path, Catalog *catalog);

// The listed form of a decoded name ("a//b/./c" -> "a/b/c", folders with "/").
std::string ListedName(std::string_view name, bool folder);

// The name 7zz addresses an entry by: its stored name, without a trailing "/".
std::string ToolName(const Item &item);
// The name extraction places an entry under: its listed name, with the
// leading "/" of an absolute stored name kept, so that the extraction counts
// it as the absolute name it is.
std::string PlacedName(const Item &item);
// Keeps the stored name in item.stored only when it differs from the listed
// one (most do not: a catalog of many entries stays small).
void SetStoredName(Item *item, std::string stored);

// The UTF-8 name of a ZIP entry as libarchive gives it (raw bytes or UTF-8).
std::string DecodeZipName(std::string_view raw);

// Internal: the ZIP reader, and what the readers share (CatalogSupport.cpp);
// the 7Z reader is SevenZipCatalog.h.
namespace detail {
// The ZIP functions read the file fd through zip32/ZipDirectory.h.
int32_t ReadZip(int fd, bool deep, Catalog *catalog);
bool LooksLikeZip(int fd);
// Where the ZIP part of a file begins (its first local header; after a stub,
// the stub's size); std::nullopt when it cannot be read.
std::optional<int64_t> ZipArchiveStart(int fd);
// Writes the ZIP part of fd from position from on to out, every stored
// offset made to count from the start of out plus delta (0: a plain ZIP;
// the size of a stub written before it: a self-extractor whose offsets
// count from the file's start). false when it cannot be read or written.
bool WriteShiftedZip(int fd, int64_t from, int64_t delta, int out);
bool ReadAt(int fd, int64_t offset, void *buffer, size_t size);
uint32_t Crc32(const void *data, size_t size, uint32_t crc = 0);
}  // namespace detail

}  // namespace zb::sevenzip32
