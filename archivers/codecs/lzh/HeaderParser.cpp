/*
 * Decodes LZH member headers of levels 0 to 3 from a byte span that starts at the header and may
 * end early, and finds the first header in a file. ParseHeader checks the method and level bytes,
 * then hands over to ParseLevel01 or ParseLevel23. Both read their fixed fields, then walk the
 * extension records with ReadExtensions, which stores each record through ReadExtension into the
 * Header or into a side Extensions struct. Both end in Finish, which folds names, sizes and the
 * directory or link forms into the Header. When bytes run out, the result is NeedMore with the
 * total count wanted, so a caller can retry with a longer span from the same start.
 */
#include "Crc16.h"
#include "Header.h"
#include "HeaderFormat.h"
#include "bytes/DosTime.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

namespace zb::lzh {
namespace {

// Fixed prefix sizes. Level 0/1 has size, checksum, method, both sizes, DOS time, attribute, level
// and name length in bytes 0 to 21. Level 2 ends with the first 2-byte extension size at 24..25.
// Level 3 has a 4-byte total at 24..27 and a 4-byte first extension size at 28..31.
constexpr size_t kLevel0Fixed = 22;  // through the name length byte
constexpr size_t kLevel2Fixed = 26;  // through the first extension size
constexpr size_t kLevel3Fixed = 32;
// Caps a level-1 extension chain and a level-3 declared size; level 2 is bounded by its own 16-bit
// size field.
constexpr size_t kLongHeaderLimit = 1 << 20;

// These results carry an empty header: only the status and, for NeedMore, the byte count from the
// header's start mean anything.
HeaderParse NeedMore(size_t needed)
{
    HeaderParse result;
    result.status = HeaderStatus::NeedMore;
    result.needed = needed;
    return result;
}

HeaderParse Failed(HeaderStatus status)
{
    HeaderParse result;
    result.status = status;
    return result;
}

// Printable ASCII, the only bytes accepted between the method's dashes.
bool IsMethodByte(uint8_t c)
{
    return c >= 0x20 && c < 0x7F;
}

// What the extension records said, before it is folded into the Header.
struct Extensions {
    // Names stay apart until Finish joins directory and file name; the sizes, when present,
    // replace the 32-bit base fields.
    std::optional<std::string> fileName;
    std::optional<std::string> directory;
    std::u16string utf16Name;
    std::u16string utf16Directory;
    bool hasUtf16 = false;
    std::optional<size_t> crcAt;  // offset of the header CRC inside the header
    std::optional<uint64_t> compressedSize;
    std::optional<uint64_t> originalSize;
};

// Reads little-endian 16-bit units and drops an odd final byte, so a 5-byte payload gives 2 units.
std::u16string Utf16Units(const uint8_t *p, size_t size)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<char16_t>(LoadLe(p + i, 2)));
    return units;
}

