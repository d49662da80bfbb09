// Zip32.dll: adding to, deleting from and un-stubbing ZIP archives with
// libzip, behind the C interface of zip32_engine.h.

#include "zip32/zip32_engine.h"

#include "common/AtomicFile.h"
#include "common/FileIo.h"
#include "common/Names.h"
#include "zip32/ArchiveSource.h"
#include "zip32/ZipDirectory.h"
#include "zip32/ZipSelect.h"

#include <archiver_api.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace zb::zip32 {
namespace {

using zipfmt::CentralDirectory;
using zipfmt::CentralEntry;
using zipfmt::Probe;
using zipfmt::ZipFile;

// ---------------------------------------------------------------------------
// The archive as it is before the call.

struct Existing {
    std::unique_ptr<ZipFile> file;  // null: the archive is new
    std::vector<CentralEntry> entries;
    uint64_t stubEnd = 0;           // bytes before the first entry
};

int32_t ProbeFailure(Probe probe)
{
    switch (probe) {
    case Probe::Missing: return ARCHIVER_ERROR_ARC_FILE_OPEN;
    case Probe::NotZip: return ARCHIVER_ERROR_NOT_ARC_FILE;
    case Probe::Broken: return ARCHIVER_ERROR_HEADER_BROKEN;
    case Probe::Zip: break;
    }
    return ARCHIVER_OK;
}

// mayBeNew: a missing or empty file is a new archive.
int32_t ReadExisting(const std::string &path, bool mayBeNew, Existing *out)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (mayBeNew && errno == ENOENT)
            return ARCHIVER_OK;
        return mayBeNew ? ARCHIVER_ERROR_CANNOT_WRITE : ARCHIVER_ERROR_ARC_FILE_OPEN;
    }
    if (S_ISDIR(st.st_mode))
        return mayBeNew ? ARCHIVER_ERROR_CANNOT_WRITE : ARCHIVER_ERROR_ARC_FILE_OPEN;
    if (st.st_size == 0 && mayBeNew)
        return ARCHIVER_OK;
    if (const int32_t r = ProbeFailure(ZipFile::Open(path, &out->file)); r != ARCHIVER_OK)
        return r;
    CentralDirectory directory(*out->file);
    out->stubEnd = out->file->layout().cdStart;
    for (;;) {
        CentralEntry entry;
        const CentralDirectory::Status s = directory.next(&entry);
        if (s == CentralDirectory::Status::End)
            break;
        if (s == CentralDirectory::Status::Broken)
            return ARCHIVER_ERROR_HEADER_BROKEN;
        out->stubEnd = std::min(out->stubEnd, entry.localOffset);
        out->entries.push_back(std::move(entry));
    }
    return ARCHIVER_OK;
}

// libzip over the archive, checked to see the same entries as our reader.
int32_t OpenForChange(const Existing &existing, ArchiveSource &source, zip_t **out)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *src = source.create(&error);
    zip_t *za = src == nullptr ? nullptr : zip_open_from_source(src, ZIP_CREATE, &error);
    const int code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (za == nullptr) {
        if (src != nullptr)
            zip_source_free(src);
        return code == ZIP_ER_MEMORY ? ARCHIVER_ERROR_MEMORY : ARCHIVER_ERROR_HEADER_BROKEN;
    }
    if (static_cast<uint64_t>(zip_get_num_entries(za, 0)) != existing.entries.size()) {
        zip_discard(za);
        return ARCHIVER_ERROR_HEADER_BROKEN;
    }
    *out = za;
    return ARCHIVER_OK;
}

// readFailure and cancelled are read after zip_close(), which reads the files.
int32_t Close(zip_t *za, const ArchiveSource &source, const int32_t &readFailure, const bool &cancelled)
{
    if (zip_close(za) == 0)
        return ARCHIVER_OK;
    const int code = zip_error_code_zip(zip_get_error(za));
    zip_discard(za);
    if (cancelled)
        return ARCHIVER_ERROR_USER_CANCEL;
    if (readFailure != ARCHIVER_OK)
        return readFailure;
    if (source.failure() != ARCHIVER_OK)
        return source.failure();
    return WriteFailure(code);
}

