// Extraction (-x, -e) and listing over the RAR engine. Every path written
// goes through the framework's OutputResolver.

#include "common/NamePattern.h"
#include "common/OutputResolver.h"
#include "unrar32/Unrar32.h"

#include <algorithm>
#include <unistd.h>

namespace zb::unrar32 {
namespace {

// The first failure of a command is the one it reports.
struct Outcome {
    int32_t result = ARCHIVER_OK;
    void fail(int32_t code)
    {
        if (result == ARCHIVER_OK)
            result = code;
    }
};

class Extraction {
public:
    Extraction(const arc::Command &command, EngineArchive &archive, arc::OutputResolver &resolver, arc::Host &host,
               const arc::NameFilter &filter)
        : command_(command), archive_(archive), resolver_(resolver), host_(host), filter_(filter)
    {
    }

    int32_t run()
    {
        total_ = archive_.total();
        bool matched = false;
        for (;;) {
            UnrarEngineEntry entry{};
            const int32_t r = archive_.next(&entry);
            if (r == ARCHIVER_FIND_END)
                break;
            if (r != ARCHIVER_OK) {
                outcome_.fail(r);
                break;
            }
            const std::string name = entry.name == nullptr ? std::string() : std::string(entry.name);
            if (name.empty() || !filter_.matches(name))
                continue;
            matched = true;
            if (!host_.progress(name, archive_.consumed(), total_))
                return cancelled();
            command_.say(name);
            extractEntry(entry, name);
            if (host_.cancelled())
                return cancelled();
        }
        if (outcome_.result == ARCHIVER_OK && !host_.progress("", total_, total_))
            return cancelled();
        const int32_t links = resolver_.finish();
        if (!matched && !filter_.empty())
            outcome_.fail(ARCHIVER_ERROR_NOT_FIND_FILE);
        if (links != ARCHIVER_OK && links != ARCHIVER_ERROR_UNSAFE_PATH)
            outcome_.fail(links);
        if (resolver_.refused() > 0
            && (outcome_.result == ARCHIVER_OK || outcome_.result == ARCHIVER_ERROR_NOT_FIND_FILE))
            outcome_.result = ARCHIVER_ERROR_UNSAFE_PATH;
        return outcome_.result;
    }

private:
    int32_t cancelled()
    {
        resolver_.finish();
        return ARCHIVER_ERROR_USER_CANCEL;
    }

    // Whether an existing file at target may be replaced.
    bool mayWrite(const arc::OutputResolver::Target &target)
    {
        if (!resolver_.exists(target))
            return true;
        return host_.overwrite(target.path) == arc::OverwriteDecision::Overwrite;
    }

    void extractEntry(const UnrarEngineEntry &entry, const std::string &name)
    {
        const time_t mtime = static_cast<time_t>(entry.mtime);
        if (entry.kind == UNRAR_KIND_FOLDER) {
            const arc::OutputResolver::Target target = resolver_.place(name, true);
            if (target.status == arc::OutputResolver::Status::Ok) {
                const int32_t r = resolver_.makeFolder(target, entry.mode, mtime);
                if (r != ARCHIVER_OK && r != ARCHIVER_ERROR_UNSAFE_PATH)
                    outcome_.fail(r);
            }
            return;
        }
        if (entry.kind == UNRAR_KIND_OTHER)
            return;  // devices and FIFOs are not made
        // Data that cannot be read (encrypted, or going on in a missing
        // volume) fails before anything is made for it.
        if (entry.unreadable != ARCHIVER_OK || entry.encrypted != 0) {
            outcome_.fail(entry.unreadable != ARCHIVER_OK ? entry.unreadable : ARCHIVER_ERROR_PASSWORD);
            return;
        }
        const arc::OutputResolver::Target target = resolver_.place(name);
        if (target.status != arc::OutputResolver::Status::Ok)
            return;  // refused and counted
        const std::string linkTarget = entry.linkTarget == nullptr ? std::string() : std::string(entry.linkTarget);
        if (entry.kind == UNRAR_KIND_SYMLINK) {
            const bool present = resolver_.exists(target);
            if (present && host_.overwrite(target.path) != arc::OverwriteDecision::Overwrite)
                return;
            resolver_.addLink(target, linkTarget, mtime, present);
            return;
        }
        if (entry.kind == UNRAR_KIND_HARDLINK) {
            copyHardLink(target, linkTarget, entry.mode, mtime);
            return;
        }
        if (!mayWrite(target))
            return;
        std::unique_ptr<arc::OutputFile> file;
        const int32_t created = resolver_.createFile(target, &file);
        if (created != ARCHIVER_OK) {
            if (created != ARCHIVER_ERROR_UNSAFE_PATH)
                outcome_.fail(created);
            return;
        }
        int64_t end = 0;
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            int64_t offset = 0;
            const int32_t r = archive_.read(&block, &size, &offset);
            if (r == ARCHIVER_FIND_END)
                break;
            if (r != ARCHIVER_OK) {
                outcome_.fail(r);
                return;  // the partial file goes with `file`
            }
            if (size > 0 && !file->writeAt(offset, block, size)) {
                outcome_.fail(ARCHIVER_ERROR_CANNOT_WRITE);
                return;
            }
            end = std::max<int64_t>(end, offset + static_cast<int64_t>(size));
            if (!host_.progress(name, archive_.consumed(), total_))
                return;  // the caller sees the cancel; `file` is removed
        }
        const int32_t committed =
            file->commit(entry.mode, mtime, std::max<int64_t>(end, static_cast<int64_t>(entry.originalSize)));
        if (committed != ARCHIVER_OK)
            outcome_.fail(committed);
    }

