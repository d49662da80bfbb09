/*
 * Builds, checks and parses the GZA/BZA member header, and provides the CP932 path helpers it
 * relies on. FixedPart lays out the 28-byte fixed part with a zero checksum. HeaderChecksum sums
 * that part from byte 4 on, then both names, each byte as a signed char, and EncodeHeader writes
 * that sum into bytes 0..3 before appending the names. ParseHeader does the reverse: it rejects an
 * unknown tag early and asks for more bytes until the names are in. The separator helpers skip the
 * trail byte of a double-byte character, so a 0x5C inside one never splits a path.
 */
#include "bga/BgaFormat.h"

#include "bytes/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zb::bga {

namespace {

constexpr char kGzipTag[4] = {'G', 'Z', 'I', 'P'};
constexpr char kBzip2Tag[4] = {'B', 'Z', '2', '\0'};

using le::Get16;
using le::Get32;
using le::Put16;
using le::Put32;

// Adds each byte sign-extended, in unsigned arithmetic so that wraparound is defined; bytes 0x41
// and 0xFF added to 0 give 65 + (-1) = 64.
std::int32_t SignedSum(std::span<const std::uint8_t> bytes, std::int32_t sum)
{
    std::uint32_t s = static_cast<std::uint32_t>(sum);
    for (std::uint8_t b : bytes) {
        s += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(b)));
    }
    return static_cast<std::int32_t>(s);
}

std::span<const std::uint8_t> AsBytes(const std::string &s)
{
    return {reinterpret_cast<const std::uint8_t *>(s.data()), s.size()};
}

// The fixed part with the checksum field left at zero.
std::array<std::uint8_t, kFixedHeaderSize> FixedPart(const MemberHeader &h)
{
    // The lengths are stored as u16 at offsets 24 and 26, so longer names cannot be represented.
    if (h.dirName.size() > 0xFFFF || h.fileName.size() > 0xFFFF) {
        throw BgaError("a name longer than 65535 bytes");
    }
    std::array<std::uint8_t, kFixedHeaderSize> b{};
    // Bytes 0..3 stay zero here: the checksum skips them, and EncodeHeader fills them in
    // afterwards.
    std::memcpy(b.data() + 4, MethodTag(h.method).data(), 4);
    Put32(b.data() + 8, h.compressedSize);
    Put32(b.data() + 12, h.originalSize);
    Put16(b.data() + 16, h.dosDate);
    Put16(b.data() + 18, h.dosTime);
    b[20] = h.attributes;
    b[21] = h.headerType;
    Put16(b.data() + 22, h.arcType);
    Put16(b.data() + 24, static_cast<std::uint16_t>(h.dirName.size()));
    Put16(b.data() + 26, static_cast<std::uint16_t>(h.fileName.size()));
    return b;
}

std::string LowerAscii(std::string_view s)
{
    std::string out(s);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// The byte positions of the real separators of a CP932 string.
template <typename F>
void ForEachSeparator(std::string_view s, F &&f)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(s[i]);
        // A lead byte with a byte after it swallows that byte, so 95 5C yields no separator; a
        // lead byte that is the last byte is checked as an ordinary byte.
        if (IsCp932LeadByte(b) && i + 1 < s.size()) {
            ++i;
            continue;
        }
        if (b == '\\' || b == '/') {
            f(i);
        }
    }
}

}  // namespace

std::string_view MethodTag(Method method)
{
    return method == Method::Gzip ? std::string_view(kGzipTag, 4) : std::string_view(kBzip2Tag, 4);
}

