// Commands that write an archive: a (create or add), d (delete), n (rename),
// s (a self-extracting program) and j (the archive out of one). Each writes
// a new archive beside the old one and renames it into place when complete;
// the members it does not change are copied byte for byte. Each holds the
// archive's lock from before it reads the archive until the new one is in
// place, so that a second command on the same archive starts from this one's.

#include "bga32/BgaModule.h"
#include "common/ArchiveLock.h"
#include "common/MemberEditor.h"
#include "common/Companion.h"
#include "common/Listing.h"
#include "common/NamePattern.h"
#include "common/Names.h"
#include "common/OutputResolver.h"
#include "common/Paths.h"
#include "common/SourceFiles.h"

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::bga32 {
namespace {

// The output the codec writes members into: the new archive. A failed write
// stops the command with its result.
class RewriteOutput final : public bga::Output {
public:
    explicit RewriteOutput(arc::ArchiveRewrite &out) : out_(out) {}

    std::uint64_t position() const override { return out_.position(); }

    void write(std::span<const std::uint8_t> bytes) override
    {
        if (!out_.write(bytes))
            arc::StopWith(out_);
    }

    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override
    {
        if (!out_.patch(offset, bytes))
            arc::StopWith(out_);
    }

    void truncate(std::uint64_t size) override
    {
        if (!out_.rewind(size))
            arc::StopWith(out_);
    }

private:
    arc::ArchiveRewrite &out_;
};

// Runs a writer of the codec: what it refuses stops the command.
template <typename F>
void Codec(F &&body)
{
    try {
        body();
    } catch (const bga::BgaError &) {
        throw arc::Stopped{ARCHIVER_ERROR_CANNOT_WRITE};
    }
}

// The archive a command changes, with its members, and where its parts lie
// for the editor.
struct Existing {
    Archive archive;
    bga::ScanResult scan;
    arc::EditedArchive edited;
};

int32_t ReadExisting(const std::string &path, Existing *existing)
{
    if (const int32_t r = OpenArchive(path, &existing->archive); r != ARCHIVER_OK)
        return r;
    if (const int32_t r = ReadMembers(existing->archive, &existing->scan); r != ARCHIVER_OK)
        return r;
    const bga::FileInput &input = *existing->archive.input;
    arc::EditedArchive &edited = existing->edited;
    edited.fd = input.fd();
    edited.start = existing->archive.start;
    edited.size = input.size();
    // Bytes after the members (an overlay) are kept.
    edited.tail = existing->scan.end == bga::WalkEnd::Overlay ? existing->scan.endOffset : input.size();
    edited.members.reserve(existing->scan.members.size());
    for (const bga::Member &m : existing->scan.members)
        edited.members.push_back(
            {MemberName(m.header), MemberKey(m.header), m.header.isDirectory(), m.offset, m.end()});
    return ARCHIVER_OK;
}

// A file or folder to write as a member.
struct Planned {
    const arc::SourceItem *item = nullptr;
    std::string stored;  // CP932, "\" between folders
    uint16_t dosDate = 0;
    uint16_t dosTime = 0;
    uint8_t attributes = 0;
};

class MemberWriter {
public:
    MemberWriter(arc::ArchiveRewrite &out, bga::Method method, int level, arc::Host &host, uint64_t total)
        : out_(out), method_(method), level_(level), host_(host), total_(total)
    {
    }

    // Throws Stopped (cancel, unreadable file, a failed write).
    void write(const Planned &p)
    {
        const std::string &name = p.item->name;
        if (!host_.progress(name, done_, total_))
            throw arc::Stopped{ARCHIVER_ERROR_USER_CANCEL};
        if (p.item->folder) {
            Codec([&] {
                bga::WriteDirectory(out_, method_, p.stored, p.dosDate, p.dosTime,
                                    static_cast<uint8_t>(p.attributes | bga::kAttrDirectory));
            });
            return;
        }
        // Read at the size it had when it was taken: one that changes fails.
        const auto file = std::make_shared<arc::SourceReader>(*p.item, &host_);
        if (file->open() != ARCHIVER_OK)
            throw arc::Stopped{ARCHIVER_ERROR_CANNOT_READ};
        // Counts the bytes for the progress (again from the start when the
        // member is written once more as stored) and tells read errors of the
        // file from write errors of the archive.
        const uint64_t start = done_;
        bga::Source source;
        source.read = [&, file](std::span<uint8_t> buffer) {
            size_t n = 0;
            while (n < buffer.size()) {
                const ssize_t got = file->read(buffer.data() + n, buffer.size() - n);
                if (got < 0)
                    throw arc::Stopped{file->failure()};
                if (got == 0)
                    break;
                n += static_cast<size_t>(got);
            }
            done_ += n;
            if (!host_.progress(name, done_, total_))
                throw arc::Stopped{ARCHIVER_ERROR_USER_CANCEL};
            return n;
        };
        source.rewind = [&, file] {
            done_ = start;
            return file->rewind();
        };
        const std::pair<std::string, std::string> split = bga::SplitPath(p.stored);
        bga::NewMember member;
        member.method = method_;
        member.level = level_;
        member.dirName = split.first;
        member.fileName = split.second;
        member.dosDate = p.dosDate;
        member.dosTime = p.dosTime;
        member.attributes = p.attributes;
        Codec([&] { bga::WriteMember(out_, member, source); });
    }

private:
    RewriteOutput out_;
    bga::Method method_;
    int level_;
    arc::Host &host_;
    uint64_t total_;
    uint64_t done_ = 0;
};

uint32_t MemberDos(const bga::MemberHeader &h)
{
    return static_cast<uint32_t>(h.dosDate) << 16 | h.dosTime;
}

}  // namespace

int32_t Add(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 1, &paths, {.archiveIsFile = true}); r != ARCHIVER_OK)
        return r;
    const std::string &archivePath = paths.archive;
    const bga::Method method = line.has("-m2") ? bga::Method::Bzip2 : bga::Method::Gzip;
    int level = 9;
    if (const std::optional<std::string> l = line.value("-l"); l && l->size() == 1 && (*l)[0] >= '0' && (*l)[0] <= '9')
        level = std::max(1, (*l)[0] - '0');
    const bool onlyNewer = line.has("-n");
    arc::ArchiveLock lock(archivePath);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;

    // The archive being added to: any BGA archive of the same method.
    Existing existing;
    struct stat st {};
    const bool hasArchive = arc::AddsToArchive(archivePath, &st);
    if (hasArchive) {
        if (const int32_t r = ReadExisting(archivePath, &existing); r != ARCHIVER_OK)
            return r;
        for (const bga::Member &m : existing.scan.members)
            if (m.header.method != method)
                return ARCHIVER_ERROR_NOT_SUPPORT;  // one archive, one method
    }

    arc::SourceOptions options;
    options.recurse = line.has("-r");
    options.hidden = line.has("-a");
    options.folders = options.hidden;
    arc::SourceCollector collector(paths.folder, options);
    if (hasArchive)
        collector.exclude(st.st_dev, st.st_ino);
    if (lock.held())
        collector.exclude(lock.device(), lock.inode());
    if (const int32_t r = collector.addAll(paths.names); r != ARCHIVER_OK)
        return r;

    std::vector<Planned> planned;
    for (const arc::SourceItem &item : collector.items()) {
        Planned p;
        p.item = &item;
        if (!arc::StoredCp932Name(item.name, &p.stored) || p.stored.size() > 0xFFFF
            || (!item.folder && static_cast<uint64_t>(item.st.st_size) > 0xFFFFFFFFull))
            return ARCHIVER_ERROR_NOT_SUPPORT;
        const uint32_t dos = arc::DosDateTime(item.st.st_mtime);
        p.dosDate = static_cast<uint16_t>(dos >> 16);
        p.dosTime = static_cast<uint16_t>(dos);
        p.attributes = bga::kAttrArchive;
        if ((item.st.st_mode & S_IWUSR) == 0)
            p.attributes |= bga::kAttrReadOnly;
        const size_t slash = item.name.rfind('/');
        if (item.name[slash == std::string::npos ? 0 : slash + 1] == '.')
            p.attributes |= bga::kAttrHidden;
        planned.push_back(std::move(p));
    }

    const arc::EditedArchive *old = hasArchive ? &existing.edited : nullptr;
    const arc::Additions plan = arc::PlanAdditions(old, collector.items(), [&](const arc::SourceItem &item, size_t m) {
        return !onlyNewer || arc::DosDateTime(item.st.st_mtime) > MemberDos(existing.scan.members[m].header);
    });

    arc::ArchiveRewrite rewrite(archivePath);
    if (const int32_t r = rewrite.open(); r != ARCHIVER_OK)
        return r;
    arc::Host host = command.host(true, arc::OverwritePolicy::Never);
    collector.warnSkipped(host);
    MemberWriter writer(rewrite, method, level, host, plan.total);
    arc::MemberEditor editor(old);
    editor.add(plan, [&](size_t item) { writer.write(planned[item]); });
    // The old archive stays as it was when anything fails.
    return editor.write(rewrite, [&](arc::ArchiveRewrite &) {
        if (!host.progress("", plan.total, plan.total))
            throw arc::Stopped{ARCHIVER_ERROR_USER_CANCEL};
    });
}

