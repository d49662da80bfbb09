// A 7Z archive's directory for 7-zip32, built from the 7z reader's header:
// listed names, sizes, packed sizes, CRCs, times, attributes, methods,
// encryption and what libarchive can unpack.

#include "sevenzip32/SevenZipCatalog.h"

#include "common/Extraction.h"
#include "common/FileIo.h"
#include "sevenzip/SevenZipHeader.h"

#include <archiver_api.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace zb::sevenzip32::detail {
namespace {

using sevenzip::MethodId;

// How far into a self-extracting file the archive is looked for.
constexpr int64_t kStubSearch = 4ll << 20;

// A listing takes headers of up to 1 GiB, unpacked, and as many entries as
// such a header holds; a packed header's window is no larger than its output.
constexpr sevenzip::Limits kLimits{uint64_t{1} << 30, UINT64_MAX, uint64_t{1} << 30};

// The file from the archive's start on.
class FileInput final : public sevenzip::ArchiveInput {
public:
    // Offsets given to readAt are relative to base, where the archive starts in fd; size_ is the
    // number of bytes from there to the end of the file.
    FileInput(int fd, uint64_t base, uint64_t size) : fd_(fd), base_(base), size_(size) {}
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, uint8_t *buffer, size_t count) override
    {
        // The two comparisons reject any range that reaches past size_ without ever forming offset
        // + count, which could wrap; only then is the read shifted by base_.
        return offset <= size_ && count <= size_ - offset && arc::ReadAllAt(fd_, buffer, count, base_ + offset);
    }

private:
    int fd_;
    uint64_t base_;
    uint64_t size_;
};

// Each kMethods row pairs a coder's method id with the name listed for it. filter decides whether
// the name is used only when no compression method is found. libarchive decides whether the folder
// can count as decodable.
struct MethodName {
    MethodId id;
    const char *name;
    bool filter;      // a filter rather than a compression method
    bool libarchive;  // unpacked in-process
};

const MethodName kMethods[] = {
    {sevenzip::kMethodCopy, "Copy", false, true},
    {sevenzip::kMethodLzma2, "LZMA2", false, true},
    {sevenzip::kMethodLzma, "LZMA", false, true},
    {{0x030401, 3}, "PPMd", false, true},
    {{0x040108, 3}, "Deflate", false, true},
    {{0x040109, 3}, "Defl64", false, false},
    {{0x040202, 3}, "BZip2", false, true},
    {{0x04F71101, 4}, "ZSTD", false, false},
    {{0x03, 1}, "Delta", true, true},
    {sevenzip::kMethodBcjX86, "BCJ", true, true},
    {{0x0303011B, 4}, "BCJ2", true, true},
    {{0x03030205, 4}, "PPC", true, true},
    {{0x03030401, 4}, "IA64", true, true},
    {{0x03030501, 4}, "ARM", true, true},
    {{0x03030701, 4}, "ARMT", true, true},
    {{0x03030805, 4}, "SPARC", true, true},
    {{0x0A, 1}, "ARM64", true, false},
    {{0x0B, 1}, "RISCV", true, false},
    {sevenzip::kMethodAes, "7zAES", true, false},
};

// Linear search by method id. nullptr means the id is not in kMethods, which FactsOf treats as not
// decodable and leaves out of the name.
const MethodName *FindMethod(const MethodId &id)
{
    for (const MethodName &m : kMethods)
        if (m.id == id)
            return &m;
    return nullptr;
}

// What the listing says of a folder's data.
struct FolderFacts {
    const char *method;  // its compression method, else its first known coder, else "7z"
    bool decodable;      // libarchive unpacks every coder
    bool encrypted;
};

