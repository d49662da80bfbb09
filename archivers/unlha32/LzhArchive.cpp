/*
 * Opens an LZH archive, finds its first member header and walks the headers one after another,
 * decoding each member's name to UTF-8. ArchiveFile holds the descriptor and size and reads at
 * given offsets, and ParseAt grows each read until the header parser has enough bytes.
 * Archive::open fixes the start offset, either 0 or a header found after a program stub within the
 * first MiB. MemberWalker steps from that offset to each header's next-header offset until an end
 * mark, the end of the file, trailing junk or a fault, and records which as a WalkEnd.
 * MemberSource reads one member's compressed bytes, clamped to the file.
 */
#include "unlha32/LzhArchive.h"

#include "common/Names.h"

#include <archiver_api.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zb::unlha32 {
namespace {

// A first header is searched for this far into a self-extracting program.
constexpr size_t kProgramSearch = 1u << 20;
// Headers are read in pieces of this size first; longer ones on demand.
constexpr size_t kHeaderRead = 4096;
// The longest header the parser takes (levels 1 and 3), with room to spare.
constexpr size_t kHeaderLimit = (1u << 20) + 256;

// Programs an archive may follow: MS-DOS/Windows, ELF, Amiga hunk files,
// Atari TOS, Human68k (X68000) and MS-DOS .COM files (a jump first).
bool LooksLikeProgram(const uint8_t *p, size_t size)
{
    // Fewer than four bytes are never a program, and the ELF test below reads p[3].
    if (size < 4)
        return false;
    return (p[0] == 'M' && p[1] == 'Z') || (p[0] == 0x7F && p[1] == 'E' && p[2] == 'L' && p[3] == 'F')
        || (p[0] == 0 && p[1] == 0 && p[2] == 0x03 && p[3] == 0xF3) || (p[0] == 0x60 && p[1] == 0x1A)
        || (p[0] == 'H' && p[1] == 'U') || p[0] == 0xE9 || p[0] == 0xEB;
}

// A high surrogate followed by a low one becomes one code point, and a lone surrogate of either
// kind becomes U+FFFD. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
// which is written as the four bytes F0 9F 98 80.
std::string Utf16ToUtf8(const std::u16string &units)
{
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        // Code points below 0x80 take one byte, below 0x800 two, below 0x10000 three, and the rest
        // four.
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Bytes of another Windows code page, through iconv; std::nullopt when the
// system has no such code page or the bytes are not text in it.
std::optional<std::string> FromCodePage(const std::string &raw, uint32_t codePage)
{
    // iconv is asked for "CP" followed by the number, e.g. 1252 gives "CP1252"; a name the system
    // does not know makes iconv_open fail and yields std::nullopt.
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // iconv runs once over this buffer of four bytes per input byte plus four, so any failure,
    // including running out of room, yields std::nullopt rather than a partial name.
    std::string out(raw.size() * 4 + 4, '\0');
    char *in = const_cast<char *>(raw.data());
    size_t inLeft = raw.size();
    char *o = out.data();
    size_t outLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return std::nullopt;
    // Only the converted bytes are kept.
    out.resize(out.size() - outLeft);
    return out;
}

// CP932 unless the bytes are no CP932 text but valid UTF-8 (names written
// by tools that store UTF-8 without saying so).
std::string DecodeDefault(const std::string &raw)
{
    // A U+FFFD in the CP932 result means some bytes were not CP932. The raw bytes are kept only
    // when they did not already hold U+FFFD themselves and are valid UTF-8.
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string text = arc::DecodeCp932(raw);
    if (text.find(kReplacement) != std::string::npos && raw.find(kReplacement) == std::string::npos
        && arc::IsValidUtf8(raw))
        return raw;
    return text;
}

std::string DecodeBytes(const lzh::Header &h, const std::string &raw)
{
    // Explicit UTF-8 is repaired, and code page 932 goes straight to the CP932 decoder. Other code
    // pages go through iconv and fall back to the default guess when iconv cannot convert.
    switch (h.nameEncoding) {
    case lzh::NameEncoding::Utf8: return arc::RepairUtf8(raw);
    case lzh::NameEncoding::CodePage:
        if (h.codePage == 932)
            return arc::DecodeCp932(raw);
        if (std::optional<std::string> text = FromCodePage(raw, h.codePage))
            return *text;
        return DecodeDefault(raw);
    // Here the code page tells how the narrow bytes stored beside the UTF-16 records are encoded:
    // 65001 is UTF-8. Page 0, page 932 and pages iconv cannot convert fall through to the default
    // guess after the switch.
    case lzh::NameEncoding::Utf16:  // the bytes beside a UTF-16 name
        if (h.codePage == 65001)
            return arc::RepairUtf8(raw);
        if (h.codePage != 0 && h.codePage != 932)
            if (std::optional<std::string> text = FromCodePage(raw, h.codePage))
                return *text;
        break;
    case lzh::NameEncoding::Default: break;
    }
    return DecodeDefault(raw);
}

}  // namespace

// ---------------------------------------------------------------------------

ArchiveFile::~ArchiveFile()
{
    // Closes only a descriptor that was opened, including one that open then rejected as not a
    // regular file.
    if (fd_ >= 0)
        close(fd_);
}

int32_t ArchiveFile::open(const std::string &path)
{
    // O_NONBLOCK keeps opening a FIFO from blocking; the S_ISREG test below then turns it away.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    // Folders, devices and pipes fail here like a missing file, with ARC_FILE_OPEN.
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return ARCHIVER_ERROR_ARC_FILE_OPEN;
    size_ = static_cast<uint64_t>(st.st_size);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return ARCHIVER_OK;
}

// Retries after EINTR and stops at end of file or on an error. The count it returns is short in
// either case, so callers compare it against the size they asked for.
size_t ArchiveFile::readAt(uint64_t offset, uint8_t *buffer, size_t size) const
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// ---------------------------------------------------------------------------

int32_t WalkError(WalkEnd end)
{
    // End marks, the end of the file and junk after the last member are normal ends; a faulty
    // header and data cut short map to different errors.
    switch (end) {
    case WalkEnd::EndMark:
    case WalkEnd::EndOfFile:
    case WalkEnd::Junk: return ARCHIVER_OK;
    case WalkEnd::BrokenHeader:
    case WalkEnd::TruncatedHeader: return ARCHIVER_ERROR_HEADER_BROKEN;
    case WalkEnd::TruncatedData: return ARCHIVER_ERROR_BROKEN_DATA;
    }
    return ARCHIVER_ERROR_BROKEN_DATA;
}

// Reads 4096 bytes first. When the parser reports NeedMore for more bytes than it was given, the
// buffer is grown to the needed size and the rest is read from the file. For example, a header
// needing 6000 bytes is parsed again with bytes 4096 to 5999 added.
lzh::HeaderParse ParseAt(const ArchiveFile &file, uint64_t offset)
{
    std::vector<uint8_t> bytes(kHeaderRead);
    bytes.resize(file.readAt(offset, bytes.data(), bytes.size()));
    for (;;) {
        lzh::HeaderParse parse = lzh::ParseHeader(bytes, offset);
        // The loop ends when the parser needs no more than it already has, needs more than
        // kHeaderLimit, or the file holds nothing further; a NeedMore returned here becomes
        // TruncatedHeader in the walk.
        if (parse.status != lzh::HeaderStatus::NeedMore || parse.needed <= bytes.size()
            || parse.needed > kHeaderLimit || offset + bytes.size() >= file.size())
            return parse;
        const size_t had = bytes.size();
        bytes.resize(parse.needed);
        // The buffer shrinks to what the read delivered, so a file ending early reaches the
        // end-of-file exit on the next pass.
        bytes.resize(had + file.readAt(offset + had, bytes.data() + had, bytes.size() - had));
    }
}

int32_t Archive::open(const std::string &path)
{
    if (const int32_t r = file_.open(path); r != ARCHIVER_OK)
        return r;
    // A valid header at offset 0 is taken without looking for a program.
    const lzh::HeaderParse first = ParseAt(file_, 0);
    if (first.status == lzh::HeaderStatus::Ok) {
        start_ = 0;
        return ARCHIVER_OK;
    }
    std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(file_.size(), kProgramSearch)));
    head.resize(file_.readAt(0, head.data(), head.size()));
    // Without a program signature nothing is searched, so a file that does not open with a header
    // is not an archive.
    if (!LooksLikeProgram(head.data(), head.size()))
        return ARCHIVER_ERROR_NOT_ARC_FILE;
    // The search takes the first header that checks out; one cut off by the
    // end of the window is read again from the file. It starts at the
    // program's first byte, by which an Amiga self-extractor is known.
    size_t from = 0;
    // Each candidate is parsed from the file, not from the window, so a header that crosses the 1
    // MiB edge still checks out. After a candidate fails, the search resumes one byte past it, so
    // the loop always moves forward.
    while (from < head.size()) {
        const std::optional<size_t> at =
            lzh::FindFirstHeader(std::span<const uint8_t>(head).subspan(from));
        if (!at)
            break;
        const uint64_t offset = from + *at;
        if (ParseAt(file_, offset).status == lzh::HeaderStatus::Ok) {
            start_ = offset;
            return ARCHIVER_OK;
        }
        from = static_cast<size_t>(offset) + 1;
    }
    return ARCHIVER_ERROR_NOT_ARC_FILE;
}

