#pragma once
// Zip32j: ZIP creation, adding, deletion and stub removal (Zip32j.dll,
// prefix "Zip"). This half reads the command line, walks the folders and
// talks to the host; the archive work is done by the engine, Zip32.dll, which
// it loads from its own folder when a command first needs it (see
// zip32/zip32_engine.h).
// Without the engine every command fails with ARCHIVER_ERROR_NOT_SUPPORT and
// says why in the output text.
//
// Commands:
//   add/create  [-u] [-r] [-S] [-e] [-D] [-0..-9] "<ARC>" "<BASE>/" "@<RSP>" [names...]
//       Entries are relative to BASE: "name" (a file, or a folder), "*" (what
//       BASE holds), "dir/*" (dir and what it holds), "*" "?" and "[...]"
//       wildcards in the last component ("[[]" is a literal "["), and "./-name"
//       for names that begin with "-". A missing name or base, or a ".."
//       component, fails the command and writes nothing.
//       -r  folders are taken with everything below them; without it only
//           what they hold directly ("*", "dir/*"), and a named folder alone.
//       -S  hidden (dot) files and folders are taken by "*", "dir/*",
//           wildcards and folder walks; without it only when named.
//       -D  no folder entries, except for folders that were walked and hold
//           nothing that is stored (so that empty folders survive).
//       -u  a same-named entry is replaced only by a newer file (entries with
//           an extended time stamp compare to the second, others in MS-DOS
//           2-second steps); new names are added. Without it same-named
//           entries are replaced. Entries are matched under the names
//           Unzip32 lists.
//       -e  new entries are encrypted (traditional PKWARE) with a password
//           asked through the host; none given: ARCHIVER_ERROR_PASSWORD and
//           no archive is written.
//       -0  store; -1..-9 deflate level (6 when none is given). As with
//           Info-ZIP, data that does not shrink is stored (judged from the
//           first 128 KiB of files of 256 KiB and more).
//       Names are stored as UTF-8 with the language-encoding flag, times
//       also as extended time stamps, Unix modes in the external attributes.
//       Untouched entries of an existing archive, a self-extracting one
//       included, are copied raw. Symbolic links are stored as links.
//   delete      -d [-q] "<ARC>" "@<RSP>" [names...]
//       "name", "dir/*" (the folder and everything below), "*" and "?";
//       "[" is an ordinary character. Nothing matched: _NOT_FIND_FILE.
//   --sfx "<ARC>"  no self-extractor stub exists yet: ARCHIVER_ERROR_NOT_SUPPORT.
//   -J "<ARC>"     strips the executable stub in place; a file without one:
//                  ARCHIVER_ERROR_NOT_ARC_FILE.
// Every change goes to a temporary file renamed over the archive when
// complete: a failed or cancelled command leaves no partial archive and an
// existing one unchanged.

#include "common/Module.h"

#include "zip32/zip32_engine.h"

#include <string>

namespace zb::zip32j {

// The engine functions, from Zip32.dll beside this module.
struct Engine {
    int32_t (*add)(const Zip32AddRequest *) = nullptr;
    int32_t (*remove)(const char *, const char *const *, uint64_t) = nullptr;
    int32_t (*stripStub)(const char *) = nullptr;
    int32_t (*makeSelfExtracting)(const char *, const unsigned char *, uint64_t, const char *) = nullptr;
};

class ZipModule : public arc::Module {
public:
    uint16_t version() const override { return 100; }
    int32_t run(const arc::Command &command) override;
    int32_t checkArchive(const std::string &, int32_t) override { return 0; }
    std::unique_ptr<arc::EntryReader> openEntries(const std::string &, int32_t *error) override
    {
        *error = ARCHIVER_ERROR_NOT_SUPPORT;
        return nullptr;
    }

private:
    // The engine, loaded on first use; nullptr (and *why set) when missing.
    const Engine *engine(std::string *why);
};

int32_t Create(const arc::Command &command, const Engine &engine);

}  // namespace zb::zip32j
