/*
 * Opens GZA and BZA archives, whether they start at offset 0 or follow a Windows program, and
 * serves the module's entry points on top of that. OpenArchive finds the offset of the first
 * member. checkArchive, openEntries and the command functions all build on it. BgaEntries walks
 * the members lazily, turning each header into the framework's EntryInfo. run passes each verb on
 * to the command that handles it. MemberName and MemberKey decode the stored CP932 names into the
 * "/" form that every other part compares.
 */
#include "bga32/BgaModule.h"

#include "bytes/LittleEndian.h"
#include "common/Listing.h"
#include "common/ModuleExports.h"
#include "common/Names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sys/stat.h>

namespace zb::bga32 {
namespace {

std::string MethodText(const bga::MemberHeader &h)
{
    // Folders and stored members show as "-store-"; any other member shows the method of its
    // header.
    if (h.isDirectory() || h.isStored())
        return "-store-";
    return h.method == bga::Method::Gzip ? "-gzip-" : "-bzip2-";
}

int32_t WalkError(bga::WalkEnd end)
{
    switch (end) {
    case bga::WalkEnd::TruncatedHeader: return ARCHIVER_ERROR_HEADER_BROKEN;
    case bga::WalkEnd::TruncatedData: return ARCHIVER_ERROR_BROKEN_DATA;
    case bga::WalkEnd::EndOfInput:
    case bga::WalkEnd::Overlay: break;
    }
    return ARCHIVER_OK;
}

// The members of an archive, one at a time.
class BgaEntries : public arc::EntryReader {
public:
    // archive_ is declared before walker_, so it is moved in first and the walker then points at
    // the input that this object owns.
    explicit BgaEntries(Archive archive)
        : archive_(std::move(archive)), walker_(*archive_.input, archive_.start)
    {
    }

    arc::ReadStatus next(arc::EntryInfo *info) override
    {
        const std::optional<bga::Member> m = walker_.next();
        if (!m) {
            // The walk's result is kept so that error() can report it after the listing ends with
            // ReadStatus::Error.
            error_ = WalkError(walker_.end());
            return error_ == ARCHIVER_OK ? arc::ReadStatus::End : arc::ReadStatus::Error;
        }
        const bga::MemberHeader &h = m->header;
        *info = arc::EntryInfo{};
        info->name = MemberName(h);
        info->folder = h.isDirectory();
        // Folders report both sizes as 0, whatever their headers hold.
        info->originalSize = info->folder ? 0 : h.originalSize;
        info->compressedSize = info->folder ? 0 : h.compressedSize;
        info->mtime = arc::FromDosDateTime(h.dosDate, h.dosTime);
        // Only the four DOS bits pass through; the directory bit comes from isDirectory, not from
        // the header's attributes.
        info->attributes = h.attributes & (arc::kDosReadOnly | arc::kDosHidden | arc::kDosSystem | arc::kDosArchive);
        if (info->folder)
            info->attributes |= arc::kDosDirectory;
        info->method = MethodText(h);
        return arc::ReadStatus::Entry;
    }

