// Creation and adding: which files the entries name, then the engine.

#include "common/ArchiveLock.h"
#include "common/SourceFiles.h"
#include "zip32j/ZipModule.h"

#include <string_view>
#include <unordered_set>
#include <vector>

namespace zb::zip32j {
namespace {

// The items to store: with noFolders (-D), a folder is kept only when it was
// walked and nothing below it is stored (so that empty folders survive).
std::vector<arc::SourceItem> Stored(const arc::SourceItems &items, bool noFolders)
{
    if (!noFolders)
        return {items.begin(), items.end()};
    std::unordered_set<std::string> parents;
    for (const arc::SourceItem &item : items) {
        const std::string_view n = item.name;
        for (size_t i = 0; i < n.size(); ++i)
            if (n[i] == '/')
                parents.emplace(n.substr(0, i));
    }
    std::vector<arc::SourceItem> kept;
    for (const arc::SourceItem &item : items)
        if (!item.folder || (item.walked && parents.count(item.name) == 0))
            kept.push_back(item);
    return kept;
}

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
    arc::SourceCollector collector(paths.folder, options);
    // The archive being changed is never taken into itself.
    collector.exclude(archive);
    collector.exclude(lock.path());
    if (const int32_t r = collector.addAll(paths.names); r != ARCHIVER_OK)
        return r;
    const std::vector<arc::SourceItem> items = Stored(collector.items(), line.has("-D"));

    arc::Host host = command.host(true, arc::OverwritePolicy::Never);
    collector.warnSkipped(host);
    std::optional<std::string> password;
    if (line.has("-e")) {
        password = host.password(archive, "");
        if (!password || password->empty())
            return ARCHIVER_ERROR_PASSWORD;
    }

    // Folder entries are stored with a trailing "/".
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const arc::SourceItem &item : items)
        names.push_back(item.folder ? item.name + "/" : item.name);
    std::vector<Zip32Item> list;
    list.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        list.push_back(Zip32Item{names[i].c_str(), items[i].path.c_str()});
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
    if (result == ARCHIVER_ERROR_CANNOT_READ) {
        // The engine reads every file at the size it had; tell which changed.
        for (const arc::SourceItem &item : items)
            if (!item.folder && S_ISREG(item.st.st_mode) && arc::SizeChanged(item))
                arc::WarnSizeChanged(host, item);
    }
    if (result == ARCHIVER_OK) {
        host.progress("", 1, 1);  // the last report; the archive is written already
        for (const std::string &name : names)
            command.say(name);
    }
    return result;
}

}  // namespace zb::zip32j
