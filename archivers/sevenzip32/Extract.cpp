// Extraction: x (with folders) and e (flattened).
//
// Two engines, one way out: every entry goes through the framework's
// Extraction (where it lands, existing files, the result).
//   - in-process: libarchive's 7z or zip reader (unencrypted 7Z, ZIP with
//     or without a password, the methods libarchive unpacks);
//   - 7zz: everything else (encrypted 7Z, methods libarchive lacks). 7zz
//     unpacks into a private folder inside the destination (the same file
//     system), then every file is copied from there into place through the
//     extraction and the private folder is removed. The password reaches 7zz
//     on its standard input, never on its command line.

#include "common/Extraction.h"
#include "common/AtomicFile.h"
#include "common/NamePattern.h"
#include "common/Names.h"
#include "sevenzip32/SevenZipModule.h"
#include "sevenzip32/SevenZipTool.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::sevenzip32 {
namespace {

// One extraction command, whichever engine unpacks it.
struct Job {
    const arc::Command &command;
    std::string archive;
    arc::Extraction &out;
    const arc::NameFilter &filter;
    bool verbose = false;
};

// ---------------------------------------------------------------------------
// In-process, with libarchive.

struct Passphrase {
    arc::Host *host = nullptr;
    std::string archive;
    std::string entry;
    bool asked = false;
    std::string text;

    // Asked once per command: libarchive keeps what was given and tries it
    // on every later entry; asking again after a wrong one would never end.
    static const char *Callback(struct archive *, void *data)
    {
        auto *self = static_cast<Passphrase *>(data);
        if (self->asked)
            return nullptr;
        self->asked = true;
        std::optional<std::string> given = self->host->password(self->archive, self->entry);
        if (!given)
            return nullptr;
        self->text = std::move(*given);
        return self->text.c_str();
    }
};

// The part of a file from start on, as libarchive reads an archive: what
// lies before (a self-extractor's stub) is not there.
class ArchiveView {
public:
    ~ArchiveView()
    {
        if (fd_ >= 0)
            close(fd_);
    }

    bool open(const std::string &path, int64_t start)
    {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || fstat(fd_, &st) != 0 || start < 0 || start > st.st_size)
            return false;
        start_ = start;
        size_ = st.st_size - start;
        buffer_.resize(64 * 1024);
        return true;
    }

    bool attach(struct archive *a)
    {
        return archive_read_set_read_callback(a, &Read) == ARCHIVE_OK
            && archive_read_set_seek_callback(a, &Seek) == ARCHIVE_OK
            && archive_read_set_skip_callback(a, &Skip) == ARCHIVE_OK
            && archive_read_set_callback_data(a, this) == ARCHIVE_OK;
    }

private:
    static la_ssize_t Read(struct archive *a, void *data, const void **block)
    {
        auto *self = static_cast<ArchiveView *>(data);
        const size_t want = static_cast<size_t>(std::min<int64_t>(self->size_ - self->at_, self->buffer_.size()));
        ssize_t n;
        do
            n = pread(self->fd_, self->buffer_.data(), want, self->start_ + self->at_);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            archive_set_error(a, errno, "read error");
            return -1;
        }
        self->at_ += n;
        *block = self->buffer_.data();
        return n;
    }
    static la_int64_t Seek(struct archive *, void *data, la_int64_t offset, int whence)
    {
        auto *self = static_cast<ArchiveView *>(data);
        const int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self->at_ : self->size_;
        const int64_t to = from + offset;
        if (to < 0)
            return ARCHIVE_FATAL;
        self->at_ = std::min(to, self->size_);
        return self->at_;
    }
    static la_int64_t Skip(struct archive *, void *data, la_int64_t request)
    {
        auto *self = static_cast<ArchiveView *>(data);
        const int64_t step = std::clamp<int64_t>(request, 0, self->size_ - self->at_);
        self->at_ += step;
        return step;
    }

    int fd_ = -1;
    int64_t start_ = 0;
    int64_t size_ = 0;
    int64_t at_ = 0;
    std::vector<char> buffer_;
};

