// The RAR engine over libarchive (its rar and rar5 readers only), with our
// own header walk (RarHeaders) for what libarchive does not tell: encrypted
// RAR 5 entries, DOS attributes, packed sizes, volume sets and their end.

#include "UnrarEngine.h"

#include "common/Names.h"
#include "unrar/RarHeaders.h"

#include <archive.h>
#include <archive_entry.h>
#include <archiver_api.h>

#include <algorithm>
#include <cstring>
#include <locale.h>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

using zb::unrar::FileRecord;
using zb::unrar::VolumeScan;

struct UnrarEngineArchive {
    locale_t locale = static_cast<locale_t>(nullptr);
    struct archive *reader = nullptr;
    std::vector<std::string> volumes;
    uint64_t total = 0;
    int format = 0;
    std::vector<FileRecord> records;  // in the order the entries come
    std::vector<bool> cutOff;         // the entry's data goes on in a volume that is missing
    size_t nextRecord = 0;
    bool incomplete = false;          // the last volume found says that more follow
    bool broken = false;              // a volume's headers end in the middle or do not add up

    // The current entry.
    std::string name, linkTarget, method;
    bool encrypted = false;
    bool missingVolume = false;
    bool sizeKnown = false;
    int64_t declared = 0;
    int64_t end = 0;  // how far the data delivered so far reaches
    bool dataDone = false;
    // libarchive does not check the CRC of stored RAR data: the engine checks
    // every file whose header carries the CRC of the whole file.
    bool crcCheck = false;
    uint32_t expectedCrc = 0;
    uLong crc = 0;
    int64_t crcEnd = 0;  // the data fed to crc so far

    ~UnrarEngineArchive()
    {
        if (reader != nullptr)
            archive_read_free(reader);
        if (locale != static_cast<locale_t>(nullptr))
            freelocale(locale);
    }
};

namespace {

uLong Crc32(uLong crc, const void *data, size_t size)
{
    const auto *p = static_cast<const Bytef *>(data);
    while (size > 0) {
        const uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
        crc = crc32(crc, p, chunk);
        p += chunk;
        size -= chunk;
    }
    return crc;
}

// Feeds the zeros of a hole up to offset `to` into the running CRC.
void AddZeros(UnrarEngineArchive *archive, int64_t to)
{
    static const Bytef zeros[4096] = {};
    while (archive->crcEnd < to) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(to - archive->crcEnd, sizeof zeros));
        archive->crc = Crc32(archive->crc, zeros, n);
        archive->crcEnd += static_cast<int64_t>(n);
    }
}

// The engine reads names through libarchive, which converts them through the
// calling thread's locale: every call runs under the archive's UTF-8 locale.
class LocaleScope {
public:
    explicit LocaleScope(locale_t locale)
    {
        if (locale != static_cast<locale_t>(nullptr)) {
            previous_ = uselocale(locale);
            active_ = true;
        }
    }
    ~LocaleScope()
    {
        if (active_)
            uselocale(previous_);
    }
    LocaleScope(const LocaleScope &) = delete;
    LocaleScope &operator=(const LocaleScope &) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
    bool active_ = false;
};