// ---------------------------------------------------------------------------
// Files on disk as libzip sources, reporting progress as they are read.

struct Progress {
    Zip32ProgressFunction report = nullptr;
    void *context = nullptr;
    uint64_t done = 0;
    uint64_t total = 0;
    bool cancelled = false;
    int32_t failure = ARCHIVER_OK;

    bool tell(const char *entry)
    {
        if (cancelled)
            return false;
        if (report != nullptr && report(context, entry, done, total) != 0)
            cancelled = true;
        return !cancelled;
    }
};

// What the engine keeps of an item: its details when the call began.
struct ItemStat {
    uint64_t size = 0;
    time_t mtime = 0;
    mode_t mode = 0;
};

// The regular files of one call as libzip sources. libzip keeps a source for
// every entry until the archive is written, and reads them one after the
// other while it writes: so a source is a small slot (which item it is), and
// the one file being read (its descriptor, position and error) is held here
// for all of them. A file is opened only when libzip opens its source and is
// closed when libzip closes it.
class FileSources {
public:
    // folder: what item paths are relative to; stats: the items' details,
    // which the file is read by.
    FileSources(int folder, const Zip32Item *items, const ItemStat *stats, size_t files, Progress *progress)
        : folder_(folder), items_(items), stats_(stats), progress_(progress)
    {
        slots_.reserve(files);
        zip_error_init(&error_);
    }
    ~FileSources()
    {
        if (fd_ >= 0)
            close(fd_);
        zip_error_fini(&error_);
    }
    FileSources(const FileSources &) = delete;
    FileSources &operator=(const FileSources &) = delete;

    // A source for the item; the sources must be freed (with the archive)
    // before this object.
    zip_source_t *create(zip_t *za, size_t item)
    {
        if (slots_.size() == slots_.capacity())
            return nullptr;  // more than were counted: the slots must never move
        slots_.push_back(Slot{this, static_cast<uint32_t>(item)});
        zip_source_t *src = zip_source_function(za, &Callback, &slots_.back());
        if (src == nullptr)
            slots_.pop_back();
        return src;
    }

private:
    struct Slot {
        FileSources *owner;
        uint32_t item;
    };
    static constexpr uint32_t kNone = UINT32_MAX;

    static zip_int64_t Callback(void *slot, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        const Slot &s = *static_cast<Slot *>(slot);
        return s.owner->handle(s, data, length, command);
    }

    zip_int64_t fail(int zipError, int systemError, int32_t archiverError)
    {
        zip_error_set(&error_, zipError, systemError);
        if (progress_->failure == ARCHIVER_OK)
            progress_->failure = archiverError;
        return -1;
    }

    // Whether the file has nothing more to read.
    bool endsHere()
    {
        char probe;
        ssize_t n;
        do
            n = read(fd_, &probe, 1);
        while (n < 0 && errno == EINTR);
        return n == 0;
    }

