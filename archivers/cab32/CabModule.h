#pragma once
// Cab32: Microsoft cabinets (cab32.dll, prefix "Cab"). Reading is libmspack's
// (stored, MSZIP, LZX and Quantum folders, spanning sets, cabinets inside a
// self-extracting program); writing is the cabinet codec's (stored and MSZIP,
// spanning sets).
//
// Commands (switches before the paths, in any order):
//   -x  extract:  -x [-n|-o] [-j] [-i] "<ARC>" "<DEST>/" ["@<LIST>"] [names...]
//       -n  never overwrite an existing file (and never ask)
//       -o  overwrite existing files without asking (-n wins over -o)
//           neither: ask through the host (when a table is registered,
//           dialogs are allowed and the owner is set), else keep the file
//       -j  without folders: every file lands in the destination itself
//       -i  no dialogs
//       Names and list entries are full stored paths with "/" (a "\" counts
//       as "/"), "dir/*" is everything below dir, "*" and "?" are wildcards,
//       "[" is an ordinary character. Each file is decoded to a temporary
//       name beside its target and renamed into place when complete, so a
//       file that fails leaves nothing. Stored names follow the framework's
//       rule (common/Extraction.h): an absolute name or a drive prefix is
//       made relative and extracted below the destination, a ".." component
//       is refused; either makes the result ARCHIVER_ERROR_UNSAFE_PATH, and
//       the other files are extracted.
//   -a  create:   -a [-g] [-r] [-v:<KB>] (-ms|-mz|-ml<15..21>) "<ARC>" "<BASE>/" "@<RSP>"
//       -g  leave hidden (dot) files and folders out of "*", "dir/*",
//           folders and wildcards
//       -r  take the files of subfolders too
//       -v:<KB>  a spanning set of cabinets of at most KB x 1024 bytes named
//           after ARC: Docs.cab gives Docs01.cab, Docs02.cab, ... (Docs01.cab
//           even for one cabinet; Docs.cab itself is not written). Cabinets
//           of an older set that would now continue this one (DocsNN.cab
//           past the last one written, each naming its predecessor) are
//           removed.
//       -ms stored, -mz MSZIP (also the default); -ml<level> LZX: there is no
//           LZX encoder, so the command fails with ARCHIVER_ERROR_NOT_SUPPORT
//           and writes nothing.
//       Stored names are relative to BASE, "\" between folders, in CP932; a
//       name CP932 cannot hold (or one with a "\" of its own) fails the
//       command with ARCHIVER_ERROR_NOT_SUPPORT. Folders are no entries of a
//       cabinet. Nothing is written until the whole cabinet (or set) is
//       complete; a failure or a cancel leaves no cabinet of it at all.
//   -f  make a self-extracting program: not available, fails with
//       ARCHIVER_ERROR_NOT_SUPPORT and writes nothing.
// Listing: names with "/" between folders, CP932 unless the entry has the
// UTF-8 name attribute; attributes in the rotated style; the compressed
// size of an entry of a compressed folder is its share of the cabinets.

#include "common/Module.h"

namespace zb::cab32 {

class CabModule : public arc::Module {
public:
    uint16_t version() const override { return 100; }
    int32_t run(const arc::Command &command) override;
    int32_t checkArchive(const std::string &path, int32_t mode) override;
    std::unique_ptr<arc::EntryReader> openEntries(const std::string &path, int32_t *error) override;
    arc::AttributeStyle attributeStyle() const override { return arc::AttributeStyle::Rotated; }
};

int32_t Extract(const arc::Command &command);
int32_t Create(const arc::Command &command);
// -f "<cabinet>" "<folder>/": the extractor stub beside the module, then the
// cabinet, as <folder>/<base>.exe. Cabinets with LZX or Quantum folders are
// refused (the stub reads stored and MSZIP data only).
int32_t ToSelfExtracting(const arc::Command &command);

// The UTF-8 name of a file of a cabinet, "/" between folders, and its time.
std::string EntryName(const char *raw, int attributes);
time_t EntryTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace zb::cab32
