#include "common/Paths.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace zb::arc {

std::vector<std::string_view> PathComponents(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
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
    if (folder && !out.empty())
        out += '/';
    return out;
}

std::string FolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ArchiveFileOf(const std::string &path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;  // a dangling link is replaced like any name
    std::string out(resolved);
    free(resolved);
    return stat(out.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? out : path;
}

std::string JoinPath(const std::string &folder, const std::string &name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ComparableName(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

}  // namespace zb::arc
