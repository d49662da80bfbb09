#pragma once
// Tar32: the TAR family over libarchive (tar32.dll, prefix "Tar").
//
// Commands (switches may come in any order before the paths):
//   -x...  extract:  -xvaf "<ARC>" "<DEST>/" ["@<LIST>"] [names...]
//          The second path is the destination when it ends with "/";
//          otherwise it is a name and the destination is the current folder.
//          --check-all-path=1  list names match the full stored path (else the
//                              last component, unless the name holds a "/")
//          --use-directory=0   flatten: every file lands in the destination
//          --display-dialog=0  no questions (existing files are then kept)
//          Existing files: asked through the host when the owner is set and
//          dialogs are allowed; otherwise kept. Files already extracted stay
//          when a later entry fails or the user cancels; the file being
//          written is removed.
//   -c...  create:   -c -v [-AH] [-z<level>|-B<level>] "<ARC>" "<BASE>/" "@<RSP>"
//          -z<level> gzip (TGZ), -B<level> bzip2 (TBZ), neither: TAR.
//          ("z", "j" and "Z" bundled as in "-czf" also choose gzip, bzip2 and
//          compress.) -AH takes hidden (dot) files and folders too; without
//          it they are left out of "*", "dir/*", folders and wildcards, but a
//          hidden name listed explicitly is taken.
//          Entries are relative to BASE: "name", "*", "dir/*", "dir/file",
//          wildcards in the last component; a leading "./" is dropped. A
//          missing entry or base, a ".." component, or any unreadable file
//          fails the whole command and leaves no archive (and an existing
//          one unchanged).
// Results: 0 on success; ARCHIVER_ERROR_USER_CANCEL, _UNSAFE_PATH (entries
// refused for safety, or absolute names made relative; the rest were
// extracted: common/Extraction.h), _NOT_FIND_FILE (no entry
// matched the list), _BROKEN_DATA / _HEADER_BROKEN (truncated or corrupt
// archive), _ARC_FILE_OPEN, _NOT_ARC_FILE, _MAKE_DIRECTORY, _CANNOT_WRITE,
// _CANNOT_READ, _RESPONSE_READ, _COMMAND.

#include "common/Module.h"

namespace zb::tar32 {

class TarModule : public arc::Module {
public:
    uint16_t version() const override { return 100; }
    int32_t run(const arc::Command &command) override;
    int32_t checkArchive(const std::string &path, int32_t mode) override;
    int32_t archiveType(const std::string &path) override;
    std::unique_ptr<arc::EntryReader> openEntries(const std::string &path, int32_t *error) override;
};

int32_t Extract(const arc::Command &command);
int32_t Create(const arc::Command &command);

}  // namespace zb::tar32
