#include "common/SourceFiles.h"

#include "common/NamePattern.h"
#include "common/Paths.h"

#include <archiver_api.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace zb::arc {
namespace {

// The index push() returns when it adds nothing; takeFolder() tests for it.
constexpr size_t kNone = static_cast<size_t>(-1);

// An empty folder stands for the base, so no leading "/" is added.
std::string Join(const std::string &folder, const std::string &name)
{
    return folder.empty() ? name : folder + "/" + name;
}

// Neither a regular file, nor a folder, nor a link.
bool Special(mode_t mode)
{
    return !S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode);
}

// FIFOs and sockets get their own label; any other mode that Special() lets through gets the
// device label.
const char *KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "名前付きパイプ（FIFO）";
    if (S_ISSOCK(mode))
        return "ソケット";
    return "デバイス";
}

bool Hidden(std::string_view name)
{
    return !name.empty() && name[0] == '.';
}

// The bytes of the regular files at and below path (links not followed).
uint64_t TreeBytes(const std::string &path)
{
    struct stat st {};
    // Links count as zero bytes, and so do unreadable paths.
    if (lstat(path.c_str(), &st) != 0)
        return 0;
    if (S_ISREG(st.st_mode))
        return static_cast<uint64_t>(st.st_size);
    if (!S_ISDIR(st.st_mode))
        return 0;
    DIR *dir = opendir(path.c_str());
    if (dir == nullptr)
        return 0;
    std::vector<std::string> names;
    while (const struct dirent *e = readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    // The names are gathered and the stream closed before recursing, so only one folder stream is
    // open at a time.
    closedir(dir);
    uint64_t sum = 0;
    for (const std::string &name : names)
        sum += TreeBytes(path + "/" + name);
    return sum;
}

}  // namespace