    // A hard link is made as a copy of the file it names, when that was
    // extracted (to this destination) before.
    void copyHardLink(const arc::OutputResolver::Target &target, const std::string &linked, mode_t mode, time_t mtime)
    {
        const arc::OutputResolver::Target source = resolver_.place(linked);
        if (source.status != arc::OutputResolver::Status::Ok || source.path == target.path)
            return;
        const int in = resolver_.openExtracted(source);
        if (in < 0) {
            outcome_.fail(ARCHIVER_ERROR_NOT_FIND_FILE);
            return;
        }
        if (!mayWrite(target)) {
            close(in);
            return;
        }
        std::unique_ptr<arc::OutputFile> file;
        int32_t r = resolver_.createFile(target, &file);
        if (r == ARCHIVER_OK) {
            char buffer[64 * 1024];
            ssize_t n;
            while ((n = ::read(in, buffer, sizeof buffer)) > 0)
                if (!file->write(buffer, static_cast<size_t>(n))) {
                    n = -1;
                    break;
                }
            r = n < 0 ? ARCHIVER_ERROR_CANNOT_WRITE : file->commit(mode, mtime);
        }
        close(in);
        if (r != ARCHIVER_OK && r != ARCHIVER_ERROR_UNSAFE_PATH)
            outcome_.fail(r);
    }

    const arc::Command &command_;
    EngineArchive &archive_;
    arc::OutputResolver &resolver_;
    arc::Host &host_;
    const arc::NameFilter &filter_;
    Outcome outcome_;
    uint64_t total_ = 0;
};

class EngineEntries : public arc::EntryReader {
public:
    explicit EngineEntries(std::unique_ptr<EngineArchive> archive) : archive_(std::move(archive)) {}

    arc::ReadStatus next(arc::EntryInfo *info) override
    {
        UnrarEngineEntry entry{};
        const int32_t r = archive_->next(&entry);
        if (r == ARCHIVER_FIND_END)
            return arc::ReadStatus::End;
        if (r != ARCHIVER_OK) {
            error_ = r;
            return arc::ReadStatus::Error;
        }
        *info = arc::EntryInfo{};
        info->name = entry.name == nullptr ? std::string() : std::string(entry.name);
        info->folder = entry.kind == UNRAR_KIND_FOLDER;
        info->originalSize = entry.originalSize;
        info->compressedSize = entry.packedSize;
        info->crc = entry.crc;
        info->mtime = static_cast<time_t>(entry.mtime);
        info->attributes = entry.attributes;
        info->method = entry.method == nullptr ? std::string() : std::string(entry.method);
        info->osType = entry.hostOs;
        return arc::ReadStatus::Entry;
    }

    int32_t error() const override { return error_; }

private:
    std::unique_ptr<EngineArchive> archive_;
    int32_t error_ = ARCHIVER_ERROR_HEADER_BROKEN;
};

}  // namespace

std::unique_ptr<arc::EntryReader> OpenEntries(const EngineApi &engine, const std::string &path, int32_t *error)
{
    std::unique_ptr<EngineArchive> archive;
    const int32_t r = EngineArchive::Open(engine, path, &archive);
    if (r != ARCHIVER_OK) {
        *error = r;
        return nullptr;
    }
    return std::make_unique<EngineEntries>(std::move(archive));
}

int32_t Extract(const arc::Command &command, const EngineApi &engine)
{
    const arc::CommandLine &line = *command.line;
    const bool keepFolders = line.has("-x");
    const bool flatten = line.has("-e");
    if (keepFolders == flatten)
        return ARCHIVER_ERROR_COMMAND;  // neither verb, or both
    const std::vector<std::string> &paths = line.positionals();
    if (paths.empty() || paths[0].empty())
        return ARCHIVER_ERROR_COMMAND;
    const std::string &archivePath = paths[0];
    std::string destination = "./";
    std::vector<std::string> names;
    for (size_t i = 1; i < paths.size(); ++i) {
        if (i == 1 && !paths[i].empty() && paths[i].back() == '/')
            destination = paths[i];
        else
            names.push_back(paths[i]);
    }
    if (const int32_t r = line.readResponseEntries(&names); r != ARCHIVER_OK)
        return r;

    arc::OverwritePolicy policy = arc::OverwritePolicy::Ask;
    if (line.has("-o-"))
        policy = arc::OverwritePolicy::Never;
    else if (line.has("-o") || line.has("-o+"))
        policy = arc::OverwritePolicy::Always;

    // The archive first: a missing or foreign one leaves no destination behind.
    std::unique_ptr<EngineArchive> archive;
    if (const int32_t r = EngineArchive::Open(engine, archivePath, &archive); r != ARCHIVER_OK)
        return r;
    arc::OutputResolver resolver(destination, flatten ? arc::Layout::Flatten : arc::Layout::KeepFolders);
    if (const int32_t r = resolver.open(); r != ARCHIVER_OK)
        return r;
    arc::Host host = command.host(true, policy);
    arc::PatternOptions options;
    options.fullPath = line.has("-s");
    const arc::NameFilter filter(names, options);
    Extraction extraction(command, *archive, resolver, host, filter);
    return extraction.run();
}

}  // namespace zb::unrar32
