// Creation and adding: which files the entries name, then the engine.

#include "common/NamePattern.h"
#include "zip32j/ZipModule.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zb::zip32j {
namespace {

struct Item {
    std::string name;     // stored name, relative to the base; a folder ends with "/"
    std::string path;     // on disk
    bool folder = false;
    bool walked = false;  // a folder whose contents were taken
};

struct Options {
    bool recurse = false;
    bool hidden = false;
};

std::vector<std::string> Parts(std::string_view s)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('/', start);
        if (end == std::string_view::npos)
            end = s.size();
        const std::string_view part = s.substr(start, end - start);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

bool HasWildcard(std::string_view s)
{
    return s.find_first_of("*?[") != std::string_view::npos;
}

// Collects what the entries name, in order, each stored name once.
class Collector {
public:
    Collector(std::string base, Options options, const std::string &archive)
        : base_(std::move(base)), options_(options)
    {
        struct stat st {};
        if (::stat(archive.c_str(), &st) == 0) {
            archiveKnown_ = true;
            archive_ = st;
        }
    }

    // ARCHIVER_OK, or the error that fails the command.
    int32_t add(const std::string &entry)
    {
        std::string_view s = entry;
        while (s.substr(0, 2) == "./")
            s.remove_prefix(2);
        const std::vector<std::string> parts = Parts(s);
        if (parts.empty())
            return ARCHIVER_ERROR_NOT_FIND_FILE;
        for (const std::string &part : parts)
            if (part == "..")
                return ARCHIVER_ERROR_UNSAFE_PATH;
        std::string folder;
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            folder += (folder.empty() ? "" : "/") + parts[i];
        const std::string &last = parts.back();

        if (last == "*") {
            // "*": what the base holds; "dir/*": dir and what it holds.
            if (!folder.empty()) {
                struct stat st {};
                if (!stat(folder, &st) || !S_ISDIR(st.st_mode))
                    return ARCHIVER_ERROR_NOT_FIND_FILE;
                const size_t at = pushFolder(folder, st);
                if (const int32_t r = contents(folder); r != ARCHIVER_OK)
                    return r;
                markWalked(at);
                return ARCHIVER_OK;
            }
            return contents(folder);
        }
        if (HasWildcard(last)) {
            const arc::NamePattern pattern(last, arc::PatternOptions{true, false});
            std::vector<std::string> names;
            if (!list(folder, &names))
                return ARCHIVER_ERROR_NOT_FIND_FILE;
            bool any = false;
            for (const std::string &name : names) {
                if (!pattern.matches(name) || (!options_.hidden && name[0] == '.' && last[0] != '.'))
                    continue;
                any = true;
                if (const int32_t r = take(join(folder, name)); r != ARCHIVER_OK)
                    return r;
            }
            return any ? ARCHIVER_OK : ARCHIVER_ERROR_NOT_FIND_FILE;
        }
        return take(join(folder, last));
    }

    // The items to store: with noFolders, a folder is kept only when it was
    // walked and nothing below it is stored.
    std::vector<Item> items(bool noFolders) const
    {
        if (!noFolders)
            return items_;
        std::unordered_set<std::string> parents;
        for (const Item &item : items_) {
            const std::string_view n = item.folder ? std::string_view(item.name).substr(0, item.name.size() - 1)
                                                   : std::string_view(item.name);
            for (size_t i = 0; i < n.size(); ++i)
                if (n[i] == '/')
                    parents.emplace(n.substr(0, i));
        }
        std::vector<Item> kept;
        for (const Item &item : items_)
            if (!item.folder || (item.walked && parents.count(item.name.substr(0, item.name.size() - 1)) == 0))
                kept.push_back(item);
        return kept;
    }

private:
    static std::string join(const std::string &folder, const std::string &name)
    {
        return folder.empty() ? name : folder + "/" + name;
    }

    std::string disk(const std::string &relative) const
    {
        return relative.empty() ? base_ : base_ + "/" + relative;
    }

    bool stat(const std::string &relative, struct stat *st) const
    {
        return lstat(disk(relative).c_str(), st) == 0;
    }

    // The archive being changed is never taken into itself.
    bool isArchive(const struct stat &st) const
    {
        return archiveKnown_ && st.st_dev == archive_.st_dev && st.st_ino == archive_.st_ino;
    }

    void push(const std::string &relative, const struct stat &st)
    {
        if (isArchive(st) || !seen_.insert(relative).second)
            return;
        items_.push_back(Item{relative, disk(relative), false, false});
    }

    // The index of the folder's item (made when new).
    size_t pushFolder(const std::string &relative, const struct stat &)
    {
        const std::string name = relative + "/";
        const auto [at, fresh] = folders_.emplace(name, items_.size());
        if (fresh)
            items_.push_back(Item{name, disk(relative), true, false});
        return at->second;
    }

