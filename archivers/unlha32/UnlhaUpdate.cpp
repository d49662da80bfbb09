// Commands that write an archive: a and u (create or add), d (delete), n
// (rename) and j (the archive out of a self-extracting program). Each writes
// a new archive beside the old one and renames it into place when complete;
// the members it does not change are copied byte for byte. Each holds the
// archive's lock from before it reads the archive until the new one is in
// place, so that a second command on the same archive starts from this one's.

#include "common/ArchiveLock.h"
#include "common/MemberEditor.h"
#include "common/Companion.h"
#include "common/NamePattern.h"
#include "common/OutputResolver.h"
#include "common/Paths.h"
#include "common/Names.h"
#include "common/SourceFiles.h"
#include "lzh/Crc16.h"
#include "lzh/Encoder.h"
#include "unlha32/UnlhaModule.h"

#include <algorithm>
#include <array>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::unlha32 {
namespace {

constexpr size_t kReadPiece = 256 * 1024;

bool IsAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A relative name as new headers store it: CP932 bytes, "/" between folders
// (the header writer turns it into the format's separators). std::nullopt
// when a character has no CP932 form, or for a "\" of the name's own,
// which every reader would take as a separator.
std::optional<std::string> StoredName(const std::string &relative)
{
    if (relative.find('\\') != std::string::npos)
        return std::nullopt;
    return arc::EncodeCp932(relative);
}

// The archive's own bytes after its members (junk or an overlay after the
// end mark), kept when the archive is written again.
uint64_t TailStart(const Scan &scan)
{
    return scan.end == WalkEnd::EndMark ? scan.endOffset + 1 : scan.endOffset;
}

// The encoder's output: the new archive.
class RewriteSink final : public lzh::ByteSink {
public:
    explicit RewriteSink(arc::ArchiveRewrite &out) : out_(out) {}
    bool write(const uint8_t *data, size_t size) override { return out_.write(data, size); }

private:
    arc::ArchiveRewrite &out_;
};

void Put(arc::ArchiveRewrite &out, std::span<const uint8_t> bytes)
{
    if (!out.write(bytes))
        arc::StopWith(out);
}

// The end mark after the last member.
void PutEndMark(arc::ArchiveRewrite &out)
{
    Put(out, std::array<uint8_t, 1>{0});
}

// The archive a command changes, read whole (headers only) before anything
// is written. A damaged archive is never written again.
struct Existing {
    Archive archive;
    Scan scan;
    arc::EditedArchive edited;  // where its parts lie, for the editor
};

int32_t ReadExisting(const std::string &path, Existing *existing)
{
    if (const int32_t r = existing->archive.open(path); r != ARCHIVER_OK)
        return r;
    if (const int32_t r = ScanMembers(existing->archive, &existing->scan); r != ARCHIVER_OK)
        return r;
    const ArchiveFile &file = existing->archive.file();
    arc::EditedArchive &edited = existing->edited;
    edited.fd = file.fd();
    edited.start = existing->archive.start();
    edited.size = file.size();
    edited.tail = std::min(TailStart(existing->scan), file.size());
    edited.members.reserve(existing->scan.members.size());
    for (const Member &m : existing->scan.members)
        edited.members.push_back({m.name, m.key, m.folder, m.begin(), m.end()});
    return ARCHIVER_OK;
}

// ---------------------------------------------------------------------------
// New members.

struct Planned {
    const arc::SourceItem *item = nullptr;
    std::string stored;  // CP932, "/" between folders
};

std::string MethodOf(const arc::CommandLine &line)
{
    if (line.has("-jm0"))
        return "-lh0-";
    if (line.has("-jm3"))
        return "-lh6-";
    if (line.has("-jm4"))
        return "-lh7-";
    return "-lh5-";  // -jm1, -jm2 and the default
}

lzh::Header NewHeader(const Planned &p, const std::string &method)
{
    const struct stat &st = p.item->st;
    lzh::Header h;
    h.level = 2;
    h.osId = 'U';
    h.path = p.stored;
    // Level-2 headers hold an unsigned 32-bit time.
    h.unixTime = std::clamp<int64_t>(static_cast<int64_t>(st.st_mtime), 0, 0xFFFFFFFFll);
    h.dosDateTime = 0;
    h.unixMode = static_cast<uint16_t>((p.item->folder ? S_IFDIR : S_IFREG) | (st.st_mode & 07777));
    h.attribute = p.item->folder ? arc::kDosDirectory : arc::kDosArchive;
    if ((st.st_mode & S_IWUSR) == 0)
        h.attribute |= arc::kDosReadOnly;
    if (arc::NameOf(p.item->name).starts_with("."))
        h.attribute |= arc::kDosHidden;
    if (!IsAscii(p.stored))
        h.codePage = 932;  // says what the name bytes are (libarchive reads it)
    if (p.item->folder) {
        h.method = "-lhd-";
        h.isDirectory = true;
    } else {
        h.method = method;
        h.originalSize = static_cast<uint64_t>(st.st_size);
        h.compressedSize = h.originalSize;
    }
    return h;
}

// Writes new members: one encoder for all of them, reset per member.
class MemberWriter {
public:
    MemberWriter(arc::ArchiveRewrite &out, std::string method, arc::Host &host, uint64_t total)
        : out_(out), sink_(out), method_(std::move(method)), host_(host), total_(total),
          buffer_(kReadPiece)
    {
    }