// Stores one record's payload (`size` bytes at `data`, found at `dataOffset` in the header) into
// the header or into `ext`. A known type whose payload is too short for its fields breaks out of
// the switch and, like any unknown type, is kept raw in otherExtensions, so it survives a rewrite.
// A later record of the same type overwrites an earlier one.
void ReadExtension(uint8_t type, const uint8_t *data, size_t size, size_t dataOffset, Header &h, Extensions &ext)
{
    const auto text = [&]() { return std::string(reinterpret_cast<const char *>(data), size); };
    switch (type) {
    case kExtCommon:
        if (size >= 2) {
            ext.crcAt = dataOffset;
            return;
        }
        break;
    case kExtFileName:
        ext.fileName = text();
        return;
    case kExtDirectory:
        ext.directory = text();
        return;
    case kExtComment:
        h.comment = text();
        return;
    case kExtAttribute:
        if (size >= 2) {
            h.attribute = static_cast<uint16_t>(LoadLe(data, 2));
            return;
        }
        break;
    case kExtWindowsTimes:
        if (size >= 24) {
            h.windowsTimes = {LoadLe(data, 8), LoadLe(data + 8, 8), LoadLe(data + 16, 8)};
            return;
        }
        break;
    case kExtSizes:
        if (size >= 16) {
            ext.compressedSize = LoadLe(data, 8);
            ext.originalSize = LoadLe(data + 8, 8);
            return;
        }
        break;
    case kExtUtf16Name:
        ext.utf16Name = Utf16Units(data, size);
        ext.hasUtf16 = true;
        return;
    case kExtUtf16Directory:
        ext.utf16Directory = Utf16Units(data, size);
        ext.hasUtf16 = true;
        return;
    case kExtCodePage:
        if (size >= 4) {
            h.codePage = static_cast<uint32_t>(LoadLe(data, 4));
            return;
        }
        break;
    case kExtUnixMode:
        if (size >= 2) {
            h.unixMode = static_cast<uint16_t>(LoadLe(data, 2));
            return;
        }
        break;
    case kExtUnixIds:
        if (size >= 4) {
            h.unixGid = static_cast<uint16_t>(LoadLe(data, 2));
            h.unixUid = static_cast<uint16_t>(LoadLe(data + 2, 2));
            return;
        }
        break;
    case kExtUnixGroup:
        h.unixGroup = text();
        return;
    case kExtUnixUser:
        h.unixUser = text();
        return;
    case kExtUnixTime:
        if (size >= 4) {
            // Read as an unsigned 32-bit value, so the time never comes out negative.
            h.unixTime = static_cast<int64_t>(LoadLe(data, 4));
            return;
        }
        break;
    default:
        break;
    }
    h.otherExtensions.push_back({type, std::vector<uint8_t>(data, data + size)});
}

// Walks the extension records from `at`, each [size][type][data] with a
// `sizeBytes`-wide size that counts the whole record; a size of 0 ends the
// chain. Answers Ok with *end just past the terminator, NeedMore or Corrupt.
HeaderParse ReadExtensions(std::span<const uint8_t> bytes, size_t at, size_t sizeBytes, size_t limit, Header &h,
                           Extensions &ext, size_t *end)
{
    for (;;) {
        // The limit checks come before the availability checks, so a chain running past the
        // header's declared size is Corrupt at once instead of asking for bytes that cannot belong
        // to it.
        if (at + sizeBytes > limit)
            return Failed(HeaderStatus::Corrupt);
        if (at + sizeBytes > bytes.size())
            return NeedMore(at + sizeBytes);
        // Example with 2-byte sizes: a record at 24 with size 7 has its type at 26 and a 4-byte
        // payload at 27..30, and the next size is read at 31.
        const uint64_t size = LoadLe(bytes.data() + at, sizeBytes);
        if (size == 0) {
            *end = at + sizeBytes;
            // Failed(Ok) only carries the status; the callers keep filling their own result's
            // header.
            return Failed(HeaderStatus::Ok);
        }
        // A size smaller than the size field plus the type byte cannot hold the record and would
        // stop `at` from advancing. The bound is written as `limit - at`, which cannot underflow
        // after the first check, so a huge size cannot overflow `at + size`.
        if (size < sizeBytes + 1 || size > limit - at)
            return Failed(HeaderStatus::Corrupt);
        if (at + size > bytes.size())
            return NeedMore(at + size);
        const size_t dataAt = at + sizeBytes + 1;
        ReadExtension(bytes[at + sizeBytes], bytes.data() + dataAt, at + size - dataAt, dataAt, h, ext);
        at += size;
    }
}

// Shift_JIS lead and trail byte ranges, used only to keep the trail byte of a double-byte
// character from being taken as a separator.
bool IsSjisLead(uint8_t c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool IsSjisTrail(uint8_t c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC);
}

void NormaliseSeparators(std::string &s, bool shiftJis)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<uint8_t>(s[i]);
        // Example: lead 0x95 followed by 0x5C is one character, so the 0x5C is skipped instead of
        // becoming '/'. A lead byte with no valid trail after it is handled as a single byte.
        if (shiftJis && IsSjisLead(c) && i + 1 < s.size() && IsSjisTrail(static_cast<uint8_t>(s[i + 1]))) {
            ++i;
            continue;
        }
        if (c == '\\' || c == 0xFF)
            s[i] = '/';
    }
}