class InProcess {
public:
    InProcess(Job &job, const Catalog &catalog) : job_(job), catalog_(catalog)
    {
        // libarchive delivers 7Z entries in header order and ZIP entries (its
        // seekable reader) in the order of their local headers.
        for (const Item &item : catalog_.items)
            order_.push_back(&item);
        if (catalog_.format == Format::Zip)
            std::stable_sort(order_.begin(), order_.end(),
                             [](const Item *a, const Item *b) { return a->order < b->order; });
    }

    int32_t run()
    {
        struct archive *a = archive_read_new();
        if (a == nullptr)
            return ARCHIVER_ERROR_MEMORY;
        struct Closer {
            struct archive *a;
            ~Closer() { archive_read_free(a); }
        } closer{a};
        if (catalog_.format == Format::SevenZip)
            archive_read_support_format_7zip(a);
        else
            archive_read_support_format_zip_seekable(a);
        passphrase_.host = &job_.out.host();
        passphrase_.archive = job_.archive;
        archive_read_set_passphrase_callback(a, &passphrase_, &Passphrase::Callback);
        // A 7Z archive is read from where the catalog found it: libarchive's
        // own search after a stub looks at a few offsets only.
        ArchiveView view;
        if (catalog_.format == Format::SevenZip) {
            if (!view.open(job_.archive, catalog_.offset) || !view.attach(a) || archive_read_open1(a) != ARCHIVE_OK)
                return ARCHIVER_ERROR_ARC_FILE_OPEN;
        } else if (archive_read_open_filename(a, job_.archive.c_str(), 64 * 1024) != ARCHIVE_OK) {
            return ARCHIVER_ERROR_ARC_FILE_OPEN;
        }
        struct stat st {};
        arc::Extraction &out = job_.out;
        out.setTotal(stat(job_.archive.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0);

        for (size_t index = 0;; ++index) {
            struct archive_entry *entry = nullptr;
            const int r = archive_read_next_header(a, &entry);
            if (r == ARCHIVE_EOF)
                break;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                out.fail(ARCHIVER_ERROR_HEADER_BROKEN);
                break;
            }
            const Item *item = index < order_.size() ? order_[index] : nullptr;
            std::string placed;
            const std::string name = nameOf(entry, &item, &placed);
            if (name.empty() || !job_.filter.matches(name))
                continue;
            out.found();
            if (!out.progress(name, static_cast<uint64_t>(archive_filter_bytes(a, -1))))
                break;
            if (job_.verbose)
                job_.command.say(name);
            if (!extractEntry(a, entry, name, placed, item) || out.cancelled())
                break;
        }
        return out.finish();
    }

private:
    // The entry's listed name: the catalog's, when the entry is the one the
    // catalog has at this place; libarchive's otherwise. *placed: the name
    // extraction places (see PlacedName).
    // *item is cleared when the entry is not the catalog's.
    std::string nameOf(struct archive_entry *entry, const Item **item, std::string *placed)
    {
        const bool folder = archive_entry_filetype(entry) == AE_IFDIR;
        const la_int64_t size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
        const std::string decoded = decodedName(entry);
        const std::string listed = ListedName(decoded, folder);
        // The same name at the same place is the catalog's entry even when
        // the sizes differ (a ZIP whose local header disagrees with its
        // central record): its data is still checked against the catalog's
        // CRC and size.
        if (*item != nullptr && (*item)->folder == folder
            && (folder || size < 0 || static_cast<uint64_t>(size) == (*item)->size || listed == (*item)->name)) {
            *placed = PlacedName(**item);
            return (*item)->name;
        }
        *item = nullptr;
        *placed = decoded;
        return listed;
    }

    // The entry's name as libarchive gives it, decoded to UTF-8.
    std::string decodedName(struct archive_entry *entry) const
    {
        std::string decoded;
        if (catalog_.format == Format::Zip) {
            const char *raw = archive_entry_pathname(entry);
            decoded = raw != nullptr ? DecodeZipName(raw) : arc::RepairUtf8(Text(archive_entry_pathname_utf8(entry)));
        } else {
            const char *utf8 = archive_entry_pathname_utf8(entry);
            decoded = arc::RepairUtf8(utf8 != nullptr ? utf8 : Text(archive_entry_pathname(entry)));
        }
        return decoded;
    }

    static std::string Text(const char *s) { return s == nullptr ? std::string() : std::string(s); }

