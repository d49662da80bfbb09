/*
 * Walks an archive's entries through an ArchiverModule. The constructor opens a handle, and the
 * destructor closes it only when the open succeeded. first and next fill a zeroed record through
 * the module and pass it to take, which copies it into the single ListedEntry that entry()
 * exposes. Each delivered entry overwrites the previous one, so a caller reads entry() before
 * calling next again. IsSolidSevenZip opens a short-lived listing only to ask for the archive's
 * 64-bit compressed size.
 */
#include "archiver/ArchiveListing.h"

#include <cstring>

namespace zb {

namespace {

// strnlen stops at size, so a field filled to its end with no NUL is still read within its bounds.
QString FixedText(const char *text, size_t size)
{
    return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, size)));
}

}  // namespace

ArchiveListing::ArchiveListing(ArchiverModule &module, const QString &archivePath, void *owner,
                               uint32_t mode)
    : module_(module), handle_(module.openArchive(owner, archivePath, mode))
{
}

ArchiveListing::~ArchiveListing()
{
    if (handle_ != nullptr)
        module_.closeArchive(handle_);
}

int32_t ArchiveListing::first(const QString &wildName)
{
    if (handle_ == nullptr)
        return ARCHIVER_ERROR_HANDLE;
    ArchiveEntryRecord record{};
    return take(module_.findFirst(handle_, wildName, &record), record);
}

int32_t ArchiveListing::next()
{
    if (handle_ == nullptr)
        return ARCHIVER_ERROR_HANDLE;
    ArchiveEntryRecord record{};
    return take(module_.findNext(handle_, &record), record);
}

int32_t ArchiveListing::take(int32_t result, const ArchiveEntryRecord &record)
{
    if (result != ARCHIVER_FIND_DELIVERED)
        return result;
    entry_.name = FixedText(record.fileName, sizeof record.fileName);
    entry_.originalSize = record.originalSize;
    entry_.compressedSize = record.compressedSize;
    int64_t original = 0;
    int64_t compressed = 0;
    // The 64-bit sizes replace the record's sizes only when the module has this call and it
    // succeeds; otherwise the record's values stay.
    if (module_.getEntrySizesEx(handle_, &original, &compressed)) {
        entry_.originalSize = static_cast<quint64>(original);
        entry_.compressedSize = static_cast<quint64>(compressed);
    }
    entry_.date = record.date;
    entry_.time = record.time;
    entry_.attribute = FixedText(record.attribute, sizeof record.attribute);
    entry_.method = FixedText(record.mode, sizeof record.mode);
    entry_.crc = record.crc;
    return result;
}

bool IsSolidSevenZip(ArchiverModule &sevenZip, const QString &archivePath, void *owner)
{
    ArchiveListing listing(sevenZip, archivePath, owner, 0);
    if (!listing.isOpen())
        return false;
    int64_t size = 0;
    // The listing is destroyed only after this expression is evaluated, so the handle is still
    // open while the size is asked for.
    return sevenZip.getArcCompressedSizeEx(listing.handle(), &size) && size == -1;
}

}  // namespace zb
