#pragma once
// Where extracted entries land: every path a module writes while extracting
// goes through one OutputResolver, which keeps everything inside the
// destination folder.
//
// Mapping an entry path (place), the one rule for stored names:
//   - a leading "/" and a drive prefix such as "C:" are dropped (the name is
//     made relative and lands below the destination); such an entry is
//     counted as relocated (relocated());
//   - "." components and empty components are dropped;
//   - a ".." component anywhere refuses the entry ("a/../b" too);
//   - an entry that maps to nothing is refused, except a folder entry that
//     is the destination itself ("./"), which is simply nothing to do;
//   - KeepFolders keeps the folders of the entry, Flatten keeps only its
//     last component (folder entries then make nothing).
// Refused entries are counted (refused()); the command goes on with the other
// entries and reports ARCHIVER_ERROR_UNSAFE_PATH at the end, as it does when
// entries were relocated (see Extraction.h).
//
// Writing: folders are opened one component at a time without following
// symbolic links, and made when missing; an existing symbolic link on the way
// refuses the entry, so a link in the archive (or one already in the
// destination) can never carry a file outside. A file is written to a
// temporary name beside its final name and renamed over it only when
// complete: a truncated member leaves no partial file, and an existing file
// is replaced (a symbolic link in its place is replaced, never followed).
//
// Symbolic links are recorded while extracting and made by finish(), after
// every regular file, and only when their target stays inside the destination
// when resolved from the link's folder: an absolute target, or one whose ".."
// components climb above the destination or follow another component
// ("a/../b"), is refused.
//
// Permissions: setuid, setgid and sticky bits are never set; the umask is
// respected; files stay readable and folders usable by their owner. File
// times are set when a file is committed, folder times and modes by finish().

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zb::arc {

enum class Layout { KeepFolders, Flatten };

class OutputFile {
public:
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // false on a write error (disk full, I/O error).
    bool write(const void *data, size_t size);
    // Writes at an offset past the current end (sparse entries leave a hole).
    bool writeAt(int64_t offset, const void *data, size_t size);
    // Sets the final size (when given), permissions and modification time and
    // (when it replaces a file) renames it into place. ARCHIVER_OK or
    // ARCHIVER_ERROR_CANNOT_WRITE; a file not committed is removed.
    int32_t commit(mode_t mode, time_t mtime, int64_t finalSize = -1);
    // The final path, for messages.
    const std::string &path() const { return path_; }

private:
    friend class OutputResolver;
    OutputFile() = default;
    int folder_ = -1;
    int fd_ = -1;
    mode_t umask_ = 022;
    std::string temporaryName_;  // what is being written: the final name itself for a new file
    std::string finalName_;
    std::string path_;
};

class OutputResolver {
public:
    enum class Status { Ok, Unsafe, Failed };
    struct Target {
        Status status = Status::Failed;
        std::string relative;  // "" for the destination itself
        std::string path;      // absolute path inside the destination
    };

    OutputResolver(std::string destination, Layout layout);
    ~OutputResolver();
    OutputResolver(const OutputResolver &) = delete;
    OutputResolver &operator=(const OutputResolver &) = delete;

    // Makes the destination (and its parents) when missing and opens it.
    // ARCHIVER_OK, ARCHIVER_ERROR_MAKE_DIRECTORY when it cannot be made, or
    // ARCHIVER_ERROR_CANNOT_WRITE when it cannot be written.
    int32_t open();

    // The safe relative form of an entry path; std::nullopt when refused.
    static std::optional<std::string> Relative(std::string_view entry, Layout layout);
    // What the rule makes of a stored name: kept as it is, relocated
    // (absolute or with a drive prefix: made relative), or refused (a ".."
    // component). An empty name is Plain here; place() refuses it.
    enum class NameRule { Plain, Relocated, Refused };
    static NameRule RuleFor(std::string_view entry);
    // Whether a symbolic link target stays inside when the link is at
    // linkRelative (a relative path from Relative()).
    static bool LinkTargetStaysInside(std::string_view linkRelative, std::string_view target);

    // Maps an entry; an unsafe one is counted in refused(), an absolute one
    // in relocated().
    Target place(std::string_view entry, bool folder = false);
    // Counts an entry that is not placed here (one that is not made, or
    // that another program unpacks) exactly as place() would; false when the
    // entry is refused and must not be written.
    bool admit(std::string_view entry);
    // Counts an entry refused for a reason found outside the resolver.
    void refuse() { ++refused_; }
    // Whether anything (a symbolic link included) is at the target already.
    bool exists(const Target &target);
    // Whether a regular file is at the target.
    bool isFile(const Target &target);

    // Makes a folder entry (nothing with Flatten). Its mode and time are
    // applied by finish(). ARCHIVER_OK, ARCHIVER_ERROR_UNSAFE_PATH (counted)
    // or ARCHIVER_ERROR_MAKE_DIRECTORY.
    int32_t makeFolder(const Target &target, mode_t mode, time_t mtime);
    // Opens a new file for the target (its folders made first). ARCHIVER_OK,
    // ARCHIVER_ERROR_UNSAFE_PATH (counted), ARCHIVER_ERROR_MAKE_DIRECTORY or
    // ARCHIVER_ERROR_CANNOT_WRITE.
    int32_t createFile(const Target &target, std::unique_ptr<OutputFile> *file);
    // Opens an already extracted file for reading (hard links are made as
    // copies of it); -1 when there is no regular file there.
    int openExtracted(const Target &target);
    // Records a symbolic link for finish(); replace: whether an existing
    // non-folder at its place may be replaced.
    void addLink(const Target &target, std::string linkTarget, time_t mtime, bool replace);

    // Makes the recorded links, then applies folder modes and times.
    // ARCHIVER_OK, or ARCHIVER_ERROR_UNSAFE_PATH when a link was refused,
    // ARCHIVER_ERROR_CANNOT_WRITE when one could not be made.
    int32_t finish();

    int refused() const { return refused_; }
    int relocated() const { return relocated_; }
    const std::string &destination() const { return destination_; }

private:
    struct Folder {
        std::string relative;
        mode_t mode;
        time_t mtime;
    };
    struct Link {
        std::string relative;
        std::string target;
        time_t mtime;
        bool replace;
    };
    // The folder holding relative, opened without following links; made
    // when create is set. Returns a descriptor the caller must not close, or
    // -1 with *status set.
    int parentOf(const std::string &relative, bool create, Status *status, std::string *leaf);
    int openFolder(const std::string &relative, bool create, Status *status);
    void forgetCachedFolder();

    std::string destination_;
    Layout layout_;
    int root_ = -1;
    mode_t umask_ = 022;
    int refused_ = 0;
    int relocated_ = 0;
    std::vector<Folder> folders_;
    std::vector<Link> links_;
    std::string cachedRelative_;
    int cachedFolder_ = -1;
};

// Whether a name must not be given to a member (by renaming or adding):
// empty, absolute, with a drive prefix or "..", or with "." or empty
// components, which would not read back as written.
bool UnfitNewName(std::string_view name);

}  // namespace zb::arc