// ---------------------------------------------------------------------------

MemberWalker::MemberWalker(const Archive &archive) : archive_(archive), at_(archive.start()) {}

std::optional<Member> MemberWalker::next()
{
    // Once the walk has ended, every later call returns std::nullopt.
    if (done_)
        return std::nullopt;
    const ArchiveFile &file = archive_.file();
    const auto stop = [&](WalkEnd end) -> std::optional<Member> {
        done_ = true;
        end_ = end;
        return std::nullopt;
    };
    if (at_ >= file.size())
        return stop(WalkEnd::EndOfFile);
    lzh::HeaderParse parse = ParseAt(file, at_);
    switch (parse.status) {
    case lzh::HeaderStatus::Ok: break;
    case lzh::HeaderStatus::End: return stop(WalkEnd::EndMark);
    // Bytes that are not a header at the archive's start, or that have '-' at bytes 2 and 6 where
    // a header's method is stored, count as a broken header. Anything else after members counts as
    // junk. A read shorter than seven bytes never counts as a method.
    case lzh::HeaderStatus::NotHeader: {
        // Junk follows some archives; bytes with a method where a header's
        // is are a header gone wrong.
        uint8_t head[7] = {};
        const bool method = file.readAt(at_, head, sizeof head) == sizeof head && head[2] == '-' && head[6] == '-';
        return stop(at_ == archive_.start() || method ? WalkEnd::BrokenHeader : WalkEnd::Junk);
    }
    case lzh::HeaderStatus::NeedMore: return stop(WalkEnd::TruncatedHeader);
    case lzh::HeaderStatus::Corrupt: return stop(WalkEnd::BrokenHeader);
    }
    Member member;
    member.header = std::move(parse.header);
    // UTF-16 names live in the header's records, so the whole raw header is read again for them;
    // the other encodings decode from the parsed header alone.
    if (member.header.nameEncoding == lzh::NameEncoding::Utf16) {
        std::vector<uint8_t> bytes(member.header.headerSize);
        bytes.resize(file.readAt(at_, bytes.data(), bytes.size()));
        Describe(member, bytes);
    } else {
        Describe(member);
    }
    const lzh::Header &h = member.header;
    const uint64_t dataAt = h.dataOffset();
    // dataAt is tested first so that the subtraction cannot wrap.
    if (dataAt > file.size() || h.compressedSize > file.size() - dataAt) {
        // Delivered, so that what can be read of it is; the walk ends here.
        done_ = true;
        end_ = WalkEnd::TruncatedData;
        at_ = file.size();
        return member;
    }
    at_ = h.nextHeaderOffset();
    return member;
}

