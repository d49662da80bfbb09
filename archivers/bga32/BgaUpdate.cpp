// Commands that write an archive: a (create or add), d (delete), n (rename),
// s (a self-extracting program) and j (the archive out of one). Each writes
// a new archive beside the old one and renames it into place when complete;
// the members it does not change are copied byte for byte. Each holds the
// archive's lock from before it reads the archive until the new one is in
// place, so that a second command on the same archive starts from this one's.

#include "bga32/BgaModule.h"
#include "common/ArchiveLock.h"
#include "common/ArchiveRewrite.h"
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
#include <unordered_map>

namespace zb::bga32 {
namespace {

// Stops writing a member: the command's result.
struct Stopped {
    int32_t result;
};

// The new version of an archive, and the output the codec writes members
// into. A failure stops the command with its result.
class Rewrite final : public bga::Output {
public:
    explicit Rewrite(const std::string &target) : out_(target) {}

    int32_t open() { return out_.open(); }

    std::uint64_t position() const override { return out_.position(); }

    void write(std::span<const std::uint8_t> bytes) override
    {
        if (!out_.write(bytes))
            stop();
    }

    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override
    {
        if (!out_.patch(offset, bytes))
            stop();
    }

    void truncate(std::uint64_t size) override
    {
        if (!out_.rewind(size))
            stop();
    }

    // Bytes from..to of the archive; with a host, telling it how far the copy
    // is (a cancel stops the command).
    void copy(const Archive &archive, uint64_t from, uint64_t to, arc::Host *host = nullptr,
              std::string_view entry = {})
    {
        const bool copied = host == nullptr
                                ? out_.copy(archive.input->fd(), from, to)
                                : out_.copy(archive.input->fd(), from, to,
                                            [&](uint64_t done) { return host->progress(entry, done, to - from); });
        if (!copied)
            stop();
    }

    void copy(const Archive &archive, const bga::Member &member) { copy(archive, member.offset, member.end()); }

    // The archive's own bytes around its members: the program in front of a
    // self-extracting one, and what follows the last member.
    void copyProgram(const Archive &archive) { copy(archive, 0, archive.start); }

    void copyTail(const Archive &archive, const bga::ScanResult &scan)
    {
        if (scan.end == bga::WalkEnd::Overlay)
            copy(archive, scan.endOffset, archive.input->size());
    }

    int32_t commit() { return out_.commit(); }

private:
    [[noreturn]] void stop() const { throw Stopped{out_.failure()}; }

    arc::ArchiveRewrite out_;
};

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
    MemberWriter(bga::Output &out, bga::Method method, int level, arc::Host &host, uint64_t total)
        : out_(out), method_(method), level_(level), host_(host), total_(total)
    {
    }

    // Throws Stopped (cancel, unreadable file, a failed write) or BgaError.
    void write(const Planned &p)
    {
        const std::string &name = p.item->name;
        if (!host_.progress(name, done_, total_))
            throw Stopped{ARCHIVER_ERROR_USER_CANCEL};
        if (p.item->folder) {
            bga::WriteDirectory(out_, method_, p.stored, p.dosDate, p.dosTime,
                                static_cast<uint8_t>(p.attributes | bga::kAttrDirectory));
            return;
        }
        // Read at the size it had when it was taken: one that changes fails.
        const auto file = std::make_shared<arc::SourceReader>(*p.item, &host_);
        if (file->open() != ARCHIVER_OK)
            throw Stopped{ARCHIVER_ERROR_CANNOT_READ};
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
                    throw Stopped{file->failure()};
                if (got == 0)
                    break;
                n += static_cast<size_t>(got);
            }
            done_ += n;
            if (!host_.progress(name, done_, total_))
                throw Stopped{ARCHIVER_ERROR_USER_CANCEL};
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
        bga::WriteMember(out_, member, source);
    }

private:
    bga::Output &out_;
    bga::Method method_;
    int level_;
    arc::Host &host_;
    uint64_t total_;
    uint64_t done_ = 0;
};

// Runs the writing part of a command: the result of a Stopped, or of the
// codec refusing what it was given.
template <typename F>
int32_t Writing(F &&body)
{
    try {
        body();
    } catch (const Stopped &s) {
        return s.result;
    } catch (const bga::BgaError &) {
        return ARCHIVER_ERROR_CANNOT_WRITE;
    }
    return ARCHIVER_OK;
}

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
    Archive archive;
    bga::ScanResult scan;
    bool existing = false;
    struct stat st {};
    if (::stat(archivePath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        existing = true;
        if (const int32_t r = OpenArchive(archivePath, &archive); r != ARCHIVER_OK)
            return r;
        if (const int32_t r = ReadMembers(archive, &scan); r != ARCHIVER_OK)
            return r;
        for (const bga::Member &m : scan.members)
            if (m.header.method != method)
                return ARCHIVER_ERROR_NOT_SUPPORT;  // one archive, one method
    }

    arc::SourceOptions options;
    options.recurse = line.has("-r");
    options.hidden = line.has("-a");
    options.folders = options.hidden;
    arc::SourceCollector collector(paths.folder, options);
    if (existing)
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

    // Same names replace members in place (or leave them, under -n, when the
    // file is not newer); the others follow the existing members.
    std::unordered_map<std::string, size_t> byName;
    for (size_t i = 0; i < scan.members.size(); ++i)
        byName.emplace(MemberKey(scan.members[i].header), i);
    std::vector<const Planned *> replacing(scan.members.size(), nullptr);
    std::vector<const Planned *> appending;
    uint64_t total = 0;
    for (const Planned &p : planned) {
        const auto found = byName.find(p.item->name);
        if (found != byName.end()) {
            const bga::MemberHeader &h = scan.members[found->second].header;
            if (p.item->folder && h.isDirectory())
                continue;
            if (onlyNewer && (static_cast<uint32_t>(p.dosDate) << 16 | p.dosTime) <= MemberDos(h))
                continue;
            replacing[found->second] = &p;
        } else {
            appending.push_back(&p);
        }
        if (!p.item->folder)
            total += static_cast<uint64_t>(p.item->st.st_size);
    }

    Rewrite rewrite(archivePath);
    if (const int32_t r = rewrite.open(); r != ARCHIVER_OK)
        return r;
    arc::Host host = command.host(true, arc::OverwritePolicy::Never);
    collector.warnSkipped(host);
    MemberWriter writer(rewrite, method, level, host, total);
    const int32_t written = Writing([&] {
        if (existing)
            rewrite.copyProgram(archive);
        for (size_t i = 0; i < scan.members.size(); ++i) {
            if (replacing[i] != nullptr)
                writer.write(*replacing[i]);
            else
                rewrite.copy(archive, scan.members[i]);
        }
        for (const Planned *p : appending)
            writer.write(*p);
        if (existing)
            rewrite.copyTail(archive, scan);
        if (!host.progress("", total, total))
            throw Stopped{ARCHIVER_ERROR_USER_CANCEL};
    });
    if (written != ARCHIVER_OK)
        return written;  // the old archive stays as it was
    return rewrite.commit();
}