// Coders are walked in their stored order: the first non-filter name wins, and the first filter
// name is the fallback. E.g. BCJ then LZMA gives "LZMA", decodable; a lone unknown coder gives
// "7z", not decodable; a folder with no coders gives "7z", decodable.
FolderFacts FactsOf(const sevenzip::Folder &f)
{
    const char *compression = nullptr;
    const char *filter = nullptr;
    bool decodable = true;
    for (const sevenzip::Coder &c : f.coders) {
        const MethodName *m = FindMethod(c.method);
        // Once one coder is unknown or not unpacked in-process, decodable stays false for the rest
        // of the loop.
        decodable = decodable && m != nullptr && m->libarchive;
        if (m == nullptr)
            continue;
        if (!m->filter && compression == nullptr)
            compression = m->name;
        if (m->filter && filter == nullptr)
            filter = m->name;
    }
    return {compression != nullptr ? compression : filter != nullptr ? filter : "7z", decodable, f.encrypted()};
}

// True only when the 32 bytes at h parse as a start header and the next header it points to lies
// inside the file, counted from the end of the start header.
bool ValidStartHeader(const unsigned char *h, int64_t base, int64_t fileSize)
{
    sevenzip::StartHeader start;
    if (sevenzip::ReadStartHeader(std::span<const uint8_t, sevenzip::kStartHeaderSize>(h, sevenzip::kStartHeaderSize),
                                  start)
        != sevenzip::Status::Ok)
        return false;
    const uint64_t room = static_cast<uint64_t>(fileSize - base) - sevenzip::kStartHeaderSize;
    // Two comparisons, so nextOffset + nextSize is never formed. E.g. with room 1000 and
    // nextOffset 900, a nextSize of 200 fails because 200 > 100.
    return start.nextOffset <= room && start.nextSize <= room - start.nextOffset;
}

time_t FromFileTime(uint64_t fileTime)
{
    // 100 ns units since 1601-01-01.
    constexpr int64_t kUnixEpoch = 11644473600LL;
    // Only whole seconds are kept, since the division truncates before the epoch shift. E.g.
    // 116444736000000000 becomes 11644473600 seconds, which is time 0; earlier file times give
    // negative values.
    return static_cast<time_t>(static_cast<int64_t>(fileTime / 10000000u) - kUnixEpoch);
}

// Consumes header: entry names are moved into the items, so header must not be relied on
// afterwards.
void AddItems(sevenzip::Header &header, Catalog *catalog)
{
    // Facts are computed once per folder and shared by all its entries, instead of walking the
    // coders again for each entry.
    std::vector<FolderFacts> facts;
    facts.reserve(header.folders.size());
    for (const sevenzip::Folder &f : header.folders) {
        facts.push_back(FactsOf(f));
        // One folder with more than one stream makes the whole catalog solid. Both flags only go
        // from false to true, so true values already set on catalog are kept.
        catalog->solid = catalog->solid || f.numStreams > 1;
        catalog->encrypted = catalog->encrypted || facts.back().encrypted;
    }
    catalog->items.reserve(header.entries.size());
    for (sevenzip::Entry &e : header.entries) {
        Item item;
        item.folder = e.directory;
        // The low 16 bits become the attributes; when bit 0x8000 is set, the upper 16 bits become
        // unixMode. E.g. 0x81A48020 gives attributes 0x8020 and unixMode 0x81A4.
        if (e.hasAttributes) {
            item.attributes = e.attributes & 0xFFFF;
            if ((e.attributes & 0x8000) != 0)
                item.unixMode = e.attributes >> 16;
        }
        // symlink is decided from the file-type bits of unixMode alone.
        item.symlink = (item.unixMode & 0170000) == 0120000;
        item.special = !item.folder && arc::SpecialEntryMode(item.unixMode);
        if (e.hasMTime)
            item.mtime = FromFileTime(e.mtime);
        // Entries without data keep this empty method and the Item defaults for size, CRC and
        // packed size.
        item.method = "";
        if (e.hasData) {
            // e.folder indexes both header.folders and facts, which were built to the same length.
            const sevenzip::Folder &f = header.folders[e.folder];
            const FolderFacts &fact = facts[e.folder];
            item.size = e.size;
            item.crc = e.hasCrc ? e.crc : 0;
            item.crcKnown = e.hasCrc;
            // In a solid folder one packed size covers several files, so no single file is given
            // it and 0 is listed.
            item.packed = f.numStreams == 1 ? f.packedSize : 0;
            item.method = fact.method;
            item.encrypted = fact.encrypted;
            item.decodable = fact.decodable;
        }
        // ListedName must read the name before SetStoredName takes it by move; swapping these two
        // lines would list a moved-from string.
        item.name = ListedName(e.name, item.folder);
        SetStoredName(&item, std::move(e.name));
        catalog->items.push_back(std::move(item));
    }
}

}  // namespace

