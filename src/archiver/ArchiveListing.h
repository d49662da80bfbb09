#pragma once
// An archive walked through its module's listing functions, as a typed,
// owned sequence: the handle is closed when the listing goes away.
//
//   ArchiveListing listing(module, path, owner, 0);
//   for (int32_t r = listing.first("*"); r == ARCHIVER_FIND_DELIVERED; r = listing.next())
//       use(listing.entry());

#include "archiver/ArchiverModule.h"

#include <QString>
#include <QtGlobal>

namespace zb {

struct ListedEntry {
    QString name;            // "/" separators; a folder ends with "/"
    quint64 originalSize = 0;
    quint64 compressedSize = 0;
    quint16 date = 0;        // MS-DOS date
    quint16 time = 0;        // MS-DOS time
    QString attribute;       // "D" first marks a folder
    QString method;
    quint32 crc = 0;
};

class ArchiveListing {
public:
    ArchiveListing(ArchiverModule &module, const QString &archivePath, void *owner, uint32_t mode);
    ~ArchiveListing();
    ArchiveListing(const ArchiveListing &) = delete;
    ArchiveListing &operator=(const ArchiveListing &) = delete;

    bool isOpen() const { return handle_ != nullptr; }
    void *handle() const { return handle_; }

    // ARCHIVER_FIND_DELIVERED with entry() filled, ARCHIVER_FIND_END after the
    // last entry, another value on an error (a listing that is not open gives
    // ARCHIVER_ERROR_HANDLE).
    int32_t first(const QString &wildName);
    int32_t next();
    const ListedEntry &entry() const { return entry_; }

private:
    int32_t take(int32_t result, const ArchiveEntryRecord &record);
    ArchiverModule &module_;
    void *handle_ = nullptr;
    ListedEntry entry_;
};

// True when 7-zip32 gives the archive's compressed size as -1: a solid 7Z
// archive, whose entries cannot be added to or deleted one by one.
bool IsSolidSevenZip(ArchiverModule &sevenZip, const QString &archivePath, void *owner);

}  // namespace zb
