#pragma once
// The changes of an archive whose members lie one after another in its file
// (LZH, GZA/BZA): adding, replacing, deleting and renaming members write the
// archive anew (ArchiveRewrite), in this order:
//
//   the program in front of a self-extracting archive, as it is;
//   every old member: kept byte for byte, left out, or written by the format;
//   the members added;
//   the format's end (LZH's end mark; a final progress report);
//   whatever followed the old members (junk, an overlay), as it is.
//
// A format's writers stop the command by throwing Stopped with its result;
// the new file is then deleted and the old archive stays as it was.

#include "common/ArchiveRewrite.h"
#include "common/CommandLine.h"
#include "common/NamePattern.h"
#include "common/SourceFiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace zb::arc {

// Stops the writing of an archive with the command's result.
struct Stopped {
    int32_t result;
};

// Stops with the failure of the rewrite, after one of its calls answered
// false (ARCHIVER_ERROR_CANNOT_WRITE when it was a writer of the format, an
// encoder say, that failed on its own).
[[noreturn]] void StopWith(const ArchiveRewrite &rewrite);

// A member of the old archive.
struct EditedMember {
    std::string name;  // listed: "/" between folders, folders end with "/"
    std::string key;   // the name without a folder's "/", as additions and renames compare it
    bool folder = false;
    uint64_t begin = 0;  // its header's first byte in the old file
    uint64_t end = 0;    // one past its data
};

// The old archive, as the format read it.
struct EditedArchive {
    int fd = -1;         // open for reading
    uint64_t start = 0;  // where the first member begins: a program in front of it
    std::vector<EditedMember> members;
    uint64_t tail = 0;   // bytes kept after the members, from here to size
    uint64_t size = 0;
};

// Which of the files taken for a or u replace members, and which are added.
struct Additions {
    static constexpr size_t kNone = std::numeric_limits<size_t>::max();
    std::vector<size_t> replacing;  // per old member: the item that takes its place, or kNone
    std::vector<size_t> appending;  // items added after the old members, in order
    uint64_t total = 0;             // bytes of the files to write
};

class MemberEditor {
public:
    using Writer = std::function<void(ArchiveRewrite &)>;

    // old: the archive changed, or nullptr for a new one.
    explicit MemberEditor(const EditedArchive *old);

    void leaveOut(size_t member);
    void replace(size_t member, Writer writer);
    void add(Writer writer);
    // The additions of a plan, each written by write(item).
    void add(const Additions &plan, const std::function<void(size_t item)> &write);

    // Writes the new archive into rewrite (open) and commits it:
    // ARCHIVER_OK, or the result the writing stopped with.
    int32_t write(ArchiveRewrite &rewrite, const Writer &end) const;

private:
    const EditedArchive *old_;
    std::vector<Writer> replaced_;  // per old member: empty when it is kept or left out
    std::vector<bool> leftOut_;
    std::vector<Writer> added_;
};

// d: the members the filter matches by their listed names go.
// ARCHIVER_ERROR_NOT_FIND_FILE when none matches; an archive left without
// members is removed (RemoveArchive). The caller holds the archive's lock.
int32_t DeleteMembers(const std::string &path, const EditedArchive &old, const NameFilter &filter,
                      const MemberEditor::Writer &end);

// Reads the archive a command changes (under its lock): ARCHIVER_OK and
// *archive, or the error that keeps the command from changing it.
using ReadEdited = std::function<int32_t(const std::string &path, const EditedArchive **archive)>;

// d "<archive>" names...: the archive's lock is taken, the archive read, and
// the members the names match (with options) deleted as DeleteMembers says.
int32_t DeleteCommand(const CommandLine &line, const PatternOptions &options, const ReadEdited &read,
                      const MemberEditor::Writer &end);

// A rename: the member placed by PlaceRename is written by what renamed()
// makes of it (ARCHIVER_ERROR_NOT_SUPPORT when its format cannot hold the
// new name: renamed() leaves the writer empty), the others are kept.
int32_t RenameMember(const std::string &path, const EditedArchive &old, const std::string &oldKey,
                     const std::string &newKey, const std::function<MemberEditor::Writer(size_t member)> &renamed,
                     const MemberEditor::Writer &end);

// Whether a or u adds to an archive at path: a regular file holding bytes
// (none, or an empty file, makes a new archive). *st is its status.
bool AddsToArchive(const std::string &path, struct stat *st);

// Same names replace members in place, unless replaces(item, member) says
// no (the file is not newer, under u); the others follow the old members. A
// folder that is there already stays.
Additions PlanAdditions(const EditedArchive *old, const SourceItems &items,
                        const std::function<bool(const SourceItem &, size_t member)> &replaces);

}  // namespace zb::arc