void NormaliseSeparators(std::u16string &s)
{
    // UTF-16 names use 0xFFFF, the separator of extension 0x45, or a backslash.
    for (char16_t &c : s)
        if (c == u'\\' || c == 0xFFFF)
            c = u'/';
}

template <class String>
void JoinPath(String &directory, const String &name)
{
    using Char = typename String::value_type;
    // Inserts '/' only when both parts are non-empty and the directory does not already end with
    // one: "a" and "b" give "a/b", "a/" and "b" give "a/b", "a" and "" stay "a".
    if (!directory.empty() && directory.back() != Char('/') && !name.empty())
        directory.push_back(Char('/'));
    directory += name;
}

template <class String>
void TrimSlashes(String &path)
{
    using Char = typename String::value_type;
    while (!path.empty() && path.back() == Char('/'))
        path.pop_back();
}

// Folds names and sizes into the header once all its bytes were read.
void Finish(Header &h, Extensions &ext, std::string baseName)
{
    if (ext.originalSize)
        h.originalSize = *ext.originalSize;
    if (ext.compressedSize)
        h.compressedSize = *ext.compressedSize;

    if (h.codePage == 65001)
        h.nameEncoding = NameEncoding::Utf8;
    else if (h.codePage != 0)
        h.nameEncoding = NameEncoding::CodePage;
    // Assumes Shift_JIS for backslashes when there is no hint or the code page is 932; UTF-8 or
    // another code page turns this off, so every 0x5C becomes '/'.
    const bool shiftJis = h.nameEncoding == NameEncoding::Default || h.codePage == 932;

    // A file-name record wins over the name in a level-0/1 base header; levels 2 and 3 pass an
    // empty base name.
    std::string name = ext.fileName ? *ext.fileName : std::move(baseName);
    // Some tools append a comment to the name after a NUL.
    if (const size_t nul = name.find('\0'); nul != std::string::npos) {
        // A comment record takes precedence, but the bytes after the NUL are still cut from the
        // name.
        if (h.comment.empty())
            h.comment = name.substr(nul + 1);
        name.resize(nul);
    }
    std::string path = ext.directory ? *ext.directory : std::string();
    NormaliseSeparators(path, shiftJis);
    NormaliseSeparators(name, shiftJis);
    JoinPath(path, name);

    // The UTF-16 path is built the same way, and it makes the encoding Utf16 even when a code page
    // was given; `path` still holds the byte name and codePage is kept.
    if (ext.hasUtf16) {
        h.nameEncoding = NameEncoding::Utf16;
        NormaliseSeparators(ext.utf16Directory);
        NormaliseSeparators(ext.utf16Name);
        h.utf16Path = ext.utf16Directory;
        JoinPath(h.utf16Path, ext.utf16Name);
    }

    // For -lhd-, everything after the first '|' in the joined path is a link target; without a '|'
    // the entry is a directory. Trailing slashes are removed in both cases.
    if (h.method == "-lhd-") {
        if (const size_t bar = path.find('|'); bar != std::string::npos) {
            h.symlinkTarget = path.substr(bar + 1);
            path.resize(bar);
        } else {
            h.isDirectory = true;
        }
        TrimSlashes(path);
        TrimSlashes(h.utf16Path);
    } else if (!path.empty() && path.back() == '/' && h.originalSize == 0) {
        // Some Amiga versions store a directory as an empty stored file
        // whose name ends with a separator.
        h.isDirectory = true;
        TrimSlashes(path);
        TrimSlashes(h.utf16Path);
    }
    h.path = std::move(path);
}

// Sums bytes 2 to baseSize-1 modulo 256 and compares with byte 1; byte 0 is not covered.
bool ChecksumMatches(std::span<const uint8_t> bytes, size_t baseSize)
{
    unsigned sum = 0;
    for (size_t i = 2; i < baseSize; ++i)
        sum += bytes[i];
    return (sum & 0xFF) == bytes[1];
}