bool IsFile(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A stored name as listings show it: UTF-8 ("\" of DOS/Windows RAR 4 names
// made "/"), folders with a trailing "/".
std::string RecordName(const FileRecord &record, int format)
{
    std::string raw = record.rawName;
    if (format == 4) {
        // A Unicode name follows the byte name after a NUL; the byte part is
        // enough to recognise the entry.
        const size_t nul = raw.find('\0');
        if (nul != std::string::npos)
            raw.resize(nul);
    }
    std::string name = zb::arc::DecodeArchiveName(raw, format == 5);
    if (format == 4 || record.hostOs == 0)
        name = zb::arc::BackslashToSlash(name);
    return name;
}

std::string WithoutSlash(std::string s)
{
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

int32_t DataError(struct archive *reader)
{
    const char *text = archive_error_string(reader);
    const std::string message = text == nullptr ? std::string() : std::string(text);
    if (message.find("CRC") != std::string::npos || message.find("checksum") != std::string::npos)
        return ARCHIVER_ERROR_FILE_CRC;
    if (message.find("nsupported") != std::string::npos)
        return ARCHIVER_ERROR_METHOD;
    return ARCHIVER_ERROR_BROKEN_DATA;
}

// Finds the volumes of the set that begins (or goes on) at path and the file
// records of all of them.
int32_t FindVolumes(const std::string &path, UnrarEngineArchive *archive)
{
    VolumeScan scan = zb::unrar::ScanVolume(path, true);
    if (scan.missing)
        return ARCHIVER_ERROR_ARC_FILE_OPEN;
    if (scan.format == 0)
        return ARCHIVER_ERROR_NOT_ARC_FILE;
    if (scan.headersEncrypted)
        return ARCHIVER_ERROR_PASSWORD;
    archive->format = scan.format;
    std::string current = path;
    for (;;) {
        archive->volumes.push_back(current);
        archive->total += scan.fileSize;
        archive->broken = archive->broken || !scan.complete;
        for (uint64_t packed : scan.continuations)
            if (!archive->records.empty())
                archive->records.back().packed += packed;
        for (FileRecord &record : scan.files)
            archive->records.push_back(std::move(record));
        if (!scan.volume || !scan.moreVolumes)
            break;
        const std::optional<std::string> next = zb::unrar::NextVolumeName(current);
        if (!next || !IsFile(*next))
            break;
        VolumeScan following = zb::unrar::ScanVolume(*next, true);
        if (following.format != archive->format || following.headersEncrypted || !following.volume)
            break;
        current = *next;
        scan = std::move(following);
    }
    archive->cutOff.assign(archive->records.size(), false);
    archive->incomplete = scan.volume && scan.moreVolumes;
    // The last volume found says that more follow: its last entry is cut off.
    if (scan.endsInSplit && !archive->records.empty())
        archive->cutOff.back() = true;
    return ARCHIVER_OK;
}

// The record of the entry libarchive just delivered: normally the next one in
// order; looked up by name when the order does not fit.
const FileRecord *PairRecord(UnrarEngineArchive *archive, const std::string &name, bool folder, size_t *index)
{
    const std::string wanted = WithoutSlash(name);
    const size_t end = std::min(archive->records.size(), archive->nextRecord + 64);
    for (size_t i = archive->nextRecord; i < end; ++i) {
        if (WithoutSlash(RecordName(archive->records[i], archive->format)) == wanted) {
            archive->nextRecord = i + 1;
            *index = i;
            return &archive->records[i];
        }
    }
    if (archive->nextRecord < archive->records.size() && archive->records[archive->nextRecord].folder == folder) {
        *index = archive->nextRecord++;
        return &archive->records[*index];
    }
    return nullptr;
}

template <typename R, typename F>
R Guarded(R failure, F &&body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return failure;
    } catch (...) {
        return failure;
    }
}

}  // namespace

extern "C" {

uint32_t UnrarEngineInterface(void)
{
    return UNRAR_ENGINE_INTERFACE;
}

uint16_t UnrarEngineVersion(void)
{
    return 100;
}

int32_t UnrarEngineIdentify(const char *path, int32_t thorough)
{
    if (path == nullptr)
        return UNRAR_FORMAT_NONE;
    return Guarded<int32_t>(UNRAR_FORMAT_NONE, [&] {
        const VolumeScan scan = zb::unrar::ScanVolume(path, thorough != 0);
        if (scan.format == 0)
            return UNRAR_FORMAT_NONE;
        if (thorough != 0 && !scan.complete)
            return UNRAR_FORMAT_NONE;
        return scan.format == 5 ? UNRAR_FORMAT_RAR5 : UNRAR_FORMAT_RAR4;
    });
}

int32_t UnrarEngineOpen(const char *path, UnrarEngineArchive **result)
{
    if (result == nullptr)
        return ARCHIVER_ERROR_COMMAND;
    *result = nullptr;
    if (path == nullptr)
        return ARCHIVER_ERROR_ARC_FILE_OPEN;
    return Guarded<int32_t>(ARCHIVER_ERROR_MEMORY, [&] {
        auto archive = std::make_unique<UnrarEngineArchive>();
        if (const int32_t r = FindVolumes(path, archive.get()); r != ARCHIVER_OK)
            return r;
        archive->locale = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        LocaleScope scope(archive->locale);
        archive->reader = archive_read_new();
        if (archive->reader == nullptr)
            return ARCHIVER_ERROR_MEMORY;
        archive_read_support_format_rar(archive->reader);
        archive_read_support_format_rar5(archive->reader);
        std::vector<const char *> names;
        for (const std::string &v : archive->volumes)
            names.push_back(v.c_str());
        names.push_back(nullptr);
        if (archive_read_open_filenames(archive->reader, names.data(), 64 * 1024) != ARCHIVE_OK)
            return ARCHIVER_ERROR_HEADER_BROKEN;
        *result = archive.release();
        return ARCHIVER_OK;
    });
}

int32_t UnrarEngineNext(UnrarEngineArchive *archive, UnrarEngineEntry *entry)
{
    if (archive == nullptr || entry == nullptr)
        return ARCHIVER_ERROR_HANDLE;
    return Guarded<int32_t>(ARCHIVER_ERROR_MEMORY, [&] {
        LocaleScope scope(archive->locale);
        std::memset(entry, 0, sizeof *entry);
        struct archive_entry *e = nullptr;
        const int r = archive_read_next_header(archive->reader, &e);
        if (r == ARCHIVE_EOF)
            return archive->broken ? ARCHIVER_ERROR_HEADER_BROKEN : ARCHIVER_FIND_END;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return archive_read_has_encrypted_entries(archive->reader) == 1 && e == nullptr
                       ? ARCHIVER_ERROR_PASSWORD
                       : ARCHIVER_ERROR_HEADER_BROKEN;

        const char *raw = archive_entry_pathname(e);
        if (raw == nullptr)
            raw = archive_entry_pathname_utf8(e);
        const mode_t type = archive_entry_filetype(e);
        const bool folder = type == AE_IFDIR;
        archive->name = zb::arc::DecodeArchiveName(raw == nullptr ? "" : raw, false);
        if (folder && (archive->name.empty() || archive->name.back() != '/'))
            archive->name += '/';
        archive->linkTarget.clear();
        entry->kind = UNRAR_KIND_FILE;
        if (const char *hard = archive_entry_hardlink(e); hard != nullptr) {
            entry->kind = UNRAR_KIND_HARDLINK;
            archive->linkTarget = zb::arc::DecodeArchiveName(hard, false);
        } else if (folder) {
            entry->kind = UNRAR_KIND_FOLDER;
        } else if (type == AE_IFLNK) {
            entry->kind = UNRAR_KIND_SYMLINK;
            const char *target = archive_entry_symlink(e);
            if (target == nullptr)
                target = archive_entry_symlink_utf8(e);
            archive->linkTarget = zb::arc::DecodeArchiveName(target == nullptr ? "" : target, false);
        } else if (type != AE_IFREG) {
            entry->kind = UNRAR_KIND_OTHER;
        }

        size_t index = 0;
        const FileRecord *record = PairRecord(archive, archive->name, folder, &index);
        // libarchive turns every 0x5C byte of a RAR 4 byte name into "/",
        // the second bytes of CP932 characters such as "表" (95 5C) too.
        // Names without a Unicode form are decoded from the stored bytes.
        if (record != nullptr && archive->format == 4 && record->rawName.find('\0') == std::string::npos) {
            archive->name = RecordName(*record, archive->format);
            if (folder && (archive->name.empty() || archive->name.back() != '/'))
                archive->name += '/';
        }
        archive->encrypted = archive_entry_is_data_encrypted(e) != 0 || (record != nullptr && record->encrypted);
        archive->missingVolume = record != nullptr && archive->cutOff[index];
        archive->sizeKnown = archive_entry_size_is_set(e) != 0;
        archive->declared = archive->sizeKnown ? std::max<la_int64_t>(0, archive_entry_size(e)) : 0;
        archive->end = 0;
        archive->dataDone = false;
        archive->crcCheck = entry->kind == UNRAR_KIND_FILE && record != nullptr && record->crcKnown;
        archive->expectedCrc = record != nullptr ? record->crc : 0;
        archive->crc = crc32(0L, Z_NULL, 0);
        archive->crcEnd = 0;
        archive->method = "m" + std::to_string(record != nullptr ? record->method : 0);

        const uint32_t perm = archive_entry_perm(e);
        uint32_t attributes = 0;
        const bool dosHost = record != nullptr
                          && ((archive->format == 4 && record->hostOs <= 2) || (archive->format == 5 && record->hostOs == 0));
        if (dosHost)
            attributes = record->attributes & (UNRAR_ATTR_READONLY | UNRAR_ATTR_HIDDEN | UNRAR_ATTR_SYSTEM
                                               | UNRAR_ATTR_ARCHIVE);
        else if ((perm & 0200) == 0)
            attributes = UNRAR_ATTR_READONLY;
        if (folder)
            attributes |= UNRAR_ATTR_DIRECTORY;
        else if (record == nullptr || attributes == 0)
            attributes |= UNRAR_ATTR_ARCHIVE;

        entry->name = archive->name.c_str();
        entry->linkTarget = entry->kind == UNRAR_KIND_SYMLINK || entry->kind == UNRAR_KIND_HARDLINK
                                ? archive->linkTarget.c_str()
                                : nullptr;
        entry->method = archive->method.c_str();
        entry->encrypted = archive->encrypted ? 1 : 0;
        entry->unreadable = archive->encrypted       ? ARCHIVER_ERROR_PASSWORD
                            : archive->missingVolume ? ARCHIVER_ERROR_ARC_FILE_OPEN
                                                     : ARCHIVER_OK;
        entry->originalSize = folder ? 0 : static_cast<uint64_t>(archive->declared);
        entry->packedSize = record != nullptr && !folder ? record->packed : 0;
        entry->mtime = archive_entry_mtime(e);
        entry->mode = perm;
        entry->attributes = attributes;
        entry->crc = record != nullptr ? record->crc : 0;
        entry->hostOs = record != nullptr ? record->hostOs : 0;
        return ARCHIVER_OK;
    });
}

int32_t UnrarEngineRead(UnrarEngineArchive *archive, const void **data, size_t *size, int64_t *offset)
{
    if (archive == nullptr || data == nullptr || size == nullptr || offset == nullptr)
        return ARCHIVER_ERROR_HANDLE;
    return Guarded<int32_t>(ARCHIVER_ERROR_MEMORY, [&] {
        if (archive->dataDone)
            return ARCHIVER_FIND_END;
        if (archive->encrypted)
            return ARCHIVER_ERROR_PASSWORD;
        if (archive->missingVolume)
            return ARCHIVER_ERROR_ARC_FILE_OPEN;
        LocaleScope scope(archive->locale);
        la_int64_t at = 0;
        const int r = archive_read_data_block(archive->reader, data, size, &at);
        if (r == ARCHIVE_EOF) {
            // libarchive ends quietly where the volumes end: data that stops
            // short of its size is an error, never a shorter file.
            if (archive->sizeKnown && archive->end < archive->declared)
                return archive->incomplete ? ARCHIVER_ERROR_ARC_FILE_OPEN : ARCHIVER_ERROR_BROKEN_DATA;
            if (archive->crcCheck) {
                AddZeros(archive, archive->end);
                if (archive->crc != archive->expectedCrc)
                    return ARCHIVER_ERROR_FILE_CRC;
            }
            archive->dataDone = true;
            return ARCHIVER_FIND_END;
        }
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
            return DataError(archive->reader);
        *offset = at;
        if (archive->crcCheck) {
            if (at < archive->crcEnd) {
                archive->crcCheck = false;  // blocks out of order: nothing to compare
            } else {
                AddZeros(archive, at);  // a hole reads as zeros
                archive->crc = Crc32(archive->crc, *data, *size);
                archive->crcEnd = at + static_cast<int64_t>(*size);
            }
        }
        archive->end = std::max<int64_t>(archive->end, at + static_cast<int64_t>(*size));
        if (archive->sizeKnown && archive->end > archive->declared)
            return ARCHIVER_ERROR_BROKEN_DATA;
        return ARCHIVER_OK;
    });
}

uint64_t UnrarEngineConsumed(UnrarEngineArchive *archive)
{
    if (archive == nullptr || archive->reader == nullptr)
        return 0;
    const la_int64_t n = archive_filter_bytes(archive->reader, -1);
    return n < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(n), archive->total);
}

uint64_t UnrarEngineTotal(UnrarEngineArchive *archive)
{
    return archive == nullptr ? 0 : archive->total;
}

int32_t UnrarEngineVolumeCount(UnrarEngineArchive *archive)
{
    return archive == nullptr ? 0 : static_cast<int32_t>(archive->volumes.size());
}

void UnrarEngineClose(UnrarEngineArchive *archive)
{
    delete archive;
}

}  // extern "C"
