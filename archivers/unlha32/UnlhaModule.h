#pragma once
// Unlha32: LZH archives (unlha32.dll, prefix "Unlha"), plain or after a
// self-extracting program, over the LZH codec.
//
// Reading: header levels 0 to 3; every method the codec decodes (-lh0-,
// -lh1-, -lh4- to -lh7-, -lhd-, -lhx-, -lzs-, -lz4-, -lz5-). Members of
// other methods are listed; extracting one fails it alone with
// ARCHIVER_ERROR_METHOD (nothing is written for it). Names: the UTF-16 name
// when the header has one, UTF-8 when its code page is 65001, another code
// page when it names one, otherwise CP932 (UTF-8 for bytes that are no CP932
// text but valid UTF-8). Folders end with "/".
//
// Commands (verb first, switches anywhere before the paths):
//   x / e  extract:  x|e [switches] "<ARC>" "<DEST>/" ["@<LIST>"] [names...]
//      x keeps the stored folders; e puts every file into DEST itself.
//      -jn1     never overwrite an existing file (and never ask)
//      -jyo1    overwrite existing files without asking
//      -jyo0    ask through the host (the default); without a registered
//               table, with -n1 or without an owner, asking keeps the file
//               (-jn1 wins over -jyo1)
//      -n1      unattended: no host calls at all (no progress, no questions)
//      -p1      names match the full stored path; without it a name without
//               "/" matches the last component. "dir/*" is dir and
//               everything below it, "dir\*" the same; "[" is an ordinary
//               character; "*" and "?" are wildcards.
//      -a1      members with the hidden or system attribute too (without it
//               they are left out)
//      -c1, -jc1, -jf0, -jd0, -ga1, -r0: accepted, change nothing.
//      Every member is decoded into a temporary file that becomes the file
//      only when its CRC-16 and size check out: a damaged member leaves
//      nothing (ARCHIVER_ERROR_FILE_CRC, or ARCHIVER_ERROR_BROKEN_DATA when
//      its data is cut off); the other members are extracted. Members go
//      through the framework's Extraction: absolute names are made relative
//      (and reported), ".." is refused (ARCHIVER_ERROR_UNSAFE_PATH for
//      both), symbolic links are made last and only when they stay inside
//      DEST; the result follows the framework's precedence.
//   a / u  create or add:
//      a|u -jm<0..4> -x1 -jsz1 -jss1 -z0 -a<0|1> -r<0|2> "<ARC>" "<BASE>/" "@<RSP>"
//      u replaces a member of the same name only by a newer file (to the
//      member time's resolution) and adds the files the archive lacks; a
//      replaces and adds. -jm0 -lh0- (stored), -jm1/-jm2 -lh5-, -jm3 -lh6-, -jm4
//      -lh7- (a member that does not shrink is stored). -x1 stores paths
//      relative to BASE (always so). -r2 takes subfolders and stores
//      folder entries (empty folders too); -r0 only the files named or
//      matched (and those directly in a named folder). -a1 takes hidden
//      (dot) files; -a0 leaves them out. -jsz1 -jss1 -z0: accepted.
//      Entries: "name", "*", "dir/*", wildcards in the last component; a
//      name beginning with "-" is a name. New headers are level 2 with the
//      name in CP932 (a name CP932 cannot hold, or one with a "\" of its
//      own, fails the command with ARCHIVER_ERROR_NOT_SUPPORT and writes
//      nothing), the Unix time, MS-DOS attributes and Unix mode. An existing
//      archive, a self-extracting one too (its program stays in front),
//      keeps every other member byte for byte; a replaced member keeps its
//      place, new ones follow.
//   d  delete:  d -n1 -p1 -r0 "<ARC>" "@<RSP>" [names...]   ("dir/*": dir and below)
//      The other members are copied byte for byte; an archive left without
//      members is removed. Nothing matching: ARCHIVER_ERROR_NOT_FIND_FILE.
//   n  rename:  n -n1 -p1 -r0 "<ARC>" "<old path>" "-gr<new path>"
//      One member ("/" paths, exact); its header is written again with the
//      new name, its data copied byte for byte. A missing old name
//      (ARCHIVER_ERROR_NOT_FIND_FILE), a new name another member has
//      (ARCHIVER_ERROR_ALREADY_EXIST), an unsafe one (ARCHIVER_ERROR_UNSAFE_PATH)
//      or one the header cannot hold (ARCHIVER_ERROR_NOT_SUPPORT) changes
//      nothing.
//   j  from a self-extracting program:  j "<DEST>/<base>.lzh" "<SRC.exe>"
//      writes the members found after the program byte for byte (and an end
//      mark); a source without a program in front: ARCHIVER_ERROR_NOT_SUPPORT.
//   s  make a self-extracting program: not available
//      (ARCHIVER_ERROR_NOT_SUPPORT), nothing is written.
// Every archive written goes through an AtomicFile: a failure or a cancel
// leaves the archive as it was.

#include "common/Module.h"
#include "unlha32/LzhArchive.h"

namespace zb::unlha32 {

class UnlhaModule : public arc::Module {
public:
    uint16_t version() const override { return 100; }
    int32_t run(const arc::Command &command) override;
    int32_t checkArchive(const std::string &path, int32_t mode) override;
    std::unique_ptr<arc::EntryReader> openEntries(const std::string &path, int32_t *error) override;
};

// The listing record of a member.
arc::EntryInfo EntryOf(const Member &member);

int32_t Extract(const arc::Command &command);
int32_t Add(const arc::Command &command);
int32_t Delete(const arc::Command &command);
int32_t Rename(const arc::Command &command);
int32_t FromSelfExtracting(const arc::Command &command);
int32_t ToSelfExtracting(const arc::Command &command);


}  // namespace zb::unlha32