// Recomputes the CRC-16 of the first `size` bytes with the stored CRC field read as zero, the way
// the writer computes it before filling the field in. crcAt + 2 stays within size because the
// common record lies inside the walked chain.
bool HeaderCrcMatches(std::span<const uint8_t> bytes, size_t size, size_t crcAt)
{
    const uint16_t stored = static_cast<uint16_t>(LoadLe(bytes.data() + crcAt, 2));
    const uint8_t zeros[2] = {0, 0};
    uint16_t crc = Crc16Update(0, bytes.data(), crcAt);
    crc = Crc16Update(crc, zeros, 2);
    crc = Crc16Update(crc, bytes.data() + crcAt + 2, size - crcAt - 2);
    return crc == stored;
}

// Fields at the same offsets at every level: method at 2..6, packed size at 7..10, original size
// at 11..14 and the level at 20.
void ReadCommonFields(std::span<const uint8_t> bytes, Header &h)
{
    h.method.assign(reinterpret_cast<const char *>(bytes.data() + 2), 5);
    h.compressedSize = LoadLe(bytes.data() + 7, 4);
    h.originalSize = LoadLe(bytes.data() + 11, 4);
    h.level = bytes[20];
}

// Level 0 and 1: a base header with an 8-bit checksum and the name in it.
HeaderParse ParseLevel01(std::span<const uint8_t> bytes, HeaderParse &result)
{
    Header &h = result.header;
    // Byte 0 counts the base header from byte 2, so 0x20 means a 34-byte base.
    const size_t baseSize = size_t{bytes[0]} + 2;
    if (baseSize < kLevel0Fixed)
        return Failed(HeaderStatus::Corrupt);
    if (bytes.size() < baseSize)
        return NeedMore(baseSize);
    if (!ChecksumMatches(bytes, baseSize))
        return Failed(HeaderStatus::Corrupt);
    ReadCommonFields(bytes, h);
    h.dosDateTime = static_cast<uint32_t>(LoadLe(bytes.data() + 15, 4));
    h.attribute = bytes[19];
    const size_t nameSize = bytes[21];
    const size_t nameEnd = kLevel0Fixed + nameSize;
    // The name length byte may claim more than the base holds; clipping to baseSize - 22 keeps the
    // copy inside the checked bytes, and both levels then reject such a name below.
    std::string baseName(reinterpret_cast<const char *>(bytes.data() + kLevel0Fixed),
                         std::min(nameSize, baseSize - std::min(baseSize, kLevel0Fixed)));
    Extensions ext;

    if (h.level == 0) {
        if (nameEnd > baseSize)
            return Failed(HeaderStatus::Corrupt);
        // A level-0 header may end right after the name; then there is no data CRC and osId stays
        // 0.
        h.hasDataCrc = nameEnd + 2 <= baseSize;
        if (h.hasDataCrc)
            h.dataCrc = static_cast<uint16_t>(LoadLe(bytes.data() + nameEnd, 2));
        // An optional area after the CRC: the OS id, and for Unix the time,
        // mode and ids.
        const size_t area = nameEnd + 2;
        if (area < baseSize)
            h.osId = bytes[area];
        // The Unix area is 'U', a version byte, then time at +2, mode at +6, uid at +8 and gid at
        // +10, 12 bytes in all; a shorter area keeps only the OS id.
        if (h.osId == 'U' && area + kUnixAreaSize <= baseSize) {
            h.unixTime = static_cast<int64_t>(LoadLe(bytes.data() + area + 2, 4));
            h.unixMode = static_cast<uint16_t>(LoadLe(bytes.data() + area + 6, 2));
            h.unixUid = static_cast<uint16_t>(LoadLe(bytes.data() + area + 8, 2));
            h.unixGid = static_cast<uint16_t>(LoadLe(bytes.data() + area + 10, 2));
        }
        h.headerSize = static_cast<uint32_t>(baseSize);
        Finish(h, ext, std::move(baseName));
        result.status = HeaderStatus::Ok;
        return result;
    }

    // Level 1: CRC, OS id and the first extension size follow the name; the
    // packed-size field also counts the extension records.
    if (nameEnd + 5 > baseSize)
        return Failed(HeaderStatus::Corrupt);
    h.dataCrc = static_cast<uint16_t>(LoadLe(bytes.data() + nameEnd, 2));
    h.osId = bytes[nameEnd + 2];
    size_t end = 0;
    // The first extension size is the last two bytes of the base header, so the walk starts at
    // baseSize - 2.
    HeaderParse walk = ReadExtensions(bytes, baseSize - 2, 2, kLongHeaderLimit, h, ext, &end);
    if (walk.status != HeaderStatus::Ok)
        return walk;
    // Level 1 counts the records after the base in the packed size; they are subtracted unless a
    // 0x42 record gives the real size. Example: a 40-byte base, a chain ending at 65 and a packed
    // field of 1025 give 1000 bytes of data.
    const uint64_t extensionBytes = end - baseSize;
    if (!ext.compressedSize) {
        if (h.compressedSize < extensionBytes)
            return Failed(HeaderStatus::Corrupt);
        h.compressedSize -= extensionBytes;
    }
    // The member's data starts right after the terminating record size.
    h.headerSize = static_cast<uint32_t>(end);
    Finish(h, ext, std::move(baseName));
    result.status = HeaderStatus::Ok;
    return result;
}