    void write(const Planned &p)
    {
        const std::string &name = p.item->name;
        if (!host_.progress(name, done_, total_))
            throw arc::Stopped{ARCHIVER_ERROR_USER_CANCEL};
        lzh::Header h = NewHeader(p, method_);
        const std::vector<uint8_t> first = lzh::WriteLevel2Header(h);
        if (first.empty())
            throw arc::Stopped{ARCHIVER_ERROR_NOT_SUPPORT};  // a name too long for a header
        const uint64_t headerAt = out_.position();
        Put(out_, first);
        if (p.item->folder)
            return;

        // Read at the size it had when it was taken: one that changes fails.
        arc::SourceReader file(*p.item, &host_);
        if (file.open() != ARCHIVER_OK)
            throw arc::Stopped{ARCHIVER_ERROR_CANNOT_READ};
        const uint64_t start = done_;
        if (method_ == "-lh0-") {
            store(file, name, &h);
        } else {
            compress(file, name, &h);
            if (h.compressedSize >= h.originalSize) {
                // It did not shrink: stored instead, as LHA does.
                done_ = start;
                if (!out_.rewind(headerAt + first.size()))
                    arc::StopWith(out_);
                if (!file.rewind())
                    throw arc::Stopped{ARCHIVER_ERROR_CANNOT_READ};
                const uint16_t crc = h.dataCrc;
                store(file, name, &h);
                if (h.dataCrc != crc)
                    throw arc::Stopped{ARCHIVER_ERROR_CANNOT_READ};  // changed while read
            }
        }
        file.close();
        const std::vector<uint8_t> final = lzh::WriteLevel2Header(h);
        // The header's length depends only on whether the sizes need 64 bits.
        if (final.size() != first.size())
            throw arc::Stopped{ARCHIVER_ERROR_CANNOT_READ};
        if (!out_.patch(headerAt, final))
            arc::StopWith(out_);
    }

private:
    // Reads the next piece of the file; 0 at its end.
    size_t readPiece(arc::SourceReader &file, const std::string &name)
    {
        const ssize_t n = file.read(buffer_.data(), buffer_.size());
        if (n < 0)
            throw arc::Stopped{file.failure()};
        done_ += static_cast<uint64_t>(n);
        if (n > 0 && !host_.progress(name, done_, total_))
            throw arc::Stopped{ARCHIVER_ERROR_USER_CANCEL};
        return static_cast<size_t>(n);
    }

    void store(arc::SourceReader &file, const std::string &name, lzh::Header *h)
    {
        lzh::Crc16 crc;
        uint64_t size = 0;
        while (const size_t n = readPiece(file, name)) {
            crc.update(buffer_.data(), n);
            if (!out_.write(buffer_.data(), n))
                arc::StopWith(out_);
            size += n;
        }
        h->method = "-lh0-";
        h->originalSize = size;
        h->compressedSize = size;
        h->dataCrc = crc.value();
    }

    void compress(arc::SourceReader &file, const std::string &name, lzh::Header *h)
    {
        if (!encoder_) {
            encoder_ = lzh::CreateEncoder(method_, sink_, lzh::EncoderOptions{6, h->originalSize});
            if (!encoder_)
                throw arc::Stopped{ARCHIVER_ERROR_NOT_SUPPORT};
        } else {
            encoder_->reset(h->originalSize);
        }
        while (const size_t n = readPiece(file, name))
            if (!encoder_->write(buffer_.data(), n))
                arc::StopWith(out_);
        if (!encoder_->finish())
            arc::StopWith(out_);
        h->method = method_;
        h->originalSize = encoder_->originalSize();
        h->compressedSize = encoder_->compressedSize();
        h->dataCrc = encoder_->crc();
    }

