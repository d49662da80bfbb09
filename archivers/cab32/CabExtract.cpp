// Extraction: -x with a cabinet, a destination folder and optional names.

#include "cab32/CabModule.h"
#include "cab32/CabSet.h"
#include "common/Extraction.h"
#include "common/NamePattern.h"
#include "common/Names.h"

namespace zb::cab32 {
namespace {

// Read-only gives 0444 and anything else 0644; the exec attribute adds 0111 to every class, so
// read-only plus exec gives 0555. Hidden, system and archive bits leave the mode alone.
mode_t FileMode(int attributes)
{
    mode_t mode = (attributes & MSCAB_ATTRIB_RDONLY) ? 0444 : 0644;
    if (attributes & MSCAB_ATTRIB_EXEC)
        mode |= 0111;
    return mode;
}

}  // namespace

int32_t Extract(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 0, &paths); r != ARCHIVER_OK)
        return r;

    int32_t error = ARCHIVER_OK;
    std::unique_ptr<CabSet> set = CabSet::Open(paths.archive, true, &error);
    if (!set)
        return error;

    // The given names pass through SlashEntries before the filter is built. Whether the filter is
    // empty is also handed to the extraction settings.
    const arc::NameFilter filter(arc::SlashEntries(std::move(paths.names)), arc::PatternOptions{false, true});
    arc::Extraction out(command, arc::SettingsFromSwitches(line, paths.folder, !filter.empty()));
    if (const int32_t r = out.open(); r != ARCHIVER_OK)
        return r;

    // The files to extract, with the bytes of all of them for the progress.
    std::vector<std::pair<mscabd_file *, std::string>> chosen;
    uint64_t total = 0;
    // A first pass over the set's linked file list counts each match with found() and sums the
    // lengths. This way setTotal knows every byte before any file is written.
    for (mscabd_file *f = set->files(); f != nullptr; f = f->next) {
        std::string name = EntryName(f->filename, f->attribs);
        if (!filter.matches(name))
            continue;
        out.found();
        total += f->length;
        chosen.emplace_back(f, std::move(name));
    }
    out.setTotal(total);

    uint64_t done = 0;
    for (const auto &[entry, name] : chosen) {
        if (!out.progress(name, done))
            break;
        // done moves on even when a file is skipped, so later progress stays aligned. For files of
        // 10 and 20 bytes, the second reports from 10 up to 30.
        const uint64_t start = done;
        done += entry->length;
        std::unique_ptr<arc::OutputFile> file = out.createFile(name);
        if (!file) {
            if (out.cancelled())
                break;
            continue;  // refused, kept, or not made
        }
        uint64_t written = 0;
        // The callback's result stops the extraction: a failed write gives CANNOT_WRITE, and a
        // refused progress gives USER_CANCEL.
        const int32_t r = set->extract(entry, [&](const void *data, size_t size) -> int32_t {
            if (!file->write(data, size))
                return ARCHIVER_ERROR_CANNOT_WRITE;
            written += size;
            return out.progress(name, start + written) ? ARCHIVER_OK : ARCHIVER_ERROR_USER_CANCEL;
        });
        if (r == ARCHIVER_ERROR_USER_CANCEL || out.cancelled())
            break;  // the partial file goes with `file`
        if (r != ARCHIVER_OK) {
            out.fail(r);
            continue;  // the partial file goes; the other files may be whole
        }
        const time_t mtime =
            EntryTime(entry->date_y, entry->date_m, entry->date_d, entry->time_h, entry->time_m, entry->time_s);
        out.commit(*file, FileMode(entry->attribs), mtime);
    }
    return out.finish();
}

}  // namespace zb::cab32
