// Extraction: -x with an archive, a destination folder and optional names.

#include "common/NamePattern.h"
#include "common/Names.h"
#include "common/OutputResolver.h"
#include "tar32/TarFormat.h"
#include "tar32/TarModule.h"

#include <algorithm>
#include <unistd.h>

namespace zb::tar32 {
namespace {

bool IsFolderArgument(const std::string &s)
{
    return !s.empty() && s.back() == '/';
}

// The first failure of a command is the one it reports.
struct Outcome {
    int32_t result = ARCHIVER_OK;
    void fail(int32_t code)
    {
        if (result == ARCHIVER_OK)
            result = code;  // ARCHIVER_OK itself changes nothing
    }
};

class Extraction {
public:
    Extraction(const arc::Command &command, ArchiveReader &reader, arc::OutputResolver &resolver,
               arc::Host &host, const arc::NameFilter &filter, const std::string &archivePath)
        : command_(command), reader_(reader), resolver_(resolver), host_(host), filter_(filter),
          archivePath_(archivePath), verbose_(command.line->letter('v'))
    {
    }

    int32_t run()
    {
        total_ = static_cast<uint64_t>(reader_.fileSize());
        bool matched = false;
        for (;;) {
            struct archive_entry *entry = nullptr;
            const int r = archive_read_next_header(reader_.get(), &entry);
            if (r == ARCHIVE_EOF) {
                outcome_.fail(reader_.finish());
                break;
            }
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                outcome_.fail(ARCHIVER_ERROR_HEADER_BROKEN);
                break;
            }
            std::string name = reader_.kind().tar ? EntryName(entry) : single().name;
            if (name.empty() || !filter_.matches(name))
                continue;
            matched = true;
            if (!host_.progress(name, reader_.consumed(), total_))
                return cancelled();
            if (verbose_)
                command_.say(name);
            if (!extractEntry(entry, name))
                break;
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
        // Refused entries outrank "not found" (a refused hard link's target is
        // never there), not the failures that stopped the extraction.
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

    const SingleFile &single()
    {
        if (!single_)
            single_ = DescribeSingle(archivePath_, reader_.kind(), reader_.fileTime());
        return *single_;
    }

    // Whether an existing file at target may be replaced; false to leave
    // this entry alone (or when the user cancelled).
    bool mayWrite(const arc::OutputResolver::Target &target)
    {
        if (!resolver_.exists(target))
            return true;
        return host_.overwrite(target.path) == arc::OverwriteDecision::Overwrite;
    }

    // false stops the whole command (the archive cannot be read further).
    bool extractEntry(struct archive_entry *entry, const std::string &name)
    {
        const bool tar = reader_.kind().tar;
        const mode_t type = tar ? archive_entry_filetype(entry) : AE_IFREG;
        const mode_t perm = tar ? archive_entry_perm(entry) : 0644;
        const time_t mtime = tar ? archive_entry_mtime(entry) : single().mtime;

        if (type == AE_IFDIR) {
            const arc::OutputResolver::Target target = resolver_.place(name, true);
            if (target.status == arc::OutputResolver::Status::Ok) {
                const int32_t r = resolver_.makeFolder(target, perm, mtime);
                if (r != ARCHIVER_OK && r != ARCHIVER_ERROR_UNSAFE_PATH)
                    outcome_.fail(r);
            }
            return true;
        }
        const arc::OutputResolver::Target target = resolver_.place(name);
        if (target.status != arc::OutputResolver::Status::Ok)
            return true;  // refused and counted

        const char *hardlink = tar ? archive_entry_hardlink(entry) : nullptr;
        if (type == AE_IFLNK) {
            const char *raw = archive_entry_symlink(entry);
            if (raw == nullptr)
                raw = archive_entry_symlink_utf8(entry);
            const std::string linkTarget = raw == nullptr ? std::string() : arc::DecodeArchiveName(raw, false);
            const bool present = resolver_.exists(target);
            if (present && host_.overwrite(target.path) != arc::OverwriteDecision::Overwrite)
                return true;
            resolver_.addLink(target, linkTarget, mtime, present);
            return true;
        }
        if (hardlink != nullptr && archive_entry_size(entry) <= 0)
            return copyHardLink(target, hardlink, perm, mtime);
        if (type != AE_IFREG)
            return true;  // devices, FIFOs and sockets are not made
        if (!mayWrite(target))
            return true;

        std::unique_ptr<arc::OutputFile> file;
        const int32_t created = resolver_.createFile(target, &file);
        if (created != ARCHIVER_OK) {
            if (created != ARCHIVER_ERROR_UNSAFE_PATH)
                outcome_.fail(created);
            return true;
        }
        int64_t end = 0;
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int r = archive_read_data_block(reader_.get(), &block, &size, &offset);
            if (r == ARCHIVE_EOF)
                break;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                outcome_.fail(ARCHIVER_ERROR_BROKEN_DATA);
                return false;  // the partial file goes with `file`
            }
            if (size > 0 && !file->writeAt(offset, block, size)) {
                outcome_.fail(ARCHIVER_ERROR_CANNOT_WRITE);
                return false;
            }
            end = std::max<int64_t>(end, offset + static_cast<int64_t>(size));
            if (!host_.progress(name, reader_.consumed(), total_))
                return true;  // the caller sees the cancel; `file` is removed
        }
        const int64_t finalSize = tar && archive_entry_size_is_set(entry)
                                    ? std::max<int64_t>(end, archive_entry_size(entry))
                                    : end;
        const int32_t committed = file->commit(perm, mtime, finalSize);
        if (committed != ARCHIVER_OK)
            outcome_.fail(committed);
        return true;
    }

