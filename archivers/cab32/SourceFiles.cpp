/*
 * Collects the files a creating command takes, starting from a base folder. add() cleans up an
 * entry and rejects "..". It then walks the base or a folder, matches a wildcard against one
 * sorted folder listing, or takes a single named path. take(), takeFolder() and walk() call each
 * other and all end in push(), which drops excluded files by device and inode and drops repeated
 * names through seen_, so items_ holds each name once, in the order found. The free functions
 * serve the CP932 archives: they encode stored names, convert DOS dates and times, and check names
 * read back from an archive.
 */
#include "cab32/SourceFiles.h"

#include "common/Listing.h"
#include "common/NamePattern.h"
#include "common/Names.h"

#include <archiver_api.h>

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <string_view>

namespace zb::sources {
namespace {

// Splits on "/" and drops empty and "." components. ".." is kept so callers can reject it.
// Example: "a//./b/" gives {"a", "b"}.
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

std::string Join(const std::string &folder, const std::string &name)
{
    return folder.empty() ? name : folder + "/" + name;
}

bool HasWildcard(std::string_view s)
{
    return s.find_first_of("*?") != std::string_view::npos;
}

bool Hidden(std::string_view name)
{
    return !name.empty() && name[0] == '.';
}

}  // namespace

// Trailing slashes are trimmed but a lone "/" is kept, and an empty base becomes ".". Example:
// "out///" gives "out". baseOk_ is set once here; when it is false, add() fails every entry.
SourceCollector::SourceCollector(std::string base, SourceOptions options) : options_(options)
{
    size_t length = base.size();
    while (length > 1 && base[length - 1] == '/')
        --length;
    base_ = length == 0 ? std::string(".") : base.substr(0, length);
    struct stat st {};
    baseOk_ = ::stat(base_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SourceCollector::exclude(dev_t device, ino_t inode)
{
    excluded_.emplace_back(device, inode);
}

std::string SourceCollector::disk(const std::string &relative) const
{
    // An empty relative name means the base itself. With the root as base, no slash is doubled.
    return relative.empty() ? base_ : (base_ == "/" ? "/" + relative : base_ + "/" + relative);
}

bool SourceCollector::excluded(const struct stat &st) const
{
    return std::any_of(excluded_.begin(), excluded_.end(),
                       [&](const auto &e) { return e.first == st.st_dev && e.second == st.st_ino; });
}

void SourceCollector::push(const std::string &name, const struct stat &st, bool folder)
{
    // Only files are excluded, never folders. A name taken before is skipped, so an entry listed
    // twice, or reached by two wildcards, adds one item.
    if (name.empty() || (!folder && excluded(st)) || !seen_.insert(name).second)
        return;
    SourceItem item;
    item.name = name;
    item.path = disk(name);
    item.st = st;
    item.folder = folder;
    items_.push_back(std::move(item));
}

int32_t SourceCollector::addAll(const std::vector<std::string> &entries)
{
    if (!baseOk_)
        return ARCHIVER_ERROR_NOT_EXIST;
    if (entries.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    // Stops at the first failing entry; the items collected before it stay in items_.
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
    // Only leading "./" pairs are dropped, so what follows, such as "-name", is an ordinary name.
    while (s.substr(0, 2) == "./")
        s.remove_prefix(2);
    const std::vector<std::string_view> parts = Parts(s);
    if (parts.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    for (std::string_view part : parts)
        if (part == "..")
            return ARCHIVER_ERROR_UNSAFE_PATH;
    std::string folder;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        folder = Join(folder, std::string(parts[i]));
    const std::string last(parts.back());

    if (last == "*") {
        if (folder.empty())
            return walk("");
        struct stat st {};
        if (::stat(disk(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return ARCHIVER_ERROR_NOT_FIND_FILE;
        return takeFolder(folder, st);
    }
    if (HasWildcard(last)) {
        const arc::NamePattern pattern(last, arc::PatternOptions{false, false});
        std::vector<std::string> names;
        if (!list(folder, &names))
            return ARCHIVER_ERROR_NOT_FIND_FILE;
        bool any = false;
        for (const std::string &name : names) {
            // A hidden name matches only when hidden is set or the pattern itself begins with ".";
            // for example, ".*" finds ".profile" even without hidden.
            if (!pattern.matches(name) || (!options_.hidden && Hidden(name) && !Hidden(last)))
                continue;
            any = true;
            if (const int32_t r = take(Join(folder, name), false); r != ARCHIVER_OK)
                return r;
        }
        // A pattern that matches nothing fails the entry.
        return any ? ARCHIVER_OK : ARCHIVER_ERROR_NOT_FIND_FILE;
    }
    // A name without wildcards is taken as named, so a link to a folder is followed.
    return take(Join(folder, last), true);
}

// A file or folder by name. Named entries may be links (to files or
// folders); names found by a wildcard follow the rules of walks.
int32_t SourceCollector::take(const std::string &relative, bool named)
{
    struct stat st {};
    // lstat first, so a link is seen as a link; its target's stat then replaces it.
    if (::lstat(disk(relative).c_str(), &st) != 0)
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (::stat(disk(relative).c_str(), &target) != 0)
            return named ? ARCHIVER_ERROR_NOT_FIND_FILE : ARCHIVER_OK;
        if (S_ISDIR(target.st_mode) && !named)
            return ARCHIVER_OK;
        st = target;
    }
    if (S_ISDIR(st.st_mode))
        return takeFolder(relative, st);
    // Anything that is neither a folder nor a regular file, such as a device or socket, is skipped
    // without error.
    if (S_ISREG(st.st_mode))
        push(relative, st, false);
    return ARCHIVER_OK;
}

int32_t SourceCollector::takeFolder(const std::string &relative, const struct stat &st)
{
    // The folder's own item goes before its content.
    if (options_.folders)
        push(relative, st, true);
    return walk(relative);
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
    // Sorted by byte value, so the order of items does not depend on how the file system lists the
    // folder.
    std::sort(names->begin(), names->end());
    return true;
}

// The files of a folder; its subfolders with recurse.
int32_t SourceCollector::walk(const std::string &folder)
{
    std::vector<std::string> names;
    if (!list(folder, &names))
        return ARCHIVER_ERROR_CANNOT_READ;
    for (const std::string &name : names) {
        if (!options_.hidden && Hidden(name))
            continue;
        const std::string relative = Join(folder, name);
        struct stat st {};
        if (::lstat(disk(relative).c_str(), &st) != 0)
            continue;  // gone meanwhile
        if (S_ISLNK(st.st_mode)) {
            struct stat target {};
            if (::stat(disk(relative).c_str(), &target) != 0 || !S_ISREG(target.st_mode))
                continue;  // dangling, or a link to a folder
            st = target;
        }
        if (S_ISDIR(st.st_mode)) {
            // Without recurse, only the folder's direct files are taken.
            if (!options_.recurse)
                continue;
            if (const int32_t r = takeFolder(relative, st); r != ARCHIVER_OK)
                return r;
        } else if (S_ISREG(st.st_mode)) {
            push(relative, st, false);
        }
    }
    return ARCHIVER_OK;
}

uint64_t SourceCollector::totalBytes() const
{
    uint64_t total = 0;
    // Sizes come from the stat taken when each item was collected; for a link, that is the
    // target's size.
    for (const SourceItem &item : items_)
        if (!item.folder)
            total += static_cast<uint64_t>(item.st.st_size);
    return total;
}

bool StoredCp932Name(const std::string &relative, std::string *stored)
{
    if (relative.find('\\') != std::string::npos)
        return false;
    std::optional<std::string> encoded = arc::EncodeCp932(relative);
    if (!encoded)
        return false;
    // "/" (0x2F) is never the second byte of a CP932 character.
    std::replace(encoded->begin(), encoded->end(), '/', '\\');
    *stored = std::move(*encoded);
    return true;
}

uint32_t ToDos(time_t t)
{
    return arc::DosDateTime(t);
}

time_t FromDos(uint16_t date, uint16_t time)
{
    struct tm tm {};
    // Year counts from 1980 in the top 7 bits. Example: time 0x7BDD gives hour 15, minute 30 and
    // second 29*2 = 58.
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    // -1 lets mktime decide daylight saving for the local time.
    tm.tm_isdst = -1;
    // Rejects month 0, day 0, and a second field of 30 or more (60 seconds and up), which give 0.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
        return 0;
    const time_t t = mktime(&tm);
    return t == static_cast<time_t>(-1) ? 0 : t;
}

std::vector<std::string> SlashEntries(std::vector<std::string> entries)
{
    for (std::string &e : entries)
        std::replace(e.begin(), e.end(), '\\', '/');
    return entries;
}

bool UnsafeStoredName(const std::string &name)
{
    // An empty name counts as unsafe. Examples: "C:x" fails the drive check, and "a/../b" fails on
    // its ".." part.
    if (name.empty() || name[0] == '/')
        return true;
    if (name.size() >= 2 && name[1] == ':'
        && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return true;
    for (std::string_view part : Parts(name))
        if (part == "..")
            return true;
    return false;
}

}  // namespace zb::sources
