/*
 * Connects the 7Z/ZIP module to the shared archiver framework. Version queries go to the external
 * tool, and commands are dispatched by their one-letter verb to the extract, update and delete
 * routines. Checking and typing go through Identify. Listings come from ReadCatalog, whose parsed
 * directory is wrapped in a reader that hands out one entry per call. The C exports at the end
 * forward each call to one module instance through the shared entry helpers.
 */
#include "sevenzip32/SevenZipModule.h"

#include "common/ModuleExports.h"
#include "sevenzip32/SevenZipTool.h"

#include <algorithm>
#include <cctype>

namespace zb::sevenzip32 {
namespace {

// Listing from the archive's own directory: names, sizes, packed sizes,
// times, attributes and methods. Entries of a solid 7Z block have packed size
// 0 (unknown); the compressed total of a solid archive is -1.
class CatalogEntries : public arc::EntryReader {
public:
    explicit CatalogEntries(Catalog catalog) : catalog_(std::move(catalog)) {}

    // next_ advances past every item it returns or skips, so repeated calls walk the catalog once
    // and keep returning End after the last item.
    arc::ReadStatus next(arc::EntryInfo *info) override
    {
        while (next_ < catalog_.items.size()) {
            const Item &item = catalog_.items[next_++];
            if (item.name.empty())
                continue;  // the archive's root folder
            *info = arc::EntryInfo{};
            info->name = item.name;
            info->folder = item.folder;
            // Folders report an original size of 0 even when the catalog holds a size for them.
            info->originalSize = item.folder ? 0 : item.size;
            info->compressedSize = item.packed;
            info->crc = item.crc;
            info->mtime = item.mtime;
            // Only the four DOS bits listed are kept from the stored attributes; any other bits
            // are dropped.
            uint32_t attributes = item.attributes & (arc::kDosReadOnly | arc::kDosHidden | arc::kDosSystem
                                                     | arc::kDosArchive);
            // A stored Unix mode without the owner-write bit marks the entry read-only, so 0444
            // adds read-only and 0644 does not. A zero mode means none was stored and changes
            // nothing.
            if (item.unixMode != 0 && (item.unixMode & 0200) == 0)
                attributes |= arc::kDosReadOnly;
            // Folders lose the archive bit and always carry the directory bit.
            if (item.folder)
                attributes = (attributes & ~arc::kDosArchive) | arc::kDosDirectory;
            info->attributes = attributes;
            info->method = item.method;
            return arc::ReadStatus::Entry;
        }
        return arc::ReadStatus::End;
    }

    // ZIP archives and non-solid 7Z archives get no total here (nullopt).
    std::optional<uint64_t> compressedTotal() const override
    {
        // -1 as the 64-bit total marks a solid archive.
        if (catalog_.format == Format::SevenZip && catalog_.solid)
            return UINT64_MAX;
        return std::nullopt;
    }

private:
    Catalog catalog_;
    size_t next_ = 0;
};

}  // namespace

uint16_t SevenZipModule::version() const
{
    // ToolVersion starts a child process; any exception it throws becomes version 0.
    try {
        return ToolVersion();
    } catch (...) {
        return 0;  // the version function has no error to report
    }
}

int32_t SevenZipModule::run(const arc::Command &command)
{
    const std::vector<std::string> &args = command.line->positionals();
    // The verb must be exactly one character, so an empty line or a first word such as "xx" is a
    // command error.
    if (args.empty() || args[0].size() != 1)
        return ARCHIVER_ERROR_COMMAND;
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values;
    // upper- and lower-case verbs are the same.
    switch (std::tolower(static_cast<unsigned char>(args[0][0]))) {
    case 'x': return Extract(command, false);
    case 'e': return Extract(command, true);
    case 'a': return Update(command, 'a');
    case 'u': return Update(command, 'u');
    case 'd': return Delete(command);
    default: return ARCHIVER_ERROR_COMMAND;
    }
}

int32_t SevenZipModule::checkArchive(const std::string &path, int32_t mode)
{
    Format format;
    // Any nonzero mode is passed on as true, and the format found is discarded.
    return Identify(path, mode != 0, &format) == Identified::Ours ? 1 : 0;
}

int32_t SevenZipModule::archiveType(const std::string &path)
{
    Format format;
    if (Identify(path, false, &format) != Identified::Ours)
        return 0;
    // ZIP gives type 1, any other recognised format 2, and an unrecognised file 0.
    return format == Format::Zip ? 1 : 2;
}

std::unique_ptr<arc::EntryReader> SevenZipModule::openEntries(const std::string &path, int32_t *error)
{
    Catalog catalog;
    // On failure the code goes to *error and no reader is made; on success *error is left
    // untouched.
    const int32_t r = ReadCatalog(path, &catalog);
    if (r != ARCHIVER_OK) {
        *error = r;
        return nullptr;
    }
    return std::make_unique<CatalogEntries>(std::move(catalog));
}

// Copies the positionals from index firstName onward, then lets the response files append their
// names; the result is that last call's status.
int32_t CommandNames(const arc::CommandLine &line, size_t firstName, std::vector<std::string> *names)
{
    const std::vector<std::string> &args = line.positionals();
    for (size_t i = firstName; i < args.size(); ++i)
        names->push_back(args[i]);
    return line.readResponseEntries(names);
}

}  // namespace zb::sevenzip32