// Collects every member the walk yields, then how and where the walk ended, and returns the
// walker's error code.
int32_t ScanMembers(const Archive &archive, Scan *scan)
{
    MemberWalker walker(archive);
    while (std::optional<Member> m = walker.next())
        scan->members.push_back(std::move(*m));
    scan->end = walker.end();
    scan->endOffset = walker.endOffset();
    return walker.error();
}

// ---------------------------------------------------------------------------

namespace {

// The UTF-16 folder (0x45) and file (0x44) records of a header, as the codec
// puts them together ('/' between folders), read from its bytes.
struct Utf16Parts {
    std::optional<std::u16string> folder;
    std::optional<std::u16string> file;
};

// Reads little-endian units, dropping an odd last byte, and turns 0xFFFF and '\\' into '/'. For
// example, 41 00 FF FF 42 00 gives "A/B"; a folder also loses its trailing slashes.
std::u16string Units(const uint8_t *p, size_t size, bool folder)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) {
        char16_t c = static_cast<char16_t>(p[i] | p[i + 1] << 8);
        if (c == 0xFFFF || c == u'\\')
            c = u'/';
        units.push_back(c);
    }
    if (folder)
        while (!units.empty() && units.back() == u'/')
            units.pop_back();
    return units;
}

// Each record is a little-endian size counting the whole record, then a type byte, then data.
// Level 3 uses four-byte sizes, and levels other than 1, 2 and 3 yield no records.
Utf16Parts ReadUtf16Parts(const lzh::Header &h, std::span<const uint8_t> bytes)
{
    Utf16Parts parts;
    size_t at = 0;
    size_t width = 2;
    if (h.level == 1 && !bytes.empty())
        at = size_t{bytes[0]} + 2 - 2;
    else if (h.level == 2)
        at = 24;
    else if (h.level == 3)
        at = 28, width = 4;
    else
        return parts;
    while (at + width <= bytes.size()) {
        size_t size = 0;
        // For example, width 2 and bytes 0B 00 give a size of 11, so the data is 11 - 2 - 1 = 8
        // bytes, or four UTF-16 units.
        for (size_t i = width; i-- > 0;)
            size = size << 8 | bytes[at + i];
        // A size below width + 1 would leave a negative data length, and one past the buffer would
        // read beyond it; either ends the scan.
        if (size == 0 || size < width + 1 || size > bytes.size() - at)
            break;
        const uint8_t type = bytes[at + width];
        const uint8_t *data = bytes.data() + at + width + 1;
        const size_t length = size - width - 1;
        if (type == 0x44)
            parts.file = Units(data, length, false);
        else if (type == 0x45)
            parts.folder = Units(data, length, true);
        at += size;
    }
    return parts;
}

}  // namespace

