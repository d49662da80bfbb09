/*
 * Maps archive entry names to places under one destination folder, and creates files, folders and
 * links there through descriptors opened from a root descriptor, with O_NOFOLLOW at every step
 * below the destination. The usual order of calls is as follows. open() creates and opens the
 * destination. place() or admit() screens each entry name and counts refused and relocated names.
 * createFile() hands out an OutputFile, which is written and then committed. makeFolder() and
 * addLink() record folders and links, and finish() creates the links and applies folder modes and
 * times last. The descriptor of the last parent folder used is cached and shared by exists,
 * isFile, createFile, openExtracted and finish.
 */
#include "common/OutputResolver.h"

#include "common/FileIo.h"
#include "common/Paths.h"

#include <archiver_api.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::arc {
namespace {

// A NUL byte ends a name for the system: "..\0" would be opened as "..".
bool HasNul(std::string_view name)
{
    return name.find('\0') != std::string_view::npos;
}

bool HasDrive(std::string_view entry)
{
    // Only an ASCII letter before the colon counts, so "1:x" stays an ordinary name.
    return entry.size() >= 2 && entry[1] == ':'
        && ((entry[0] >= 'A' && entry[0] <= 'Z') || (entry[0] >= 'a' && entry[0] <= 'z'));
}

mode_t FileMode(mode_t mode, mode_t mask)
{
    // Only the permission bits are kept, the umask is applied, and owner read is always added. A
    // mode of 0200 with umask 022 gives 0600.
    return ((mode & 0777) & ~mask) | S_IRUSR;
}

mode_t FolderMode(mode_t mode, mode_t mask)
{
    // Owner rwx is always kept so that the folder can still be entered and written; 0555 with
    // umask 022 gives 0755.
    return ((mode & 0777) & ~mask) | S_IRWXU;
}

struct timespec Times(time_t mtime)
{
    struct timespec t {};
    t.tv_sec = mtime;
    return t;
}

int OpenFolderAt(int parent, const std::string &name)
{
    // O_NOFOLLOW together with O_DIRECTORY makes openat fail when the component is a symbolic
    // link, even one pointing at a folder.
    return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

// ---------------------------------------------------------------------------

OutputFile::~OutputFile()
{
    // A non-empty temporaryName_ means the file was never committed. That name is unlinked
    // relative to folder_, so folder_ is closed only afterwards.
    if (fd_ >= 0)
        close(fd_);
    if (!temporaryName_.empty())
        unlinkat(folder_, temporaryName_.c_str(), 0);
    if (folder_ >= 0)
        close(folder_);
}

bool OutputFile::write(const void *data, size_t size)
{
    return WriteAll(fd_, data, size);
}

bool OutputFile::writeAt(int64_t offset, const void *data, size_t size)
{
    // Later write() calls continue from the end of this block.
    if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0)
        return false;
    return write(data, size);
}

int32_t OutputFile::commit(mode_t mode, time_t mtime, int64_t finalSize)
{
    if (fd_ < 0 || temporaryName_.empty())
        return ARCHIVER_ERROR_CANNOT_WRITE;
    // A negative finalSize keeps the length as written; otherwise ftruncate cuts or zero-extends
    // the file to that size.
    bool ok = finalSize < 0 || ftruncate(fd_, static_cast<off_t>(finalSize)) == 0;
    // Each step is run before ok is tested, so the descriptor is closed even after an earlier
    // failure.
    ok = fchmod(fd_, FileMode(mode, umask_)) == 0 && ok;
    const struct timespec times[2] = {{0, UTIME_NOW}, Times(mtime)};
    // The access time becomes now and the modification time comes from the archive. A failure here
    // does not fail the commit.
    futimens(fd_, times);
    ok = close(fd_) == 0 && ok;
    fd_ = -1;
    // A file created under its final name needs no rename. A temporary one replaces the old file
    // with a single renameat inside folder_.
    if (!ok
        || (temporaryName_ != finalName_ && renameat(folder_, temporaryName_.c_str(), folder_, finalName_.c_str()) != 0))
        return ARCHIVER_ERROR_CANNOT_WRITE;  // the destructor removes the unfinished file
    // Clearing the name keeps the destructor from removing the committed file.
    temporaryName_.clear();
    return ARCHIVER_OK;
}

// ---------------------------------------------------------------------------

OutputResolver::OutputResolver(std::string destination, Layout layout)
    : destination_(std::move(destination)), layout_(layout), umask_(CurrentUmask())
{
    // "/" itself is kept, and an empty destination becomes ".".
    while (destination_.size() > 1 && destination_.back() == '/')
        destination_.pop_back();
    if (destination_.empty())
        destination_ = ".";
}

OutputResolver::~OutputResolver()
{
    forgetCachedFolder();
    if (root_ >= 0)
        close(root_);
}

int32_t OutputResolver::open()
{
    // The destination itself may be reached through links (it is the user's
    // choice); only what lies below it is checked.
    std::string partial = destination_[0] == '/' ? "" : ".";
    // Like "mkdir -p", each prefix is created in turn and EEXIST is ignored. For "out/x", partial
    // becomes "./out" and then "./out/x".
    for (std::string_view part : PathComponents(destination_)) {
        partial += '/';
        partial += part;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            return ARCHIVER_ERROR_MAKE_DIRECTORY;
    }
    root_ = ::open(destination_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_ < 0)
        return ARCHIVER_ERROR_MAKE_DIRECTORY;
    // AT_EACCESS checks with the effective ids; the root needs both write and search permission.
    if (faccessat(root_, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return ARCHIVER_ERROR_CANNOT_WRITE;
    return ARCHIVER_OK;
}

// Both NUL and any ".." component make the name unusable. No components give an empty string,
// which place() accepts only for folders. With Flatten, "a/b/c.txt" gives "c.txt".
std::optional<std::string> OutputResolver::Relative(std::string_view entry, Layout layout)
{
    if (HasNul(entry))
        return std::nullopt;
    if (HasDrive(entry))
        entry.remove_prefix(2);
    const std::vector<std::string_view> parts = PathComponents(entry);
    for (std::string_view part : parts)
        if (part == "..")
            return std::nullopt;
    if (parts.empty())
        return std::string();
    if (layout == Layout::Flatten)
        return std::string(parts.back());
    std::string out;
    for (std::string_view part : parts) {
        if (!out.empty())
            out += '/';
        out += part;
    }
    return out;
}

OutputResolver::NameRule OutputResolver::RuleFor(std::string_view entry)
{
    if (HasNul(entry))
        return NameRule::Refused;
    const bool drive = HasDrive(entry);
    if (drive)
        entry.remove_prefix(2);
    for (std::string_view part : PathComponents(entry))
        if (part == "..")
            return NameRule::Refused;
    // Absolute names ("/x" or "C:x") are still placed under the destination; Relocated only lets
    // the callers count them.
    return drive || (!entry.empty() && entry[0] == '/') ? NameRule::Relocated : NameRule::Plain;
}

// A ".." is accepted only in a leading run. For the link "a/b/l" (depth 3), "../../x" climbs 2 and
// is allowed, while "../../../x" and "../a/../b" are refused.
bool OutputResolver::LinkTargetStaysInside(std::string_view linkRelative, std::string_view target)
{
    if (target.empty() || target[0] == '/' || HasNul(target) || HasNul(linkRelative))
        return false;
    const size_t depth = PathComponents(linkRelative).size();
    if (depth == 0)
        return false;
    size_t climbs = 0;
    bool descended = false;
    for (std::string_view part : PathComponents(target)) {
        if (part == "..") {
            if (descended)
                return false;  // "a/../b": through a name that may itself be a link
            ++climbs;
        } else {
            descended = true;
        }
    }
    // The link's own folder is depth - 1 levels below the destination.
    return climbs <= depth - 1;
}

OutputResolver::Target OutputResolver::place(std::string_view entry, bool folder)
{
    Target target;
    std::optional<std::string> relative = Relative(entry, layout_);
    // An empty relative name is the destination itself, which is only meaningful for a folder
    // entry.
    if (!relative || (relative->empty() && !folder)) {
        target.status = Status::Unsafe;
        ++refused_;
        return target;
    }
    if (RuleFor(entry) == NameRule::Relocated)
        ++relocated_;
    target.status = Status::Ok;
    target.relative = std::move(*relative);
    target.path = target.relative.empty() ? destination_ : destination_ + "/" + target.relative;
    return target;
}

// The same counting as place(), without building a Target.
bool OutputResolver::admit(std::string_view entry)
{
    switch (RuleFor(entry)) {
    case NameRule::Refused: ++refused_; return false;
    case NameRule::Relocated: ++relocated_; return true;
    case NameRule::Plain: break;
    }
    return true;
}

void OutputResolver::forgetCachedFolder()
{
    if (cachedFolder_ >= 0)
        close(cachedFolder_);
    cachedFolder_ = -1;
    cachedRelative_.clear();
}

int OutputResolver::openFolder(const std::string &relative, bool create, Status *status)
{
    *status = Status::Failed;
    if (root_ < 0)
        return -1;
    // Working on a duplicate means that closing current never closes root_. An empty relative name
    // returns a duplicate of the root.
    int current = dup(root_);
    if (current < 0)
        return -1;
    if (HasNul(relative)) {
        *status = Status::Unsafe;
        close(current);
        return -1;
    }
    for (std::string_view partView : PathComponents(relative)) {
        const std::string part(partView);
        int next = OpenFolderAt(current, part);
        // Only a missing folder is created. After mkdirat the folder is opened again with
        // O_NOFOLLOW, so a link put there in between still fails.
        if (next < 0 && errno == ENOENT && create) {
            if (mkdirat(current, part.c_str(), 0777) != 0 && errno != EEXIST) {
                close(current);
                return -1;
            }
            next = OpenFolderAt(current, part);
        }
        if (next < 0) {
            struct stat st {};
            // A failed open could be a link, a file in the way or something else; a non-following
            // stat tells a link (Unsafe) apart from an ordinary failure (Failed).
            if (fstatat(current, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                *status = Status::Unsafe;
            close(current);
            return -1;
        }
        close(current);
        current = next;
    }
    *status = Status::Ok;
    return current;
}

int OutputResolver::parentOf(const std::string &relative, bool create, Status *status,
                             std::string *leaf)
{
    // "a/b/c" splits into folder "a/b" and leaf "c", and "c" alone uses the root folder "". The
    // returned descriptor belongs to the cache: callers must not close it, and it stays valid
    // until the next parentOf that misses, or until forgetCachedFolder.
    const size_t slash = relative.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    *leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (cachedFolder_ >= 0 && cachedRelative_ == folder) {
        *status = Status::Ok;
        return cachedFolder_;
    }
    const int fd = openFolder(folder, create, status);
    if (fd < 0)
        return -1;
    // The old descriptor is released only once the new one has opened, so a failed lookup leaves
    // the previous cache entry in place.
    forgetCachedFolder();
    cachedFolder_ = fd;
    cachedRelative_ = folder;
    return fd;
}

bool OutputResolver::exists(const Target &target)
{
    if (target.status != Status::Ok)
        return false;
    if (target.relative.empty())
        return true;
    Status status;
    std::string leaf;
    // A folder that cannot be reached (missing, or a link on the way) holds
    // nothing; writing there is refused later by createFile.
    const int parent = parentOf(target.relative, false, &status, &leaf);
    struct stat st {};
    return parent >= 0 && fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool OutputResolver::isFile(const Target &target)
{
    if (target.status != Status::Ok || target.relative.empty())
        return false;
    Status status;
    std::string leaf;
    const int parent = parentOf(target.relative, false, &status, &leaf);
    struct stat st {};
    return parent >= 0 && fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(st.st_mode);
}

int32_t OutputResolver::makeFolder(const Target &target, mode_t mode, time_t mtime)
{
    if (target.status != Status::Ok)
        return ARCHIVER_ERROR_UNSAFE_PATH;
    // Flatten writes every file straight into the destination, so no folder is made or recorded.
    if (layout_ == Layout::Flatten || target.relative.empty())
        return ARCHIVER_OK;
    Status status;
    const int fd = openFolder(target.relative, true, &status);
    if (fd < 0) {
        if (status == Status::Unsafe) {
            ++refused_;
            return ARCHIVER_ERROR_UNSAFE_PATH;
        }
        return ARCHIVER_ERROR_MAKE_DIRECTORY;
    }
    close(fd);
    // Mode and time are applied in finish, after the folder's contents are written, because
    // writing a child would change its modification time.
    folders_.push_back({target.relative, mode, mtime});
    return ARCHIVER_OK;
}

int32_t OutputResolver::createFile(const Target &target, std::unique_ptr<OutputFile> *file)
{
    if (target.status != Status::Ok || target.relative.empty())
        return ARCHIVER_ERROR_UNSAFE_PATH;
    Status status;
    std::string leaf;
    const int parent = parentOf(target.relative, true, &status, &leaf);
    if (parent < 0) {
        if (status == Status::Unsafe) {
            ++refused_;
            return ARCHIVER_ERROR_UNSAFE_PATH;
        }
        return ARCHIVER_ERROR_MAKE_DIRECTORY;
    }
    struct stat st {};
    // A link at the leaf counts as present and is replaced by the rename, not written through.
    const bool there = fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (there && S_ISDIR(st.st_mode))
        return ARCHIVER_ERROR_CANNOT_WRITE;  // a folder is in the way

    std::unique_ptr<OutputFile> out(new OutputFile);
    out->folder_ = dup(parent);
    out->umask_ = umask_;
    out->finalName_ = leaf;
    out->path_ = target.path;
    // The duplicate lets the OutputFile outlive the cached parent descriptor.
    if (out->folder_ < 0)
        return ARCHIVER_ERROR_CANNOT_WRITE;
    // A new file is written under its own name, made here (never through
    // a link) and removed again unless it is committed. One that replaces a
    // file goes to a fresh temporary name beside it first, so that the old
    // file stays until the new one is complete.
    if (!there) {
        const int fd = openat(out->folder_, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            out->fd_ = fd;
            out->temporaryName_ = leaf;
            *file = std::move(out);
            return ARCHIVER_OK;
        }
        // If the name appeared since the stat, EEXIST falls through to the temporary-name path.
        if (errno != EEXIST)
            return ARCHIVER_ERROR_CANNOT_WRITE;
    }
    // The temporary name starts with ".", keeps at most 200 bytes of the leaf and ends in the pid
    // and an attempt number, for example ".a.txt.zbpart-4242-0". Up to 100 names are tried on
    // EEXIST, and any other error stops the search.
    const std::string base = "." + leaf.substr(0, 200) + ".zbpart-";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = base + std::to_string(getpid()) + "-" + std::to_string(attempt);
        const int fd = openat(out->folder_, name.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            out->fd_ = fd;
            out->temporaryName_ = std::move(name);
            *file = std::move(out);
            return ARCHIVER_OK;
        }
        if (errno != EEXIST)
            break;
    }
    return ARCHIVER_ERROR_CANNOT_WRITE;
}

// Gives read access only to a regular file that was reached without following a link; any other
// case returns -1.
int OutputResolver::openExtracted(const Target &target)
{
    if (target.status != Status::Ok || target.relative.empty())
        return -1;
    Status status;
    std::string leaf;
    const int parent = parentOf(target.relative, false, &status, &leaf);
    if (parent < 0)
        return -1;
    const int fd = openat(parent, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

// A link is only recorded here; finish creates it after all the files exist.
void OutputResolver::addLink(const Target &target, std::string linkTarget, time_t mtime, bool replace)
{
    if (target.status != Status::Ok)
        return;
    links_.push_back({target.relative, std::move(linkTarget), mtime, replace});
}

int32_t OutputResolver::finish()
{
    int32_t result = ARCHIVER_OK;
    // A failing link sets result but does not stop the others, so the error of the last failing
    // link is the one returned.
    for (const Link &link : links_) {
        if (link.relative.empty() || !LinkTargetStaysInside(link.relative, link.target)) {
            ++refused_;
            result = ARCHIVER_ERROR_UNSAFE_PATH;
            continue;
        }
        Status status;
        std::string leaf;
        const int parent = parentOf(link.relative, true, &status, &leaf);
        if (parent < 0) {
            if (status == Status::Unsafe)
                ++refused_;
            result = status == Status::Unsafe ? ARCHIVER_ERROR_UNSAFE_PATH : ARCHIVER_ERROR_MAKE_DIRECTORY;
            continue;
        }
        struct stat st {};
        // An existing entry is kept unless replace is set, and a folder is never replaced.
        if (fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!link.replace)
                continue;
            if (S_ISDIR(st.st_mode) || unlinkat(parent, leaf.c_str(), 0) != 0) {
                result = ARCHIVER_ERROR_CANNOT_WRITE;
                continue;
            }
        }
        if (symlinkat(link.target.c_str(), parent, leaf.c_str()) != 0) {
            result = ARCHIVER_ERROR_CANNOT_WRITE;
            continue;
        }
        const struct timespec times[2] = {{0, UTIME_NOW}, Times(link.mtime)};
        utimensat(parent, leaf.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    links_.clear();

    // Deepest folders first, so that setting a time is not undone by a child.
    std::stable_sort(folders_.begin(), folders_.end(), [](const Folder &a, const Folder &b) {
        return std::count(a.relative.begin(), a.relative.end(), '/')
             > std::count(b.relative.begin(), b.relative.end(), '/');
    });
    forgetCachedFolder();
    for (const Folder &folder : folders_) {
        Status status;
        const int fd = openFolder(folder.relative, false, &status);
        if (fd < 0)
            continue;
        // The results of fchmod and futimens are not checked, and a folder that cannot be reopened
        // is skipped.
        fchmod(fd, FolderMode(folder.mode, umask_));
        const struct timespec times[2] = {{0, UTIME_NOW}, Times(folder.mtime)};
        futimens(fd, times);
        close(fd);
    }
    folders_.clear();
    return result;
}

// True for an empty name, a name that is absolute, has a drive letter, NUL or "..", or any name
// that NormalPath(name, false) would rewrite.
bool UnfitNewName(std::string_view name)
{
    return name.empty() || OutputResolver::RuleFor(name) != OutputResolver::NameRule::Plain
        || NormalPath(name, false) != name;
}

}  // namespace zb::arc
