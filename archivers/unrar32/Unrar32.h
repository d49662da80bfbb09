#pragma once
// Unrar32 (unrar32.dll, prefix "Unrar"): RAR extraction and listing. The
// module is the facade; the RAR reading is done by the engine unrar.dll,
// which it loads from its own folder (see Unrar32Module.cpp). Without the
// engine every call fails cleanly: UnrarCheckArchive answers 0,
// UnrarOpenArchive NULL, UnrarGetFileCount -1 and the main entry
// ARCHIVER_ERROR_NOT_SUPPORT.
//
// Commands (switches in any order before the paths):
//   -x [-o-|-o] [-s] [-r] "<ARC>" "<DEST>/" ["@<LIST>"] [names...]
//          extract with the entries' folders
//   -e ...  the same, flattened: every file lands in DEST itself (folder
//          entries make nothing)
//   -o-    never overwrite: existing files are kept, nobody is asked
//   -o     (also -o+) overwrite existing files without asking
//          neither: ask through the host's overwrite callback when the
//          owner is not NULL and a table is registered; otherwise keep
//   -s     list names match the full stored path ("dir/a.txt"); without it a
//          name without "/" matches the last component of any entry
//   -r     accepted: "dir/*" always covers the whole subtree below dir
//   The second path is the destination when it ends with "/"; otherwise it
//   is a name and the destination is the current folder.
//
// Encrypted entries: the engine cannot decrypt and the host is never asked
// for a password. Such entries are skipped without leaving anything behind,
// the others are extracted, and the command returns ARCHIVER_ERROR_PASSWORD.
//
// Results: 0 on success, or the first failure: _PASSWORD, _ARC_FILE_OPEN
// (archive or one of its volumes missing), _NOT_ARC_FILE, _HEADER_BROKEN,
// _BROKEN_DATA, _FILE_CRC, _METHOD, _MAKE_DIRECTORY, _CANNOT_WRITE,
// _USER_CANCEL, _RESPONSE_READ, _NOT_FIND_FILE (nothing matched the list),
// _UNSAFE_PATH (entries refused for safety, or absolute names made relative;
// the rest were extracted: common/Extraction.h),
// _COMMAND, _NOT_SUPPORT (no engine).

#include "common/Module.h"
#include "unrar32/EngineApi.h"

namespace zb::unrar32 {

int32_t Extract(const arc::Command &command, const EngineApi &engine);

// A listing reader over the engine; nullptr and *error set when the archive
// cannot be opened.
std::unique_ptr<arc::EntryReader> OpenEntries(const EngineApi &engine, const std::string &path, int32_t *error);

}  // namespace zb::unrar32
