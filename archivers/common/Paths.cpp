/*
 * Splits "/"-separated paths into components and joins them back, takes apart disk paths into
 * folder, name and stem, resolves an archive path given as a symbolic link, puts member names into
 * one comparable form, and checks a rename against an archive's members. The functions share no
 * state. PlaceRename relies on its keys already being in ComparableName form.
 */
#include "common/Paths.h"

#include <archiver_api.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace zb::arc {

std::vector<std::string_view> PathComponents(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Using "<=" reads the piece after the last "/". For "/a//./b/" the pieces are "", "a", "",
    // ".", "b" and "", and only "a" and "b" are kept. The loop ends once start passes the end.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        // The parts are views into path, so path must outlive the returned vector.
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

std::string NormalPath(std::string_view path, bool folder)
{
    std::string out;
    out.reserve(path.size() + 1);
    for (std::string_view part : PathComponents(path)) {
        if (!out.empty())
            out += '/';
        out += part;
    }
    // An empty result stays empty even for a folder, so the destination itself never becomes "/".
    if (folder && !out.empty())
        out += '/';
    return out;
}

std::string FolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/x" gives "/" rather than an empty folder.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string StemOf(const std::string &path)
{
    std::string name = NameOf(path);
    // The dot must come after the first character, so ".profile" stays whole. rfind takes the last
    // dot, so "a.tar.gz" gives "a.tar".
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string ArchiveFileOf(const std::string &path)
{
    struct stat st {};
    // Only a symbolic link is resolved. A plain file, a folder or a missing path (lstat fails)
    // comes back unchanged.
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;  // a dangling link is replaced like any name
    std::string out(resolved);
    free(resolved);
    // A link that leads to something other than a regular file, such as a folder, also returns
    // path.
    return stat(out.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? out : path;
}

std::string JoinPath(const std::string &folder, const std::string &name)
{
    // Avoids "//name" at the root.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ComparableName(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    // "a\\b\\" becomes "a/b", so "a/" and "a" compare equal.
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

int32_t PlaceRename(const std::vector<KeyedMember> &members, const std::string &oldKey, const std::string &newKey,
                    size_t *index)
{
    *index = members.size();
    // The condition stops the loop at the first match.
    for (size_t i = 0; i < members.size() && *index == members.size(); ++i)
        if (members[i].key == oldKey)
            *index = i;
    if (*index == members.size())
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    // Returning before the scan keeps a duplicate of oldKey from being reported as a clash with
    // itself.
    if (newKey == oldKey)
        return ARCHIVER_OK;
    const bool renamingFile = !members[*index].folder;
    // Example: with a file "c.txt", the new name "c.txt/x" clashes because newKey[5] is "/" and
    // the first five characters match. A file renamed to "e" clashes with a member "e/f". A folder
    // renamed to "e" is not stopped by members below "e".
    for (size_t i = 0; i < members.size(); ++i) {
        if (i == *index)
            continue;
        const std::string &key = members[i].key;
        if (key == newKey)
            return ARCHIVER_ERROR_ALREADY_EXIST;
        // A file that would be a folder of the new name.
        if (!members[i].folder && newKey.size() > key.size() && newKey[key.size()] == '/'
            && newKey.compare(0, key.size(), key) == 0)
            return ARCHIVER_ERROR_ALREADY_EXIST;
        // Members below the name a file would take.
        if (renamingFile && key.size() > newKey.size() && key[newKey.size()] == '/'
            && key.compare(0, newKey.size(), newKey) == 0)
            return ARCHIVER_ERROR_ALREADY_EXIST;
    }
    return ARCHIVER_OK;
}

}  // namespace zb::arc