int32_t Delete(const arc::Command &command)
{
    Existing existing;
    const auto read = [&](const std::string &path, const arc::EditedArchive **old) {
        *old = &existing.edited;
        return ReadExisting(path, &existing);
    };
    return arc::DeleteCommand(*command.line, arc::PatternOptions{false, true}, read, {});
}

int32_t Rename(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    const std::vector<std::string> &paths = line.positionals();
    const std::optional<std::string> newName = line.value("-f");
    if (paths.size() < 3 || paths[1].empty() || !newName)
        return ARCHIVER_ERROR_COMMAND;
    const std::string &archivePath = paths[1];
    const std::string oldKey = arc::ComparableName(paths[2]);
    const std::string newKey = arc::ComparableName(*newName);
    if (oldKey.empty() || newKey.empty())
        return ARCHIVER_ERROR_COMMAND;
    if (arc::UnfitNewName(newKey))
        return ARCHIVER_ERROR_UNSAFE_PATH;
    arc::ArchiveLock lock(archivePath);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;
    Existing existing;
    if (const int32_t r = ReadExisting(archivePath, &existing); r != ARCHIVER_OK)
        return r;
    const auto renamed = [&](size_t index) -> arc::MemberEditor::Writer {
        std::string stored;
        if (!arc::StoredCp932Name(newKey, &stored) || stored.size() > 0xFFFF)
            return {};
        const bga::Member &member = existing.scan.members[index];
        const std::pair<std::string, std::string> split =
            member.header.isDirectory() ? std::make_pair(stored + "\\", std::string()) : bga::SplitPath(stored);
        return [&member, &input = *existing.archive.input, split](arc::ArchiveRewrite &out) {
            RewriteOutput output(out);
            Codec([&] { bga::CopyMemberRenamed(input, member, split.first, split.second, output); });
        };
    };
    return arc::RenameMember(archivePath, existing.edited, oldKey, newKey, renamed, {});
}

