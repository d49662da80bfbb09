// Creation: -c with an archive, a base folder and the entries to take.

#include "common/AtomicFile.h"
#include "common/SourceFiles.h"
#include "tar32/TarFormat.h"
#include "tar32/TarModule.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zb::tar32 {
namespace {

// Writes one collected item as one tar entry. Header fields come from the stat taken at collection
// time. For data it streams 256 KiB chunks, adds each to *done and reports progress against total.
// It returns ARCHIVER_OK or the first failure, and the caller stops the whole archive on any other
// result.
int32_t WriteItem(struct archive *a, struct archive_entry *entry, const arc::SourceItem &item, arc::Host &host,
                  uint64_t *done, uint64_t total)
{
    const std::string &path = item.path;
    // The same entry object serves every item, so the previous item's fields, such as a symlink
    // target or a size, must be cleared first.
    archive_entry_clear(entry);
    archive_entry_copy_pathname(entry, item.name.c_str());
    // Only the permission bits are kept; the file type is set separately below.
    archive_entry_set_perm(entry, item.st.st_mode & 0777);
    archive_entry_set_mtime(entry, item.st.st_mtim.tv_sec, item.st.st_mtim.tv_nsec);
    archive_entry_set_uid(entry, item.st.st_uid);
    archive_entry_set_gid(entry, item.st.st_gid);
    // A file is read at the size it had when it was taken: one that changes fails.
    arc::SourceReader file(item, &host);
    bool data = false;
    if (S_ISDIR(item.st.st_mode)) {
        archive_entry_set_filetype(entry, AE_IFDIR);
        // A folder's name is stored with a trailing slash, replacing the name set above.
        archive_entry_copy_pathname(entry, (item.name + "/").c_str());
    } else if (S_ISLNK(item.st.st_mode)) {
        // The buffer is the stat size with a floor of 255, plus one byte, and readlink is given
        // one byte less. For example, a stat size of 10 gives a 256-byte buffer that takes at most
        // 255 bytes. The target's length comes from n, since readlink writes no terminator.
        std::vector<char> target(static_cast<size_t>(std::max<off_t>(item.st.st_size, 255)) + 1);
        const ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0)
            return ARCHIVER_ERROR_CANNOT_READ;
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_copy_symlink(entry, std::string(target.data(), static_cast<size_t>(n)).c_str());
    } else {
        // Anything that is neither a folder nor a link is opened and stored as a regular file. If
        // it cannot be opened, nothing is written for it.
        if (file.open() != ARCHIVER_OK)
            return ARCHIVER_ERROR_CANNOT_READ;
        data = true;
        archive_entry_set_filetype(entry, AE_IFREG);
        // The header records the collected stat size, the same size the reader was bound to above.
        archive_entry_set_size(entry, item.st.st_size);
    }
    // A warning (a name libarchive stores as raw bytes) is not a failure.
    if (archive_write_header(a, entry) < ARCHIVE_WARN) {
        return arc::WriteFailure(archive_errno(a));
    }
    int32_t result = ARCHIVER_OK;
    if (data) {
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t n = file.read(buffer.data(), buffer.size());
            if (n < 0) {
                result = file.failure();  // the command fails: no archive is left
                break;
            }
            if (n == 0)
                break;
            if (archive_write_data(a, buffer.data(), static_cast<size_t>(n)) < 0) {
                result = arc::WriteFailure(archive_errno(a));
                break;
            }
            *done += static_cast<uint64_t>(n);
            // Progress is reported after every chunk with the running total across all items, so a
            // cancel takes effect in the middle of a file.
            if (!host.progress(item.name, *done, total)) {
                result = ARCHIVER_ERROR_USER_CANCEL;
                break;
            }
        }
        // The file is closed on every way out of the loop, including failures.
        file.close();
    }
    // Finishing the entry is skipped after a failure, since the caller then abandons the archive.
    if (result == ARCHIVER_OK && archive_write_finish_entry(a) < ARCHIVE_WARN)
        result = arc::WriteFailure(archive_errno(a));
    return result;
}

// The compression the switches ask for, with its level ("" for the default).
struct Packing {
    Compression compression = Compression::None;
    std::string level;
};

