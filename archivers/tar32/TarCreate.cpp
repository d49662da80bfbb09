// Creation: -c with an archive, a base folder and the entries to take.

#include "common/AtomicFile.h"
#include "common/NamePattern.h"
#include "tar32/TarFormat.h"
#include "tar32/TarModule.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace zb::tar32 {
namespace {

struct Item {
    std::string name;  // stored name, relative to the base ("dir/a.txt", "dir")
    struct stat st {};
};

std::vector<std::string_view> Parts(std::string_view s)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string_view::npos)
            end = s.size();
        const std::string_view part = s.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

bool HasWildcard(std::string_view s)
{
    return s.find_first_of("*?") != std::string_view::npos;
}

// Collects what the entries name, in order, each stored name once.
class Collector {
public:
    Collector(std::string base, bool hidden, const arc::AtomicFile &output)
        : base_(std::move(base)), hidden_(hidden), output_(output)
    {
        targetKnown_ = ::stat(output.target().c_str(), &target_) == 0;
    }

    // ARCHIVER_OK, or the error that fails the command.
    int32_t add(const std::string &entry)
    {
        std::string_view s = entry;
        while (s.substr(0, 2) == "./")
            s.remove_prefix(2);
        const std::vector<std::string_view> parts = Parts(s);
        for (std::string_view part : parts)
            if (part == "..")
                return ARCHIVER_ERROR_UNSAFE_PATH;
        std::string folder;
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            folder += (folder.empty() ? "" : "/") + std::string(parts[i]);
        if (parts.empty())
            return ARCHIVER_ERROR_NOT_FIND_FILE;
        const std::string_view last = parts.back();

        if (last == "*") {
            // "*" is the whole base; "dir/*" is dir and everything below it.
            if (!folder.empty()) {
                struct stat st {};
                if (!stat(folder, &st) || !S_ISDIR(st.st_mode))
                    return ARCHIVER_ERROR_NOT_FIND_FILE;
                push(folder, st);
            }
            return walk(folder);
        }
        if (HasWildcard(last)) {
            const arc::NamePattern pattern(last, arc::PatternOptions{false, false});
            std::vector<std::string> names;
            if (!list(folder, &names))
                return ARCHIVER_ERROR_NOT_FIND_FILE;
            bool any = false;
            for (const std::string &name : names) {
                if (!pattern.matches(name) || (!hidden_ && name[0] == '.' && last[0] != '.'))
                    continue;
                any = true;
                if (const int32_t r = take(join(folder, name)); r != ARCHIVER_OK)
                    return r;
            }
            return any ? ARCHIVER_OK : ARCHIVER_ERROR_NOT_FIND_FILE;
        }
        return take(join(folder, std::string(last)));
    }

    const std::vector<Item> &items() const { return items_; }

private:
    static std::string join(const std::string &folder, const std::string &name)
    {
        return folder.empty() ? name : folder + "/" + name;
    }

    std::string disk(const std::string &relative) const
    {
        return relative.empty() ? base_ : base_ + "/" + relative;
    }

    bool stat(const std::string &relative, struct stat *st) const
    {
        return lstat(disk(relative).c_str(), st) == 0;
    }

    // The archive being written, and the one it replaces, are never taken.
    bool ours(const struct stat &st) const
    {
        return (st.st_dev == output_.device() && st.st_ino == output_.inode())
            || (targetKnown_ && st.st_dev == target_.st_dev && st.st_ino == target_.st_ino);
    }

    void push(const std::string &name, const struct stat &st)
    {
        if (ours(st) || !seen_.insert(name).second)
            return;
        Item item;
        item.name = name;
        item.st = st;
        items_.push_back(std::move(item));
    }