int32_t Delete(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 1, &paths, {.folder = false}); r != ARCHIVER_OK)
        return r;
    const std::string &archivePath = paths.archive;
    if (paths.names.empty())
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    arc::ArchiveLock lock(archivePath);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;
    Archive archive;
    if (const int32_t r = OpenArchive(archivePath, &archive); r != ARCHIVER_OK)
        return r;
    bga::ScanResult scan;
    if (const int32_t r = ReadMembers(archive, &scan); r != ARCHIVER_OK)
        return r;
    const arc::NameFilter filter(arc::SlashEntries(std::move(paths.names)), arc::PatternOptions{false, true});
    std::vector<const bga::Member *> kept;
    for (const bga::Member &m : scan.members)
        if (!filter.matches(MemberName(m.header)))
            kept.push_back(&m);
    if (kept.size() == scan.members.size())
        return ARCHIVER_ERROR_NOT_FIND_FILE;
    if (kept.empty()) {
        // Nothing left to hold: the archive goes.
        archive.input.reset();
        return arc::RemoveArchive(archivePath);
    }
    Rewrite rewrite(archivePath);
    if (const int32_t r = rewrite.open(); r != ARCHIVER_OK)
        return r;
    const int32_t written = Writing([&] {
        rewrite.copyProgram(archive);
        for (const bga::Member *m : kept)
            rewrite.copy(archive, *m);
        rewrite.copyTail(archive, scan);
    });
    if (written != ARCHIVER_OK)
        return written;
    return rewrite.commit();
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
    Archive archive;
    if (const int32_t r = OpenArchive(archivePath, &archive); r != ARCHIVER_OK)
        return r;
    bga::ScanResult scan;
    if (const int32_t r = ReadMembers(archive, &scan); r != ARCHIVER_OK)
        return r;
    std::vector<arc::KeyedMember> keys;
    for (const bga::Member &m : scan.members)
        keys.push_back({MemberKey(m.header), m.header.isDirectory()});
    size_t index = 0;
    if (const int32_t r = arc::PlaceRename(keys, oldKey, newKey, &index); r != ARCHIVER_OK)
        return r;
    std::string stored;
    if (!arc::StoredCp932Name(newKey, &stored) || stored.size() > 0xFFFF)
        return ARCHIVER_ERROR_NOT_SUPPORT;
    const bga::Member &member = scan.members[index];
    const std::pair<std::string, std::string> split =
        member.header.isDirectory() ? std::make_pair(stored + "\\", std::string()) : bga::SplitPath(stored);

    Rewrite rewrite(archivePath);
    if (const int32_t r = rewrite.open(); r != ARCHIVER_OK)
        return r;
    const int32_t written = Writing([&] {
        rewrite.copyProgram(archive);
        for (size_t i = 0; i < scan.members.size(); ++i) {
            if (i == index)
                bga::CopyMemberRenamed(*archive.input, member, split.first, split.second, rewrite);
            else
                rewrite.copy(archive, scan.members[i]);
        }
        rewrite.copyTail(archive, scan);
    });
    if (written != ARCHIVER_OK)
        return written;
    return rewrite.commit();
}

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
    arc::ArchiveLock lock(folder + name);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;
    Rewrite rewrite(folder + name);
    if (const int32_t r = rewrite.open(); r != ARCHIVER_OK)
        return r;
    const int32_t written = Writing([&] {
        rewrite.copy(archive, archive.start, scan.endOffset);
    });
    if (written != ARCHIVER_OK)
        return written;
    return rewrite.commit();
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
    arc::ArchiveLock lock(folder + name);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;
    Rewrite rewrite(folder + name);
    if (const int32_t r = rewrite.open(); r != ARCHIVER_OK)
        return r;
    arc::Host host = command.host(true, arc::OverwritePolicy::Never);
    const int32_t written = Writing([&] {
        rewrite.write(stub);
        rewrite.copy(archive, archive.start, scan.endOffset, &host, name);
        if (!host.progress("", scan.endOffset - archive.start, scan.endOffset - archive.start))
            throw Stopped{ARCHIVER_ERROR_USER_CANCEL};
    });
    if (written != ARCHIVER_OK)
        return written;
    return rewrite.commit();
}

}  // namespace zb::bga32