    zip_int64_t handle(const Slot &slot, void *data, zip_uint64_t length, zip_source_cmd_t command)
    {
        const uint64_t size = stats_[slot.item].size;
        const char *name = items_[slot.item].name;
        // Only the source being read may read, seek or tell; another one
        // opened meanwhile is refused rather than handed the wrong file.
        const bool reading = open_ == slot.item && fd_ >= 0;
        switch (command) {
        case ZIP_SOURCE_OPEN:
            if (reading) {
                if (lseek(fd_, 0, SEEK_SET) < 0)
                    return fail(ZIP_ER_SEEK, errno, ARCHIVER_ERROR_CANNOT_READ);
            } else {
                if (fd_ >= 0)
                    return fail(ZIP_ER_INTERNAL, 0, ARCHIVER_ERROR_CANNOT_READ);
                fd_ = openat(folder_, items_[slot.item].path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                if (fd_ < 0)
                    return fail(ZIP_ER_OPEN, errno, ARCHIVER_ERROR_FILE_OPEN);
                open_ = slot.item;
            }
            position_ = 0;
            if (!progress_->tell(name)) {
                zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ: {
            if (!reading)
                return fail(ZIP_ER_INTERNAL, 0, ARCHIVER_ERROR_CANNOT_READ);
            // Exactly the size libzip was told: a file that shrinks or grows
            // while it is read fails the call rather than being stored cut
            // short or cut off.
            const size_t want = static_cast<size_t>(std::min<uint64_t>(length, size - std::min(size, position_)));
            if (want == 0)
                return endsHere() ? 0 : fail(ZIP_ER_READ, 0, ARCHIVER_ERROR_CANNOT_READ);
            ssize_t n;
            do
                n = read(fd_, data, want);
            while (n < 0 && errno == EINTR);
            if (n < 0)
                return fail(ZIP_ER_READ, errno, ARCHIVER_ERROR_CANNOT_READ);
            if (n == 0 || (position_ + static_cast<uint64_t>(n) == size && !endsHere()))
                return fail(ZIP_ER_READ, 0, ARCHIVER_ERROR_CANNOT_READ);
            position_ += static_cast<uint64_t>(n);
            progress_->done += static_cast<uint64_t>(n);
            if (!progress_->tell(name)) {
                zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            if (reading) {
                close(fd_);
                fd_ = -1;
                open_ = kNone;
            }
            return 0;
        case ZIP_SOURCE_STAT: {
            // The time too: traditional encryption takes its check byte from it.
            auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
            if (st == nullptr)
                return -1;
            zip_stat_init(st);
            st->size = size;
            st->mtime = stats_[slot.item].mtime;
            st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_SEEK: {
            if (!reading)
                return fail(ZIP_ER_INTERNAL, 0, ARCHIVER_ERROR_CANNOT_READ);
            const zip_int64_t at = zip_source_seek_compute_offset(position_, size, data, length, &error_);
            if (at < 0)
                return -1;
            if (lseek(fd_, static_cast<off_t>(at), SEEK_SET) < 0)
                return fail(ZIP_ER_SEEK, errno, ARCHIVER_ERROR_CANNOT_READ);
            progress_->done -= std::min(progress_->done, position_ > static_cast<uint64_t>(at) ? position_ - at : 0);
            position_ = static_cast<uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            if (!reading)
                return fail(ZIP_ER_INTERNAL, 0, ARCHIVER_ERROR_CANNOT_READ);
            return static_cast<zip_int64_t>(position_);
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error_, data, length);
        case ZIP_SOURCE_FREE:
            return 0;  // the slot goes with this object
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_SEEKABLE;
        default:
            zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    int folder_;
    const Zip32Item *items_;
    const ItemStat *stats_;
    Progress *progress_;
    std::vector<Slot> slots_;
    uint32_t open_ = kNone;  // the item whose file is open
    int fd_ = -1;
    uint64_t position_ = 0;
    zip_error_t error_;
};

// ---------------------------------------------------------------------------
// Entry details.

zip_flags_t NameFlags(std::string_view name)
{
    return arc::IsValidUtf8(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_GUESS;
}

bool IsAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Attributes as Info-ZIP writes them on Unix: the mode in the high half,
// the MS-DOS folder and read-only bits in the low byte.
zip_uint32_t ExternalAttributes(mode_t mode)
{
    zip_uint32_t a = static_cast<zip_uint32_t>(mode & 0xFFFF) << 16;
    if (S_ISDIR(mode))
        a |= 0x10;
    if ((mode & S_IWUSR) == 0)
        a |= 0x01;
    return a;
}

// Whether deflating a file is worth it: like Info-ZIP, data that does not
// shrink is stored. libzip cannot fall back to storing once it deflated, so
// a sample from the start of larger files decides beforehand.
bool WorthDeflating(int folder, const char *path, const ItemStat &st)
{
    constexpr size_t kSample = 128 * 1024;
    if (!S_ISREG(st.mode) || st.size < 2 * kSample)
        return true;
    const int fd = openat(folder, path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;  // the real read reports the problem
    std::vector<unsigned char> in(kSample), out(compressBound(kSample) + 64);
    const ssize_t n = pread(fd, in.data(), in.size(), 0);
    close(fd);
    if (n <= 0)
        return true;
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return true;
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(n);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    deflateEnd(&z);
    return produced < static_cast<uLong>(n) * 97 / 100;
}

// Sets what every new or replaced entry carries: attributes, time (also as
// an extended time stamp, exact and independent of time zones), method and
// encryption.
bool SetDetails(zip_t *za, zip_uint64_t index, int folder, const char *path, const ItemStat &st, int32_t level,
                const char *password)
{
    const zip_flags_t both = ZIP_FL_LOCAL | ZIP_FL_CENTRAL;
    zip_file_extra_field_delete_by_id(za, index, 0x5455, ZIP_EXTRA_FIELD_ALL, both);
    zip_file_extra_field_delete_by_id(za, index, 0x000A, ZIP_EXTRA_FIELD_ALL, both);
    const uint32_t t = static_cast<uint32_t>(st.mtime);
    const zip_uint8_t stamp[5] = {1, static_cast<zip_uint8_t>(t), static_cast<zip_uint8_t>(t >> 8),
                                  static_cast<zip_uint8_t>(t >> 16), static_cast<zip_uint8_t>(t >> 24)};
    if (zip_file_extra_field_set(za, index, 0x5455, ZIP_EXTRA_FIELD_NEW, stamp, sizeof stamp, both) < 0)
        return false;
    if (zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, ExternalAttributes(st.mode)) < 0)
        return false;
    if (zip_file_set_mtime(za, index, st.mtime, 0) < 0)
        return false;
    if (S_ISDIR(st.mode))
        return true;
    const bool store = level == 0 || S_ISLNK(st.mode) || !WorthDeflating(folder, path, st);
    if (zip_set_file_compression(za, index, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 static_cast<zip_uint32_t>(store ? 0 : level))
        < 0)
        return false;
    if (password != nullptr && S_ISREG(st.mode)
        && zip_file_set_encryption(za, index, ZIP_EM_TRAD_PKWARE, password) < 0)
        return false;
    return true;
}

// Whether a file is newer than the entry; MS-DOS times have 2-second steps.
bool Newer(time_t file, const CentralEntry &entry)
{
    return entry.exactTime ? file > entry.mtime : file > entry.mtime + 1;
}

zip_source_t *LinkSource(zip_t *za, int folder, const char *path, const ItemStat &st)
{
    const size_t capacity = static_cast<size_t>(std::max<uint64_t>(st.size, 255)) + 1;
    char *target = static_cast<char *>(std::malloc(capacity));
    if (target == nullptr)
        return nullptr;
    const ssize_t n = readlinkat(folder, path, target, capacity - 1);
    if (n < 0) {
        std::free(target);
        return nullptr;
    }
    zip_source_t *src = zip_source_buffer(za, target, static_cast<zip_uint64_t>(n), 1);
    if (src == nullptr)
        std::free(target);
    return src;
}

// The folder item paths are relative to, open while the call runs.
class Folder {
public:
    explicit Folder(const char *path)
        : fd_(path == nullptr ? AT_FDCWD : open(path, O_PATH | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~Folder()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    bool ok() const { return fd_ != -1; }
    int fd() const { return fd_; }

private:
    int fd_;
};

struct Known {
    zip_uint64_t index;
    const CentralEntry *entry;
};

// libzip sets up and frees a deflate state (about 400 KB, two blocks of it
// 128 KB each) for every entry, and a large file's sample takes two more
// blocks of 128 KB. With glibc's default thresholds each such block is
// mapped on its own and unmapped when freed, and each free at the top of
// the heap hands memory back to the system: the next entry faults all of it
// in again, which costs more system time than the compression's own reads
// and writes. While an archive is written, blocks of up to 512 KB come from
// the heap and freed memory is kept for the next entry; afterwards the
// thresholds are glibc's defaults again and what is free is returned.
class KeepFreedMemory {
public:
    KeepFreedMemory()
    {
#ifdef __GLIBC__
        mallopt(M_MMAP_THRESHOLD, 512 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    }
    ~KeepFreedMemory()
    {
#ifdef __GLIBC__
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
        malloc_trim(0);
#endif
    }
    KeepFreedMemory(const KeepFreedMemory &) = delete;
    KeepFreedMemory &operator=(const KeepFreedMemory &) = delete;
};

int32_t Add(const Zip32AddRequest &request)
{
    if (request.archive == nullptr || (request.items == nullptr && request.itemCount > 0))
        return ARCHIVER_ERROR_COMMAND;
    if (request.itemCount >= UINT32_MAX)
        return ARCHIVER_ERROR_MEMORY;  // more than an archive without our 32-bit item numbers could take
    const std::string archive = request.archive;
    const int32_t level = std::clamp<int32_t>(request.level, 0, 9);
    Existing existing;
    if (const int32_t r = ReadExisting(archive, true, &existing); r != ARCHIVER_OK)
        return r;

    // Every item's details first: a file that vanished fails the call
    // before anything is written.
    const Folder folder(request.folder);
    if (!folder.ok())
        return ARCHIVER_ERROR_FILE_OPEN;
    std::vector<ItemStat> stats(request.itemCount);
    size_t files = 0;
    Progress progress;
    progress.report = request.progress;
    progress.context = request.context;
    for (uint64_t i = 0; i < request.itemCount; ++i) {
        const Zip32Item &item = request.items[i];
        if (item.name == nullptr || item.path == nullptr || item.name[0] == '\0')
            return ARCHIVER_ERROR_COMMAND;
        struct stat st {};
        if (fstatat(folder.fd(), item.path, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return ARCHIVER_ERROR_FILE_OPEN;
        stats[i] = ItemStat{static_cast<uint64_t>(st.st_size), st.st_mtime, st.st_mode};
        if (S_ISREG(st.st_mode)) {
            progress.total += static_cast<uint64_t>(st.st_size);
            ++files;
        }
    }

    const KeepFreedMemory keep;
    ArchiveSource source(archive, existing.file.get(), existing.stubEnd, true);
    if (request.itemCount == 0)
        return existing.file ? ARCHIVER_OK : source.writeEmpty();
    // Declared before the archive is opened: libzip frees the sources when
    // the archive is written or discarded.
    FileSources sources(folder.fd(), request.items, stats.data(), files, &progress);
    zip_t *za = nullptr;
    if (const int32_t r = OpenForChange(existing, source, &za); r != ARCHIVER_OK)
        return r;

    // Entries of the archive as it was are found under the names our listing
    // shows; entries added by this call under the names they were given,
    // which libzip looks up itself.
    std::unordered_map<std::string, Known> known;
    for (const CentralEntry &e : existing.entries)
        known[zipfmt::WithoutSlash(e.name)] = Known{e.index, &e};
    const auto added = [&](const std::string &key, Known *out) {
        for (const std::string &n : {key, key + "/"}) {
            const zip_int64_t i = zip_name_locate(za, n.c_str(), ZIP_FL_ENC_RAW);
            if (i >= 0 && static_cast<uint64_t>(i) >= existing.entries.size()) {
                *out = Known{static_cast<zip_uint64_t>(i), nullptr};
                return true;
            }
        }
        return false;
    };

    bool changed = false;
    int32_t result = ARCHIVER_OK;
    for (uint64_t i = 0; i < request.itemCount && result == ARCHIVER_OK; ++i) {
        const Zip32Item &item = request.items[i];
        const ItemStat &st = stats[i];
        const std::string_view name = item.name;
        const std::string key = zipfmt::WithoutSlash(std::string(name));
        const auto old = known.find(key);
        Known same{};
        const bool found = old != known.end() ? (same = old->second, true) : added(key, &same);
        zip_int64_t index = -1;
        if (S_ISDIR(st.mode)) {
            if (found)
                continue;  // the folder (or something of its name) is there already
            index = zip_dir_add(za, key.c_str(), NameFlags(key));
        } else if (S_ISREG(st.mode) || S_ISLNK(st.mode)) {
            if (found && request.update && same.entry != nullptr && !Newer(st.mtime, *same.entry))
                continue;
            zip_source_t *src =
                S_ISLNK(st.mode) ? LinkSource(za, folder.fd(), item.path, st) : sources.create(za, i);
            if (src == nullptr) {
                result = S_ISLNK(st.mode) ? ARCHIVER_ERROR_CANNOT_READ : ARCHIVER_ERROR_MEMORY;
                break;
            }
            if (found) {
                index = static_cast<zip_int64_t>(same.index);
                if (zip_file_replace(za, same.index, src, 0) < 0) {
                    zip_source_free(src);
                    index = -1;
                } else {
                    const CentralEntry *e = same.entry;
                    if (e != nullptr && (e->rawName != name || (!e->utf8Flag && !IsAscii(name)))
                        && zip_file_rename(za, same.index, item.name, NameFlags(name)) < 0)
                        index = -1;
                }
            } else {
                index = zip_file_add(za, item.name, src, NameFlags(name));
                if (index < 0)
                    zip_source_free(src);
            }
        } else {
            continue;  // devices, pipes and sockets are not archived
        }
        if (index < 0
            || !SetDetails(za, static_cast<zip_uint64_t>(index), folder.fd(), item.path, st, level, request.password)) {
            const int code = zip_error_code_zip(zip_get_error(za));
            result = code == ZIP_ER_MEMORY ? ARCHIVER_ERROR_MEMORY : ARCHIVER_ERROR_CANNOT_WRITE;
            break;
        }
        if (old != known.end())
            old->second.entry = nullptr;  // replaced: a second item of its name replaces it again
        changed = true;
    }
    if (result != ARCHIVER_OK || !changed) {
        zip_discard(za);
        if (result == ARCHIVER_OK && !existing.file)
            return source.writeEmpty();
        return result;
    }
    return Close(za, source, progress.failure, progress.cancelled);
}

int32_t WriteKept(const Existing &existing, const std::vector<bool> &keep, const std::vector<unsigned char> &stub,
                  const std::string &target);

int32_t Delete(const char *archivePath, const char *const *patterns, uint64_t count)
{
    if (archivePath == nullptr || (patterns == nullptr && count > 0))
        return ARCHIVER_ERROR_COMMAND;
    const std::string archive = archivePath;
    std::vector<std::string> list;
    for (uint64_t i = 0; i < count; ++i)
        if (patterns[i] != nullptr && patterns[i][0] != '\0')
            list.emplace_back(patterns[i]);
    if (list.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    Existing existing;
    if (const int32_t r = ReadExisting(archive, false, &existing); r != ARCHIVER_OK)
        return r;
    const zipfmt::EntrySelection selection(list, false, [&existing] {
        std::vector<std::string> names;
        for (const CentralEntry &e : existing.entries)
            names.push_back(e.name);
        return names;
    });
    // The rest is copied as it stands, the program in front of a
    // self-extracting archive included.
    std::vector<bool> keep(existing.entries.size(), true);
    bool any = false;
    for (size_t i = 0; i < existing.entries.size(); ++i) {
        if (selection.matches(existing.entries[i].name)) {
            keep[i] = false;
            any = true;
        }
    }
    if (!any)
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    std::vector<unsigned char> stub(static_cast<size_t>(existing.stubEnd));
    if (!stub.empty() && !existing.file->readAt(0, stub.data(), stub.size()))
        return ARCHIVER_ERROR_CANNOT_READ;
    return WriteKept(existing, keep, stub, archive);
}

// ---------------------------------------------------------------------------
// Raw rewrites: entries are copied byte for byte (the kernel copies where it
// can) and only the offsets in the central directory and the end records
// change. Deleting entries, and putting a stub in front or taking it off.

// Writes `target`: `stub` (possibly none), then the archive part of
// `existing` without the entries `keep` leaves out, its offsets counting
// from the start of the new file (as "zip -A" leaves a self-extracting one).
int32_t WriteKept(const Existing &existing, const std::vector<bool> &keep, const std::vector<unsigned char> &stub,
                  const std::string &target)
{
    arc::AtomicFile output(target);
    if (const int32_t r = output.open(); r != ARCHIVER_OK)
        return r;
    if (!arc::WriteAll(output.fd(), stub.data(), stub.size()))
        return arc::WriteFailure(errno);
    const auto dropped = [&keep](const CentralEntry &e) { return e.index >= keep.size() || !keep[e.index]; };
    if (const int32_t r = zipfmt::WriteMoved(*existing.file, existing.stubEnd, stub.size(), output.fd(), dropped);
        r != ARCHIVER_OK)
        return r;
    return output.commit();
}

// The archive part of `archive` behind `stub` (possibly none) in `target`.
int32_t WriteBehindStub(const std::string &archive, const std::vector<unsigned char> &stub, const std::string &target)
{
    Existing existing;
    if (const int32_t r = ReadExisting(archive, false, &existing); r != ARCHIVER_OK)
        return r;
    return WriteKept(existing, std::vector<bool>(existing.entries.size(), true), stub, target);
}

int32_t StripStub(const char *archivePath)
{
    if (archivePath == nullptr)
        return ARCHIVER_ERROR_COMMAND;
    Existing existing;
    if (const int32_t r = ReadExisting(archivePath, false, &existing); r != ARCHIVER_OK)
        return r;
    if (existing.stubEnd == 0)
        return ARCHIVER_ERROR_NOT_ARC_FILE;  // no stub to take off
    existing = {};
    return WriteBehindStub(archivePath, {}, archivePath);
}

int32_t MakeSelfExtracting(const char *archivePath, const unsigned char *stub, uint64_t stubSize, const char *targetPath)
{
    if (archivePath == nullptr || targetPath == nullptr || stub == nullptr || stubSize < 2 || stub[0] != 'M'
        || stub[1] != 'Z')
        return ARCHIVER_ERROR_COMMAND;
    return WriteBehindStub(archivePath, std::vector<unsigned char>(stub, stub + stubSize), targetPath);
}

template <typename F>
int32_t Guarded(F &&body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return ARCHIVER_ERROR_MEMORY;
    } catch (...) {
        return ARCHIVER_ERROR_NOT_SUPPORT;
    }
}

}  // namespace
}  // namespace zb::zip32

extern "C" {

int32_t Zip32EngineInterface(void)
{
    return ZIP32_ENGINE_INTERFACE;
}

int32_t Zip32Add(const Zip32AddRequest *request)
{
    if (request == nullptr || request->size < sizeof(Zip32AddRequest))
        return ARCHIVER_ERROR_COMMAND;
    return zb::zip32::Guarded([&] { return zb::zip32::Add(*request); });
}

int32_t Zip32Delete(const char *archive, const char *const *patterns, uint64_t count)
{
    return zb::zip32::Guarded([&] { return zb::zip32::Delete(archive, patterns, count); });
}

int32_t Zip32StripStub(const char *archive)
{
    return zb::zip32::Guarded([&] { return zb::zip32::StripStub(archive); });
}

int32_t Zip32MakeSelfExtracting(const char *archive, const unsigned char *stub, uint64_t stubSize, const char *target)
{
    return zb::zip32::Guarded([&] { return zb::zip32::MakeSelfExtracting(archive, stub, stubSize, target); });
}

}  // extern "C"
