// Extraction: -x with an archive, a destination folder and optional names.

#include "common/Extraction.h"
#include "common/NamePattern.h"
#include "common/Names.h"
#include "tar32/TarFormat.h"
#include "tar32/TarModule.h"

#include <algorithm>

namespace zb::tar32 {
namespace {

// Makes one sequential pass over the reader's entries, skipping names the filter rejects and
// handing the rest to Extraction. It holds references to everything it is given, so those must
// outlive run(). A single compressed file appears as one entry of the raw format, named and timed
// through DescribeSingle.
class TarExtraction {
public:
    TarExtraction(const arc::Command &command, ArchiveReader &reader, arc::Extraction &out,
                  const arc::NameFilter &filter, const std::string &archivePath)
        : command_(command), reader_(reader), out_(out), filter_(filter), archivePath_(archivePath),
          verbose_(command.line->letter('v'))
    {
    }

    int32_t run()
    {
        // Progress is measured in compressed bytes consumed, against the size of the archive file.
        out_.setTotal(static_cast<uint64_t>(reader_.fileSize()));
        for (;;) {
            struct archive_entry *entry = nullptr;
            const int r = archive_read_next_header(reader_.get(), &entry);
            if (r == ARCHIVE_EOF) {
                // At the end, finish() reads the rest of the compressed stream, so a bad trailer
                // still reaches out_ through fail().
                out_.fail(reader_.finish());
                break;
            }
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                out_.fail(ARCHIVER_ERROR_HEADER_BROKEN);
                break;
            }
            // A raw entry carries no useful name, so the one derived from the archive's path is
            // used instead.
            const std::string name = reader_.kind().tar ? EntryName(entry) : single().name;
            // A skipped entry's data is never read. The next header call passes over it through
            // the reader's skip callback.
            if (name.empty() || !filter_.matches(name))
                continue;
            out_.found();
            if (!out_.progress(name, reader_.consumed()))
                break;
            if (verbose_)
                command_.say(name);
            if (!extractEntry(entry, name) || out_.cancelled())
                break;
        }
        return out_.finish();
    }

private:
    // Computed on first use and cached, since a single file needs it both for its name and for its
    // time.
    const SingleFile &single()
    {
        if (!single_)
            single_ = DescribeSingle(archivePath_, reader_.kind(), reader_.fileTime());
        return *single_;
    }

    // false stops the whole command (the archive cannot be read further).
    bool extractEntry(struct archive_entry *entry, const std::string &name)
    {
        const bool tar = reader_.kind().tar;
        // A single file is always a regular file with mode 0644.
        const mode_t type = tar ? archive_entry_filetype(entry) : AE_IFREG;
        const mode_t perm = tar ? archive_entry_perm(entry) : 0644;
        const time_t mtime = tar ? archive_entry_mtime(entry) : single().mtime;
        // Placed under the name as stored, so that an absolute one is
        // counted as such.
        const std::string stored = tar ? StoredName(entry) : name;

        if (type == AE_IFDIR) {
            out_.folder(stored, perm, mtime);
            return true;
        }
        const char *hardlink = tar ? archive_entry_hardlink(entry) : nullptr;
        if (type == AE_IFLNK) {
            // The native target is preferred, with UTF-8 as the fallback. A link with neither gets
            // an empty target.
            const char *raw = archive_entry_symlink(entry);
            if (raw == nullptr)
                raw = archive_entry_symlink_utf8(entry);
            // When the claim is refused, no link is made and extraction goes on.
            if (const std::optional<arc::Extraction::Claim> claim = out_.claim(stored))
                out_.link(*claim, raw == nullptr ? std::string() : arc::DecodeArchiveName(raw, false), mtime);
            return true;
        }
        // Only a hard link without data is copied from its target. One that carries data goes on
        // to the checks below.
        if (hardlink != nullptr && archive_entry_size(entry) <= 0) {
            out_.copyHardLink(stored, arc::DecodeArchiveName(hardlink, false), perm, mtime);
            return true;
        }
        if (type != AE_IFREG) {
            out_.admit(stored);  // devices, FIFOs and sockets are not made; their names still count
            return true;
        }
        std::unique_ptr<arc::OutputFile> file = out_.createFile(stored);
        if (!file)
            return true;  // refused, kept, or the user cancelled
        int64_t end = 0;
        for (;;) {
            const void *block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            // Blocks come with offsets, as sparse entries leave holes. Each block is written at
            // its offset, and end tracks the furthest byte written.
            const int r = archive_read_data_block(reader_.get(), &block, &size, &offset);
            if (r == ARCHIVE_EOF)
                break;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                out_.fail(ARCHIVER_ERROR_BROKEN_DATA);
                return false;  // the partial file goes with `file`
            }
            if (size > 0 && !file->writeAt(offset, block, size)) {
                out_.fail(ARCHIVER_ERROR_CANNOT_WRITE);
                return false;
            }
            end = std::max<int64_t>(end, offset + static_cast<int64_t>(size));
            // Returning true leaves the stop to run(), which checks out_.cancelled().
            if (!out_.progress(name, reader_.consumed()))
                return true;  // the caller sees the cancel; `file` is removed
        }
        // The header size wins when it is larger, so a file ending in a hole reaches its full
        // length. For example, with a 1 MiB header size and data ending at 600 KiB, the file is 1
        // MiB.
        const int64_t finalSize = tar && archive_entry_size_is_set(entry)
                                    ? std::max<int64_t>(end, archive_entry_size(entry))
                                    : end;
        out_.commit(*file, perm, mtime, finalSize);
        return true;
    }

    const arc::Command &command_;
    ArchiveReader &reader_;
    arc::Extraction &out_;
    const arc::NameFilter &filter_;
    const std::string &archivePath_;
    std::optional<SingleFile> single_;
    bool verbose_;
};

}  // namespace

// The switches default to matching by last name, keeping folders and showing dialogs:
// --check-all-path=1 matches whole paths, --use-directory=0 flattens and --display-dialog=0 hides
// dialogs. The archive is identified shallowly, and then a fresh reader is opened for the single
// pass.
int32_t Extract(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 0, &paths, {.emptyArchive = true}); r != ARCHIVER_OK)
        return r;

    const bool fullPath = line.value("--check-all-path=").value_or("0") == "1";
    const bool flatten = line.value("--use-directory=").value_or("1") == "0";
    const bool dialogs = line.value("--display-dialog=").value_or("1") != "0";

    ArchiveKind kind;
    switch (Identify(paths.archive, false, &kind)) {
    case Identified::Missing: return ARCHIVER_ERROR_ARC_FILE_OPEN;
    case Identified::NotOurs: return ARCHIVER_ERROR_NOT_ARC_FILE;
    case Identified::Ours: break;
    }
    int32_t error = ARCHIVER_OK;
    std::unique_ptr<ArchiveReader> reader = ArchiveReader::Open(paths.archive, kind, &error);
    if (!reader)
        return error;

    arc::PatternOptions options;
    options.fullPath = fullPath;
    const arc::NameFilter filter(paths.names, options);
    arc::ExtractionSettings settings;
    settings.destination = paths.folder;
    settings.layout = flatten ? arc::Layout::Flatten : arc::Layout::KeepFolders;
    settings.dialogs = dialogs;
    // A non-empty filter means that names were listed on the command line.
    settings.listed = !filter.empty();
    arc::Extraction out(command, std::move(settings));
    if (const int32_t r = out.open(); r != ARCHIVER_OK)
        return r;
    return TarExtraction(command, *reader, out, filter, paths.archive).run();
}

}  // namespace zb::tar32
