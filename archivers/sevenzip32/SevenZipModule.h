#pragma once
// 7-zip32: 7Z and ZIP archives (7-zip32.dll, prefix "SevenZip").
//
// In-process, over libarchive's 7z and zip readers and the module's own
// reading of the archive directory (Catalog.h): checking, typing, listing,
// and extracting what libarchive can unpack. Through the 7-Zip program 7zz
// (found on PATH, run as a child without a shell or a terminal): creating,
// updating and deleting, and extracting what libarchive cannot unpack
// (encrypted 7Z, methods it lacks).
//
// Commands (switches anywhere before or between the paths):
//   x / e   extract with / without the entries' folders:
//           x|e [-aos|-aoa] [-hide] "<ARC>" "<DEST>/" ["@<LIST>"] [names...]
//           -aos  existing files are kept (skipped) without asking;
//           -aoa  existing files are replaced without asking;
//           neither: the host is asked per existing file (when a table is
//                 registered, dialogs are allowed and the owner is set;
//                 otherwise the file is kept);
//           -hide no dialogs: no overwrite questions, no password question.
//           List entries are full stored paths; "dir/*" is dir and everything
//           below it; "*" and "?" are wildcards, "[" is an ordinary character.
//           Passwords (encrypted ZIP and 7Z) are asked through the host, once
//           per archive; a wrong or missing one fails with
//           ARCHIVER_ERROR_PASSWORD and leaves no file of that entry.
//   a / u   create or add / update (only newer files replace stored ones):
//           a|u -t7z|-tzip [-r0|-r-] [-ms=on|off] [-mhc=on|off -mhcf=on|off]
//               [-mx=N] [-mfb=N -mpass=N] "<ARC>" "<BASE>/" "@<RSP>" [names...]
//           Entries are relative to BASE: "name" (a folder with everything
//           below it), "dir/*" (dir and everything below it), "*" (all of
//           BASE), "./-name"; a name with "*" or "?" that names no file is a
//           wildcard over the last component. With -r- a folder brings only
//           its own files, not its subfolders. FIFOs, sockets and devices
//           are passed over with a warning to the host. A missing entry, a ".." or
//           absolute entry fails the command. -sfx... fails (no
//           self-extracting stub exists): ARCHIVER_ERROR_NOT_SUPPORT.
//   d       delete: d [-hide] [-ms=off] "<ARC>" "@<RSP>" [names...]
//           ("dir/*" = dir and everything below it).
// Archives are never left half-written: 7zz writes a copy in a private
// folder beside the archive, which replaces the archive only on success.
// Results: 0; ARCHIVER_ERROR_USER_CANCEL, _PASSWORD, _UNSAFE_PATH (entries
// refused for safety or absolute names made relative, the rest extracted:
// common/Extraction.h), _NOT_FIND_FILE, _ARC_FILE_OPEN,
// _NOT_ARC_FILE, _HEADER_BROKEN, _BROKEN_DATA, _FILE_CRC, _METHOD,
// _MAKE_DIRECTORY, _CANNOT_WRITE, _CANNOT_READ, _RESPONSE_READ, _COMMAND,
// _NOT_SUPPORT (7zz missing, -sfx).

#include "common/Module.h"
#include "sevenzip32/Catalog.h"

namespace zb::sevenzip32 {

class SevenZipModule : public arc::Module {
public:
    uint16_t version() const override;
    int32_t run(const arc::Command &command) override;
    int32_t checkArchive(const std::string &path, int32_t mode) override;
    int32_t archiveType(const std::string &path) override;
    std::unique_ptr<arc::EntryReader> openEntries(const std::string &path, int32_t *error) override;
};

int32_t Extract(const arc::Command &command, bool flatten);
int32_t Update(const arc::Command &command, char verb);
int32_t Delete(const arc::Command &command);

// The entry filter of a command: its names and response files.
int32_t CommandNames(const arc::CommandLine &line, size_t firstName, std::vector<std::string> *names);

}  // namespace zb::sevenzip32