SourceCollector::SourceCollector(std::string base, SourceOptions options) : options_(options)
{
    size_t length = base.size();
    // Trailing slashes are trimmed, but "/" is kept: "a//" gives "a", "/" stays "/", and "" gives
    // ".".
    while (length > 1 && base[length - 1] == '/')
        --length;
    base_ = length == 0 ? std::string(".") : base.substr(0, length);
    struct stat st {};
    // stat follows links, so a base that is a link to a folder is accepted. ready() and add() both
    // refuse a bad base.
    baseOk_ = ::stat(base_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SourceCollector::exclude(dev_t device, ino_t inode)
{
    // Matching by device and inode catches a file under any name or link, not just one spelling.
    excluded_.emplace_back(device, inode);
}

void SourceCollector::exclude(const std::string &path)
{
    struct stat st {};
    // A path that cannot be stat'ed excludes nothing.
    if (::stat(path.c_str(), &st) == 0)
        exclude(st.st_dev, st.st_ino);
}

std::string SourceCollector::disk(const std::string &relative) const
{
    return relative.empty() ? base_ : JoinPath(base_, relative);
}

// Folders named by "dir/*" are looked at through links only when links are followed.
bool SourceCollector::statOf(const std::string &relative, struct stat *st) const
{
    const std::string path = disk(relative);
    return (options_.links == Links::Follow ? ::stat(path.c_str(), st) : ::lstat(path.c_str(), st)) == 0;
}

bool SourceCollector::excluded(const struct stat &st) const
{
    return std::any_of(excluded_.begin(), excluded_.end(),
                       [&](const auto &e) { return e.first == st.st_dev && e.second == st.st_ino; });
}

bool SourceCollector::special(const std::string &relative, const struct stat &st)
{
    if (!Special(st.st_mode))
        return false;
    // Each special path is recorded once even when both a named entry and a walk reach it.
    // skippedModes_ stays parallel to skipped_ by index.
    if (std::find(skipped_.begin(), skipped_.end(), relative) == skipped_.end()) {
        skipped_.push_back(relative);
        skippedModes_.push_back(st.st_mode);
    }
    return true;
}

void SourceCollector::warnSkipped(Host &host) const
{
    for (size_t i = 0; i < skipped_.size(); ++i)
        host.warning(disk(skipped_[i]),
                     std::string(KindOf(skippedModes_[i])) + "は書庫に入れられないため、飛ばしました。");
}

size_t SourceCollector::push(const std::string &name, const struct stat &st, bool folder)
{
    // The base itself (empty name) and excluded files never become items.
    if (name.empty() || excluded(st))
        return kNone;
    if (const auto at = seen_.find(name); at != seen_.end())
        return at->second;
    SourceItem &item = items_.emplace_back();
    item.name = name;
    item.path = disk(name);
    item.st = st;
    item.folder = folder;
    seen_.emplace(item.name, items_.size() - 1);
    return items_.size() - 1;
}

int32_t SourceCollector::ready(const std::vector<std::string> &entries) const
{
    if (!baseOk_)
        return ARCHIVER_ERROR_NOT_EXIST;
    if (entries.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    return ARCHIVER_OK;
}

int32_t SourceCollector::addAll(const std::vector<std::string> &entries)
{
    // Stops at the first failing entry. Items from earlier entries stay collected.
    if (const int32_t r = ready(entries); r != ARCHIVER_OK)
        return r;
    for (const std::string &entry : entries)
        if (const int32_t r = add(entry); r != ARCHIVER_OK)
            return r;
    return ARCHIVER_OK;
}

int32_t SourceCollector::add(const std::string &entry)
{
    if (!baseOk_)
        return ARCHIVER_ERROR_NOT_EXIST;
    std::string_view s = entry;
    // "././a" becomes "a".
    while (s.substr(0, 2) == "./")
        s.remove_prefix(2);
    // With absoluteMissing, an absolute entry or one that was only "./" is not found. Otherwise
    // PathComponents drops the leading "/", making "/a" into "a" below the base.
    if (options_.absoluteMissing && (s.empty() || s[0] == '/'))
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    const std::vector<std::string_view> parts = PathComponents(s);
    for (std::string_view part : parts)
        if (part == "..")
            return ARCHIVER_ERROR_UNSAFE_PATH;
    // Entries such as "/" or "." leave no components.
    if (parts.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    std::string folder;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        folder = Join(folder, std::string(parts[i]));
    const std::string last(parts.back());
    const std::string whole = Join(folder, last);

    struct stat st {};
    // A name that exists as written is taken whole, so a file literally named "a*" is not treated
    // as a pattern.
    if (options_.literalFirst && ::lstat(disk(whole).c_str(), &st) == 0)
        return take(whole, true);
    // A bare "*" takes the folder's contents; the hidden rule is applied inside walk().
    if (last == "*") {
        if (folder.empty())
            return walk("");
        if (!statOf(folder, &st) || !S_ISDIR(st.st_mode))
            return ARCHIVER_ERROR_NOT_FIND_FILE;
        return takeFolder(folder, st, true);
    }
    if (last.find_first_of(options_.brackets ? "*?[" : "*?") != std::string::npos) {
        const NamePattern pattern(last, PatternOptions{options_.brackets, false});
        std::vector<std::string> names;
        if (!list(folder, &names))
            return ARCHIVER_ERROR_NOT_FIND_FILE;
        bool any = false;
        for (const std::string &name : names) {
            // Hidden names match only when hidden is set or the pattern itself starts with ".":
            // ".*" matches ".bashrc", but "*" does not.
            if (!pattern.matches(name) || (!options_.hidden && Hidden(name) && !Hidden(last)))
                continue;
            any = true;
            // named is false here, so a dangling link or a link to a folder found by a wildcard is
            // skipped without error.
            if (const int32_t r = take(Join(folder, name), false); r != ARCHIVER_OK)
                return r;
        }
        return any ? ARCHIVER_OK : ARCHIVER_ERROR_NOT_FIND_FILE;
    }
    return take(whole, true);
}

// A file or folder by name (named) or found by a wildcard.
int32_t SourceCollector::take(const std::string &relative, bool named)
{
    struct stat st {};
    if (::lstat(disk(relative).c_str(), &st) != 0)
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    if (special(relative, st))
        return ARCHIVER_OK;
    // Walk::None records the entry itself, by lstat, without following links or descending.
    if (options_.walk == Walk::None) {
        push(relative, st, S_ISDIR(st.st_mode));
        return ARCHIVER_OK;
    }
    // With Follow, a link takes on its target's stat. A dangling link that was named is an error,
    // while a dangling link found by a wildcard is skipped.
    if (S_ISLNK(st.st_mode) && options_.links == Links::Follow) {
        struct stat target {};
        if (::stat(disk(relative).c_str(), &target) != 0)
            return named ? ARCHIVER_ERROR_NOT_FIND_FILE : ARCHIVER_OK;
        if (S_ISDIR(target.st_mode) && !named)
            return ARCHIVER_OK;
        if (special(relative, target))
            return ARCHIVER_OK;
        st = target;
    }
    // The folder is descended only for Walk::Contents or recurse; otherwise takeFolder() records
    // at most the folder itself.
    if (S_ISDIR(st.st_mode))
        return takeFolder(relative, st, options_.walk == Walk::Contents || options_.recurse);
    // When links are not followed, a link is recorded as itself.
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        push(relative, st, false);
    return ARCHIVER_OK;
}

int32_t SourceCollector::takeFolder(const std::string &relative, const struct stat &st, bool contents)
{
    // A folder becomes an item only with the folders option or Walk::None. at keeps its index for
    // the walked flag.
    const size_t at = options_.folders || options_.walk == Walk::None ? push(relative, st, true) : kNone;
    if (!contents || options_.walk == Walk::None)
        return ARCHIVER_OK;
    if (const int32_t r = walk(relative); r != ARCHIVER_OK)
        return r;
    // walked is set only after the walk succeeded.
    if (at != kNone)
        items_[at].walked = true;
    return ARCHIVER_OK;
}

bool SourceCollector::list(const std::string &folder, std::vector<std::string> *names) const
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
    // Sorting makes the item order and the match order independent of readdir order.
    std::sort(names->begin(), names->end());
    return true;
}

// What a folder holds, by the rules of walks.
int32_t SourceCollector::walk(const std::string &folder)
{
    std::vector<std::string> names;
    // An unreadable folder is "not found" under Walk::None and "cannot read" otherwise.
    if (!list(folder, &names))
        return options_.walk == Walk::None ? ARCHIVER_ERROR_NOT_FIND_FILE : ARCHIVER_ERROR_CANNOT_READ;
    for (const std::string &name : names) {
        if (!options_.hidden && Hidden(name))
            continue;
        const std::string relative = Join(folder, name);
        struct stat st {};
        if (::lstat(disk(relative).c_str(), &st) != 0)
            continue;  // gone meanwhile
        if (special(relative, st))
            continue;
        if (options_.walk == Walk::None) {
            push(relative, st, S_ISDIR(st.st_mode));  // the base's own names only
            continue;
        }
        if (S_ISLNK(st.st_mode) && options_.links == Links::Follow) {
            struct stat target {};
            // Only links to regular files are followed during walks, so a walk never descends
            // through a link.
            if (::stat(disk(relative).c_str(), &target) != 0 || special(relative, target)
                || !S_ISREG(target.st_mode))
                continue;  // dangling, a special file, or a link to a folder
            st = target;
        }
        if (S_ISDIR(st.st_mode)) {
            if (options_.recurse) {
                if (const int32_t r = takeFolder(relative, st, true); r != ARCHIVER_OK)
                    return r;
            } else if (options_.walk == Walk::Shallow) {
                // With contents false, takeFolder() returns ARCHIVER_OK whatever happens, so its
                // result is not checked.
                takeFolder(relative, st, false);
            }
        } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
            push(relative, st, false);
        }
    }
    return ARCHIVER_OK;
}

uint64_t SourceCollector::totalBytes() const
{
    uint64_t total = 0;
    for (const SourceItem &item : items_) {
        // Under Walk::None a folder's contents are not items, so its tree is summed on disk.
        // Elsewhere only regular files count, and a followed link carries its target's size.
        if (item.folder && options_.walk == Walk::None)
            total += TreeBytes(item.path);
        else if (!item.folder && S_ISREG(item.st.st_mode))
            total += static_cast<uint64_t>(item.st.st_size);
    }
    return total;
}

// ---------------------------------------------------------------------------

bool SizeChanged(const SourceItem &item)
{
    struct stat now {};
    // A file that vanished or is no longer regular counts as changed too.
    return ::stat(item.path.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_size != item.st.st_size;
}

void WarnSizeChanged(Host &host, const SourceItem &item)
{
    host.warning(item.path, "読み込み中にファイルの大きさが変わったため、書庫に入れられません。");
}

SourceReader::~SourceReader()
{
    close();
}

int32_t SourceReader::open()
{
    // Everything is reset, so one reader can be opened again.
    close();
    position_ = 0;
    failure_ = ARCHIVER_OK;
    sizeChanged_ = false;
    // Non-blocking, so that a FIFO put in the file's place meanwhile cannot
    // hold the command; it is refused below.
    fd_ = ::open(item_.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    // fstat checks what was actually opened, so a FIFO or folder swapped in after collection is
    // refused.
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        failure_ = ARCHIVER_ERROR_CANNOT_READ;
        return failure_;
    }
    return ARCHIVER_OK;
}

ssize_t SourceReader::read(void *data, size_t size)
{
    if (fd_ < 0 && failure_ == ARCHIVER_OK)
        failure_ = ARCHIVER_ERROR_CANNOT_READ;
    // A failure sticks: every later read returns -1 until open() is called again.
    if (failure_ != ARCHIVER_OK)
        return -1;
    ssize_t n;
    do
        n = ::read(fd_, data, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        failure_ = ARCHIVER_ERROR_CANNOT_READ;
        return -1;
    }
    position_ += static_cast<uint64_t>(n);
    // Example: with size() 100, a read that reaches 120 fails because position passes 100. An end
    // of file reached at 80 fails because n is 0 and 80 is not 100.
    if (position_ > this->size() || (n == 0 && position_ != this->size())) {
        sizeChanged_ = true;
        failure_ = ARCHIVER_ERROR_CANNOT_READ;
        // Without a host nothing is printed, and the caller sees sizeChanged_ instead.
        if (host_ != nullptr)
            WarnSizeChanged(*host_, item_);
        return -1;
    }
    return n;
}

bool SourceReader::rewind()
{
    // A reader that is closed or already failed cannot rewind; a failed seek becomes a read
    // failure.
    if (fd_ < 0 || failure_ != ARCHIVER_OK || lseek(fd_, 0, SEEK_SET) != 0) {
        if (failure_ == ARCHIVER_OK)
            failure_ = ARCHIVER_ERROR_CANNOT_READ;
        return false;
    }
    // Resetting position restarts the size check from zero.
    position_ = 0;
    return true;
}

void SourceReader::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    // Resetting fd_ lets close() run twice, as when the destructor follows an explicit close().
    fd_ = -1;
}

}  // namespace zb::arc
