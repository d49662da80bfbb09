#pragma once
// Bga32: GZA (gzip members) and BZA (bzip2 members) archives (bga32.dll,
// prefix "Bga"), plain or after a self-extracting program, over the GZA/BZA
// codec.
//
// Commands (verb first, switches anywhere before the paths):
//   x  extract:  x [-a] [-n|-o] [-j] [-i] "<ARC>" "<DEST>/" ["@<LIST>"] [names...]
//      -a  restore hidden (and system) members and the folders of
//          directory-only headers, empty ones included; without it those
//          members are left out
//      -n  never overwrite an existing file (and never ask)
//      -o  overwrite existing files without asking (-n wins over -o)
//          neither: ask through the host (when a table is registered,
//          dialogs are allowed and the owner is set), else keep the file
//      -j  without folders: every file lands in the destination itself
//      -i  no dialogs
//      Names and list entries are full stored paths with "/" (a "\" counts
//      as "/"), "dir/*" is dir and everything below it. Each member is
//      decoded to a temporary name and renamed into place once its gzip CRC
//      (or bzip2 CRCs) and size have checked out: a corrupt member leaves no
//      file and the command reports ARCHIVER_ERROR_FILE_CRC; the other
//      members are extracted. Stored names follow the framework's rule
//      (common/Extraction.h): an absolute name or a drive prefix is made
//      relative and extracted below the destination, a ".." component is
//      refused; either makes the result ARCHIVER_ERROR_UNSAFE_PATH.
//   a  create or add:  a (-n|-n-) (-a|-a-) (-r|-r-) (-m1|-m2) -l<1..9> "<ARC>" "<BASE>/" "@<RSP>"
//      -n  a member of the same name is replaced only by a newer file (by
//          its MS-DOS time); -n- always replaced
//      -a  take hidden (dot) files and write directory-only headers for the
//          folders taken (so that empty folders come back); -a- neither
//      -r  take the subfolders of folders too
//      -m1 GZA (gzip), -m2 BZA (bzip2); -l level (9 when missing)
//      Entries as Cab32 reads them ("name", "*", "dir/*", wildcards,
//      "./-name"). An existing archive (a self-extracting one too: its
//      program stays in front) keeps every other member byte for byte; a
//      replaced member keeps its place, new ones follow. Adding another
//      method than the archive's is refused (ARCHIVER_ERROR_NOT_SUPPORT).
//      A name CP932 cannot hold fails the command (ARCHIVER_ERROR_NOT_SUPPORT).
//   d  delete:  d [-i] "<ARC>" "@<RSP>" [names...]   ("dir/*": dir and below)
//      The other members are copied byte for byte; an archive left without
//      members is removed. Nothing matching: ARCHIVER_ERROR_NOT_FIND_FILE.
//   n  rename:  n "<ARC>" "<old path>" "-f<new path>"   (one member; "/" paths)
//      A missing old name (ARCHIVER_ERROR_NOT_FIND_FILE) or a new name that
//      another member has (ARCHIVER_ERROR_ALREADY_EXIST) changes nothing.
//   s  make a self-extracting program:  s "<ARC>" "<DEST>/"
//      writes <DEST>/<base>.exe: the extractor stub installed beside the
//      module (none: ARCHIVER_ERROR_NOT_SUPPORT, nothing is written), then
//      the archive's members byte for byte. A self-extracting source gives
//      its members behind our stub instead of its own program; bytes after
//      the last member are left out. Reports its progress to the host, and
//      a cancel there leaves no program.
//   j  from a self-extracting program:  j "<ARC.exe>" "<DEST>/"
//      writes <DEST>/<base>.gza (or .bza) holding the members after the
//      program byte for byte; a file without a program in front:
//      ARCHIVER_ERROR_NOT_SUPPORT.
// Every archive written goes through an AtomicFile: a failure or a cancel
// leaves the archive as it was.

#include "bga/BgaArchive.h"
#include "common/Module.h"

#include <memory>
#include <optional>

namespace zb::bga32 {

class BgaModule : public arc::Module {
public:
    uint16_t version() const override { return 100; }
    int32_t run(const arc::Command &command) override;
    int32_t checkArchive(const std::string &path, int32_t mode) override;
    std::unique_ptr<arc::EntryReader> openEntries(const std::string &path, int32_t *error) override;
};

// An archive opened for reading: its bytes and where its first member is.
struct Archive {
    std::unique_ptr<bga::FileInput> input;
    uint64_t start = 0;  // 0, or the size of the program in front
};

// ARCHIVER_OK and *archive, ARCHIVER_ERROR_ARC_FILE_OPEN or
// ARCHIVER_ERROR_NOT_ARC_FILE. The first member is at offset 0, or, in a
// file that begins with "MZ", where the Windows program ends (the end of
// its last section), else searched for in the first MiB.
int32_t OpenArchive(const std::string &path, Archive *archive);

// Every member, or ARCHIVER_ERROR_HEADER_BROKEN / _BROKEN_DATA when the
// archive ends within one.
int32_t ReadMembers(const Archive &archive, bga::ScanResult *scan);

// The UTF-8 name of a member, "/" between folders; folders end with "/".
std::string MemberName(const bga::MemberHeader &header);
// The same without the trailing "/" of a folder.
std::string MemberKey(const bga::MemberHeader &header);

int32_t Extract(const arc::Command &command);
int32_t Add(const arc::Command &command);
int32_t Delete(const arc::Command &command);
int32_t Rename(const arc::Command &command);
int32_t FromSelfExtracting(const arc::Command &command);
int32_t ToSelfExtracting(const arc::Command &command);

}  // namespace zb::bga32