bool IsCp932LeadByte(std::uint8_t byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool EndsWithSeparator(std::string_view cp932)
{
    bool ends = false;
    // Each separator overwrites the flag, so only the last real one decides: "a\" gives true,
    // "a\b" false, and "" false.
    ForEachSeparator(cp932, [&](std::size_t i) { ends = i + 1 == cp932.size(); });
    return ends;
}

std::pair<std::string, std::string> SplitPath(std::string_view cp932)
{
    std::size_t cut = 0; // bytes of the directory part
    // cut ends just past the last real separator; with none, it stays 0 and the whole string is
    // the file name.
    ForEachSeparator(cp932, [&](std::size_t i) { cut = i + 1; });
    std::string dir(cp932.substr(0, cut));
    std::string file(cp932.substr(cut));
    // dir is a prefix of cp932, so the same positions hold; this turns every "/" into "\".
    ForEachSeparator(dir, [&](std::size_t i) { dir[i] = '\\'; });
    return {std::move(dir), std::move(file)};
}

std::string MemberHeader::fullName() const
{
    // Joins with "\" only when needed, giving no doubled separator and no leading or trailing one
    // when a part is empty.
    if (!dirName.empty() && !fileName.empty() && !EndsWithSeparator(dirName)) {
        return dirName + "\\" + fileName;
    }
    return dirName + fileName;
}

bool MemberHeader::isDirectory() const
{
    // A directory header carries its path, ending with a separator, as directory name, so it
    // counts even without the attribute bit.
    return (attributes & kAttrDirectory) != 0 || EndsWithSeparator(fullName());
}

bool MemberHeader::isStored() const
{
    if (arcType == kArcStored) {
        return true;
    }
    // The arc-type-0 rule needs equal sizes and an archive extension compared with ASCII case
    // folded: "DATA.ZIP" counts, while a name with no dot does not.
    if (arcType != kArcOld || compressedSize != originalSize) {
        return false;
    }
    static constexpr std::string_view kArchiveExtensions[] = {
        "arc", "arj", "bz2", "bza", "cab", "gz",  "gza", "lzh", "lzs",
        "pak", "rar", "taz", "tbz", "tgz", "z",   "zip", "zoo"};
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    const std::string ext = LowerAscii(std::string_view(fileName).substr(dot + 1));
    return std::find(std::begin(kArchiveExtensions), std::end(kArchiveExtensions), ext) !=
           std::end(kArchiveExtensions);
}

std::int32_t HeaderChecksum(const MemberHeader &header)
{
    const auto fixed = FixedPart(header);
    // subspan(4) leaves out the checksum field itself.
    std::int32_t sum = SignedSum(std::span<const std::uint8_t>(fixed).subspan(4), 0);
    sum = SignedSum(AsBytes(header.dirName), sum);
    return SignedSum(AsBytes(header.fileName), sum);
}

std::vector<std::uint8_t> EncodeHeader(const MemberHeader &header)
{
    auto fixed = FixedPart(header);
    Put32(fixed.data(), static_cast<std::uint32_t>(HeaderChecksum(header)));
    std::vector<std::uint8_t> out(fixed.begin(), fixed.end());
    out.insert(out.end(), header.dirName.begin(), header.dirName.end());
    out.insert(out.end(), header.fileName.begin(), header.fileName.end());
    return out;
}

ParseResult ParseHeader(std::span<const std::uint8_t> bytes, MemberHeader &out)
{
    // The tag is checked as soon as 8 bytes exist, so a scan can reject an offset before the rest
    // is read.
    if (bytes.size() >= 8) {
        const bool gzip = std::memcmp(bytes.data() + 4, kGzipTag, 4) == 0;
        const bool bzip2 = std::memcmp(bytes.data() + 4, kBzip2Tag, 4) == 0;
        if (!gzip && !bzip2) {
            return {ParseStatus::Corrupt, 0};
        }
    }
    if (bytes.size() < kFixedHeaderSize) {
        return {ParseStatus::NeedMore, kFixedHeaderSize};
    }
    const std::uint8_t *p = bytes.data();
    const std::size_t dirLen = Get16(p + 24);
    const std::size_t fileLen = Get16(p + 26);
    const std::size_t total = kFixedHeaderSize + dirLen + fileLen;
    // This second NeedMore comes once the name lengths are known; needed is counted from the
    // header's start.
    if (bytes.size() < total) {
        return {ParseStatus::NeedMore, total};
    }
    const std::int32_t stored = static_cast<std::int32_t>(Get32(p));
    // Recomputes over bytes 4 to the header's end, the same range HeaderChecksum covers.
    const std::int32_t sum = SignedSum(bytes.subspan(4, total - 4), 0);
    if (stored != sum) {
        return {ParseStatus::Corrupt, 0};
    }
    MemberHeader h;
    h.checksum = stored;
    h.method = std::memcmp(p + 4, kGzipTag, 4) == 0 ? Method::Gzip : Method::Bzip2;
    h.compressedSize = Get32(p + 8);
    h.originalSize = Get32(p + 12);
    h.dosDate = Get16(p + 16);
    h.dosTime = Get16(p + 18);
    h.attributes = p[20];
    h.headerType = p[21];
    h.arcType = Get16(p + 22);
    h.dirName.assign(reinterpret_cast<const char *>(p + kFixedHeaderSize), dirLen);
    h.fileName.assign(reinterpret_cast<const char *>(p + kFixedHeaderSize + dirLen), fileLen);
    // out is assigned only here, so it is left untouched on NeedMore and Corrupt.
    out = std::move(h);
    return {ParseStatus::Ok, total};
}

}  // namespace zb::bga