    // A named file or folder (a folder with everything below it).
    int32_t take(const std::string &relative)
    {
        struct stat st {};
        if (!stat(relative, &st))
            return ARCHIVER_ERROR_NOT_FIND_FILE;
        if (S_ISDIR(st.st_mode)) {
            push(relative, st);
            return walk(relative);
        }
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
            push(relative, st);
        return ARCHIVER_OK;
    }

    bool list(const std::string &folder, std::vector<std::string> *names) const
    {
        DIR *dir = opendir(disk(folder).c_str());
        if (dir == nullptr)
            return false;
        while (const struct dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names->push_back(name);
        }
        closedir(dir);
        std::sort(names->begin(), names->end());
        return true;
    }

    // Everything below a folder, hidden names only with -AH.
    int32_t walk(const std::string &folder)
    {
        std::vector<std::string> names;
        if (!list(folder, &names))
            return ARCHIVER_ERROR_CANNOT_READ;
        for (const std::string &name : names) {
            if (!hidden_ && name[0] == '.')
                continue;
            const std::string relative = join(folder, name);
            struct stat st {};
            if (!stat(relative, &st))
                continue;  // gone meanwhile
            if (S_ISDIR(st.st_mode)) {
                push(relative, st);
                if (const int32_t r = walk(relative); r != ARCHIVER_OK)
                    return r;
            } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
                push(relative, st);
            }
        }
        return ARCHIVER_OK;
    }

    std::string base_;
    bool hidden_;
    const arc::AtomicFile &output_;
    struct stat target_ {};
    bool targetKnown_ = false;
    std::vector<Item> items_;
    std::unordered_set<std::string> seen_;
};

int32_t WriteError(int error)
{
    return error == ENOSPC ? ARCHIVER_ERROR_DISK_SPACE : ARCHIVER_ERROR_CANNOT_WRITE;
}

int32_t WriteItem(struct archive *a, struct archive_entry *entry, const std::string &base, const Item &item,
                  arc::Host &host, uint64_t *done, uint64_t total)
{
    const std::string path = base + "/" + item.name;
    archive_entry_clear(entry);
    archive_entry_copy_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, item.st.st_mode & 0777);
    archive_entry_set_mtime(entry, item.st.st_mtim.tv_sec, item.st.st_mtim.tv_nsec);
    archive_entry_set_uid(entry, item.st.st_uid);
    archive_entry_set_gid(entry, item.st.st_gid);
    int fd = -1;
    if (S_ISDIR(item.st.st_mode)) {
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_copy_pathname(entry, (item.name + "/").c_str());
    } else if (S_ISLNK(item.st.st_mode)) {
        std::vector<char> target(static_cast<size_t>(std::max<off_t>(item.st.st_size, 255)) + 1);
        const ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
        if (n < 0)
            return ARCHIVER_ERROR_CANNOT_READ;
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_copy_symlink(entry, std::string(target.data(), static_cast<size_t>(n)).c_str());
    } else {
        fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return ARCHIVER_ERROR_CANNOT_READ;
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, item.st.st_size);
    }
    // A warning (a name libarchive stores as raw bytes) is not a failure.
    if (archive_write_header(a, entry) < ARCHIVE_WARN) {
        const int error = archive_errno(a);
        if (fd >= 0)
            close(fd);
        return WriteError(error);
    }
    int32_t result = ARCHIVER_OK;
    if (fd >= 0) {
        std::vector<char> buffer(256 * 1024);
        int64_t left = item.st.st_size;
        while (left > 0) {
            const ssize_t n = read(fd, buffer.data(), static_cast<size_t>(std::min<int64_t>(left, buffer.size())));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = ARCHIVER_ERROR_CANNOT_READ;
                break;
            }
            if (n == 0)
                break;  // shrank meanwhile: the rest is padded with zeros
            if (archive_write_data(a, buffer.data(), static_cast<size_t>(n)) < 0) {
                result = WriteError(archive_errno(a));
                break;
            }
            left -= n;
            *done += static_cast<uint64_t>(n);
            if (!host.progress(item.name, *done, total)) {
                result = ARCHIVER_ERROR_USER_CANCEL;
                break;
            }
        }
        close(fd);
    }
    if (result == ARCHIVER_OK && archive_write_finish_entry(a) < ARCHIVE_WARN)
        result = WriteError(archive_errno(a));
    return result;
}

