// Extraction: x (with folders) and e (without), an archive, a destination
// folder and optional names, through the framework's Extraction.

#include "common/Extraction.h"
#include "common/NamePattern.h"
#include "common/Names.h"
#include "lzh/Crc16.h"
#include "lzh/Decoder.h"
#include "unlha32/UnlhaModule.h"

#include <sys/stat.h>

namespace zb::unlha32 {
namespace {

// Size of each decode piece. Every piece is checksummed and written, and then a progress report
// follows, so this size also sets how often progress is reported.
constexpr size_t kDecodePiece = 256 * 1024;

// A stored Unix mode is used only when it has some of its 0777 bits set. A mode holding only type
// bits falls back to the MS-DOS read-only attribute: 0444 when it is set, 0644 otherwise.
mode_t FileMode(const lzh::Header &h)
{
    if (h.unixMode && (*h.unixMode & 0777) != 0)
        return *h.unixMode & 0777;
    return (h.attribute & arc::kDosReadOnly) ? 0444 : 0644;
}

// Without usable Unix permission bits, a folder gets 0755 whatever its MS-DOS attributes say.
mode_t FolderMode(const lzh::Header &h)
{
    if (h.unixMode && (*h.unixMode & 0777) != 0)
        return *h.unixMode & 0777;
    return 0755;
}

class MemberExtractor {
public:
    MemberExtractor(const Archive &archive, arc::Extraction &out, bool everything)
        : archive_(archive), out_(out), everything_(everything), buffer_(kDecodePiece)
    {
    }

    // Hidden and system members are skipped unless -a1 was given. Folders and links go straight to
    // the Extraction. A file is decoded piece by piece and committed only after its size and
    // CRC-16 check out.
    void extract(const Member &m)
    {
        const lzh::Header &h = m.header;
        if (!everything_ && (h.attribute & (arc::kDosHidden | arc::kDosSystem)) != 0)
            return;
        const time_t mtime = MemberTime(h);
        if (m.folder) {
            out_.folder(m.name, FolderMode(h), mtime);
            return;
        }
        if (m.link) {
            // The link is made only when the Extraction grants a claim on the name. Without a
            // claim, nothing is made for the member.
            if (const std::optional<arc::Extraction::Claim> claim = out_.claim(m.name))
                out_.link(*claim, m.linkTarget, mtime);
            return;
        }
        MemberSource source(archive_.file(), h);
        std::unique_ptr<lzh::Decoder> decoder = lzh::CreateDecoder(h.method, source, h.originalSize, h.compressedSize);
        // No decoder exists for this method, and the output file has not been created yet.
        if (!decoder) {
            out_.fail(ARCHIVER_ERROR_METHOD);  // nothing is written for it
            return;
        }
        std::unique_ptr<arc::OutputFile> file = out_.createFile(m.name);
        if (!file)
            return;  // refused, kept, not made, or the user cancelled
        lzh::Crc16 crc;
        uint64_t produced = 0;
        lzh::DecodeStatus status;
        // The piece that comes with Done or an error status is still checksummed and written
        // before the status is judged. Progress is the header offset plus the compressed bytes
        // read: a member at offset 1000 that has consumed 4096 bytes reports 5096.
        do {
            size_t n = 0;
            status = decoder->decode(buffer_.data(), buffer_.size(), &n);
            crc.update(buffer_.data(), n);
            produced += n;
            if (n > 0 && !file->write(buffer_.data(), n)) {
                out_.fail(ARCHIVER_ERROR_CANNOT_WRITE);
                return;  // the partial file goes with `file`
            }
            if (!out_.progress(m.name, m.begin() + source.consumed()))
                return;
        } while (status == lzh::DecodeStatus::Ok);
        if (status == lzh::DecodeStatus::Truncated) {
            out_.fail(ARCHIVER_ERROR_BROKEN_DATA);
            return;
        }
        // All three checks must hold. The CRC is compared only when the header carries one.
        if (status != lzh::DecodeStatus::Done || produced != h.originalSize
            || (h.hasDataCrc && crc.value() != h.dataCrc)) {
            out_.fail(ARCHIVER_ERROR_FILE_CRC);  // damaged: no file at all
            return;
        }
        out_.commit(*file, FileMode(h), mtime);
    }

private:
    const Archive &archive_;
    arc::Extraction &out_;
    bool everything_;
    std::vector<uint8_t> buffer_;
};

}  // namespace

int32_t Extract(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 1, &paths); r != ARCHIVER_OK)
        return r;
    Archive archive;
    if (const int32_t r = archive.open(paths.archive); r != ARCHIVER_OK)
        return r;

    arc::PatternOptions options;
    options.brackets = false;  // "[" is an ordinary character in LZH names
    options.fullPath = line.has("-p1");
    const arc::NameFilter filter(arc::SlashEntries(std::move(paths.names)), options);
    arc::ExtractionSettings settings;
    settings.destination = paths.folder;
    // The first positional is the verb: "e" flattens and "x" keeps folders.
    settings.layout = line.positionals()[0] == "e" ? arc::Layout::Flatten : arc::Layout::KeepFolders;
    settings.dialogs = !line.has("-n1");
    // -jn1 is tested first, so it wins when both switches are given.
    settings.policy = line.has("-jn1")    ? arc::OverwritePolicy::Never
                    : line.has("-jyo1") ? arc::OverwritePolicy::Always
                                        : arc::OverwritePolicy::Ask;
    settings.listed = !filter.empty();
    // -n1: unattended, no host calls at all (no progress either).
    const arc::HostCallbacks none;
    // Under -n1 the Extraction sees a copy of the command whose callbacks are empty.
    arc::Command unattended = command;
    if (line.has("-n1"))
        unattended.callbacks = &none;
    arc::Extraction out(unattended, std::move(settings));
    if (const int32_t r = out.open(); r != ARCHIVER_OK)
        return r;
    // The total is the file size, in the same units as the offsets reported as progress.
    out.setTotal(archive.file().size());

    MemberExtractor extractor(archive, out, line.has("-a1"));
    MemberWalker walker(archive);
    while (std::optional<Member> member = walker.next()) {
        if (!filter.matches(member->name))
            continue;
        out.found();
        if (!out.progress(member->name, member->begin()))
            break;
        extractor.extract(*member);
        if (out.cancelled())
            break;
    }
    // Members before a broken header have already been extracted. If the loop broke early, the
    // walker is still at its default EndOfFile, which adds no error.
    out.fail(walker.error());
    return out.finish();
}

}  // namespace zb::unlha32
