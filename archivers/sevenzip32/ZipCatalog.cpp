// The catalog of a ZIP archive, from the reader Unzip32 and the Zip32 engine
// use (zip32/ZipDirectory.h): the same layout, names, sizes, times and
// attributes in every module.

#include "sevenzip32/Catalog.h"

#include "zip32/ZipDirectory.h"

#include <archiver_api.h>

#include <algorithm>
#include <new>

namespace zb::sevenzip32::detail {
namespace {

using zipfmt::CentralDirectory;
using zipfmt::CentralEntry;
using zipfmt::Probe;
using zipfmt::ZipFile;

// 7-zip32 names two methods as 7-Zip does; the others as Unzip32 does.
const char *MethodName(uint16_t method)
{
    switch (method) {
    case 0: return "Store";
    case 99: return "AES";
    default: return zipfmt::MethodText(method);
    }
}

// The methods libarchive's ZIP reader unpacks.
bool Decodable(uint16_t method)
{
    // Any other method still lists the entry but marks it as not decodable; method 9, for example,
    // gives false.
    return method == 0 || method == 8 || method == 12 || method == 14 || method == 95 || method == 98;
}

// Takes the entry by non-const reference because its names are moved out at the end, so the entry
// must not be used after this call.
Item ItemOf(CentralEntry &e)
{
    Item item;
    item.name = ListedName(e.name, e.folder);
    item.folder = e.folder;
    item.symlink = e.symlink;
    item.special = e.special;
    item.encrypted = e.encrypted;
    // Strong encryption (bit 6) is not read by libarchive.
    item.decodable = Decodable(e.method) && (e.flags & 0x40) == 0;
    // A folder is listed with size 0 whatever its central record says.
    item.size = e.folder ? 0 : e.size;
    item.packed = e.compressedSize;
    item.crc = e.crc;
    item.crcKnown = !(e.aes && e.aesVersion == 2);  // AE-2 keeps no CRC (the MAC checks the data)
    item.mtime = e.mtime;
    item.attributes = zipfmt::DosAttributes(e);
    item.unixMode = e.unixMode;
    item.method = MethodName(e.method);
    // The local header offset gives the items their order by position in the file.
    item.order = e.localOffset;
    // The Unicode name is stored when the entry carries one; otherwise the raw name is stored.
    SetStoredName(&item, e.unicodeName.empty() ? std::move(e.rawName) : std::move(e.unicodeName));
    return item;
}

}  // namespace

// Returns std::nullopt when the file is not a ZIP or its start cannot be found; Update takes a
// start of 0 to mean there is no stub.
std::optional<int64_t> ZipArchiveStart(int fd)
{
    std::unique_ptr<ZipFile> file;
    uint64_t start = 0;
    if (ZipFile::Open(fd, &file) != Probe::Zip || !zipfmt::ArchiveStart(*file, &start))
        return std::nullopt;
    return static_cast<int64_t>(start);
}

bool WriteShiftedZip(int fd, int64_t from, int64_t delta, int out)
{
    std::unique_ptr<ZipFile> file;
    // Negative arguments are refused before the casts to unsigned, where they would wrap to huge
    // offsets.
    return from >= 0 && delta >= 0 && ZipFile::Open(fd, &file) == Probe::Zip
        && zipfmt::WriteMoved(*file, static_cast<uint64_t>(from), static_cast<uint64_t>(delta), out) == ARCHIVER_OK;
}

bool LooksLikeZip(int fd)
{
    std::unique_ptr<ZipFile> file;
    // Bytes after the end record, or a first entry whose local header name cannot be read, reject
    // the file. An empty directory is accepted.
    if (ZipFile::Open(fd, &file) != Probe::Zip || file->layout().trailing != 0)
        return false;
    if (file->layout().entries == 0)
        return true;
    CentralDirectory directory(*file);
    CentralEntry first;
    std::string localName;
    return directory.next(&first) == CentralDirectory::Status::Entry
        && zipfmt::ReadLocalName(*file, first.localOffset, &localName);
}

int32_t ReadZip(int fd, bool deep, Catalog *catalog)
{
    std::unique_ptr<ZipFile> file;
    if (ZipFile::Open(fd, &file) != Probe::Zip)
        return ARCHIVER_ERROR_HEADER_BROKEN;
    catalog->format = Format::Zip;
    // base is where the ZIP starts within the file; CopyForTool subtracts it from the found start
    // to get a stub's delta.
    catalog->offset = static_cast<int64_t>(file->layout().base);
    try {
        const zipfmt::Layout &layout = file->layout();
        // 46 bytes is the fixed size of a central directory header, so a false entry count cannot
        // reserve more than cdSize allows: cdSize 460 caps the reservation at 10.
        catalog->items.reserve(static_cast<size_t>(std::min<uint64_t>(layout.entries, layout.cdSize / 46)));
        CentralDirectory directory(*file);
        for (;;) {
            CentralEntry e;
            const CentralDirectory::Status status = directory.next(&e);
            if (status == CentralDirectory::Status::End)
                return ARCHIVER_OK;
            // One broken or, with deep, inconsistent entry fails the whole read; the items already
            // pushed stay in the catalog.
            if (status == CentralDirectory::Status::Broken || (deep && !zipfmt::LocalHeaderConsistent(*file, e)))
                return ARCHIVER_ERROR_HEADER_BROKEN;
            catalog->encrypted = catalog->encrypted || e.encrypted;
            catalog->items.push_back(ItemOf(e));
        }
    } catch (const std::bad_alloc &) {
        return ARCHIVER_ERROR_MEMORY;
    }
}

}  // namespace zb::sevenzip32::detail