    arc::ArchiveRewrite &out_;
    RewriteSink sink_;
    std::string method_;
    arc::Host &host_;
    uint64_t total_;
    uint64_t done_ = 0;
    std::vector<uint8_t> buffer_;
    std::unique_ptr<lzh::Encoder> encoder_;
};

// Whether the file is newer than the member it would replace (to the
// resolution of the member's time: two seconds for MS-DOS times).
bool Newer(const struct stat &st, const lzh::Header &h)
{
    if (h.unixTime)
        return static_cast<int64_t>(st.st_mtime) > *h.unixTime;
    return lzh::UnixToDosDateTime(static_cast<int64_t>(st.st_mtime)) > h.dosDateTime;
}

}  // namespace

int32_t Add(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    arc::ArchivePaths paths;
    if (const int32_t r = arc::ReadArchivePaths(line, 1, &paths, {.archiveIsFile = true}); r != ARCHIVER_OK)
        return r;
    const std::string &archivePath = paths.archive;
    const std::string method = MethodOf(line);
    const bool onlyNewer = line.positionals()[0] == "u";
    arc::ArchiveLock lock(archivePath);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;

    // The archive being added to, when there is one.
    Existing existing;
    struct stat st {};
    const bool hasArchive = arc::AddsToArchive(archivePath, &st);
    if (hasArchive) {
        if (const int32_t r = ReadExisting(archivePath, &existing); r != ARCHIVER_OK)
            return r;
    }

    arc::SourceOptions options;
    options.recurse = line.has("-r2");
    options.folders = options.recurse;
    options.hidden = line.has("-a1");
    arc::SourceCollector collector(paths.folder, options);
    if (hasArchive)
        collector.exclude(st.st_dev, st.st_ino);
    if (lock.held())
        collector.exclude(lock.device(), lock.inode());
    if (const int32_t r = collector.addAll(paths.names); r != ARCHIVER_OK)
        return r;

    std::vector<Planned> planned;
    planned.reserve(collector.items().size());
    for (const arc::SourceItem &item : collector.items()) {
        Planned p;
        p.item = &item;
        std::optional<std::string> stored = StoredName(item.name);
        if (!stored)
            return ARCHIVER_ERROR_NOT_SUPPORT;
        p.stored = std::move(*stored);
        planned.push_back(std::move(p));
    }

    const std::vector<Member> &members = existing.scan.members;
    const arc::EditedArchive *old = hasArchive ? &existing.edited : nullptr;
    const arc::Additions plan = arc::PlanAdditions(old, collector.items(), [&](const arc::SourceItem &item, size_t m) {
        return !onlyNewer || Newer(item.st, members[m].header);
    });

    arc::ArchiveRewrite rewrite(archivePath);
    if (const int32_t r = rewrite.open(); r != ARCHIVER_OK)
        return r;
    arc::Host host = command.host(true, arc::OverwritePolicy::Never);
    collector.warnSkipped(host);
    MemberWriter writer(rewrite, method, host, plan.total);
    arc::MemberEditor editor(old);
    editor.add(plan, [&](size_t item) { writer.write(planned[item]); });
    // The old archive stays as it was when anything fails.
    return editor.write(rewrite, [&](arc::ArchiveRewrite &out) {
        PutEndMark(out);
        if (!host.progress("", plan.total, plan.total))
            throw arc::Stopped{ARCHIVER_ERROR_USER_CANCEL};
    });
}

int32_t Delete(const arc::Command &command)
{
    arc::PatternOptions options;
    options.brackets = false;
    options.fullPath = command.line->has("-p1");
    Existing existing;
    const auto read = [&](const std::string &path, const arc::EditedArchive **old) {
        *old = &existing.edited;
        return ReadExisting(path, &existing);
    };
    return arc::DeleteCommand(*command.line, options, read, PutEndMark);
}