namespace {

// The archive at `source` and its members, of which there must be one at
// least: what the conversions copy.
int32_t ReadConvertible(const std::string &source, Archive *archive, bga::ScanResult *scan)
{
    if (const int32_t r = OpenArchive(source, archive); r != ARCHIVER_OK)
        return r;
    if (const int32_t r = ReadMembers(*archive, scan); r != ARCHIVER_OK)
        return r;
    return scan->members.empty() ? ARCHIVER_ERROR_NOT_ARC_FILE : ARCHIVER_OK;
}

// The members of a converted archive, behind stub (a self-extracting
// archive) or alone, as target; with a host, telling it how far the copy is
// (a cancel stops it).
int32_t CopyMembers(const Archive &archive, const bga::ScanResult &scan, const std::vector<uint8_t> &stub,
                    const std::string &target, arc::Host *host)
{
    arc::ArchiveLock lock(target);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;
    arc::ArchiveRewrite rewrite(target);
    if (const int32_t r = rewrite.open(); r != ARCHIVER_OK)
        return r;
    const uint64_t size = scan.endOffset - archive.start;
    const std::string name = arc::NameOf(target);
    const auto progress = [&](uint64_t done) { return host == nullptr || host->progress(name, done, size); };
    if (!rewrite.write(stub) || !rewrite.copy(archive.input->fd(), archive.start, scan.endOffset, progress))
        return rewrite.failure();
    if (host != nullptr && !host->progress("", size, size))
        return ARCHIVER_ERROR_USER_CANCEL;
    return rewrite.commit();
}

}  // namespace

int32_t FromSelfExtracting(const arc::Command &command)
{
    const std::vector<std::string> &paths = command.line->positionals();
    if (paths.size() < 2 || paths[1].empty())
        return ARCHIVER_ERROR_COMMAND;
    const std::string &source = paths[1];
    std::string folder = paths.size() > 2 && !paths[2].empty() && paths[2].back() == '/' ? paths[2]
                                                                                          : arc::FolderOf(source) + "/";
    Archive archive;
    bga::ScanResult scan;
    if (const int32_t r = ReadConvertible(source, &archive, &scan); r != ARCHIVER_OK)
        return r;
    if (archive.start == 0)
        return ARCHIVER_ERROR_NOT_SUPPORT;  // no program in front: nothing to convert
    std::string name = arc::StemOf(source);
    name += scan.members.front().header.method == bga::Method::Gzip ? ".gza" : ".bza";
    return CopyMembers(archive, scan, {}, folder + name, nullptr);
}

int32_t ToSelfExtracting(const arc::Command &command)
{
    const std::vector<std::string> &paths = command.line->positionals();
    if (paths.size() < 2 || paths[1].empty())
        return ARCHIVER_ERROR_COMMAND;
    const std::string &source = paths[1];
    std::string folder = paths.size() > 2 && !paths[2].empty() ? paths[2] : arc::FolderOf(source);
    if (folder.back() != '/')
        folder += '/';
    std::string name = arc::StemOf(source);
    name += ".exe";

    std::vector<uint8_t> stub;
    if (!arc::ReadSfxStub(&stub))
        return ARCHIVER_ERROR_NOT_SUPPORT;  // no stub installed
    Archive archive;
    bga::ScanResult scan;
    if (const int32_t r = ReadConvertible(source, &archive, &scan); r != ARCHIVER_OK)
        return r;
    arc::Host host = command.host(true, arc::OverwritePolicy::Never);
    return CopyMembers(archive, scan, stub, folder + name, &host);
}

}  // namespace zb::bga32