// Level 2 and 3: a fixed base with Unix time, then extension records; a
// header CRC in the common record covers the whole header.
HeaderParse ParseLevel23(std::span<const uint8_t> bytes, HeaderParse &result)
{
    Header &h = result.header;
    const bool level3 = bytes[20] == 3;
    const size_t fixed = level3 ? kLevel3Fixed : kLevel2Fixed;
    if (bytes.size() < fixed)
        return NeedMore(fixed);
    size_t total = 0;
    if (level3) {
        // Level 3 stores the width of its size fields (4) in the first word, and its total size in
        // bytes 24..27.
        if (LoadLe(bytes.data(), 2) != 4)
            return Failed(HeaderStatus::Corrupt);
        const uint64_t declared = LoadLe(bytes.data() + 24, 4);
        if (declared > kLongHeaderLimit)
            return Failed(HeaderStatus::Corrupt);
        total = static_cast<size_t>(declared);
    } else {
        // At level 2 the first word is the whole header's size.
        total = static_cast<size_t>(LoadLe(bytes.data(), 2));
    }
    if (total < fixed)
        return Failed(HeaderStatus::Corrupt);
    ReadCommonFields(bytes, h);
    h.unixTime = static_cast<int64_t>(LoadLe(bytes.data() + 15, 4));
    h.dataCrc = static_cast<uint16_t>(LoadLe(bytes.data() + 21, 2));
    h.osId = bytes[23];
    // OS-9/68k's LHA counts two bytes too few; its headers have no CRC.
    const size_t limit = total + (h.osId == 'K' && !level3 ? 2 : 0);
    Extensions ext;
    size_t end = 0;
    // The first extension size sits just before `fixed`: at 24 for level 2 and at 28 for level 3.
    HeaderParse walk = ReadExtensions(bytes, fixed - (level3 ? 4 : 2), level3 ? 4 : 2, limit, h, ext, &end);
    if (walk.status != HeaderStatus::Ok)
        return walk;
    // The header is as long as the larger of the walked chain and the declared total: bytes may
    // follow the terminator (the writer pads a level-2 header whose size would end in a 0 byte),
    // and the 'K' case can run two bytes past `total`.
    const size_t size = std::max(end, total);
    if (bytes.size() < size)
        return NeedMore(size);
    // A header without a common record is accepted without a CRC check.
    if (ext.crcAt && !HeaderCrcMatches(bytes, size, *ext.crcAt))
        return Failed(HeaderStatus::Corrupt);
    h.headerSize = static_cast<uint32_t>(size);
    Finish(h, ext, std::string());
    result.status = HeaderStatus::Ok;
    return result;
}

}  // namespace

HeaderParse ParseHeader(std::span<const uint8_t> bytes, uint64_t offset)
{
    if (bytes.empty())
        return NeedMore(1);
    // A 0 first byte is taken as the end mark; the writer pads level-2 headers so their size never
    // ends in a 0 byte.
    if (bytes[0] == 0)
        return Failed(HeaderStatus::End);
    // The method "-xxx-" at offset 2 and the level byte, as far as present.
    for (size_t i = 2; i < 7 && i < bytes.size(); ++i) {
        const bool dash = i == 2 || i == 6;
        if (dash ? bytes[i] != '-' : !IsMethodByte(bytes[i]))
            return Failed(HeaderStatus::NotHeader);
    }
    if (bytes.size() < 21)
        return NeedMore(21);
    if (bytes[20] > 3)
        return Failed(HeaderStatus::NotHeader);

    HeaderParse result;
    result.header.offset = offset;
    return bytes[20] <= 1 ? ParseLevel01(bytes, result) : ParseLevel23(bytes, result);
}