namespace {

// The old name of a rename: the argument after the archive that is not the
// new name. It is taken from the tokens, so that a name beginning with "-"
// (which the command line reads as a switch) works too.
std::optional<std::string> OldName(const arc::CommandLine &line)
{
    int positionals = 0;
    for (const arc::Token &token : line.tokens()) {
        if (positionals < 2) {
            if (token.kind == arc::TokenKind::Positional)
                ++positionals;
            continue;
        }
        if (token.kind == arc::TokenKind::Switch && token.text.starts_with("-gr"))
            continue;
        return token.text;
    }
    return std::nullopt;
}

std::u16string Utf16Of(const std::string &utf8)
{
    std::u16string out;
    for (char32_t c : arc::Utf8ToCodePoints(utf8)) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// The member's header with a new name, in the encoding its header uses.
// Empty when that encoding (or the header's level) cannot hold the name.
std::vector<uint8_t> RenamedHeader(const lzh::Header &old, const std::string &name)
{
    lzh::Header h = old;
    std::optional<std::string> bytes;
    if (h.nameEncoding == lzh::NameEncoding::Utf8 || h.codePage == 65001) {
        bytes = name;
    } else if (h.codePage == 0 || h.codePage == 932) {
        bytes = StoredName(name);
        if (bytes && !IsAscii(*bytes) && h.codePage == 0 && h.level >= 1)
            h.codePage = 932;
    } else if (IsAscii(name)) {
        bytes = name;  // the same in every code page
    }
    if (!bytes || bytes->find('|') != std::string::npos)
        return {};
    h.path = std::move(*bytes);
    if (!h.utf16Path.empty() || h.nameEncoding == lzh::NameEncoding::Utf16)
        h.utf16Path = Utf16Of(name);
    h.offset = 0;
    return lzh::WriteHeader(h);
}

}  // namespace

int32_t Rename(const arc::Command &command)
{
    const arc::CommandLine &line = *command.line;
    const std::vector<std::string> &paths = line.positionals();
    const std::optional<std::string> newName = line.value("-gr");
    const std::optional<std::string> oldName = OldName(line);
    if (paths.size() < 2 || paths[1].empty() || !newName || !oldName)
        return ARCHIVER_ERROR_COMMAND;
    const std::string &archivePath = paths[1];
    const std::string oldKey = arc::ComparableName(*oldName);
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
        const Member &member = existing.scan.members[index];
        std::vector<uint8_t> header = RenamedHeader(member.header, newKey);
        if (header.empty())
            return {};
        return [&member, fd = existing.edited.fd, header = std::move(header)](arc::ArchiveRewrite &out) {
            if (!out.write(header) || !out.copy(fd, member.header.dataOffset(), member.end()))
                arc::StopWith(out);
        };
    };
    return arc::RenameMember(archivePath, existing.edited, oldKey, newKey, renamed, PutEndMark);
}

namespace {

// The members of `source` (behind its program, if it has one) with an end
// mark, as `target`: behind `stub` when given (a self-extracting archive),
// else plain, which needs a program in front to take away.
int32_t CopyMembers(const std::string &source, const std::string &target, const std::vector<uint8_t> *stub)
{
    arc::ArchiveLock lock(target);
    if (const int32_t r = lock.acquire(); r != ARCHIVER_OK)
        return r;
    Existing existing;
    if (const int32_t r = ReadExisting(source, &existing); r != ARCHIVER_OK)
        return r;
    if (stub == nullptr && existing.archive.start() == 0)
        return ARCHIVER_ERROR_NOT_SUPPORT;  // no program in front: nothing to convert
    if (existing.scan.members.empty())
        return ARCHIVER_ERROR_NOT_ARC_FILE;
    arc::ArchiveRewrite rewrite(target);
    if (const int32_t r = rewrite.open(); r != ARCHIVER_OK)
        return r;
    try {
        if (stub != nullptr)
            Put(rewrite, *stub);
        if (!rewrite.copy(existing.edited.fd, existing.edited.start, existing.edited.members.back().end))
            arc::StopWith(rewrite);
        PutEndMark(rewrite);
    } catch (const arc::Stopped &s) {
        return s.result;
    }
    return rewrite.commit();
}

}  // namespace

int32_t FromSelfExtracting(const arc::Command &command)
{
    const std::vector<std::string> &paths = command.line->positionals();
    if (paths.size() < 3 || paths[1].empty() || paths[2].empty())
        return ARCHIVER_ERROR_COMMAND;
    // j "<DEST>/<base>.lzh" "<SRC.exe>"; a folder in either place means
    // "<base of the source>.lzh" in it.
    std::string source = paths[2];
    std::string target = paths[1];
    if (source.back() == '/')
        std::swap(source, target);
    if (target.back() == '/') {
        std::string name = arc::StemOf(source);
        target += name + ".lzh";
    }
    return CopyMembers(source, target, nullptr);
}

int32_t ToSelfExtracting(const arc::Command &command)
{
    // s "<ARC>" "<DEST>/" [-gr<name>.exe]: the stub beside this module, then
    // the archive's members and its end mark, as <DEST>/<base>.exe or the
    // name -gr gives. -gw3 and -gw4 (whether to show settings first) change
    // nothing: the stub has no settings.
    const std::vector<std::string> &paths = command.line->positionals();
    if (paths.size() < 3 || paths[1].empty() || paths[2].empty())
        return ARCHIVER_ERROR_COMMAND;
    const std::string &source = paths[1];
    std::string folder = paths[2];
    if (folder.back() != '/')
        folder += '/';
    std::string name = arc::StemOf(source);
    name = command.line->value("-gr").value_or(name + ".exe");
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return ARCHIVER_ERROR_COMMAND;
    const std::string target = folder + name;

    std::vector<uint8_t> stub;
    if (!arc::ReadSfxStub(&stub))
        return ARCHIVER_ERROR_NOT_SUPPORT;  // no stub installed
    return CopyMembers(source, target, &stub);
}

}  // namespace zb::unlha32
