// Extraction: -x with a cabinet, a destination folder and optional names.

#include "cab32/CabModule.h"
#include "cab32/CabSet.h"
#include "cab32/SourceFiles.h"
#include "common/NamePattern.h"
#include "common/OutputResolver.h"

namespace zb::cab32 {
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

    int32_t error = ARCHIVER_OK;
    std::unique_ptr<CabSet> set = CabSet::Open(archivePath, true, &error);
    if (!set)
        return error;

    const arc::OverwritePolicy policy = line.has("-n")   ? arc::OverwritePolicy::Never
                                        : line.has("-o") ? arc::OverwritePolicy::Always
                                                         : arc::OverwritePolicy::Ask;
    arc::Host host = command.host(!line.has("-i"), policy);
    arc::OutputResolver resolver(destination, line.has("-j") ? arc::Layout::Flatten : arc::Layout::KeepFolders);
    if (const int32_t r = resolver.open(); r != ARCHIVER_OK)
        return r;
    const arc::NameFilter filter(sources::SlashEntries(std::move(names)), arc::PatternOptions{false, true});

    // The files to extract, with the bytes of all of them for the progress.
    std::vector<std::pair<mscabd_file *, std::string>> chosen;
    uint64_t total = 0;
    for (mscabd_file *f = set->files(); f != nullptr; f = f->next) {
        std::string name = EntryName(f->filename, f->attribs);
        if (!filter.matches(name))
            continue;
        total += f->length;
        chosen.emplace_back(f, std::move(name));
    }

    Outcome outcome;
    int refused = 0;
    uint64_t done = 0;
    for (const auto &[file, name] : chosen) {
        if (!host.progress(name, done, total)) {
            resolver.finish();
            return ARCHIVER_ERROR_USER_CANCEL;
        }
        const uint64_t start = done;
        done += file->length;
        if (sources::UnsafeStoredName(name)) {
            ++refused;
            continue;
        }
        const arc::OutputResolver::Target target = resolver.place(name);
        if (target.status != arc::OutputResolver::Status::Ok)
            continue;  // refused and counted
        if (resolver.exists(target)) {
            const arc::OverwriteDecision decision = host.overwrite(target.path);
            if (decision == arc::OverwriteDecision::Cancel) {
                resolver.finish();
                return ARCHIVER_ERROR_USER_CANCEL;
            }
            if (decision == arc::OverwriteDecision::Skip)
                continue;
        }
        std::unique_ptr<arc::OutputFile> out;
        const int32_t created = resolver.createFile(target, &out);
        if (created != ARCHIVER_OK) {
            if (created != ARCHIVER_ERROR_UNSAFE_PATH)
                outcome.fail(created);
            continue;
        }
        uint64_t written = 0;
        const int32_t r = set->extract(file, [&](const void *data, size_t size) -> int32_t {
            if (!out->write(data, size))
                return ARCHIVER_ERROR_CANNOT_WRITE;
            written += size;
            return host.progress(name, start + written, total) ? ARCHIVER_OK : ARCHIVER_ERROR_USER_CANCEL;
        });
        if (r == ARCHIVER_ERROR_USER_CANCEL || host.cancelled()) {
            out.reset();  // the partial file goes
            resolver.finish();
            return ARCHIVER_ERROR_USER_CANCEL;
        }
        if (r != ARCHIVER_OK) {
            outcome.fail(r);
            continue;  // `out` removes the partial file; the other files may be whole
        }
        const time_t mtime =
            EntryTime(file->date_y, file->date_m, file->date_d, file->time_h, file->time_m, file->time_s);
        outcome.fail(out->commit(FileMode(file->attribs), mtime));
    }
    if (outcome.result == ARCHIVER_OK && !host.progress("", total, total)) {
        resolver.finish();
        return ARCHIVER_ERROR_USER_CANCEL;
    }
    const int32_t finished = resolver.finish();
    if (chosen.empty() && !filter.empty())
        outcome.fail(ARCHIVER_ERROR_NOT_FIND_FILE);
    if (finished != ARCHIVER_OK && finished != ARCHIVER_ERROR_UNSAFE_PATH)
        outcome.fail(finished);
    if ((refused > 0 || resolver.refused() > 0) && outcome.result == ARCHIVER_OK)
        outcome.result = ARCHIVER_ERROR_UNSAFE_PATH;
    return outcome.result;
}

}  // namespace zb::cab32