namespace {

// The first header at or after `from` that passes its checks, else the
// first one cut off by the end of `bytes`.
std::optional<size_t> FindHeaderFrom(std::span<const uint8_t> bytes, size_t from)
{
    std::optional<size_t> cutOff;
    // Every offset is tried; `at + 7` keeps the method bytes inside the span.
    for (size_t at = from; at + 7 <= bytes.size(); ++at) {
        const uint8_t *p = bytes.data() + at;
        if (p[2] != '-' || p[6] != '-')
            continue;
        const bool lh = p[3] == 'l' && (p[4] == 'h' || p[4] == 'z');
        // "-pms-" is left out of the "-pm?-" candidates.
        const bool pm = p[3] == 'p' && p[4] == 'm' && p[5] != 's';
        if (!lh && !pm)
            continue;
        const HeaderParse parse = ParseHeader(bytes.subspan(at), at);
        if (parse.status == HeaderStatus::Ok)
            return at;
        // Only the first cut-off candidate is remembered, and one that passes its checks later in
        // the span still wins over it; Corrupt and NotHeader candidates are skipped.
        if (parse.status == HeaderStatus::NeedMore && !cutOff)
            cutOff = at;
    }
    return cutOff;
}

// Where the archive starting at `at` ends: after its last whole member.
size_t ArchiveEnd(std::span<const uint8_t> bytes, size_t at)
{
    for (;;) {
        const HeaderParse parse = ParseHeader(bytes.subspan(at), at);
        // Stops at the first header that is not Ok or whose data would run past the span and
        // returns its offset; for a chain ending with the 0 mark that is the mark's offset.
        if (parse.status != HeaderStatus::Ok || parse.header.nextHeaderOffset() > bytes.size())
            return at;
        at = static_cast<size_t>(parse.header.nextHeaderOffset());
    }
}

}  // namespace

std::optional<size_t> FindFirstHeader(std::span<const uint8_t> bytes)
{
    std::optional<size_t> first = FindHeaderFrom(bytes, 0);
    // The Amiga self-extractor "LhASFX" carries its own usage text as a
    // small archive inside the program; the real archive follows it. Only an
    // Amiga program (a hunk file) is taken for one: any other program that
    // merely holds the name (our own stub, for one) is not.
    static constexpr std::string_view kAmigaSfx = "LhASFX V1.2,";
    static constexpr uint8_t kHunkHeader[] = {0x00, 0x00, 0x03, 0xF3};
    // The hunk magic must be at the file's very start, and the marker text must lie before the
    // first header found.
    const bool amigaProgram = bytes.size() >= 4 && std::equal(kHunkHeader, kHunkHeader + 4, bytes.begin());
    const std::string_view head(reinterpret_cast<const char *>(bytes.data()), first ? *first : 0);
    if (first && amigaProgram && head.find(kAmigaSfx) != std::string_view::npos) {
        const size_t end = ArchiveEnd(bytes, *first);
        // The search resumes after the embedded archive, at least one byte past its start so the
        // same header is not found again; if nothing follows, the first header stands.
        if (const std::optional<size_t> next = FindHeaderFrom(bytes, std::max(end, *first + 1)))
            return next;
    }
    return first;
}

int64_t Header::modificationTime() const
{
    // Levels 2 and 3 always set unixTime; levels 0 and 1 have one only from a Unix area or a 0x54
    // record.
    return unixTime ? *unixTime : DosDateTimeToUnix(dosDateTime);
}

int64_t DosDateTimeToUnix(uint32_t dosDateTime)
{
    return dos::ToUnix(dosDateTime);
}

uint32_t UnixToDosDateTime(int64_t unixTime)
{
    return dos::FromUnix(unixTime);
}

}  // namespace zb::lzh
