/*
 * Builds the bytes of an LZH header at level 0, 1, 2 or 3 from a Header, in the layouts the parser
 * reads back. WriteHeader splits the path once into directory and last component, then a
 * level-specific writer lays out the fixed fields; levels 1 to 3 append extension records built by
 * Extensions through AppendRecords. Values that depend on the finished bytes are filled in last:
 * the 8-bit checksum of levels 0 and 1, and the total size and CRC-16 of levels 2 and 3. A header
 * that does not fit its size fields comes back as an empty vector.
 */
#include "Crc16.h"
#include "Header.h"
#include "HeaderFormat.h"

#include <algorithm>

namespace zb::lzh {
namespace {

constexpr uint64_t k32BitLimit = 0xFFFFFFFFu;
// The base header of level 1 holds a name up to this long; a longer one
// goes into a file-name record.
constexpr size_t kLevel1BaseNameLimit = 0x101 - 27;

void Put(std::vector<uint8_t> &out, uint64_t value, size_t size)
{
    // Appends `value` as `size` little-endian bytes at the end of `out`.
    const size_t at = out.size();
    out.resize(at + size);
    StoreLe(out.data() + at, value, size);
}

void Append(std::vector<uint8_t> &out, const std::string &bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

struct Record {
    uint8_t type;
    std::vector<uint8_t> data;
};

template <class Bytes>
Record MakeRecord(uint8_t type, const Bytes &bytes)
{
    // Copies the raw bytes of a string or u16string-free byte string into a record's payload.
    return {type, std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(bytes.data()),
                                       reinterpret_cast<const uint8_t *>(bytes.data() + bytes.size()))};
}

Record NumberRecord(uint8_t type, uint64_t value, size_t size)
{
    Record r{type, {}};
    Put(r.data, value, size);
    return r;
}

// The path split as the headers store it: the directory part (without a
// trailing '/') and the last component; a directory entry is all directory,
// a link keeps its target after '|' in the last component.
struct SplitPath {
    std::string directory;
    std::string name;
};

SplitPath Split(const Header &h)
{
    // Example: path "a/b/" with link target "c" gives directory "a" and name "b|c", which the
    // parser joins to "a/b|c" and splits at the '|' again. A directory entry keeps the whole path
    // as its directory and an empty name.
    std::string path = h.path;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    SplitPath split;
    if (h.isDirectory) {
        split.directory = path;
        return split;
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        split.name = path;
    } else {
        split.directory = path.substr(0, slash);
        split.name = path.substr(slash + 1);
    }
    if (!h.symlinkTarget.empty())
        split.name += "|" + h.symlinkTarget;
    return split;
}

// Directory components each ended by `separator`.
template <class String>
String WithSeparators(String directory, typename String::value_type separator)
{
    if (directory.empty())
        return directory;
    // The last component gets a separator too: "a/b" with 0xFF gives "a", 0xFF, "b", 0xFF; an
    // empty directory stays empty, so no record is written for it.
    std::replace(directory.begin(), directory.end(), typename String::value_type('/'), separator);
    directory.push_back(separator);
    return directory;
}

// Low byte first, the order Utf16Units in the parser reads.
std::vector<uint8_t> Utf16Bytes(const std::u16string &units)
{
    std::vector<uint8_t> bytes;
    for (char16_t c : units) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

bool NameInRecord(const Header &h, const SplitPath &split)
{
    // Levels 2 and 3 always carry the name in a 0x01 record; level 1 only when it does not fit the
    // base header.
    return h.level >= 2 || split.name.size() > kLevel1BaseNameLimit;
}

// The extension records of a level-1, -2 or -3 header, the header CRC
// record (levels 2 and 3) first.
std::vector<Record> Extensions(const Header &h, const SplitPath &split)
{
    std::vector<Record> records;
    // The CRC record comes first with a zero placeholder; WriteLevel23 overwrites it once the
    // header is complete.
    if (h.level >= 2)
        records.push_back(NumberRecord(kExtCommon, 0, 2));
    if (NameInRecord(h, split) && !split.name.empty())
        records.push_back(MakeRecord(kExtFileName, split.name));
    if (!split.directory.empty())
        records.push_back(MakeRecord(kExtDirectory, WithSeparators(split.directory, '\xFF')));
    if (!h.comment.empty())
        records.push_back(MakeRecord(kExtComment, h.comment));
    // The attribute record is always written, so every record chain holds at least one record
    // before its terminator.
    records.push_back(NumberRecord(kExtAttribute, h.attribute, 2));
    if (h.windowsTimes) {
        Record r{kExtWindowsTimes, {}};
        for (uint64_t t : *h.windowsTimes)
            Put(r.data, t, 8);
        records.push_back(std::move(r));
    }
    // Only levels 2 and 3 widen sizes beyond 32 bits; the level-0 and level-1 writers refuse such
    // sizes instead.
    if (h.level >= 2 && (h.compressedSize > k32BitLimit || h.originalSize > k32BitLimit)) {
        Record r{kExtSizes, {}};
        Put(r.data, h.compressedSize, 8);
        Put(r.data, h.originalSize, 8);
        records.push_back(std::move(r));
    }
    // Splits the UTF-16 path the way Split does the byte path, without a link target.
    if (!h.utf16Path.empty()) {
        std::u16string directory;
        std::u16string name = h.utf16Path;
        while (!name.empty() && name.back() == u'/')
            name.pop_back();
        if (h.isDirectory) {
            directory = name;
            name.clear();
        } else if (const size_t slash = name.rfind(u'/'); slash != std::u16string::npos) {
            directory = name.substr(0, slash);
            name.erase(0, slash + 1);
        }
        if (!name.empty())
            records.push_back({kExtUtf16Name, Utf16Bytes(name)});
        if (!directory.empty())
            records.push_back({kExtUtf16Directory, Utf16Bytes(WithSeparators(directory, u'\xFFFF'))});
    }
    if (h.codePage != 0)
        records.push_back(NumberRecord(kExtCodePage, h.codePage, 4));
    if (h.unixMode)
        records.push_back(NumberRecord(kExtUnixMode, *h.unixMode, 2));
    // Uid goes into the high half and gid into the low half, so the payload reads gid, then uid.
    if (h.unixUid || h.unixGid)
        records.push_back(NumberRecord(kExtUnixIds, uint64_t{h.unixUid.value_or(0)} << 16 | h.unixGid.value_or(0), 4));
    if (!h.unixGroup.empty())
        records.push_back(MakeRecord(kExtUnixGroup, h.unixGroup));
    if (!h.unixUser.empty())
        records.push_back(MakeRecord(kExtUnixUser, h.unixUser));
    // Level 1 has no Unix time in its base, so it needs a 0x54 record; levels 2 and 3 keep the
    // time at bytes 15..18.
    if (h.level == 1 && h.unixTime)
        records.push_back(NumberRecord(kExtUnixTime, static_cast<uint32_t>(*h.unixTime), 4));
    // Records kept from parsing come last, in their original order.
    for (const ExtensionRecord &other : h.otherExtensions)
        records.push_back({other.type, other.data});
    return records;
}

// Appends the records and the terminating size; answers where the header
// CRC goes (0 when there is no CRC record) or nullopt when a record is too
// large for its size field.
std::optional<size_t> AppendRecords(std::vector<uint8_t> &out, const std::vector<Record> &records,
                                    size_t sizeBytes)
{
    size_t crcAt = 0;
    for (const Record &r : records) {
        // Each size counts the whole record: a 300-byte payload with 2-byte sizes gives 303.
        const uint64_t size = sizeBytes + 1 + r.data.size();
        if (sizeBytes == 2 && size > 0xFFFF)
            return std::nullopt;
        Put(out, size, sizeBytes);
        out.push_back(r.type);
        // crcAt is the offset in `out` of the first common record's payload.
        if (r.type == kExtCommon && crcAt == 0)
            crcAt = out.size();
        out.insert(out.end(), r.data.begin(), r.data.end());
    }
    // A size of 0 ends the chain.
    Put(out, 0, sizeBytes);
    return crcAt;
}

void PutCommonFields(std::vector<uint8_t> &out, const Header &h, uint64_t packedField)
{
    // The method is cut or padded with '-' to exactly five bytes: "-lh" becomes "-lh--".
    std::string method = h.method;
    method.resize(5, '-');
    Append(out, method);
    Put(out, packedField, 4);
    Put(out, h.originalSize, 4);
}

uint32_t DosTimeOf(const Header &h)
{
    // Without a DOS date/time the Unix time is converted, or 0 when there is none either.
    return h.dosDateTime != 0 ? h.dosDateTime : UnixToDosDateTime(h.unixTime.value_or(0));
}

// Sums everything from byte 2 to the end of `out`, so it must run after the last base-header byte
// and before anything that follows the base.
void SetChecksum(std::vector<uint8_t> &out)
{
    unsigned sum = 0;
    for (size_t i = 2; i < out.size(); ++i)
        sum += out[i];
    out[1] = static_cast<uint8_t>(sum);
}

std::vector<uint8_t> WriteLevel0(const Header &h, const SplitPath &split)
{
    if (h.compressedSize > k32BitLimit || h.originalSize > k32BitLimit)
        return {};
    // Level 0 keeps the whole path in its name, with '\' between components.
    std::string name = split.directory;
    if (!name.empty())
        name.push_back('/');
    name += split.name;
    std::replace(name.begin(), name.end(), '/', '\\');
    const bool unixArea = h.osId == 'U';
    // 22 fixed bytes plus the 2-byte CRC and the name, with 12 more for a Unix area; byte 0 holds
    // total - 2, so total may be at most 0x101. Example: a 200-byte name with a Unix area gives
    // 236.
    const size_t total = 24 + name.size() + (unixArea ? kUnixAreaSize : 0);
    if (name.size() > 0xFF || total > 0x101)
        return {};
    std::vector<uint8_t> out = {static_cast<uint8_t>(total - 2), 0};
    PutCommonFields(out, h, h.compressedSize);
    Put(out, DosTimeOf(h), 4);
    // Only the low 8 bits of the attribute fit; the next byte is the level, 0.
    out.push_back(static_cast<uint8_t>(h.attribute));
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(name.size()));
    Append(out, name);
    Put(out, h.dataCrc, 2);
    if (unixArea) {
        out.push_back('U');
        out.push_back(0);
        Put(out, static_cast<uint32_t>(h.modificationTime()), 4);
        Put(out, h.unixMode.value_or(0), 2);
        Put(out, h.unixUid.value_or(0), 2);
        Put(out, h.unixGid.value_or(0), 2);
    }
    SetChecksum(out);
    return out;
}

std::vector<uint8_t> WriteLevel1(const Header &h, const SplitPath &split)
{
    // A name too long for the base goes into a 0x01 record and the base holds an empty name.
    const std::string baseName = NameInRecord(h, split) ? std::string() : split.name;
    // 22 fixed bytes, the name, the data CRC, the OS id and the first extension size.
    const size_t baseSize = 27 + baseName.size();
    std::vector<uint8_t> records;
    if (!AppendRecords(records, Extensions(h, split), 2))
        return {};
    // The base header ends with the first record's size, which AppendRecords
    // put first; the rest follows the base header.
    const uint64_t extensionBytes = records.size() - 2;
    // The packed-size field also counts the records after the base, as the parser expects: 1000
    // bytes of data and 25 record bytes are stored as 1025.
    if (h.compressedSize + extensionBytes > k32BitLimit || h.originalSize > k32BitLimit)
        return {};
    std::vector<uint8_t> out = {static_cast<uint8_t>(baseSize - 2), 0};
    PutCommonFields(out, h, h.compressedSize + extensionBytes);
    Put(out, DosTimeOf(h), 4);
    // The base attribute byte is fixed at 0x20, the real attribute travelling in the 0x40 record;
    // 1 is the level.
    out.push_back(0x20);
    out.push_back(1);
    out.push_back(static_cast<uint8_t>(baseName.size()));
    Append(out, baseName);
    Put(out, h.dataCrc, 2);
    out.push_back(h.osId);
    // The checksum covers the base header including the first record size, so it is set before the
    // other records are appended.
    out.insert(out.end(), records.begin(), records.begin() + 2);
    SetChecksum(out);
    out.insert(out.end(), records.begin() + 2, records.end());
    return out;
}

std::vector<uint8_t> WriteLevel23(const Header &h, const SplitPath &split)
{
    const bool level3 = h.level == 3;
    std::vector<uint8_t> out;
    // Level 3 writes the size-field width 4 here; level 2 writes a placeholder for the total size,
    // set below.
    Put(out, level3 ? 4 : 0, 2);
    PutCommonFields(out, h, h.compressedSize);
    // Unix time at 15..18, then the reserved 0x20 and the level byte.
    Put(out, static_cast<uint32_t>(h.modificationTime()), 4);
    out.push_back(0x20);
    out.push_back(level3 ? 3 : 2);
    Put(out, h.dataCrc, 2);
    out.push_back(h.osId);
    if (level3)
        Put(out, 0, 4);  // total size, set below
    const std::optional<size_t> crcAt = AppendRecords(out, Extensions(h, split), level3 ? 4 : 2);
    if (!crcAt)
        return {};
    if (level3) {
        StoreLe(out.data() + 24, out.size(), 4);
    } else {
        // Example: a 256-byte header grows to 257, whose low byte is 1; the parser counts the
        // padding byte as part of the header.
        if ((out.size() & 0xFF) == 0)
            out.push_back(0);  // byte 0 must not read as the end mark
        if (out.size() > 0xFFFF)
            return {};
        StoreLe(out.data(), out.size(), 2);
    }
    // The CRC-16 covers the whole header, padding included, with the CRC field still zero,
    // matching how HeaderCrcMatches checks it.
    StoreLe(out.data() + *crcAt, Crc16Of(out.data(), out.size()), 2);
    return out;
}

}  // namespace

std::vector<uint8_t> WriteHeader(const Header &header)
{
    // Any level above 3 gives an empty result.
    const SplitPath split = Split(header);
    switch (header.level) {
    case 0:
        return WriteLevel0(header, split);
    case 1:
        return WriteLevel1(header, split);
    case 2:
    case 3:
        return WriteLevel23(header, split);
    default:
        return {};
    }
}

std::vector<uint8_t> WriteLevel2Header(const Header &header)
{
    // Works on a copy so the caller's header keeps its level.
    Header copy = header;
    copy.level = 2;
    return WriteHeader(copy);
}

}  // namespace zb::lzh
