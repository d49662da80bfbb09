#pragma once
// Unzip32: ZIP listing and extraction (unzip32.dll, prefix "UnZip").
//
// Which library does what:
//   our reader of the ZIP layout (zip32/ZipDirectory): end records, stubs,
//     ZIP64, the central directory, names (CP932, UTF-8, the Info-ZIP Unicode
//     path field), times and attributes. Listing and both checks use it alone.
//   libzip: entry data (stored, deflate, bzip2; traditional PKWARE
//     decryption; CRC checks), opened by the index of the central directory
//     over the ZIP part of the file, so that archives after a stub work
//     whether their offsets were adjusted or not. libzip also has to open
//     an archive for the strict check to pass.
//   libarchive: stored and deflated WinZip AES entries (libzip 1.7 rejects
//     AE-2 entries, the form 7-Zip writes) and methods libzip lacks (LZMA,
//     XZ, PPMd); see EntryData.h.
//
// Check (UnZipCheckArchive):
//   mode 0  an end record that points at a central directory, ending the
//           file (a stub before the archive is fine): ZIP or self-extracting ZIP.
//   mode 1  also every central record read, its local header consistent with
//           it (signature, method, encryption, CRC and sizes unless they
//           follow the data, data inside the file), and libzip opens it.
//
// Extraction: -x [-n|-o] [-j] [--i] [-a] "<ARC>" ["<DEST>/"] ["@<LIST>"] [names...]
//   -n   existing files are kept, nobody is asked;
//   -o   existing files are replaced without asking;
//   neither: the host is asked (yes / no / all / none / cancel), when
//        dialogs are allowed and an owner is given; otherwise kept.
//   -j   every file lands in the destination itself; folder entries make nothing.
//   --i  no dialogs: no overwrite questions, no passwords (encrypted entries fail).
//   -a   accepted; data is never converted.
//   List entries: full paths; "*", "?" and "[...]" classes ("[[]" is a
//   literal "["); "dir/*" is dir and everything below. An entry that names
//   an entry of the archive literally means it even when it holds wildcards.
//   Encrypted entries: the password is asked through the host (once, and
//   again when it proves wrong for an entry); a wrong or missing one fails
//   that entry with ARCHIVER_ERROR_PASSWORD and leaves no file; the other
//   entries are extracted. Names that would land outside the destination
//   ("..", links pointing out) are refused: ARCHIVER_ERROR_UNSAFE_PATH after
//   the rest is extracted. Absolute names ("/x", "C:x") are extracted below
//   the destination, and the command still ends with _UNSAFE_PATH so that
//   the user hears of them. Symbolic links are made only inside, after
//   every file.
// Results: the first failure; ARCHIVER_ERROR_NOT_FIND_FILE when the list
// matched nothing; _ARC_FILE_OPEN, _NOT_ARC_FILE, _HEADER_BROKEN,
// _BROKEN_DATA, _FILE_CRC, _METHOD, _PASSWORD, _USER_CANCEL, _CANNOT_WRITE,
// _MAKE_DIRECTORY, _UNSAFE_PATH.

#include "common/Module.h"

namespace zb::unzip32 {

class UnzipModule : public arc::Module {
public:
    uint16_t version() const override { return 100; }
    int32_t run(const arc::Command &command) override;
    int32_t checkArchive(const std::string &path, int32_t mode) override;
    std::unique_ptr<arc::EntryReader> openEntries(const std::string &path, int32_t *error) override;
    arc::PatternOptions findOptions() const override { return arc::PatternOptions{true, true}; }
};

int32_t Extract(const arc::Command &command);

}  // namespace zb::unzip32