// When only one record is present, the other part comes from the matching side of the raw path,
// split at its last '/'; directories keep the whole raw path as the folder. For example, a folder
// record "docs", no file record and the raw path "docs/a.txt" give "docs/a.txt".
std::string DecodePath(const lzh::Header &header, std::span<const uint8_t> headerBytes)
{
    if (header.nameEncoding != lzh::NameEncoding::Utf16)
        return DecodeBytes(header, header.path);
    const Utf16Parts parts = ReadUtf16Parts(header, headerBytes);
    if (!parts.folder && !parts.file)
        return header.utf16Path.empty() ? DecodeBytes(header, header.path) : Utf16ToUtf8(header.utf16Path);
    // The stored bytes, split as the records held them.
    std::string rawFolder = header.path;
    std::string rawFile;
    if (!header.isDirectory) {
        const size_t slash = rawFolder.rfind('/');
        rawFile = slash == std::string::npos ? rawFolder : rawFolder.substr(slash + 1);
        rawFolder = slash == std::string::npos ? std::string() : rawFolder.substr(0, slash);
    }
    std::string folder = parts.folder ? Utf16ToUtf8(*parts.folder) : DecodeBytes(header, rawFolder);
    const std::string file = parts.file ? Utf16ToUtf8(*parts.file) : DecodeBytes(header, rawFile);
    if (!folder.empty() && !file.empty())
        folder += '/';
    return folder + file;
}

std::string DecodeLinkTarget(const lzh::Header &header)
{
    return arc::BackslashToSlash(DecodeBytes(header, header.symlinkTarget));
}

void Describe(Member &member, std::span<const uint8_t> headerBytes)
{
    const lzh::Header &h = member.header;
    member.link = !h.symlinkTarget.empty();
    // Attribute bit 0x10 makes a folder only when the member is not a link.
    member.folder = h.isDirectory || (!member.link && (h.attribute & 0x10) != 0);
    std::string name = DecodePath(h, headerBytes);
    // Trailing slashes are stripped, so the key never ends in '/' and a folder's name ends in
    // exactly one; "dir//" gives key "dir" and name "dir/".
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    member.key = name;
    member.name = member.folder ? name + "/" : name;
    member.linkTarget = member.link ? DecodeLinkTarget(h) : std::string();
}

time_t MemberTime(const lzh::Header &header)
{
    return static_cast<time_t>(header.modificationTime());
}

// ---------------------------------------------------------------------------

MemberSource::MemberSource(const ArchiveFile &file, const lzh::Header &header)
    : file_(file), begin_(header.dataOffset()), position_(begin_), end_(begin_ + header.compressedSize)
{
    // A size that wraps or runs past the file is cut at the file's end. A data offset beyond the
    // file leaves an empty range.
    if (end_ < begin_ || end_ > file.size())
        end_ = std::max(begin_, file.size());
}

// Returns 0 at the end of the range; a short read from the file is passed on as it is.
size_t MemberSource::read(uint8_t *buffer, size_t capacity)
{
    if (position_ >= end_)
        return 0;
    const size_t n = file_.readAt(position_, buffer, static_cast<size_t>(std::min<uint64_t>(capacity, end_ - position_)));
    position_ += n;
    return n;
}

}  // namespace zb::unlha32
