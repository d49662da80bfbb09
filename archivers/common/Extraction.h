#pragma once
// One extracting command: what every extracting module decides for each
// entry, and the one result the command returns. A module reads its format
// and hands each entry it selected to its Extraction; where the entry lands,
// what happens to a file already there and how the outcome is told are
// decided here and nowhere else.
//
// Per entry, in this order:
//   found()                 the entry is one the command asked for (it
//                           matched the list, or no list was given);
//   progress(entry, done)   before the entry and while its data flows (done
//                           of setTotal()); false: the user cancelled and
//                           the module stops reading;
//   folder(name, mode, t)   a folder entry: made (nothing when flattened);
//   claim(name)             a file or link entry: placed, then a file
//                           already there is dealt with by the overwrite
//                           policy: Never keeps it, Always replaces it, Ask
//                           asks the host (yes, no, all and none stick for
//                           the command, cancel stops it). std::nullopt:
//                           nothing is to be written (refused, kept, or the
//                           user cancelled: cancelled() tells);
//   createFile(claim)       the new file, written to a temporary name;
//   commit(file, ...)       renames it into place;
//   link(claim, target, t)  a symbolic link, made by finish();
//   copyHardLink(...)       a hard link, made as a copy of the file it names
//                           when that was extracted before;
//   admit(name)             an entry that is not made here (a folder left
//                           out, or one another program unpacks): its name
//                           still counts under the rule below;
//   passOver(name)          an entry of a kind no extraction makes (a FIFO,
//                           a device, a socket: SpecialEntryMode()): nothing
//                           is made, not even an empty file; the host is
//                           warned, and the name counts as with admit();
//   fail(code)              a failure of this entry (broken data, CRC,
//                           password, method, ...); the others go on. A file
//                           that is dropped without a commit leaves nothing.
//
// Stored names (the OutputResolver applies the rule):
//   - an absolute name ("/etc/x") or one with a drive prefix ("C:x") is made
//     relative and extracted below the destination, and counted (relocated);
//   - a name with a ".." component is refused, nothing is written for it,
//     and it is counted (refused), as is an entry whose way leads through a
//     symbolic link already in the destination;
//   - symbolic links are made after every file, and only when they stay
//     inside the destination; the others are refused.
//   Modules pass names as the archive stores them (decoded, "/" between
//   folders), never a form that already lost its leading "/".
//
// The result (finish()):
//   1. ARCHIVER_ERROR_USER_CANCEL when the user cancelled (a progress report
//      or the overwrite question answered so), whatever else happened;
//   2. otherwise the first failure in this order: the failures of the
//      entries as they happened (fail(), and files that could not be made,
//      written or committed), then ARCHIVER_ERROR_NOT_FIND_FILE when the
//      command named entries and none was found, then a failure of making
//      the recorded links;
//   3. ARCHIVER_ERROR_UNSAFE_PATH when entries were refused or relocated and
//      the result would otherwise be ARCHIVER_OK or _NOT_FIND_FILE (a
//      refused hard link's source is never there);
//   4. otherwise ARCHIVER_OK.
// When nothing failed, a last progress report (total of total) reaches the
// host before the links are made; a cancel there counts as a cancel.

#include "common/Host.h"
#include "common/Module.h"
#include "common/OutputResolver.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zb::arc {

// Whether a Unix mode an archive records is of a kind no extraction makes:
// a FIFO, a character or block device, a socket.
bool SpecialEntryMode(uint32_t mode);

struct ExtractionSettings {
    std::string destination = "./";
    Layout layout = Layout::KeepFolders;
    bool dialogs = true;                         // overwrite and password questions allowed
    OverwritePolicy policy = OverwritePolicy::Ask;
    bool listed = false;                         // the command named entries
};

// The settings of the switches Bga32 and Cab32 share: "-j" flattens, "-i"
// asks nothing, "-n" never and "-o" always replaces (else ask).
ExtractionSettings SettingsFromSwitches(const CommandLine &line, std::string destination, bool listed);

class Extraction {
public:
    // An entry placed and cleared for writing.
    struct Claim {
        OutputResolver::Target target;
        bool replaces = false;  // something is there and may be replaced
    };

    Extraction(const Command &command, ExtractionSettings settings);
    Extraction(const Extraction &) = delete;
    Extraction &operator=(const Extraction &) = delete;

    // Makes and opens the destination (OutputResolver::open()).
    int32_t open();

    void found() { found_ = true; }
    bool anyFound() const { return found_; }

    void setTotal(uint64_t total) { total_ = total; }
    uint64_t total() const { return total_; }
    bool progress(std::string_view entry, uint64_t done) { return host_.progress(entry, done, total_); }
    bool cancelled() const { return host_.cancelled(); }

    void folder(std::string_view name, mode_t mode, time_t mtime);
    std::optional<Claim> claim(std::string_view name);
    // nullptr when the file cannot be made (the failure is recorded; a
    // refusal on the way is counted).
    std::unique_ptr<OutputFile> createFile(const Claim &claim);
    // claim() and createFile() in one.
    std::unique_ptr<OutputFile> createFile(std::string_view name);
    void commit(OutputFile &file, mode_t mode, time_t mtime, int64_t finalSize = -1);
    void link(const Claim &claim, std::string target, time_t mtime);
    // name: the link entry; linked: the stored name of the file it copies.
    void copyHardLink(std::string_view name, std::string_view linked, mode_t mode, time_t mtime);
    // Counts an entry that another program unpacks: see OutputResolver::admit().
    bool admit(std::string_view name) { return resolver_.admit(name); }
    // Counts an entry refused for a reason of the module's own.
    void refuse() { resolver_.refuse(); }
    // An entry that is a FIFO, device or socket: not made, the host told.
    void passOver(std::string_view name);

    void fail(int32_t code)
    {
        if (result_ == ARCHIVER_OK)
            result_ = code;  // ARCHIVER_OK itself changes nothing
    }
    bool failed() const { return result_ != ARCHIVER_OK; }

    // The result of the command (see above); call once, after the entries.
    int32_t finish();

    Host &host() { return host_; }
    OutputResolver &resolver() { return resolver_; }

private:
    bool listed_;
    OutputResolver resolver_;
    Host host_;
    bool found_ = false;
    uint64_t total_ = 0;
    int32_t result_ = ARCHIVER_OK;
};

}  // namespace zb::arc