// A valued -z or -B switch takes precedence over the z, j and Z letters, and the first match wins.
// For example, -z with the value 9 gives gzip at level 9, while the value 12 gives gzip at its
// default level.
Packing PackingOf(const arc::CommandLine &line)
{
    Packing p;
    if (std::optional<std::string> z = line.value("-z")) {
        p.compression = Compression::Gzip;
        p.level = *z;
    } else if (std::optional<std::string> b = line.value("-B")) {
        p.compression = Compression::Bzip2;
        p.level = *b;
    } else if (line.letter('z')) {
        p.compression = Compression::Gzip;
    } else if (line.letter('j')) {
        p.compression = Compression::Bzip2;
    } else if (line.letter('Z')) {
        p.compression = Compression::Compress;
    }
    // Levels are one digit; anything else takes the library's default.
    if (p.level.size() != 1 || p.level[0] < '0' || p.level[0] > '9')
        p.level.clear();
    // For bzip2, a requested 0 is raised to 1.
    if (p.compression == Compression::Bzip2 && p.level == "0")
        p.level = "1";
    return p;
}

}  // namespace

// The order of steps matters. Paths are read and the collector readied, then the output is opened
// so that its file and target can be excluded before anything is collected. Only then are items
// added and their total size known, and the libarchive writer is built over the output descriptor.
// Every failure returns before commit.
int32_t Create(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 0, &paths); r != ARCHIVER_OK)
        return r;
    // Folders with everything below them, links as links; hidden names with -AH.
    arc::SourceOptions options;
    options.recurse = true;
    options.folders = true;
    options.links = arc::Links::Keep;
    options.hidden = line.has("-AH");
    arc::SourceCollector collector(paths.folder, options);
    if (const int32_t r = collector.ready(paths.names); r != ARCHIVER_OK)
        return r;
    const Packing packing = PackingOf(line);
    const bool verbose = line.letter('v');

    // The output must be open before addAll so that its device and inode are known for the
    // exclusion.
    arc::AtomicFile output(paths.archive);
    if (const int32_t r = output.open(); r != ARCHIVER_OK)
        return r;
    // The archive being written, and the one it replaces, are never taken.
    collector.exclude(output.device(), output.inode());
    collector.exclude(output.target());
    if (const int32_t r = collector.addAll(paths.names); r != ARCHIVER_OK)
        return r;
    // Progress reports count against this sum.
    const uint64_t total = collector.totalBytes();
    uint64_t done = 0;

    struct archive *a = archive_write_new();
    struct archive_entry *entry = archive_entry_new();
    if (a == nullptr || entry == nullptr) {
        archive_entry_free(entry);
        archive_write_free(a);
        return ARCHIVER_ERROR_MEMORY;
    }
    // Entries are written in libarchive's restricted pax format.
    archive_write_set_format_pax_restricted(a);
    switch (packing.compression) {
    case Compression::None: break;
    case Compression::Gzip: archive_write_add_filter_gzip(a); break;
    case Compression::Bzip2: archive_write_add_filter_bzip2(a); break;
    case Compression::Compress: archive_write_add_filter_compress(a); break;
    }
    // No level is passed to the compress filter.
    if (!packing.level.empty() && packing.compression != Compression::Compress)
        archive_write_set_filter_option(a, nullptr, "compression-level", packing.level.c_str());
    // A failed open is kept in result. The loop then writes nothing, and cleanup still runs.
    int32_t result = archive_write_open_fd(a, output.fd()) == ARCHIVE_OK ? ARCHIVER_OK
                                                                        : ARCHIVER_ERROR_CANNOT_WRITE;
    arc::Host host = command.host(true, arc::OverwritePolicy::Never);
    collector.warnSkipped(host);
    for (const arc::SourceItem &item : collector.items()) {
        if (result != ARCHIVER_OK)
            break;
        // Each item starts with a progress call, so a cancel can also land between items.
        if (!host.progress(item.name, done, total)) {
            result = ARCHIVER_ERROR_USER_CANCEL;
            break;
        }
        if (verbose)
            command.say(item.name);
        result = WriteItem(a, entry, item, host, &done, total);
    }
    // Closing flushes the compressor's remaining output, which can itself fail. It is done only
    // when every item succeeded.
    if (result == ARCHIVER_OK && archive_write_close(a) < ARCHIVE_WARN)
        result = arc::WriteFailure(archive_errno(a));
    archive_entry_free(entry);
    archive_write_free(a);
    // A last report with an empty name and done equal to total. Cancelling here still discards the
    // archive.
    if (result == ARCHIVER_OK && !host.progress("", total, total))
        result = ARCHIVER_ERROR_USER_CANCEL;
    if (result == ARCHIVER_OK)
        result = output.commit();
    return result;  // without a commit, `output` removes the temporary file
}

}  // namespace zb::tar32