// The compression the switches ask for, with its level ("" for the default).
struct Packing {
    Compression compression = Compression::None;
    std::string level;
};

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
    if (p.compression == Compression::Bzip2 && p.level == "0")
        p.level = "1";
    return p;
}

}  // namespace

int32_t Create(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    const std::vector<std::string> &paths = line.positionals();
    if (paths.empty() || paths[0].empty())
        return ARCHIVER_ERROR_COMMAND;
    const std::string &archivePath = paths[0];
    std::string base = ".";
    std::vector<std::string> entries;
    for (size_t i = 1; i < paths.size(); ++i) {
        if (i == 1 && !paths[i].empty() && paths[i].back() == '/')
            base = paths[i];
        else
            entries.push_back(paths[i]);
    }
    if (const int32_t r = line.readResponseEntries(&entries); r != ARCHIVER_OK)
        return r;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    struct stat baseStat {};
    if (stat(base.c_str(), &baseStat) != 0 || !S_ISDIR(baseStat.st_mode))
        return ARCHIVER_ERROR_NOT_EXIST;
    if (entries.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    const Packing packing = PackingOf(line);
    const bool verbose = line.letter('v');

    arc::AtomicFile output(archivePath);
    if (const int32_t r = output.open(); r != ARCHIVER_OK)
        return r;
    Collector collector(base, line.has("-AH"), output);
    for (const std::string &entry : entries)
        if (const int32_t r = collector.add(entry); r != ARCHIVER_OK)
            return r;

    uint64_t total = 0, done = 0;
    for (const Item &item : collector.items())
        if (S_ISREG(item.st.st_mode))
            total += static_cast<uint64_t>(item.st.st_size);

    struct archive *a = archive_write_new();
    struct archive_entry *entry = archive_entry_new();
    if (a == nullptr || entry == nullptr) {
        archive_entry_free(entry);
        archive_write_free(a);
        return ARCHIVER_ERROR_MEMORY;
    }
    archive_write_set_format_pax_restricted(a);
    switch (packing.compression) {
    case Compression::None: break;
    case Compression::Gzip: archive_write_add_filter_gzip(a); break;
    case Compression::Bzip2: archive_write_add_filter_bzip2(a); break;
    case Compression::Compress: archive_write_add_filter_compress(a); break;
    }
    if (!packing.level.empty() && packing.compression != Compression::Compress)
        archive_write_set_filter_option(a, nullptr, "compression-level", packing.level.c_str());
    int32_t result = archive_write_open_fd(a, output.fd()) == ARCHIVE_OK ? ARCHIVER_OK
                                                                        : ARCHIVER_ERROR_CANNOT_WRITE;
    arc::Host host = command.host(true, arc::OverwritePolicy::Never);
    for (const Item &item : collector.items()) {
        if (result != ARCHIVER_OK)
            break;
        if (!host.progress(item.name, done, total)) {
            result = ARCHIVER_ERROR_USER_CANCEL;
            break;
        }
        if (verbose)
            command.say(item.name);
        result = WriteItem(a, entry, base, item, host, &done, total);
    }
    if (result == ARCHIVER_OK && archive_write_close(a) < ARCHIVE_WARN)
        result = WriteError(archive_errno(a));
    archive_entry_free(entry);
    archive_write_free(a);
    if (result == ARCHIVER_OK && !host.progress("", total, total))
        result = ARCHIVER_ERROR_USER_CANCEL;
    if (result == ARCHIVER_OK)
        result = output.commit();
    return result;  // without a commit, `output` removes the temporary file
}

}  // namespace zb::tar32
