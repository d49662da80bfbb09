// The ZIP central directory, ZIP64 included, after a stub too.

#include "sevenzip32/Catalog.h"

#include "bytes/DosTime.h"
#include "common/Extraction.h"
#include "common/FileIo.h"
#include "common/Names.h"
#include "common/ZipNames.h"

#include <archiver_api.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace zb::sevenzip32::detail {
namespace {

// The fixed part of the end-of-central-directory record is 22 bytes, and its 16-bit comment length
// allows at most 0xFFFF bytes of comment. So the record always lies within the last 22 + 65535
// bytes of the file.
constexpr size_t kEocdSize = 22;
constexpr size_t kMaxComment = 0xFFFF;
// Largest central directory read into memory (1 GiB); every caller rejects a larger one before
// allocating.
constexpr uint64_t kMaxDirectory = 1ull << 30;

// Little-endian readers for the fixed-width fields of ZIP records; the caller must make sure the
// bytes are in bounds.
uint16_t Le16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
         | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t Le64(const unsigned char *p)
{
    // Low 32 bits first, then the high 32 bits from the next four bytes.
    return static_cast<uint64_t>(Le32(p)) | static_cast<uint64_t>(Le32(p + 4)) << 32;
}

// Where the central directory is and how far the archive was moved (the
// size of a stub in front of it).
struct Directory {
    // Absolute file position of the first central directory record, derived from where the
    // directory ends rather than from its stored offset.
    int64_t start = 0;   // in the file
    uint64_t size = 0;
    // With a 1000-byte stub in front, a stored offset of 0 means file position 1000 and shift is
    // 1000; without a stub it is 0.
    int64_t shift = 0;   // file position = stored offset + shift
    uint64_t entries = 0;
    // Stays -1 unless a ZIP64 locator and record were found; WriteShiftedZip relies on that to
    // skip the ZIP64 patching.
    int64_t zip64Record = -1;  // where the ZIP64 end record is, when there is one
    // Always the classic end record's position, also for ZIP64 archives.
    int64_t end = -1;          // where the end record is
};

// Reads the file's tail and scans it backwards for the end record, then takes the ZIP64 values
// when a locator precedes it. The directory's start is then computed as its end minus its size,
// and the stub size as that start minus the stored offset. Returns false for files too short,
// multi-disk archives, or sizes and offsets that cannot fit before the end records.
bool LocateDirectory(int fd, int64_t fileSize, Directory *dir)
{
    if (fileSize < static_cast<int64_t>(kEocdSize))
        return false;
    // For a 100-byte file the whole file is read; for a 1 MB file only the last 65557 bytes are
    // read.
    const size_t tailSize = static_cast<size_t>(std::min<int64_t>(fileSize, kEocdSize + kMaxComment));
    std::vector<unsigned char> tail(tailSize);
    const int64_t tailStart = fileSize - static_cast<int64_t>(tailSize);
    if (!ReadAt(fd, tailStart, tail.data(), tail.size()))
        return false;
    // The record whose comment ends exactly at the end of the file.
    for (size_t at = tailSize - kEocdSize + 1; at-- > 0;) {
        const unsigned char *e = tail.data() + at;
        if (!(e[0] == 'P' && e[1] == 'K' && e[2] == 5 && e[3] == 6))
            continue;
        // The comment length sits at offset 20. For a tail of 65557 bytes, a record at 65535 with
        // an empty comment gives 65535 + 22 + 0 = 65557 and is taken; a signature that merely
        // appears inside a comment fails this test.
        if (at + kEocdSize + Le16(e + 20) != tailSize)
            continue;
        const int64_t eocd = tailStart + static_cast<int64_t>(at);
        // Offsets 4 and 6 hold the disk numbers, 10 the total entry count, 12 the directory size
        // and 16 its stored offset.
        const uint16_t disk = Le16(e + 4), cdDisk = Le16(e + 6);
        uint64_t entries = Le16(e + 10);
        uint64_t size = Le32(e + 12);
        uint64_t offset = Le32(e + 16);
        // The directory's start is found backwards from here, so it does not depend on the stored
        // offset; comparing the two is what reveals a stub.
        int64_t end = eocd;  // the directory ends where the end records begin

        // ZIP64: a locator right in front of the record points at the ZIP64 record.
        unsigned char loc[20];
        // The locator is 20 bytes long; its field at offset 8 holds the stored position of the
        // ZIP64 end record.
        if (eocd >= 20 && ReadAt(fd, eocd - 20, loc, sizeof loc) && std::memcmp(loc, "PK\x06\x07", 4) == 0) {
            const int64_t stored = static_cast<int64_t>(Le64(loc + 8));
            unsigned char rec[56];
            int64_t recAt = -1;
            // Where the locator says, or (after a stub) right in front of it.
            for (const int64_t candidate : {stored, eocd - 20 - 56}) {
                if (candidate >= 0 && candidate + 56 <= eocd - 20 && ReadAt(fd, candidate, rec, sizeof rec)
                    && std::memcmp(rec, "PK\x06\x06", 4) == 0) {
                    recAt = candidate;
                    break;
                }
            }
            if (recAt < 0)
                return false;
            // Offsets 16 and 20 of the ZIP64 record hold this disk's number and the number of the
            // disk where the directory starts.
            if (Le32(rec + 16) != 0 || Le32(rec + 20) != 0)
                return false;  // multi-disk archives are not read
            // ZIP64 values replace the 32-bit ones: total entries at 32, directory size at 40,
            // directory offset at 48.
            entries = Le64(rec + 32);
            size = Le64(rec + 40);
            offset = Le64(rec + 48);
            // With ZIP64, the directory ends where the ZIP64 record begins rather than at the
            // classic record.
            end = recAt;
            dir->zip64Record = recAt;
        } else if (disk != 0 || cdDisk != 0) {
            return false;
        }
        // A directory cannot be larger than the position where it ends; this also keeps start from
        // going negative.
        if (size > static_cast<uint64_t>(end))
            return false;
        dir->start = end - static_cast<int64_t>(size);
        dir->size = size;
        dir->entries = entries;
        if (offset > static_cast<uint64_t>(dir->start))
            return false;
        // Example: the directory ends at 5000 with size 1000, so start is 4000. A stored offset of
        // 3000 then gives a shift of 1000. An offset past start is rejected, so shift is never
        // negative.
        dir->shift = dir->start - static_cast<int64_t>(offset);
        dir->end = eocd;
        return true;
    }
    return false;
}

// Display label for a ZIP compression method number. 99 stands for the AES wrapper; ReadZip swaps
// it for the inner method when the AES extra field is present.
const char *MethodName(uint16_t method)
{
    switch (method) {
    case 0: return "Store";
    case 1: return "Shrunk";
    case 6: return "Implode";
    case 8: return "Deflate";
    case 9: return "Defl64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 93: return "Zstd";
    case 95: return "XZ";
    case 98: return "PPMd";
    case 99: return "AES";
    default: return "Unknown";
    }
}

// The methods libarchive's ZIP reader unpacks.
bool Decodable(uint16_t method)
{
    // 99 is not listed, so AES entries without their extra field keep the wrapper method and stay
    // undecodable.
    return method == 0 || method == 8 || method == 12 || method == 14 || method == 95 || method == 98;
}

// Writes the low `bytes` bytes of value, low byte first; higher bits are dropped, so callers check
// the range before writing a 4-byte field.
void PutLe(unsigned char *p, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool WriteAllBytes(int out, const void *data, size_t size)
{
    return arc::WriteAll(out, data, size);
}

// Copies size bytes of fd from position at to out.
bool CopyRange(int fd, int64_t at, uint64_t size, int out)
{
    // A 1 MiB buffer per call; the last chunk may be shorter. On the first read or write failure
    // it returns false, leaving out partly written.
    std::vector<unsigned char> buffer(1 << 20);
    while (size > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
        if (!ReadAt(fd, at, buffer.data(), n) || !WriteAllBytes(out, buffer.data(), n))
            return false;
        at += static_cast<int64_t>(n);
        size -= n;
    }
    return true;
}

}  // namespace

// Returns the file position of the earliest local header the directory points to, or the
// directory's start if none is earlier (an empty directory gives dir.start). Offsets marked
// 0xFFFFFFFF are taken from the ZIP64 extra field. Returns nullopt for a bad record signature or a
// negative result.
std::optional<int64_t> ZipArchiveStart(int fd, int64_t fileSize)
{
    Directory dir;
    if (!LocateDirectory(fd, fileSize, &dir))
        return std::nullopt;
    if (dir.size > kMaxDirectory)
        return std::nullopt;
    std::vector<unsigned char> data(static_cast<size_t>(dir.size));
    if (!ReadAt(fd, dir.start, data.data(), data.size()))
        return std::nullopt;
    int64_t start = dir.start;
    for (size_t at = 0; at + 46 <= data.size();) {
        const unsigned char *r = data.data() + at;
        if (std::memcmp(r, "PK\x01\x02", 4) != 0)
            return std::nullopt;
        const size_t nameLen = Le16(r + 28), extraLen = Le16(r + 30), commentLen = Le16(r + 32);
        uint64_t local = Le32(r + 42);
        if (local == 0xFFFFFFFFu) {
            const unsigned char *x = r + 46 + nameLen;
            // The extra field is clamped to the end of the buffer, so blocks past the directory
            // are not read.
            const unsigned char *xEnd = std::min<const unsigned char *>(x + extraLen, data.data() + data.size());
            while (xEnd - x >= 4) {
                const uint16_t id = Le16(x), len = Le16(x + 2);
                if (id == 0x0001 && len >= 8 && xEnd - x >= 4 + len) {
                    // The ZIP64 extra field holds uncompressed size, then compressed size, then
                    // the offset, each only when its 32-bit field is 0xFFFFFFFF. If both sizes
                    // overflowed, skip is 16, so the offset sits at x + 20 and needs len >= 24.
                    int skip = (Le32(r + 24) == 0xFFFFFFFFu ? 8 : 0) + (Le32(r + 20) == 0xFFFFFFFFu ? 8 : 0);
                    if (len >= skip + 8)
                        local = Le64(x + 4 + skip);
                }
                x += 4 + len;
            }
        }
        // The stored offset plus shift is the file position.
        start = std::min<int64_t>(start, static_cast<int64_t>(local) + dir.shift);
        at += 46 + nameLen + extraLen + commentLen;
    }
    return start < 0 ? std::nullopt : std::optional<int64_t>(start);
}

// Writes to out the bytes of fd from `from` to the end, as a new file in which a position p of fd
// is stored as p - from + delta. Every directory offset, the ZIP64 record and locator, and the end
// record are patched in memory first. Only after that are the data, the directory and the tail
// written. Requires from <= dir.start.
bool WriteShiftedZip(int fd, int64_t fileSize, int64_t from, int64_t delta, int out)
{
    Directory dir;
    if (!LocateDirectory(fd, fileSize, &dir) || dir.size > kMaxDirectory || from > dir.start)
        return false;
    // Stored offset of a position p of fd, in the new file: p - from + delta.
    const auto stored = [&](int64_t position) { return static_cast<uint64_t>(position - from + delta); };
    std::vector<unsigned char> cd(static_cast<size_t>(dir.size));
    if (!ReadAt(fd, dir.start, cd.data(), cd.size()))
        return false;
    for (size_t at = 0; at + 46 <= cd.size();) {
        unsigned char *r = cd.data() + at;
        if (std::memcmp(r, "PK\x01\x02", 4) != 0)
            return false;
        const size_t nameLen = Le16(r + 28), extraLen = Le16(r + 30), commentLen = Le16(r + 32);
        // A record's name, extra field and comment must all fit inside the directory.
        if (at + 46 + nameLen + extraLen + commentLen > cd.size())
            return false;
        if (Le32(r + 42) != 0xFFFFFFFFu) {
            // The old stored offset becomes a file position through shift, then a new stored
            // value. 0xFFFFFFFF or more cannot go in the 4-byte field, because that value marks
            // ZIP64, so the whole write fails.
            const uint64_t moved = stored(static_cast<int64_t>(Le32(r + 42)) + dir.shift);
            if (moved >= 0xFFFFFFFFu)
                return false;
            PutLe(r + 42, moved, 4);
        } else {
            // ZIP64 entries keep their offset in the extra field; it is rewritten in place as 8
            // bytes, at the position the overflowed sizes determine.
            unsigned char *x = r + 46 + nameLen, *xEnd = x + extraLen;
            while (xEnd - x >= 4) {
                const uint16_t id = Le16(x), len = Le16(x + 2);
                if (id == 0x0001 && xEnd - x >= 4 + len) {
                    const int skip = (Le32(r + 24) == 0xFFFFFFFFu ? 8 : 0) + (Le32(r + 20) == 0xFFFFFFFFu ? 8 : 0);
                    if (len >= skip + 8)
                        PutLe(x + 4 + skip, stored(static_cast<int64_t>(Le64(x + 4 + skip)) + dir.shift), 8);
                }
                x += 4 + len;
            }
        }
        at += 46 + nameLen + extraLen + commentLen;
    }
    // The end records, with the directory where it is now.
    const int64_t tailStart = dir.start + static_cast<int64_t>(dir.size);
    std::vector<unsigned char> tail(static_cast<size_t>(fileSize - tailStart));
    if (!ReadAt(fd, tailStart, tail.data(), tail.size()))
        return false;
    const uint64_t cdStored = stored(dir.start);
    // A zip64Record of -1 is below tailStart, so classic archives skip this.
    if (dir.zip64Record >= tailStart) {
        unsigned char *rec = tail.data() + (dir.zip64Record - tailStart);
        // Offset 48 of the ZIP64 record is the directory's stored offset; the locator, 20 bytes
        // before the end record, gets the record's new stored position at offset 8.
        PutLe(rec + 48, cdStored, 8);
        if (dir.end - 20 >= tailStart)
            PutLe(tail.data() + (dir.end - 20 - tailStart) + 8, stored(dir.zip64Record), 8);
    }
    unsigned char *eocd = tail.data() + (dir.end - tailStart);
    // When the end record holds 0xFFFFFFFF, the ZIP64 value governs and the field is left as it
    // is.
    if (Le32(eocd + 16) != 0xFFFFFFFFu) {
        if (cdStored >= 0xFFFFFFFFu)
            return false;
        PutLe(eocd + 16, cdStored, 4);
    }
    // Patched records keep their sizes, so the data, directory and tail stay in the same relative
    // order and positions.
    return CopyRange(fd, from, static_cast<uint64_t>(dir.start - from), out) && WriteAllBytes(out, cd.data(), cd.size())
        && WriteAllBytes(out, tail.data(), tail.size());
}

// A located directory counts as ZIP when it is empty with zero entries. Otherwise its first record
// must be a central directory header whose local header signature is found at the shifted offset.
bool LooksLikeZip(int fd, int64_t fileSize)
{
    Directory dir;
    if (!LocateDirectory(fd, fileSize, &dir))
        return false;
    if (dir.size == 0)
        return dir.entries == 0;
    unsigned char record[46];
    if (dir.size < sizeof record || !ReadAt(fd, dir.start, record, sizeof record)
        || std::memcmp(record, "PK\x01\x02", 4) != 0)
        return false;
    const uint32_t local = Le32(record + 42);
    if (local == 0xFFFFFFFFu)
        return true;  // a ZIP64 offset: the record itself is enough here
    unsigned char sig[4];
    // The stored offset is moved by shift to find the local header behind a stub.
    return ReadAt(fd, static_cast<int64_t>(local) + dir.shift, sig, sizeof sig) && std::memcmp(sig, "PK\x03\x04", 4) == 0;
}

// Fills catalog with one item per central directory record. With deep, it also requires every
// local header signature at its shifted offset. Any malformed record returns
// ARCHIVER_ERROR_HEADER_BROKEN; items appended before the failure stay in the catalog.
int32_t ReadZip(int fd, int64_t fileSize, bool deep, Catalog *catalog)
{
    Directory dir;
    if (!LocateDirectory(fd, fileSize, &dir))
        return ARCHIVER_ERROR_HEADER_BROKEN;
    if (dir.size > kMaxDirectory)
        return ARCHIVER_ERROR_HEADER_BROKEN;
    catalog->format = Format::Zip;
    // The stub length, so that stored offsets can be turned into file positions later.
    catalog->offset = dir.shift;
    std::vector<unsigned char> data;
    // The directory can be up to 1 GiB, so a failed allocation is reported as a memory error
    // instead of propagating.
    try {
        data.resize(static_cast<size_t>(dir.size));
    } catch (const std::bad_alloc &) {
        return ARCHIVER_ERROR_MEMORY;
    }
    if (!ReadAt(fd, dir.start, data.data(), data.size()))
        return ARCHIVER_ERROR_HEADER_BROKEN;
    // Each record takes at least 46 bytes, so the directory's size bounds the reservation even
    // when the entry count is huge.
    catalog->items.reserve(static_cast<size_t>(std::min<uint64_t>(dir.entries, data.size() / 46)));

    size_t at = 0;
    while (at < data.size()) {
        // A remainder shorter than a fixed record is an error, so the records must fill the
        // directory exactly.
        if (data.size() - at < 46)
            return ARCHIVER_ERROR_HEADER_BROKEN;
        const unsigned char *r = data.data() + at;
        if (std::memcmp(r, "PK\x01\x02", 4) != 0)
            return ARCHIVER_ERROR_HEADER_BROKEN;
        // The high byte is the host system, used below for the entry name and the Unix mode.
        const uint16_t madeBy = Le16(r + 4);
        const uint16_t flags = Le16(r + 8);
        uint16_t method = Le16(r + 10);
        const uint16_t dosTime = Le16(r + 12), dosDate = Le16(r + 14);
        const uint32_t crc = Le32(r + 16);
        uint64_t packed = Le32(r + 20);
        uint64_t size = Le32(r + 24);
        const size_t nameLen = Le16(r + 28), extraLen = Le16(r + 30), commentLen = Le16(r + 32);
        const uint32_t external = Le32(r + 38);
        uint64_t local = Le32(r + 42);
        // The name, extra field and comment must fit in what is left of the directory.
        if (data.size() - at - 46 < nameLen + extraLen + commentLen)
            return ARCHIVER_ERROR_HEADER_BROKEN;
        const std::string_view raw(reinterpret_cast<const char *>(r + 46), nameLen);

        Item item;
        item.crc = crc;
        item.crcKnown = true;
        item.encrypted = (flags & 1) != 0;
        std::optional<std::string> unicodeName;
        std::optional<time_t> mtime;
        bool ntfsTime = false;
        const unsigned char *x = r + 46 + nameLen;
        const unsigned char *xEnd = x + extraLen;
        // Each extra block has a 2-byte id and a 2-byte length; a block that runs past the field
        // ends the scan.
        while (xEnd - x >= 4) {
            const uint16_t id = Le16(x), len = Le16(x + 2);
            const unsigned char *d = x + 4;
            if (static_cast<size_t>(xEnd - d) < len)
                break;
            if (id == 0x0001) {  // ZIP64 sizes and offset, those that overflowed
                const unsigned char *v = d;
                const unsigned char *vEnd = d + len;
                // Only the overflowed fields are present, in this order: uncompressed size,
                // compressed size, local header offset.
                if (size == 0xFFFFFFFFu && vEnd - v >= 8) {
                    size = Le64(v);
                    v += 8;
                }
                if (packed == 0xFFFFFFFFu && vEnd - v >= 8) {
                    packed = Le64(v);
                    v += 8;
                }
                if (local == 0xFFFFFFFFu && vEnd - v >= 8)
                    local = Le64(v);
            } else if (id == 0x7075 && len >= 5 && d[0] == 1) {  // Info-ZIP Unicode path
                if (Le32(d + 1) == Crc32(raw.data(), raw.size()))
                    unicodeName.emplace(reinterpret_cast<const char *>(d + 5), len - 5u);
            } else if (id == 0x000A && len >= 32 && !ntfsTime) {  // NTFS times
                const unsigned char *t = d + 4;
                while (d + len - t >= 4) {
                    const uint16_t tag = Le16(t), tagLen = Le16(t + 2);
                    if (tag == 1 && tagLen >= 8 && d + len - (t + 4) >= 8) {
                        mtime = FromFileTime(Le64(t + 4));
                        ntfsTime = true;
                        break;
                    }
                    t += 4 + tagLen;
                }
            } else if (id == 0x5455 && len >= 5 && (d[0] & 1) != 0 && !ntfsTime) {  // Unix time
                // Flag bit 0 says a modification time follows, as signed 32-bit Unix seconds.
                mtime = static_cast<time_t>(static_cast<int32_t>(Le32(d + 1)));
            } else if (id == 0x9901 && len >= 7 && method == 99) {  // WinZip AES: the real method
                // The real method sits at offset 5 of the AES field; the vendor version at offset
                // 0 decides whether a CRC is stored.
                method = Le16(d + 5);
                if (Le16(d) == 2)
                    item.crcKnown = false;  // AE-2 keeps no CRC (the MAC checks the data)
            }
            x = d + len;
        }

        std::string stored;
        // General-purpose bit 11 marks a UTF-8 name. Otherwise the checked Unicode path field is
        // used, and failing that the raw bytes are decoded as a legacy name.
        if ((flags & 0x0800) != 0) {
            item.name = arc::RepairUtf8(raw);
            stored.assign(raw);
        } else if (unicodeName) {
            item.name = arc::RepairUtf8(*unicodeName);
            stored = std::move(*unicodeName);
        } else {
            item.name = arc::DecodeArchiveName(raw, false);
            stored.assign(raw);
        }
        const uint8_t host = static_cast<uint8_t>(madeBy >> 8);
        item.name = arc::ZipEntryName(item.name, host);
        item.unixMode = arc::ZipUnixMode(host, external);
        item.attributes = external & 0xFF;
        // A folder is a name ending in '/', the DOS directory attribute 0x10, or a Unix directory
        // mode; the attribute is then set so all three agree.
        item.folder = (!item.name.empty() && item.name.back() == '/') || (item.attributes & 0x10) != 0
                   || (item.unixMode & 0170000) == 0040000;
        item.symlink = !item.folder && (item.unixMode & 0170000) == 0120000;
        item.special = !item.folder && arc::SpecialEntryMode(item.unixMode);
        if (item.folder)
            item.attributes |= 0x10;
        item.name = ListedName(item.name, item.folder);
        SetStoredName(&item, std::move(stored));
        item.size = item.folder ? 0 : size;
        item.packed = item.folder ? 0 : packed;
        // The DOS date is the high 16 bits and the time the low 16 bits; it is used only when no
        // extra field gave a time.
        item.mtime = mtime ? *mtime : static_cast<time_t>(dos::ToUnix(static_cast<uint32_t>(dosDate) << 16 | dosTime));
        item.method = MethodName(method);
        // Strong encryption (bit 6) is not read by libarchive.
        item.decodable = Decodable(method) && (flags & 0x40) == 0;
        // The file position of the local header (stored offset plus the stub length).
        item.order = local + static_cast<uint64_t>(dir.shift);
        if (deep) {
            unsigned char sig[4];
            // LocateDirectory guarantees fileSize >= 22, so fileSize - 4 cannot wrap.
            if (item.order > static_cast<uint64_t>(fileSize) - 4
                || !ReadAt(fd, static_cast<int64_t>(item.order), sig, sizeof sig)
                || std::memcmp(sig, "PK\x03\x04", 4) != 0)
                return ARCHIVER_ERROR_HEADER_BROKEN;
        }
        if (item.encrypted)
            catalog->encrypted = true;
        catalog->items.push_back(std::move(item));
        at += 46 + nameLen + extraLen + commentLen;
    }
    return ARCHIVER_OK;
}

}  // namespace zb::sevenzip32::detail