// Offset 0 is tried first. Only a file that starts like an executable is scanned further, and only
// within its first kStubSearch bytes, or the whole file when it is smaller.
std::optional<int64_t> FindSevenZip(int fd, int64_t fileSize)
{
    constexpr size_t kStart = sevenzip::kStartHeaderSize;
    unsigned char head[kStart] = {};
    if (fileSize < static_cast<int64_t>(kStart) || !ReadAt(fd, 0, head, sizeof head))
        return std::nullopt;
    if (ValidStartHeader(head, 0, fileSize))
        return 0;
    // A stub: an executable followed by the archive.
    if (!((head[0] == 'M' && head[1] == 'Z') || std::memcmp(head, "\x7F" "ELF", 4) == 0))
        return std::nullopt;
    const int64_t limit = std::min(fileSize, kStubSearch);
    std::vector<unsigned char> data(static_cast<size_t>(limit));
    if (!ReadAt(fd, 0, data.data(), data.size()))
        return std::nullopt;
    // Each candidate needs all its start-header bytes inside data. memchr jumps to the next byte
    // equal to the signature's first byte, and a rejected candidate resumes one byte later, so
    // overlapping positions are all tried.
    for (size_t at = 1; at + kStart <= data.size(); ++at) {
        const void *hit = memchr(data.data() + at, sevenzip::kSignature[0], data.size() - at - kStart + 1);
        if (hit == nullptr)
            break;
        at = static_cast<size_t>(static_cast<const unsigned char *>(hit) - data.data());
        if (ValidStartHeader(data.data() + at, static_cast<int64_t>(at), fileSize))
            return static_cast<int64_t>(at);
    }
    return std::nullopt;
}

int32_t ReadSevenZip(int fd, int64_t fileSize, int64_t base, Catalog *catalog)
{
    unsigned char start[sevenzip::kStartHeaderSize];
    // The start header is checked again here, so an offset that did not come from FindSevenZip is
    // still validated.
    if (!ReadAt(fd, base, start, sizeof start) || !ValidStartHeader(start, base, fileSize))
        return ARCHIVER_ERROR_HEADER_BROKEN;
    // format and offset are set before the header is parsed, so they stay set on every error
    // return below.
    catalog->format = Format::SevenZip;
    catalog->offset = base;
    try {
        // Reader errors come back as a Status. Allocation failures and length_error thrown while
        // reading or in AddItems are turned into archiver codes by the catch clauses.
        FileInput input(fd, static_cast<uint64_t>(base), static_cast<uint64_t>(fileSize - base));
        sevenzip::Header header;
        switch (sevenzip::ReadHeader(input, kLimits, header)) {
        case sevenzip::Status::Ok: break;
        case sevenzip::Status::Encrypted: catalog->encrypted = true; return ARCHIVER_ERROR_PASSWORD;
        case sevenzip::Status::CrcMismatch: return ARCHIVER_ERROR_HEADER_CRC;
        default: return ARCHIVER_ERROR_HEADER_BROKEN;
        }
        AddItems(header, catalog);
        return ARCHIVER_OK;
    } catch (const std::bad_alloc &) {
        return ARCHIVER_ERROR_MEMORY;
    } catch (const std::length_error &) {
        return ARCHIVER_ERROR_HEADER_BROKEN;
    }
}

}  // namespace zb::sevenzip32::detail