// The exported functions. They are those of every module, except that the
// 32-bit compressed total of a solid archive is 0 ("unknown") where the
// 64-bit one is -1.
using zb::sevenzip32::SevenZipModule;
ZB_ARCHIVER_INSTANCE(SevenZip, SevenZipModule)
ZB_ARCHIVER_EXPORT_TYPE(SevenZip)

extern "C" {
int32_t SevenZip(void *owner, const char *cmdLine, char *output, uint32_t outputSize)
{
    return ::zb::arc::entry::Run(SevenZipModuleInstance(), owner, cmdLine, output, outputSize);
}
int32_t SevenZipCheckArchive(const char *path, int32_t mode)
{
    return ::zb::arc::entry::CheckArchive(SevenZipModuleInstance(), path, mode);
}
uint16_t SevenZipGetVersion(void)
{
    return ::zb::arc::entry::Version(SevenZipModuleInstance());
}
// The cursor mode is ignored and 0 is always returned.
int32_t SevenZipSetCursorMode(int32_t)
{
    return 0;
}
int32_t SevenZipGetFileCount(const char *path)
{
    return ::zb::arc::entry::FileCount(SevenZipModuleInstance(), path);
}
void *SevenZipOpenArchive(void *owner, const char *path, uint32_t mode)
{
    return ::zb::arc::entry::OpenArchive(SevenZipModuleInstance(), owner, path, mode);
}
int32_t SevenZipFindFirst(void *handle, const char *wildName, ArchiveEntryRecord *record)
{
    return ::zb::arc::entry::FindFirst(SevenZipModuleInstance(), handle, wildName, record);
}
int32_t SevenZipFindNext(void *handle, ArchiveEntryRecord *record)
{
    return ::zb::arc::entry::FindNext(SevenZipModuleInstance(), handle, record);
}
uint32_t SevenZipGetArcOriginalSize(void *handle)
{
    return ::zb::arc::entry::ArcOriginalSize(SevenZipModuleInstance(), handle);
}
// Narrows the 64-bit total. A failed query or a negative value (the solid -1) gives 0, and
// anything above 0xFFFFFFFF is clamped, so 5 GiB reports 0xFFFFFFFF.
uint32_t SevenZipGetArcCompressedSize(void *handle)
{
    int64_t size = 0;
    if (::zb::arc::entry::ArcCompressedSizeEx(SevenZipModuleInstance(), handle, &size) == 0 || size < 0)
        return 0;
    return size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}
int32_t SevenZipGetArcOriginalSizeEx(void *handle, int64_t *size)
{
    return ::zb::arc::entry::ArcOriginalSizeEx(SevenZipModuleInstance(), handle, size);
}
int32_t SevenZipGetArcCompressedSizeEx(void *handle, int64_t *size)
{
    return ::zb::arc::entry::ArcCompressedSizeEx(SevenZipModuleInstance(), handle, size);
}
int32_t SevenZipGetEntrySizesEx(void *handle, int64_t *original, int64_t *compressed)
{
    return ::zb::arc::entry::EntrySizesEx(SevenZipModuleInstance(), handle, original, compressed);
}
int32_t SevenZipCloseArchive(void *handle)
{
    return ::zb::arc::entry::CloseArchive(SevenZipModuleInstance(), handle);
}
int32_t SevenZipSetHostCallbacks(const ArchiverHostCallbacks *callbacks)
{
    return ::zb::arc::entry::SetHostCallbacks(SevenZipModuleInstance(), callbacks);
}
}
