#pragma once
// The files a creating command takes: a base folder plus the entries of its
// command line and response files. Every module that writes archives from
// files on disk collects them here; where its rules differ, they are options.
//
// Entries are relative to the base, "/" between folders; a leading "./" is
// dropped (so "./-name" names "-name"), and so are empty and "." components:
//   "name"        a file, or a folder (what a folder brings: see walk)
//   "*"           what the base holds
//   "dir/*"       the folder dir with what it holds
//   "dir/x*.txt"  wildcards ("*", "?"; "[...]" classes with brackets) in the
//                 last component, over the names of one folder
// A ".." component fails the entry (ARCHIVER_ERROR_UNSAFE_PATH), as does a
// missing entry or a wildcard that matches nothing (_NOT_FIND_FILE) and a
// folder whose walk cannot read it (_CANNOT_READ): the command then writes
// no archive at all. A base that is not a folder is _NOT_EXIST.
//
// Options (the modules' own rules):
//   recurse         walks go into the subfolders they meet;
//   hidden          dot-names are taken by "*", "dir/*", walks and
//                   wildcards; without it only when named, or matched by a
//                   wildcard that begins with "." itself;
//   folders         folders are items of their own, before what they hold;
//   walk            Contents: a folder taken brings its files, and its
//                     subfolders with recurse (without, they are left out);
//                   Shallow: a folder named or matched by a wildcard comes
//                     alone unless recurse; "*" and "dir/*" bring what the
//                     folder holds directly, subfolders met come alone
//                     unless recurse;
//                   None: nothing is walked; a folder is one item (the
//                     program that writes the archive takes what it holds)
//                     and files of every kind are taken as they are;
//   links           Follow: a symbolic link stands for the file it points
//                     to; walks and wildcards leave out links to folders and
//                     dangling links, a named link to a folder is that folder;
//                   Keep: a link is an item of its own, never followed;
//   brackets        "[...]" is a class in wildcards ("[[]" a literal "[");
//   literalFirst    an entry that names an existing file or folder is that
//                   one, even when it holds wildcard characters;
//   absoluteMissing an entry that begins with "/" names nothing
//                   (_NOT_FIND_FILE); otherwise it is taken from the base.
// Items come each name once, in the order found. Files excluded by device
// and inode (the archive being written, the one it replaces) are never taken.
//
// Special files (FIFOs, sockets, devices; with Follow, links to them) are
// never taken, in any walk: reading a FIFO waits for a writer that may never
// come, and a device is no file to archive. Each one met is kept in
// skipped(), and warnSkipped() tells the host of them; the command goes on
// without them.
//
// SourceReader reads a regular file that was taken and holds it to the size
// it had then: a file that shrinks or grows before or while it is read fails
// (ARCHIVER_ERROR_CANNOT_READ), so that no archive ever holds a member cut
// short or padded to a size it no longer has.

#include "common/Host.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zb::arc {

enum class Walk { Contents, Shallow, None };
enum class Links { Follow, Keep };

struct SourceOptions {
    bool recurse = false;
    bool hidden = false;
    bool folders = false;
    Walk walk = Walk::Contents;
    Links links = Links::Follow;
    bool brackets = false;
    bool literalFirst = false;
    bool absoluteMissing = false;
};

struct SourceItem {
    std::string name;     // relative to the base, "/" separators, no trailing "/"
    std::string path;     // on disk
    struct stat st {};    // of the file (with Follow, a link's target) or folder
    bool folder = false;
    bool walked = false;  // a folder whose content was taken too
};

// In a deque: a walk of many files grows it without copying what it holds
// (nor holding twice the room while it does), and an item never moves.
using SourceItems = std::deque<SourceItem>;

class SourceCollector {
public:
    SourceCollector(std::string base, SourceOptions options);
    // Not copied: the names it keys items by are views of its own items.
    SourceCollector(const SourceCollector &) = delete;
    SourceCollector &operator=(const SourceCollector &) = delete;

    // Files never taken: device and inode.
    void exclude(dev_t device, ino_t inode);
    // The file at path, when there is one.
    void exclude(const std::string &path);

    // ARCHIVER_OK, or what fails the command before anything is collected:
    // ARCHIVER_ERROR_NOT_EXIST (no base folder) or _NOT_FIND_FILE (no entries).
    int32_t ready(const std::vector<std::string> &entries) const;
    // One entry: ARCHIVER_OK or the error that fails the command.
    int32_t add(const std::string &entry);
    // ready(), then every entry in order.
    int32_t addAll(const std::vector<std::string> &entries);

    const SourceItems &items() const { return items_; }
    // The base folder: an item's path is JoinPath(base(), name).
    const std::string &base() const { return base_; }
    // The special files passed over, relative to the base.
    const std::vector<std::string> &skipped() const { return skipped_; }
    // Tells the host of each of them.
    void warnSkipped(Host &host) const;
    // Bytes of the regular files taken (with walk None, of everything below
    // the folders taken too).
    uint64_t totalBytes() const;

private:
    std::string disk(const std::string &relative) const;
    bool statOf(const std::string &relative, struct stat *st) const;
    bool excluded(const struct stat &st) const;
    // Whether st is a special file; it is then kept in skipped_.
    bool special(const std::string &relative, const struct stat &st);
    size_t push(const std::string &name, const struct stat &st, bool folder);
    int32_t take(const std::string &relative, bool named);
    int32_t takeFolder(const std::string &relative, const struct stat &st, bool contents);
    int32_t walk(const std::string &folder);
    bool list(const std::string &folder, std::vector<std::string> *names) const;

    std::string base_;
    SourceOptions options_;
    bool baseOk_ = false;
    std::vector<std::pair<dev_t, ino_t>> excluded_;
    SourceItems items_;
    // Each name once: the position of the item of that name, keyed by a
    // view of the item's own name.
    std::unordered_map<std::string_view, size_t> seen_;
    std::vector<std::string> skipped_;
    std::vector<mode_t> skippedModes_;
};

// Whether the regular file of a taken item has another size now than when
// it was taken (or is gone, or no regular file any more).
bool SizeChanged(const SourceItem &item);
// Tells the host that the item's file changed its size while it was read.
void WarnSizeChanged(Host &host, const SourceItem &item);

class SourceReader {
public:
    // A size that changed is told to host too, when one is given.
    explicit SourceReader(const SourceItem &item, Host *host = nullptr) : item_(item), host_(host) {}
    ~SourceReader();
    SourceReader(const SourceReader &) = delete;
    SourceReader &operator=(const SourceReader &) = delete;

    // ARCHIVER_OK or ARCHIVER_ERROR_CANNOT_READ (gone, unreadable, or no
    // longer a regular file).
    int32_t open();
    // Up to size bytes; 0 at the end, which is exactly the size the file had
    // when it was taken; -1 on a failure (read error, or the file shrank or
    // grew): failure() then tells the result.
    ssize_t read(void *data, size_t size);
    // Back to the start (a member written once more as stored); false on a failure.
    bool rewind();
    void close();
    int fd() const { return fd_; }
    uint64_t size() const { return static_cast<uint64_t>(item_.st.st_size); }
    int32_t failure() const { return failure_; }
    // Whether the size changed (failure() is then ARCHIVER_ERROR_CANNOT_READ).
    bool sizeChanged() const { return sizeChanged_; }

private:
    const SourceItem &item_;
    Host *host_;
    int fd_ = -1;
    uint64_t position_ = 0;
    int32_t failure_ = 0;
    bool sizeChanged_ = false;
};

}  // namespace zb::arc