    int32_t error() const override { return error_; }

private:
    Archive archive_;
    bga::MemberWalker walker_;
    int32_t error_ = ARCHIVER_OK;
};

// Where the bytes appended to a Windows program begin: the end of its last
// section's data. Nothing when the file is no program of that kind.
std::optional<uint64_t> ProgramEnd(const bga::Input &input)
{
    uint8_t dos[64];
    if (input.readAt(0, dos) != sizeof dos || dos[0] != 'M' || dos[1] != 'Z')
        return std::nullopt;
    // The PE header's offset is at 0x3C of the 64-byte MZ header; the section count is at +6 of
    // the 24-byte signature-and-COFF block and the optional header's size is at +20, and the
    // section table follows that header.
    const uint64_t pe = le::Get32(dos + 0x3C);
    uint8_t coff[24];
    if (input.readAt(pe, coff) != sizeof coff || std::memcmp(coff, "PE\0\0", 4) != 0)
        return std::nullopt;
    const unsigned sections = le::Get16(coff + 6);
    const uint64_t table = pe + sizeof coff + le::Get16(coff + 20);
    // A count above 96 is not accepted as a program.
    if (sections == 0 || sections > 96)
        return std::nullopt;
    // end starts at the end of the section table and grows to the furthest raw data: a section
    // whose data starts at 0x400 with a raw size of 0x1200 pushes it to 0x1600; sections without
    // raw data are ignored.
    uint64_t end = table + sections * 40ull;
    for (unsigned i = 0; i < sections; ++i) {
        uint8_t section[40];
        if (input.readAt(table + i * 40ull, section) != sizeof section)
            return std::nullopt;
        if (const uint64_t rawSize = le::Get32(section + 16); rawSize != 0)
            end = std::max(end, le::Get32(section + 20) + rawSize);
    }
    // An end past the file's size means the file is not a whole program.
    if (end > input.size())
        return std::nullopt;
    return end;
}

}  // namespace

int32_t OpenArchive(const std::string &path, Archive *archive)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return ARCHIVER_ERROR_ARC_FILE_OPEN;
    std::vector<uint8_t> head;
    try {
        archive->input = std::make_unique<bga::FileInput>(path);
        // The head buffer holds at most kFixedHeaderSize + 0x20000 bytes, fewer for a shorter
        // file; the second resize trims it to what was actually read.
        head.resize(static_cast<size_t>(std::min<uint64_t>(archive->input->size(), bga::kFixedHeaderSize + 0x20000)));
        head.resize(archive->input->readAt(0, head));
    } catch (const bga::BgaError &) {
        return ARCHIVER_ERROR_ARC_FILE_OPEN;
    }
    const bga::Input &input = *archive->input;
    bga::MemberHeader header;
    bga::ParseResult r = bga::ParseHeader(head, header);
    if (r.status == bga::ParseStatus::Ok) {
        archive->start = 0;
        return ARCHIVER_OK;
    }
    // A self-extracting archive: a program, then the members. Only programs
    // are searched, so that a GZA stored inside another archive does not
    // make that archive ours. The members are looked for first where the
    // program ends (where our stub's are), so that bytes inside a program
    // that happen to look like a header never count, whatever its size.
    if (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z') {
        try {
            if (const std::optional<uint64_t> end = ProgramEnd(input); end && bga::MemberWalker(input, *end).next()) {
                archive->start = *end;
                return ARCHIVER_OK;
            }
        } catch (const bga::BgaError &) {
            return ARCHIVER_ERROR_ARC_FILE_OPEN;
        }
        if (const std::optional<uint64_t> start = bga::FindFirstHeader(input)) {
            archive->start = *start;
            return ARCHIVER_OK;
        }
    }
    // Either the file does not start with "MZ" or no member was found after the program.
    return ARCHIVER_ERROR_NOT_ARC_FILE;
}

int32_t ReadMembers(const Archive &archive, bga::ScanResult *scan)
{
    *scan = bga::ScanMembers(*archive.input, archive.start);
    return WalkError(scan->end);
}

std::string MemberName(const bga::MemberHeader &header)
{
    std::string name = arc::BackslashToSlash(arc::DecodeCp932(header.fullName()));
    // A folder always ends with exactly one added "/" if it had none, so an empty folder name
    // becomes "/".
    if (header.isDirectory() && (name.empty() || name.back() != '/'))
        name += '/';
    return name;
}

std::string MemberKey(const bga::MemberHeader &header)
{
    std::string name = MemberName(header);
    // Every trailing "/" is removed, so "a/" and "a" compare equal as keys.
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    return name;
}

int32_t BgaModule::run(const arc::Command &command)
{
    const std::vector<std::string> &paths = command.line->positionals();
    if (paths.empty())
        return ARCHIVER_ERROR_COMMAND;
    // The verb is the first positional; anything not listed here, or no positional at all, gives
    // ARCHIVER_ERROR_COMMAND.
    const std::string &verb = paths[0];
    if (verb == "x")
        return Extract(command);
    if (verb == "a")
        return Add(command);
    if (verb == "d")
        return Delete(command);
    if (verb == "n")
        return Rename(command);
    if (verb == "j")
        return FromSelfExtracting(command);
    if (verb == "s")
        return ToSelfExtracting(command);
    return ARCHIVER_ERROR_COMMAND;
}

int32_t BgaModule::checkArchive(const std::string &path, int32_t mode)
{
    Archive archive;
    // 0 means not ours: the file failed to open, or no member could be read at its start.
    if (OpenArchive(path, &archive) != ARCHIVER_OK)
        return 0;
    bga::MemberWalker walker(*archive.input, archive.start);
    const std::optional<bga::Member> first = walker.next();
    if (!first)
        return 0;
    if (mode != 0) {
        // Every header, up to the end of the last member.
        while (walker.next()) {
        }
        if (WalkError(walker.end()) != ARCHIVER_OK)
            return 0;
    }
    // The type follows the first member's method only: 1 for gzip (GZA), 2 for anything else
    // (BZA).
    return first->header.method == bga::Method::Gzip ? 1 : 2;
}

std::unique_ptr<arc::EntryReader> BgaModule::openEntries(const std::string &path, int32_t *error)
{
    Archive archive;
    if (const int32_t r = OpenArchive(path, &archive); r != ARCHIVER_OK) {
        *error = r;
        return nullptr;
    }
    return std::make_unique<BgaEntries>(std::move(archive));
}

}  // namespace zb::bga32

using zb::bga32::BgaModule;
ZB_ARCHIVER_EXPORTS(Bga, BgaModule)
