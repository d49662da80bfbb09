#pragma once
// The files a creating command takes: a base folder plus the entries of the
// command line and its response files, as Cab32 and Bga32 read them.
//
// Entries are relative to the base, "/" between folders; a leading "./" is
// dropped (so "./-name" names "-name"):
//   "name"      a file, or a folder: the folder (when folders are wanted)
//               and its files; the files of its subfolders too with recurse
//   "*"         everything in the base, the same way
//   "dir/*"     the folder dir, the same way
//   "dir/*.txt" wildcards ("*", "?") in the last component
// Hidden names (beginning with ".") are left out of "*", "dir/*", folders
// and wildcards unless hidden is set; a hidden name listed on its own is
// taken. Walks never follow a symbolic link to a folder (no loops); a link
// to a file is taken as that file's content. A missing entry, a ".."
// component, an unreadable folder or a base that is not a folder fails the
// whole collection, so that a command writes no archive at all.

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zb::sources {

struct SourceOptions {
    bool recurse = false;  // into the subfolders of folders
    bool hidden = false;   // dot-names in walks and wildcards
    bool folders = false;  // folders as items of their own (before their content)
};

struct SourceItem {
    std::string name;  // relative to the base, "/" separators, no trailing "/"
    std::string path;  // on disk
    struct stat st {};  // of the file (a link's target) or folder
    bool folder = false;
};

class SourceCollector {
public:
    SourceCollector(std::string base, SourceOptions options);

    // Files never taken (the archive being replaced, for one): device and inode.
    void exclude(dev_t device, ino_t inode);

    // ARCHIVER_OK, or the error that fails the command: ARCHIVER_ERROR_NOT_EXIST
    // (no base folder), ARCHIVER_ERROR_NOT_FIND_FILE, ARCHIVER_ERROR_UNSAFE_PATH,
    // ARCHIVER_ERROR_CANNOT_READ.
    int32_t add(const std::string &entry);
    // Every entry in order; ARCHIVER_ERROR_NOT_FIND_FILE for an empty list.
    int32_t addAll(const std::vector<std::string> &entries);

    // Each name once, in the order found.
    const std::vector<SourceItem> &items() const { return items_; }
    // Bytes of every file item.
    uint64_t totalBytes() const;

private:
    std::string disk(const std::string &relative) const;
    bool excluded(const struct stat &st) const;
    void push(const std::string &name, const struct stat &st, bool folder);
    int32_t take(const std::string &relative, bool named);
    int32_t takeFolder(const std::string &relative, const struct stat &st);
    int32_t walk(const std::string &folder);
    bool list(const std::string &folder, std::vector<std::string> *names) const;

    std::string base_;
    SourceOptions options_;
    bool baseOk_ = false;
    std::vector<std::pair<dev_t, ino_t>> excluded_;
    std::vector<SourceItem> items_;
    std::unordered_set<std::string> seen_;
};

// The stored form of a relative name for the CP932 archives (CAB, GZA/BZA):
// CP932 bytes with "\" between folders. false when the name has a character
// CP932 cannot hold, or a "\" of its own (which would read back as a folder
// separator).
bool StoredCp932Name(const std::string &relative, std::string *stored);

// The MS-DOS date (high 16 bits) and time (low 16 bits) of a local time, and
// back. A DOS time outside the calendar gives 0.
uint32_t ToDos(time_t t);
time_t FromDos(uint16_t date, uint16_t time);

// Entries of extraction lists and deletion lists may use "\" between folders
// ("dir\*"); names in these archives never hold a "\" once read, so every
// "\" is taken as "/".
std::vector<std::string> SlashEntries(std::vector<std::string> entries);

// Whether a stored name (after "\" became "/") is one no extraction may
// write even made relative: absolute, with a drive prefix, or with "..".
bool UnsafeStoredName(const std::string &name);

}  // namespace zb::sources