    // A hard link is made as a copy of the file it names, when that was
    // extracted (to this destination) before.
    bool copyHardLink(const arc::OutputResolver::Target &target, const char *linked, mode_t perm, time_t mtime)
    {
        const arc::OutputResolver::Target source = resolver_.place(ListedName(linked, false));
        if (source.status != arc::OutputResolver::Status::Ok)
            return true;
        if (source.path == target.path)
            return true;
        const int in = resolver_.openExtracted(source);
        if (in < 0) {
            outcome_.fail(ARCHIVER_ERROR_NOT_FIND_FILE);
            return true;
        }
        if (!mayWrite(target)) {
            close(in);
            return true;
        }
        std::unique_ptr<arc::OutputFile> file;
        int32_t r = resolver_.createFile(target, &file);
        if (r == ARCHIVER_OK) {
            char buffer[64 * 1024];
            ssize_t n;
            while ((n = read(in, buffer, sizeof buffer)) > 0)
                if (!file->write(buffer, static_cast<size_t>(n))) {
                    n = -1;
                    break;
                }
            r = n < 0 ? ARCHIVER_ERROR_CANNOT_WRITE : file->commit(perm, mtime);
        }
        close(in);
        if (r != ARCHIVER_OK && r != ARCHIVER_ERROR_UNSAFE_PATH)
            outcome_.fail(r);
        return true;
    }

    const arc::Command &command_;
    ArchiveReader &reader_;
    arc::OutputResolver &resolver_;
    arc::Host &host_;
    const arc::NameFilter &filter_;
    const std::string &archivePath_;
    std::optional<SingleFile> single_;
    bool verbose_;
    Outcome outcome_;
    uint64_t total_ = 0;
};

}  // namespace

int32_t Extract(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    const std::vector<std::string> &paths = line.positionals();
    if (paths.empty())
        return ARCHIVER_ERROR_COMMAND;
    const std::string &archivePath = paths[0];
    std::string destination = "./";
    std::vector<std::string> names;
    for (size_t i = 1; i < paths.size(); ++i) {
        if (i == 1 && IsFolderArgument(paths[i]))
            destination = paths[i];
        else
            names.push_back(paths[i]);
    }
    if (const int32_t r = line.readResponseEntries(&names); r != ARCHIVER_OK)
        return r;

    const bool fullPath = line.value("--check-all-path=").value_or("0") == "1";
    const bool flatten = line.value("--use-directory=").value_or("1") == "0";
    const bool dialogs = line.value("--display-dialog=").value_or("1") != "0";

    ArchiveKind kind;
    switch (Identify(archivePath, false, &kind)) {
    case Identified::Missing: return ARCHIVER_ERROR_ARC_FILE_OPEN;
    case Identified::NotOurs: return ARCHIVER_ERROR_NOT_ARC_FILE;
    case Identified::Ours: break;
    }
    int32_t error = ARCHIVER_OK;
    std::unique_ptr<ArchiveReader> reader = ArchiveReader::Open(archivePath, kind, &error);
    if (!reader)
        return error;

    arc::OutputResolver resolver(destination, flatten ? arc::Layout::Flatten : arc::Layout::KeepFolders);
    if (const int32_t r = resolver.open(); r != ARCHIVER_OK)
        return r;
    arc::Host host = command.host(dialogs, arc::OverwritePolicy::Ask);
    arc::PatternOptions options;
    options.fullPath = fullPath;
    const arc::NameFilter filter(names, options);
    Extraction extraction(command, *reader, resolver, host, filter, archivePath);
    return extraction.run();
}

}  // namespace zb::tar32