    void markWalked(size_t at) { items_[at].walked = true; }

    // A named file or folder; a folder brings its contents with -r.
    int32_t take(const std::string &relative)
    {
        struct stat st {};
        if (!stat(relative, &st))
            return ARCHIVER_ERROR_NOT_FIND_FILE;
        if (S_ISDIR(st.st_mode)) {
            const size_t at = pushFolder(relative, st);
            if (options_.recurse) {
                if (const int32_t r = contents(relative); r != ARCHIVER_OK)
                    return r;
                markWalked(at);
            }
        } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
            push(relative, st);
        }
        return ARCHIVER_OK;
    }

    bool list(const std::string &folder, std::vector<std::string> *names) const
    {
        DIR *dir = opendir(disk(folder).c_str());
        if (dir == nullptr)
            return false;
        while (const struct dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                names->push_back(name);
        }
        closedir(dir);
        std::sort(names->begin(), names->end());
        return true;
    }

    // What a folder holds: files, and folders (with their contents with -r).
    int32_t contents(const std::string &folder)
    {
        std::vector<std::string> names;
        if (!list(folder, &names))
            return ARCHIVER_ERROR_CANNOT_READ;
        for (const std::string &name : names) {
            if (!options_.hidden && name[0] == '.')
                continue;
            const std::string relative = join(folder, name);
            struct stat st {};
            if (!stat(relative, &st))
                continue;  // gone meanwhile
            if (S_ISDIR(st.st_mode)) {
                const size_t at = pushFolder(relative, st);
                if (options_.recurse) {
                    if (const int32_t r = contents(relative); r != ARCHIVER_OK)
                        return r;
                    markWalked(at);
                }
            } else if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
                push(relative, st);
            }
        }
        return ARCHIVER_OK;
    }

    std::string base_;
    Options options_;
    bool archiveKnown_ = false;
    struct stat archive_ {};
    std::vector<Item> items_;
    std::unordered_set<std::string> seen_;
    std::unordered_map<std::string, size_t> folders_;
};

struct ProgressBridge {
    arc::Host *host;
    static int32_t Report(void *context, const char *entry, uint64_t done, uint64_t total)
    {
        return static_cast<ProgressBridge *>(context)->host->progress(entry, done, total) ? 0 : 1;
    }
};

int32_t Level(const arc::CommandLine &line)
{
    int32_t level = 6;
    for (char c = '0'; c <= '9'; ++c)
        if (line.has(std::string("-") + c))
            level = c - '0';
    return level;
}

}  // namespace

int32_t Create(const arc::Command &command, const Engine &engine)
{
    const arc::CommandLine &line = *command.line;
    const std::vector<std::string> &paths = line.positionals();
    if (paths.empty() || paths[0].empty())
        return ARCHIVER_ERROR_COMMAND;
    const std::string &archive = paths[0];
    std::string base = ".";
    std::vector<std::string> entries;
    for (size_t i = 1; i < paths.size(); ++i) {
        if (i == 1 && !paths[i].empty() && paths[i].back() == '/')
            base = paths[i];
        else
            entries.push_back(paths[i]);
    }
    if (const int32_t r = line.readResponseEntries(&entries); r != ARCHIVER_OK)
        return r;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    struct stat baseStat {};
    if (stat(base.c_str(), &baseStat) != 0 || !S_ISDIR(baseStat.st_mode))
        return ARCHIVER_ERROR_NOT_EXIST;
    if (entries.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;

    Options options;
    options.recurse = line.has("-r");
    options.hidden = line.has("-S");
    Collector collector(base, options, archive);
    for (const std::string &entry : entries)
        if (const int32_t r = collector.add(entry); r != ARCHIVER_OK)
            return r;
    const std::vector<Item> items = collector.items(line.has("-D"));

    arc::Host host = command.host(true, arc::OverwritePolicy::Never);
    std::optional<std::string> password;
    if (line.has("-e")) {
        password = host.password(archive, "");
        if (!password || password->empty())
            return ARCHIVER_ERROR_PASSWORD;
    }

    std::vector<Zip32Item> list;
    list.reserve(items.size());
    for (const Item &item : items)
        list.push_back(Zip32Item{item.name.c_str(), item.path.c_str()});
    ProgressBridge bridge{&host};
    Zip32AddRequest request{};
    request.size = sizeof request;
    request.archive = archive.c_str();
    request.items = list.data();
    request.itemCount = list.size();
    request.level = Level(line);
    request.update = line.has("-u") ? 1 : 0;
    request.password = password ? password->c_str() : nullptr;
    request.progress = &ProgressBridge::Report;
    request.context = &bridge;
    const int32_t result = engine.add(&request);
    if (result == ARCHIVER_OK) {
        host.progress("", 1, 1);  // the last report; the archive is written already
        for (const Item &item : items)
            command.say(item.name);
    }
    return result;
}

}  // namespace zb::zip32j
