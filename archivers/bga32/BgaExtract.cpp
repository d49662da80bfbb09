// Extraction: x with an archive, a destination folder and optional names.

#include "bga32/BgaModule.h"
#include "cab32/SourceFiles.h"
#include "common/NamePattern.h"
#include "common/OutputResolver.h"

namespace zb::bga32 {
namespace {

// Why a member's data stopped flowing into its file.
struct Stopped {
    int32_t result;
};

struct Outcome {
    int32_t result = ARCHIVER_OK;
    void fail(int32_t code)
    {
        if (result == ARCHIVER_OK)
            result = code;
    }
};

mode_t FileMode(uint8_t attributes)
{
    return (attributes & bga::kAttrReadOnly) ? 0444 : 0644;
}

}  // namespace

int32_t Extract(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    const std::vector<std::string> &paths = line.positionals();
    if (paths.size() < 2 || paths[1].empty())
        return ARCHIVER_ERROR_COMMAND;
    const std::string &archivePath = paths[1];
    std::string destination = "./";
    std::vector<std::string> names;
    for (size_t i = 2; i < paths.size(); ++i) {
        if (i == 2 && !paths[i].empty() && paths[i].back() == '/')
            destination = paths[i];
        else
            names.push_back(paths[i]);
    }
    if (const int32_t r = line.readResponseEntries(&names); r != ARCHIVER_OK)
        return r;

    Archive archive;
    if (const int32_t r = OpenArchive(archivePath, &archive); r != ARCHIVER_OK)
        return r;
    const bool everything = line.has("-a");
    const arc::OverwritePolicy policy = line.has("-n")   ? arc::OverwritePolicy::Never
                                        : line.has("-o") ? arc::OverwritePolicy::Always
                                                         : arc::OverwritePolicy::Ask;
    arc::Host host = command.host(!line.has("-i"), policy);
    arc::OutputResolver resolver(destination, line.has("-j") ? arc::Layout::Flatten : arc::Layout::KeepFolders);
    if (const int32_t r = resolver.open(); r != ARCHIVER_OK)
        return r;
    const arc::NameFilter filter(sources::SlashEntries(std::move(names)), arc::PatternOptions{false, true});

    const bga::Input &input = *archive.input;
    const uint64_t total = input.size();
    Outcome outcome;
    bool matched = false;
    int refused = 0;
    bga::MemberWalker walker(input, archive.start);
    auto cancelled = [&] {
        resolver.finish();
        return ARCHIVER_ERROR_USER_CANCEL;
    };
    while (const std::optional<bga::Member> member = walker.next()) {
        const bga::MemberHeader &h = member->header;
        const std::string name = MemberName(h);
        if (!filter.matches(name))
            continue;
        matched = true;
        if (!host.progress(name, member->offset, total))
            return cancelled();
        if (!everything && (h.attributes & (bga::kAttrHidden | bga::kAttrSystem)) != 0)
            continue;
        if (sources::UnsafeStoredName(name)) {
            ++refused;
            continue;
        }
        const time_t mtime = sources::FromDos(h.dosDate, h.dosTime);
        if (h.isDirectory()) {
            if (!everything)
                continue;  // folders come with their files
            const arc::OutputResolver::Target target = resolver.place(name, true);
            if (target.status == arc::OutputResolver::Status::Ok) {
                const int32_t r = resolver.makeFolder(target, 0755, mtime);
                if (r != ARCHIVER_OK && r != ARCHIVER_ERROR_UNSAFE_PATH)
                    outcome.fail(r);
            }
            continue;
        }
        const arc::OutputResolver::Target target = resolver.place(name);
        if (target.status != arc::OutputResolver::Status::Ok)
            continue;  // refused and counted
        if (resolver.exists(target)) {
            const arc::OverwriteDecision decision = host.overwrite(target.path);
            if (decision == arc::OverwriteDecision::Cancel)
                return cancelled();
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
        const uint64_t dataStart = member->dataOffset();
        const uint64_t packed = h.compressedSize;
        uint64_t written = 0;
        try {
            bga::ExtractMember(input, *member, [&](std::span<const uint8_t> bytes) {
                if (!out->write(bytes.data(), bytes.size()))
                    throw Stopped{ARCHIVER_ERROR_CANNOT_WRITE};
                written += bytes.size();
                // The share of the member's packed bytes this output stands for.
                const double part = h.originalSize > 0 ? static_cast<double>(std::min<uint64_t>(written, h.originalSize))
                                                               / h.originalSize
                                                         : 0.0;
                const uint64_t at = dataStart + static_cast<uint64_t>(static_cast<double>(packed) * part);
                if (!host.progress(name, at, total))
                    throw Stopped{ARCHIVER_ERROR_USER_CANCEL};
            });
        } catch (const Stopped &s) {
            if (s.result == ARCHIVER_ERROR_USER_CANCEL)
                return cancelled();  // `out` removes the partial file
            outcome.fail(s.result);
            continue;
        } catch (const bga::BgaError &) {
            outcome.fail(ARCHIVER_ERROR_FILE_CRC);  // corrupt data: no file at all
            continue;
        }
        outcome.fail(out->commit(FileMode(h.attributes), mtime));
    }
    switch (walker.end()) {
    case bga::WalkEnd::TruncatedHeader: outcome.fail(ARCHIVER_ERROR_HEADER_BROKEN); break;
    case bga::WalkEnd::TruncatedData: outcome.fail(ARCHIVER_ERROR_BROKEN_DATA); break;
    case bga::WalkEnd::EndOfInput:
    case bga::WalkEnd::Overlay: break;
    }
    if (outcome.result == ARCHIVER_OK && !host.progress("", total, total))
        return cancelled();
    const int32_t finished = resolver.finish();
    if (!matched && !filter.empty())
        outcome.fail(ARCHIVER_ERROR_NOT_FIND_FILE);
    if (finished != ARCHIVER_OK && finished != ARCHIVER_ERROR_UNSAFE_PATH)
        outcome.fail(finished);
    if ((refused > 0 || resolver.refused() > 0) && outcome.result == ARCHIVER_OK)
        outcome.result = ARCHIVER_ERROR_UNSAFE_PATH;
    return outcome.result;
}

}  // namespace zb::bga32