    int32_t dataError(struct archive *a, struct archive_entry *entry)
    {
        const char *message = archive_error_string(a);
        const std::string text = message == nullptr ? "" : message;
        if (archive_entry_is_encrypted(entry) || text.find("assphrase") != std::string::npos)
            return ARCHIVER_ERROR_PASSWORD;
        if (text.find("nsupported") != std::string::npos)
            return ARCHIVER_ERROR_METHOD;
        if (text.find("CRC") != std::string::npos || text.find("crc") != std::string::npos)
            return ARCHIVER_ERROR_FILE_CRC;
        return ARCHIVER_ERROR_BROKEN_DATA;
    }

    // false stops the command.
    bool extractEntry(struct archive *a, struct archive_entry *entry, const std::string &name,
                      const std::string &placed, const Item *item)
    {
        arc::Extraction &out = job_.out;
        const mode_t type = archive_entry_filetype(entry);
        const mode_t perm = archive_entry_perm(entry);
        const time_t mtime = archive_entry_mtime(entry);
        if (type == AE_IFDIR) {
            out.folder(placed, perm, mtime);
            return true;
        }
        if (type == AE_IFLNK) {
            const char *raw = archive_entry_symlink_utf8(entry);
            if (raw == nullptr)
                raw = archive_entry_symlink(entry);
            if (const std::optional<arc::Extraction::Claim> claim = out.claim(placed))
                out.link(*claim, raw == nullptr ? std::string() : arc::DecodeArchiveName(raw, false), mtime);
            return true;
        }
        if ((item != nullptr && item->special) || arc::SpecialEntryMode(archive_entry_mode(entry))) {
            out.passOver(placed);
            return true;
        }
        if (type != AE_IFREG) {
            out.admit(placed);  // not made; the name still counts
            return true;
        }
        std::unique_ptr<arc::OutputFile> file = out.createFile(placed);
        if (!file)
            return true;  // refused, kept, or the user cancelled
        // The data is checked against the CRC the directory records: the
        // 7z reader checks none, the zip reader only warns. An entry the
        // catalog does not know is held to the zip reader's check: its
        // warning about the CRC fails the entry.
        int64_t end = 0;
        uint32_t crc = 0;
        bool inOrder = true;
        int32_t warned = ARCHIVER_OK;
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(a, &block, &size, &offset);
            if (r == ARCHIVE_EOF)
                break;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                out.fail(dataError(a, entry));
                return r != ARCHIVE_FATAL;  // the partial file goes with `file`
            }
            if (r == ARCHIVE_WARN && warned == ARCHIVER_OK) {
                const char *message = archive_error_string(a);
                const std::string text = message == nullptr ? "" : message;
                if (text.find("CRC") != std::string::npos || text.find("crc") != std::string::npos)
                    warned = archive_entry_is_encrypted(entry) ? ARCHIVER_ERROR_PASSWORD : ARCHIVER_ERROR_FILE_CRC;
            }
            if (size > 0 && !file->writeAt(offset, block, size)) {
                out.fail(arc::WriteFailure(errno));
                return false;
            }
            if (offset != end)
                inOrder = false;
            else
                crc = detail::Crc32(block, size, crc);
            end = std::max<int64_t>(end, offset + static_cast<int64_t>(size));
            if (!out.progress(name, static_cast<uint64_t>(archive_filter_bytes(a, -1))))
                return false;  // cancelled; `file` is removed
        }
        if (item != nullptr && item->crcKnown && inOrder
            && (crc != item->crc || static_cast<uint64_t>(end) != item->size)) {
            out.fail(archive_entry_is_encrypted(entry) ? ARCHIVER_ERROR_PASSWORD : ARCHIVER_ERROR_FILE_CRC);
            return true;  // the file goes with `file`
        }
        if (item == nullptr && warned != ARCHIVER_OK) {
            out.fail(warned);
            return true;  // the file goes with `file`
        }
        const int64_t declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : end;
        out.commit(*file, perm, mtime, std::max<int64_t>(end, declared));
        return true;
    }

    Job &job_;
    const Catalog &catalog_;
    std::vector<const Item *> order_;
    Passphrase passphrase_;
};

