// Extraction (-x, -e) and listing over the RAR engine; where entries land
// and what the command returns is the framework's Extraction.

#include "common/Extraction.h"
#include "common/NamePattern.h"
#include "unrar32/Unrar32.h"

#include <algorithm>

namespace zb::unrar32 {
namespace {

// Walks the engine's entries in order and extracts those the filter accepts. Each entry's data
// must be read before the next call to next(), because next() skips whatever data of the entry
// before is left unread. Every failure goes to the Extraction, and finish() turns them into the
// command's result.
class RarExtraction {
public:
    RarExtraction(const arc::Command &command, EngineArchive &archive, arc::Extraction &out,
                  const arc::NameFilter &filter)
        : command_(command), archive_(archive), out_(out), filter_(filter)
    {
    }

    int32_t run()
    {
        // The engine's total counts the bytes of every volume found, so progress covers the whole
        // volume set.
        out_.setTotal(archive_.total());
        for (;;) {
            UnrarEngineEntry entry{};
            const int32_t r = archive_.next(&entry);
            if (r == ARCHIVER_FIND_END)
                break;
            // After an engine error the archive cannot be read further, so the walk ends here
            // instead of trying the next entry.
            if (r != ARCHIVER_OK) {
                out_.fail(r);
                break;
            }
            const std::string name = entry.name == nullptr ? std::string() : std::string(entry.name);
            // Entries that are nameless or not matched are skipped without being reported as
            // found.
            if (name.empty() || !filter_.matches(name))
                continue;
            out_.found();
            // A false answer from progress means the user cancelled; finish() still runs and
            // reports it.
            if (!out_.progress(name, archive_.consumed()))
                break;
            command_.say(name);
            extractEntry(entry, name);
            // createFile or the progress calls inside extractEntry may have recorded a cancel.
            if (out_.cancelled())
                break;
        }
        return out_.finish();
    }

private:
    // Handles an entry in this order: folders, then other kinds, then unreadable data, then
    // symbolic links, hard links and plain files. The unreadable check comes before the links, so
    // an encrypted link is skipped too.
    void extractEntry(const UnrarEngineEntry &entry, const std::string &name)
    {
        const time_t mtime = static_cast<time_t>(entry.mtime);
        if (entry.kind == UNRAR_KIND_FOLDER) {
            out_.folder(name, entry.mode, mtime);
            return;
        }
        if (entry.kind == UNRAR_KIND_OTHER)
            return;  // devices and FIFOs are not made
        // Data that cannot be read (encrypted, or going on in a missing
        // volume) fails before anything is made for it.
        if (entry.unreadable != ARCHIVER_OK || entry.encrypted != 0) {
            // The engine's own reason wins over the encrypted flag. For example, an encrypted
            // entry that goes on in a missing volume fails with _ARC_FILE_OPEN, not _PASSWORD.
            out_.fail(entry.unreadable != ARCHIVER_OK ? entry.unreadable : ARCHIVER_ERROR_PASSWORD);
            return;
        }
        const std::string linkTarget = entry.linkTarget == nullptr ? std::string() : std::string(entry.linkTarget);
        if (entry.kind == UNRAR_KIND_SYMLINK) {
            // An empty claim means nothing is made for this name.
            if (const std::optional<arc::Extraction::Claim> claim = out_.claim(name))
                out_.link(*claim, linkTarget, mtime);
            return;
        }
        if (entry.kind == UNRAR_KIND_HARDLINK) {
            // The target here is the archive name of the linked file, not a path on disk.
            out_.copyHardLink(name, linkTarget, entry.mode, mtime);
            return;
        }
        std::unique_ptr<arc::OutputFile> file = out_.createFile(name);
        if (!file)
            return;  // refused, kept, or the user cancelled
        // Blocks carry their own offsets, so the furthest byte written is tracked instead of a
        // running count.
        int64_t end = 0;
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            int64_t offset = 0;
            const int32_t r = archive_.read(&block, &size, &offset);
            if (r == ARCHIVER_FIND_END)
                break;
            if (r != ARCHIVER_OK) {
                out_.fail(r);
                return;  // the partial file goes with `file`
            }
            if (size > 0 && !file->writeAt(offset, block, size)) {
                out_.fail(ARCHIVER_ERROR_CANNOT_WRITE);
                return;
            }
            // For example, a block of 100 bytes at offset 4096 raises end to 4196.
            end = std::max<int64_t>(end, offset + static_cast<int64_t>(size));
            if (!out_.progress(name, archive_.consumed()))
                return;  // the caller sees the cancel; `file` is removed
        }
        // The size given is at least the declared size. For example, if data ends at 4196 but
        // originalSize is 8192, 8192 is passed.
        out_.commit(*file, entry.mode, mtime, std::max<int64_t>(end, static_cast<int64_t>(entry.originalSize)));
    }

    const arc::Command &command_;
    EngineArchive &archive_;
    arc::Extraction &out_;
    const arc::NameFilter &filter_;
};

// Listing reader that copies each engine entry into an EntryInfo. It owns the archive, which is
// closed along with the reader.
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
    // What error() answers until a failing next() stores the engine's code.
    int32_t error_ = ARCHIVER_ERROR_HEADER_BROKEN;
};

}  // namespace

// On failure only *error is set and no reader is made.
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
    // Exactly one of -x and -e must be given.
    if (keepFolders == flatten)
        return ARCHIVER_ERROR_COMMAND;  // neither verb, or both
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 0, &paths); r != ARCHIVER_OK)
        return r;

    arc::OverwritePolicy policy = arc::OverwritePolicy::Ask;
    // -o- is tested first, so it wins when -o or -o+ is also given.
    if (line.has("-o-"))
        policy = arc::OverwritePolicy::Never;
    else if (line.has("-o") || line.has("-o+"))
        policy = arc::OverwritePolicy::Always;

    // The archive first: a missing or foreign one leaves no destination behind.
    std::unique_ptr<EngineArchive> archive;
    if (const int32_t r = EngineArchive::Open(engine, paths.archive, &archive); r != ARCHIVER_OK)
        return r;
    arc::PatternOptions options;
    options.fullPath = line.has("-s");
    const arc::NameFilter filter(paths.names, options);
    arc::ExtractionSettings settings;
    settings.destination = paths.folder;
    settings.layout = flatten ? arc::Layout::Flatten : arc::Layout::KeepFolders;
    settings.policy = policy;
    // Tells the Extraction whether a name list was given, since an empty filter lets every entry
    // through.
    settings.listed = !filter.empty();
    arc::Extraction out(command, std::move(settings));
    if (const int32_t r = out.open(); r != ARCHIVER_OK)
        return r;
    // The Extraction is opened only after the archive has opened.
    return RarExtraction(command, *archive, out, filter).run();
}

}  // namespace zb::unrar32
