// Extraction: x with an archive, a destination folder and optional names.

#include "bga32/BgaModule.h"
#include "common/Extraction.h"
#include "common/NamePattern.h"
#include "common/Names.h"

namespace zb::bga32 {
namespace {

// Why a member's data stopped flowing into its file.
struct Stopped {
    // ARCHIVER_ERROR_CANNOT_WRITE when the output file refuses bytes, ARCHIVER_ERROR_USER_CANCEL
    // when the host cancels; thrown from inside the codec's callback so that ExtractMember stops
    // at once.
    int32_t result;
};

mode_t FileMode(uint8_t attributes)
{
    // Only the read-only bit matters here: a read-only member lands as 0444, every other member as
    // 0644.
    return (attributes & bga::kAttrReadOnly) ? 0444 : 0644;
}

}  // namespace

int32_t Extract(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 1, &paths); r != ARCHIVER_OK)
        return r;

    Archive archive;
    if (const int32_t r = OpenArchive(paths.archive, &archive); r != ARCHIVER_OK)
        return r;
    const bool everything = line.has("-a");
    // The names are brought to "/" form first; whether any were given goes into the settings as
    // the third argument.
    const arc::NameFilter filter(arc::SlashEntries(std::move(paths.names)), arc::PatternOptions{false, true});
    arc::Extraction out(command, arc::SettingsFromSwitches(line, paths.folder, !filter.empty()));
    if (const int32_t r = out.open(); r != ARCHIVER_OK)
        return r;

    const bga::Input &input = *archive.input;
    // Progress is counted in byte offsets of the archive file, so a program in front of the
    // members counts as done from the start.
    out.setTotal(input.size());
    bga::MemberWalker walker(input, archive.start);
    while (const std::optional<bga::Member> member = walker.next()) {
        const bga::MemberHeader &h = member->header;
        const std::string name = MemberName(h);
        if (!filter.matches(name))
            continue;
        // A member is counted as found before it may be skipped as hidden or a folder, so a named
        // hidden member still counts as a match.
        out.found();
        if (!out.progress(name, member->offset))
            break;
        if (!everything && (h.attributes & (bga::kAttrHidden | bga::kAttrSystem)) != 0)
            continue;
        const time_t mtime = arc::FromDosDateTime(h.dosDate, h.dosTime);
        // Only with -a does a directory-only header make a folder, empty ones included.
        if (h.isDirectory()) {
            if (everything)
                out.folder(name, 0755, mtime);
            else
                out.admit(name);  // folders come with their files; the name still counts
            continue;
        }
        std::unique_ptr<arc::OutputFile> file = out.createFile(name);
        // A null file means the framework declined the member; only a cancel ends the loop, any
        // other reason moves on to the next member.
        if (!file) {
            if (out.cancelled())
                break;
            continue;  // refused, kept, or not made
        }
        const uint64_t dataStart = member->dataOffset();
        const uint64_t packed = h.compressedSize;
        uint64_t written = 0;
        try {
            bga::ExtractMember(input, *member, [&](std::span<const uint8_t> bytes) {
                if (!file->write(bytes.data(), bytes.size()))
                    throw Stopped{ARCHIVER_ERROR_CANNOT_WRITE};
                written += bytes.size();
                // The share of the member's packed bytes this output stands for.
                const double part = h.originalSize > 0 ? static_cast<double>(std::min<uint64_t>(written, h.originalSize))
                                                               / h.originalSize
                                                         : 0.0;
                const uint64_t at = dataStart + static_cast<uint64_t>(static_cast<double>(packed) * part);
                if (!out.progress(name, at))
                    throw Stopped{ARCHIVER_ERROR_USER_CANCEL};
            });
        } catch (const Stopped &s) {
            if (s.result == ARCHIVER_ERROR_USER_CANCEL)
                break;  // `file` removes the partial file
            out.fail(s.result);
            continue;
        } catch (const bga::BgaError &) {
            out.fail(ARCHIVER_ERROR_FILE_CRC);  // corrupt data: no file at all
            continue;
        }
        // Reached only when ExtractMember returned without throwing, that is once the codec has
        // taken every byte of the member.
        out.commit(*file, FileMode(h.attributes), mtime);
    }
    // A truncated header or truncated data is reported on top of the members' own results; an
    // overlay after the last member, or a plain end of input, is a normal end.
    switch (walker.end()) {
    case bga::WalkEnd::TruncatedHeader: out.fail(ARCHIVER_ERROR_HEADER_BROKEN); break;
    case bga::WalkEnd::TruncatedData: out.fail(ARCHIVER_ERROR_BROKEN_DATA); break;
    case bga::WalkEnd::EndOfInput:
    case bga::WalkEnd::Overlay: break;
    }
    return out.finish();
}

}  // namespace zb::bga32