// ---------------------------------------------------------------------------
// Through 7zz.

class WithTool {
public:
    // catalog: nullptr when the directory cannot be read without the
    // password (an encrypted 7Z header).
    WithTool(Job &job, const Catalog *catalog) : job_(job), catalog_(catalog) {}

    int32_t run()
    {
        arc::Extraction &out = job_.out;
        const std::optional<std::string> tool = ToolPath();
        if (!tool)
            return ARCHIVER_ERROR_NOT_SUPPORT;

        // What to unpack: everything, or the selected entries by their
        // stored names (a folder only when everything below it is selected,
        // since 7zz takes a folder with all it holds).
        std::vector<std::string> listed, arguments;
        uint64_t total = 0;
        std::string firstEncrypted;
        bool selectAll = true;
        if (catalog_ != nullptr) {
            std::vector<char> chosen(catalog_->items.size(), 0);
            for (size_t i = 0; i < catalog_->items.size(); ++i) {
                const Item &item = catalog_->items[i];
                if (item.name.empty() || !job_.filter.matches(item.name)) {
                    selectAll = false;
                    continue;
                }
                out.found();
                // 7zz would make a FIFO or device entry an empty file.
                if (item.special) {
                    out.passOver(PlacedName(item));
                    selectAll = false;
                    continue;
                }
                // Stored names follow the one rule before 7zz sees them: a
                // refused one is never unpacked, an absolute one is counted.
                if (!out.admit(PlacedName(item))) {
                    selectAll = false;
                    continue;
                }
                chosen[i] = 1;
                total += item.size;
                if (item.encrypted && firstEncrypted.empty())
                    firstEncrypted = item.name;
            }
            if (!out.anyFound())
                return out.finish();
            if (!selectAll) {
                for (size_t i = 0; i < catalog_->items.size(); ++i) {
                    if (!chosen[i] || (catalog_->items[i].folder && !wholeFolder(i, chosen)))
                        continue;
                    std::string stored = ToolName(catalog_->items[i]);
                    (ListableName(stored) ? listed : arguments).push_back(std::move(stored));
                }
                if (listed.empty() && arguments.empty())
                    return out.finish();
            }
        }
        if (total == 0) {
            struct stat st {};
            total = stat(job_.archive.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
        }

        // The password, for 7zz's standard input.
        std::string input;
        if (catalog_ == nullptr || catalog_->encrypted) {
            std::optional<std::string> password = out.host().password(job_.archive, firstEncrypted);
            if (!password || password->empty() || password->find_first_of("\r\n") != std::string::npos)
                return ARCHIVER_ERROR_PASSWORD;
            input = *password + "\n";
        }

        PrivateFolder work;
        if (work.create(out.resolver().destination(), "7zx") != ARCHIVER_OK)
            return ARCHIVER_ERROR_CANNOT_WRITE;
        const std::string unpacked = work / "out";
        if (mkdir(unpacked.c_str(), 0700) != 0)
            return ARCHIVER_ERROR_CANNOT_WRITE;
        std::vector<std::string> argv = {*tool, "x", "-spd"};
        AddCommonSwitches(&argv);
        argv.push_back("-o" + unpacked);
        argv.push_back(AbsolutePath(job_.archive));
        if (!listed.empty()) {
            const std::string listFile = work / "list";
            if (!WriteListFile(listFile, listed))
                return ARCHIVER_ERROR_CANNOT_WRITE;
            argv.push_back("@" + listFile);
        }
        if (!arguments.empty()) {
            argv.emplace_back("--");
            argv.insert(argv.end(), arguments.begin(), arguments.end());
        }

        out.setTotal(total);
        ChildOptions options;
        options.argv = std::move(argv);
        options.input = std::move(input);
        options.leftover = work.path();
        options.watch = [&](const ChildProgress &p) {
            if (!p.moved)
                return out.host().keepAlive();
            const uint64_t done = p.percent < 0 ? 0 : total / 100 * static_cast<uint64_t>(p.percent);
            return out.progress(p.item, done);
        };
        const ChildResult child = RunChild(options);
        if (job_.verbose)
            Summarize(job_.command, child);
        // 7zz refuses symbolic links that climb out of their folder or are
        // absolute ("dangerous"): it leaves an empty file in their place and
        // fails. Those entries are refused here too; the rest is kept.
        bool onlyRefusedLinks = false;
        refusedLinks_ = RefusedLinks(child.errors, &onlyRefusedLinks);
        int32_t r = ToolResult(child, ToolJob::Extract);
        if (r != ARCHIVER_OK && child.exited && child.exitCode == 2 && onlyRefusedLinks && !child.cancelled)
            r = ARCHIVER_OK;
        if (r != ARCHIVER_OK) {
            out.resolver().finish();
            return r;  // 7zz's own failure is the command's
        }
        if (catalog_ != nullptr)
            for (const Item &item : catalog_->items) {
                if (item.symlink && !item.name.empty())
                    links_.insert(item.name);
                // 7zz unpacks under the stored name, "\" and all; the entry
                // goes where its listed name says.
                if (!item.stored.empty() && !item.name.empty())
                    listedFor_.emplace(ToolName(item), &item);
            }

        // Into place, through the extraction.
        const int root = open(unpacked.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (root < 0)
            return ARCHIVER_ERROR_CANNOT_WRITE;
        move(root, "");
        close(root);
        return out.finish();
    }

private:
    // The entries named by 7zz's "Dangerous link path was ignored : <name> :
    // <target>" errors; *only: every error was one of those.
    static std::set<std::string> RefusedLinks(const std::string &errors, bool *only)
    {
        constexpr std::string_view kMarker = "Dangerous link path was ignored : ";
        std::set<std::string> names;
        bool other = false;
        size_t start = 0;
        while (start < errors.size()) {
            size_t end = errors.find('\n', start);
            if (end == std::string::npos)
                end = errors.size();
            const std::string line = errors.substr(start, end - start);
            start = end + 1;
            if (!line.starts_with("ERROR:"))
                continue;
            const size_t at = line.find(kMarker);
            if (at == std::string::npos) {
                other = true;
                continue;
            }
            const std::string rest = line.substr(at + kMarker.size());
            names.insert(rest.substr(0, rest.find(" : ")));
        }
        *only = !other && !names.empty();
        return names;
    }

    // Whether every entry below the folder item i is chosen too.
    bool wholeFolder(size_t i, const std::vector<char> &chosen) const
    {
        const std::string &folder = catalog_->items[i].name;  // ends with "/"
        for (size_t k = 0; k < catalog_->items.size(); ++k) {
            const std::string &n = catalog_->items[k].name;
            if (!chosen[k] && n.size() > folder.size() && n.compare(0, folder.size(), folder) == 0)
                return false;
        }
        return true;
    }

    // Moves the content of the folder fd (relative path prefix) into place.
    void move(int fd, const std::string &prefix)
    {
        arc::Extraction &out = job_.out;
        const int listing = dup(fd);
        DIR *dir = listing < 0 ? nullptr : fdopendir(listing);
        if (dir == nullptr) {
            if (listing >= 0)
                close(listing);
            out.fail(ARCHIVER_ERROR_CANNOT_READ);
            return;
        }
        std::vector<std::string> names;
        while (struct dirent *e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string &leaf : names) {
            if (out.cancelled())
                return;
            const std::string onDisk = prefix + leaf;
            const auto listed = listedFor_.find(onDisk);
            const std::string relative = listed == listedFor_.end() ? onDisk : PlacedName(*listed->second);
            struct stat st {};
            if (fstatat(fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                if (selected(relative + "/"))
                    out.folder(relative + "/", st.st_mode & 07777, st.st_mtime);
                const int sub = openat(fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0) {
                    move(sub, onDisk + "/");
                    close(sub);
                }
                continue;
            }
            if (!selected(relative))
                continue;
            if (refusedLinks_.count(onDisk) != 0 || (links_.count(relative) != 0 && !S_ISLNK(st.st_mode))) {
                out.refuse();  // a link 7zz refused: what it left is no file of the archive
                continue;
            }
            if (job_.verbose)
                job_.command.say(relative);
            if (S_ISLNK(st.st_mode)) {
                std::string link(static_cast<size_t>(st.st_size) + 1, '\0');
                const ssize_t n = readlinkat(fd, leaf.c_str(), link.data(), link.size());
                if (n < 0 || static_cast<size_t>(n) >= link.size())
                    continue;
                link.resize(static_cast<size_t>(n));
                if (const std::optional<arc::Extraction::Claim> claim = out.claim(relative))
                    out.link(*claim, link, st.st_mtime);
                continue;
            }
            if (!S_ISREG(st.st_mode))
                continue;
            if (!out.progress(relative, moved_))
                return;
            const std::optional<arc::Extraction::Claim> claim = out.claim(relative);
            if (!claim)
                continue;
            copyFile(fd, leaf, *claim, st);
            moved_ += static_cast<uint64_t>(st.st_size);
        }
    }

    // Entries unpacked from an archive whose directory was not readable are
    // filtered here; otherwise 7zz was given the selection already.
    bool selected(const std::string &relative)
    {
        if (catalog_ != nullptr)
            return true;
        if (job_.filter.matches(relative)) {
            job_.out.found();
            return true;
        }
        return false;
    }

    void copyFile(int fd, const std::string &leaf, const arc::Extraction::Claim &claim, const struct stat &st)
    {
        arc::Extraction &out = job_.out;
        const int in = openat(fd, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0) {
            out.fail(ARCHIVER_ERROR_CANNOT_READ);
            return;
        }
        if (std::unique_ptr<arc::OutputFile> file = out.createFile(claim)) {
            std::vector<char> buffer(1 << 20);
            ssize_t n;
            while ((n = read(in, buffer.data(), buffer.size())) > 0) {
                if (!file->write(buffer.data(), static_cast<size_t>(n))) {
                    n = -2;
                    break;
                }
            }
            if (n == -2)
                out.fail(arc::WriteFailure(errno));
            else if (n < 0)
                out.fail(ARCHIVER_ERROR_CANNOT_READ);
            else
                out.commit(*file, st.st_mode & 07777, st.st_mtime);
        }
        close(in);
    }

    Job &job_;
    const Catalog *catalog_;
    uint64_t moved_ = 0;
    std::set<std::string> refusedLinks_;  // relative paths
    std::set<std::string> links_;         // listed names of the link entries
    std::map<std::string, const Item *> listedFor_;  // by the stored name 7zz unpacks under, when it differs
};

}  // namespace

int32_t Extract(const arc::Command &command, bool flatten)
{
    const arc::CommandLine &line = *command.line;
    arc::OverwritePolicy policy = arc::OverwritePolicy::Ask;
    if (const std::optional<std::string> ao = line.value("-ao")) {
        if (*ao == "s")
            policy = arc::OverwritePolicy::Never;
        else if (*ao == "a")
            policy = arc::OverwritePolicy::Always;
        else
            return ARCHIVER_ERROR_COMMAND;  // -aot/-aou (renaming) are not offered
    }
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 1, &paths, {.emptyArchive = true}); r != ARCHIVER_OK)
        return r;

