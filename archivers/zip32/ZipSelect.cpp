#include "zip32/ZipSelect.h"

namespace zb::zipfmt {
namespace {

// Strips trailing slashes but keeps a lone "/", so "dir//" and "dir" compare equal.
std::string_view Trimmed(std::string_view s)
{
    while (s.size() > 1 && s.back() == '/')
        s.remove_suffix(1);
    return s;
}

}  // namespace

EntrySelection::EntrySelection(const std::vector<std::string> &patterns, bool brackets,
                               const std::function<std::vector<std::string>()> &allNames)
{
    empty_ = patterns.empty();
    const char *wild = brackets ? "*?[" : "*?";
    bool loaded = false;
    std::unordered_set<std::string> known, folders;
    std::vector<std::string> rest;
    for (const std::string &pattern : patterns) {
        std::string_view s = Trimmed(pattern);
        const bool subtree = s.size() > 2 && s.substr(s.size() - 2) == "/*";
        const std::string_view stem = subtree ? Trimmed(s.substr(0, s.size() - 2)) : s;
        if (s == "*" || stem.find_first_of(wild) == std::string_view::npos) {
            rest.push_back(pattern);
            continue;
        }
        if (!loaded) {
            loaded = true;
            for (const std::string &name : allNames()) {
                const std::string_view n = Trimmed(name);
                known.emplace(n);
                for (size_t i = 0; i < n.size(); ++i)
                    if (n[i] == '/')
                        folders.emplace(n.substr(0, i));
            }
        }
        if (subtree && (known.count(std::string(stem)) != 0 || folders.count(std::string(stem)) != 0))
            subtrees_.emplace(stem);
        else if (!subtree && known.count(std::string(stem)) != 0)
            names_.emplace(stem);
        else
            rest.push_back(pattern);
    }
    useFilter_ = !rest.empty();
    arc::PatternOptions options;
    options.brackets = brackets;
    options.fullPath = true;
    filter_ = arc::NameFilter(rest, options);
}

bool EntrySelection::matches(std::string_view name) const
{
    if (empty_)
        return true;
    const std::string_view path = Trimmed(name);
    if (!names_.empty() && names_.count(std::string(path)) != 0)
        return true;
    if (!subtrees_.empty()) {
        if (subtrees_.count(std::string(path)) != 0)
            return true;
        for (size_t i = 0; i < path.size(); ++i)
            if (path[i] == '/' && subtrees_.count(std::string(path.substr(0, i))) != 0)
                return true;
    }
    return useFilter_ && filter_.matches(name);
}

}  // namespace zb::zipfmt
