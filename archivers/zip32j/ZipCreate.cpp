// Creation and adding: which files the entries name, then the engine.

#include "common/ArchiveLock.h"
#include "common/Paths.h"
#include "common/SourceFiles.h"
#include "zip32j/ZipModule.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace zb::zip32j {
namespace {

// The items to store, as the engine takes them: paths relative to the base
// folder, which are the items' names, all in one block of text (a folder's
// path, then its stored name, which ends with "/"; a file's path is its
// stored name). With noFolders (-D), a folder is kept only when it was walked
// and nothing below it is stored (so that empty folders survive). Made from
// the collector's items, so that those can be let go before the engine runs:
// a record of 24 bytes and the name are all that is kept of an item.
class StoredItems {
public:
    StoredItems(const arc::SourceItems &items, const std::string &base, bool noFolders) : base_(base)
    {
        // The folders that hold something that is stored.
        std::unordered_set<std::string_view> parents;
        if (noFolders)
            for (const arc::SourceItem &item : items) {
                const std::string_view n = item.name;
                for (size_t i = 0; i < n.size(); ++i)
                    if (n[i] == '/')
                        parents.emplace(n.substr(0, i));
            }
        const auto kept = [&](const arc::SourceItem &item) {
            return !noFolders || !item.folder || (item.walked && parents.count(item.name) == 0);
        };
        size_t count = 0, bytes = 0;
        for (const arc::SourceItem &item : items)
            if (kept(item)) {
                ++count;
                bytes += item.name.size() + 1 + (item.folder ? item.name.size() + 2 : 0);
            }
        text_.reset(new char[bytes]);
        list_.reserve(count);
        sizes_.reserve(count);
        char *at = text_.get();
        for (const arc::SourceItem &item : items) {
            if (!kept(item))
                continue;
            const char *path = at;
            at = std::copy(item.name.begin(), item.name.end(), at);
            *at++ = '\0';
            const char *name = path;
            if (item.folder) {
                name = at;
                at = std::copy(item.name.begin(), item.name.end(), at);
                *at++ = '/';  // folder entries are stored with a trailing "/"
                *at++ = '\0';
            }
            list_.push_back(Zip32Item{name, path});
            sizes_.push_back(!item.folder && S_ISREG(item.st.st_mode) ? item.st.st_size : -1);
        }
    }

    const std::string &base() const { return base_; }
    const std::vector<Zip32Item> &list() const { return list_; }

    // The regular files taken whose size is not the one they had then.
    std::vector<arc::SourceItem> sizeChanged() const
    {
        std::vector<arc::SourceItem> changed;
        for (size_t i = 0; i < list_.size(); ++i) {
            arc::SourceItem item;
            item.name = list_[i].path;
            item.path = arc::JoinPath(base_, item.name);
            item.st.st_mode = S_IFREG;
            item.st.st_size = sizes_[i];
            if (sizes_[i] >= 0 && arc::SizeChanged(item))
                changed.push_back(std::move(item));
        }
        return changed;
    }

private:
    std::string base_;
    std::unique_ptr<char[]> text_;
    std::vector<Zip32Item> list_;
    std::vector<off_t> sizes_;  // of a regular file when it was taken; -1 for the others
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
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 0, &paths); r != ARCHIVER_OK)
        return r;
    const std::string &archive = paths.archive;
    // Held until the engine has put the new archive in place: a second
    // command on the same archive waits, then adds to what this one made.
    arc::ArchiveLock lock(archive);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;

    // Folders are entries of their own; what they hold comes with -r (or
    // with "*" and "dir/*", one level); links are stored as links.
    arc::SourceOptions options;
    options.recurse = line.has("-r");
    options.hidden = line.has("-S");
    options.folders = true;
    options.walk = arc::Walk::Shallow;
    options.links = arc::Links::Keep;
    options.brackets = true;
    arc::Host host = command.host(true, arc::OverwritePolicy::Never);
    std::optional<StoredItems> items;
    {
        arc::SourceCollector collector(paths.folder, options);
        // The archive being changed is never taken into itself.
        collector.exclude(archive);
        collector.exclude(lock.path());
        if (const int32_t r = collector.addAll(paths.names); r != ARCHIVER_OK)
            return r;
        items.emplace(collector.items(), collector.base(), line.has("-D"));
        collector.warnSkipped(host);
    }
    std::optional<std::string> password;
    if (line.has("-e")) {
        password = host.password(archive, "");
        if (!password || password->empty())
            return ARCHIVER_ERROR_PASSWORD;
    }

    const std::vector<Zip32Item> &list = items->list();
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
    request.folder = items->base().c_str();
    const int32_t result = engine.add(&request);
    if (result == ARCHIVER_ERROR_CANNOT_READ) {
        // The engine reads every file at the size it had; tell which changed.
        for (const arc::SourceItem &item : items->sizeChanged())
            arc::WarnSizeChanged(host, item);
    }
    if (result == ARCHIVER_OK) {
        host.progress("", 1, 1);  // the last report; the archive is written already
        for (const Zip32Item &item : list)
            command.say(item.name);
    }
    return result;
}

}  // namespace zb::zip32j