    Catalog catalog;
    const int32_t read = ReadCatalog(paths.archive, &catalog);
    const bool headerEncrypted = read == ARCHIVER_ERROR_PASSWORD;
    if (read != ARCHIVER_OK && !headerEncrypted)
        return read;

    const arc::NameFilter filter(paths.names, arc::PatternOptions{false, true});
    arc::ExtractionSettings settings;
    settings.destination = paths.folder;
    settings.layout = flatten ? arc::Layout::Flatten : arc::Layout::KeepFolders;
    settings.dialogs = !line.has("-hide");
    settings.policy = policy;
    settings.listed = !filter.empty();
    arc::Extraction out(command, std::move(settings));
    if (const int32_t r = out.open(); r != ARCHIVER_OK)
        return r;
    Job job{command, paths.archive, out, filter, command.output != nullptr};

    bool tool = headerEncrypted;
    if (!tool) {
        for (const Item &item : catalog.items) {
            if (item.name.empty() || !filter.matches(item.name))
                continue;
            if (!item.decodable || (item.encrypted && catalog.format == Format::SevenZip)) {
                tool = true;
                break;
            }
        }
    }
    if (tool)
        return WithTool(job, headerEncrypted ? nullptr : &catalog).run();
    return InProcess(job, catalog).run();
}

}  // namespace zb::sevenzip32
