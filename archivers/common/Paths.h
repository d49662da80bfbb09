#pragma once
// Paths taken apart: the components of a "/"-separated path (stored names
// and paths on disk alike), and the folder and last name of a path on disk.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zb::arc {

// The components between "/", without empty and "." ones ("/a//./b/" gives
// "a", "b"); ".." components are kept for the caller to judge.
std::vector<std::string_view> PathComponents(std::string_view path);
// The same components joined by "/": the listed form of a stored name
// ("a//./b" gives "a/b"); a folder's ends with "/" (unless it is empty).
std::string NormalPath(std::string_view path, bool folder);

// The folder of a path ("." when it has none, "/" for one at the root) and
// its last name.
std::string FolderOf(const std::string &path);
std::string NameOf(const std::string &path);
// The last name without its extension ("a.tar.gz" gives "a.tar"; ".profile"
// stays whole): what a converted archive is named after.
std::string StemOf(const std::string &path);
// The file a command that changes an archive at path writes: path itself,
// or, when path is a symbolic link that leads to a file, that file, so that
// the archive the link stands for is the one changed and the link stays.
std::string ArchiveFileOf(const std::string &path);
// A name in a folder on disk ("/" + name at the root).
std::string JoinPath(const std::string &folder, const std::string &name);

// A member name as a command gives it ("\\" or "/" between folders, a folder
// with or without its trailing "/") in the form member names are compared
// in: "/" between folders and none at the end.
std::string ComparableName(std::string name);

// A member's key for renaming: its name as ComparableName gives it, and
// whether it is a folder.
struct KeyedMember {
    std::string key;
    bool folder = false;
};

// Where renaming oldKey to newKey stands among an archive's members:
// ARCHIVER_OK and *index = the first member named oldKey;
// ARCHIVER_ERROR_NOT_FIND_FILE when none is; ARCHIVER_ERROR_ALREADY_EXIST when
// newKey would clash with another member: one of that name, a file whose
// name is a folder of newKey ("c.txt" for "c.txt/x"), or, when a file is
// renamed, members below newKey (whose folder it would stand in for).
int32_t PlaceRename(const std::vector<KeyedMember> &members, const std::string &oldKey, const std::string &newKey,
                    size_t *index);

}  // namespace zb::arc
