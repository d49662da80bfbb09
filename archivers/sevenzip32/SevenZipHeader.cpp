// The 7Z header: signature header, (packed) header, streams and files.

#include "sevenzip32/Catalog.h"

#include "bytes/LittleEndian.h"
#include "common/Extraction.h"
#include "common/Names.h"

#include <archiver_api.h>

#include <algorithm>
#include <cstring>
#include <lzma.h>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace zb::sevenzip32::detail {
namespace {

// FindSevenZip looks only for this array's first byte, and ValidStartHeader compares all six
// bytes.
constexpr unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// Layout read by ValidStartHeader and ReadSevenZip: the signature at 0, a zero byte at 6, the CRC
// of bytes 12..31 at 8, the next-header offset at 12, its size at 20 and its CRC at 28.
constexpr size_t kStartHeaderSize = 32;
// A header larger than this is refused rather than read into memory.
constexpr uint64_t kMaxHeader = 1ull << 30;
// How far into a self-extracting file the archive is looked for.
constexpr int64_t kStubSearch = 4ll << 20;

// Property ids are read with Cursor::number. Unknown ids are skipped by their size inside pack,
// unpack, substream and file info, but refused in ReadStreamsInfo and in the top-level header
// loop.
enum Id : uint8_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kName = 0x11,
    kMTime = 0x14,
    kWinAttributes = 0x15,
    kEncodedHeader = 0x17,
    kDummy = 0x19,
};

// Both exceptions can be thrown anywhere below and are caught only in ReadSevenZip, which maps
// them to ARCHIVER_ERROR_HEADER_BROKEN and ARCHIVER_ERROR_PASSWORD.
struct Broken : std::runtime_error {
    Broken() : std::runtime_error("broken 7z header") {}
};
struct Encrypted : std::runtime_error {
    Encrypted() : std::runtime_error("encrypted 7z header") {}
};

using le::Get32;
using le::Get64;

// Bounds-checked reading of a header buffer; any overrun is a Broken header.
class Cursor {
public:
    // The Cursor views a buffer it does not own, so the buffer must outlive it. Every read goes
    // through need() or a left() check, which keeps pos_ at or below n_.
    Cursor(const unsigned char *data, size_t size) : p_(data), n_(size) {}

    uint8_t byte()
    {
        need(1);
        return p_[pos_++];
    }
    uint32_t u32()
    {
        need(4);
        const uint32_t v = Get32(p_ + pos_);
        pos_ += 4;
        return v;
    }
    uint64_t u64()
    {
        need(8);
        const uint64_t v = Get64(p_ + pos_);
        pos_ += 8;
        return v;
    }
    // The 7z variable-length number: the leading one bits of the first byte
    // count the bytes that follow.
    uint64_t number()
    {
        const uint8_t first = byte();
        uint8_t mask = 0x80;
        uint64_t value = 0;
        // Each set bit, counted from the top, adds one more little-endian byte to value. The first
        // clear bit ends the number, and the first byte's bits below it become the high part. E.g.
        // 0x81 0x00 gives 0x100: the byte 0x00, then high bits 0x01 shifted by 8.
        for (int i = 0; i < 8; ++i) {
            if ((first & mask) == 0) {
                const uint64_t high = first & (mask - 1u);
                return value | (high << (8 * i));
            }
            value |= static_cast<uint64_t>(byte()) << (8 * i);
            mask >>= 1;
        }
        // Reached only for a first byte of 0xFF: the eight following bytes are the whole value and
        // the first byte adds nothing.
        return value;
    }
    // A count that must be plausible for the bytes left (each counted thing
    // takes at least one bit).
    size_t count()
    {
        const uint64_t v = number();
        // E.g. with 2 bytes left, counts up to 24 pass. This bounds the vectors that callers size
        // from a count before any element is read.
        if (v > static_cast<uint64_t>(left()) * 8 + 8)
            throw Broken();
        return static_cast<size_t>(v);
    }
    void skip(uint64_t size)
    {
        // size is compared with left() before it is added, so pos_ can never wrap or pass n_.
        if (size > left())
            throw Broken();
        pos_ += static_cast<size_t>(size);
    }
    const unsigned char *take(size_t size)
    {
        need(size);
        const unsigned char *p = p_ + pos_;
        pos_ += size;
        return p;
    }
    size_t left() const { return n_ - pos_; }
    size_t position() const { return pos_; }

    // Bits are taken most significant first, with a fresh byte every eight; the unused low bits of
    // the last byte are dropped. A count of 0 reads no byte.
    std::vector<bool> bits(size_t count)
    {
        std::vector<bool> v(count);
        uint8_t b = 0, mask = 0;
        for (size_t i = 0; i < count; ++i) {
            if (mask == 0) {
                b = byte();
                mask = 0x80;
            }
            v[i] = (b & mask) != 0;
            mask >>= 1;
        }
        return v;
    }
    // "AllAreDefined" followed by the bits when not all are.
    std::vector<bool> defined(size_t count)
    {
        // Any nonzero byte means all entries are defined, and then no bit vector follows.
        if (byte() != 0)
            return std::vector<bool>(count, true);
        return bits(count);
    }

private:
    void need(size_t size) const
    {
        // n_ - pos_ cannot underflow because pos_ never passes n_.
        if (size > n_ - pos_)
            throw Broken();
    }
    const unsigned char *p_;
    size_t n_;
    size_t pos_ = 0;
};

// inStreams and outStreams stay 1 for a simple coder; ReadFolder replaces them only when flag 0x10
// is set.
struct Coder {
    std::vector<uint8_t> id;
    uint64_t inStreams = 1;
    uint64_t outStreams = 1;
    std::vector<uint8_t> props;
};

// firstPackStream indexes Streams::packSizes and is set by ReadUnpackInfo. numUnpackStreams stays
// 1 unless substreams info gives a count.
struct Folder {
    std::vector<Coder> coders;
    std::vector<std::pair<uint64_t, uint64_t>> bindPairs;  // in index, out index
    std::vector<uint64_t> packedStreams;                   // in indices fed by pack streams
    std::vector<uint64_t> unpackSizes;                     // per out stream
    bool crcDefined = false;
    uint32_t crc = 0;
    uint64_t numUnpackStreams = 1;
    size_t firstPackStream = 0;

    // The total number of outputs across all coders, which is also how many unpackSizes the folder
    // holds.
    uint64_t totalOut() const
    {
        uint64_t n = 0;
        for (const Coder &c : coders)
            n += c.outStreams;
        return n;
    }
    // The folder's final output is the first out stream that no bind pair consumes. E.g. with two
    // outputs and the pair (in 0, out 1), output 1 is bound, so unpackSizes[0] is returned. If
    // every output is bound the last size is used, and an empty list gives 0.
    uint64_t unpackSize() const
    {
        for (uint64_t i = 0; i < unpackSizes.size(); ++i) {
            bool bound = false;
            for (const auto &bp : bindPairs)
                bound = bound || bp.second == i;
            if (!bound)
                return unpackSizes[i];
        }
        return unpackSizes.empty() ? 0 : unpackSizes.back();
    }
};

// packPos counts from the end of the start header. sizes, crcDefined and crcs hold one entry per
// unpacked stream and are filled to the same length.
struct Streams {
    uint64_t packPos = 0;
    std::vector<uint64_t> packSizes;
    std::vector<Folder> folders;
    // Substreams, in folder order.
    std::vector<uint64_t> sizes;
    std::vector<bool> crcDefined;
    std::vector<uint32_t> crcs;
};

// An exact match of length and bytes, so {0x03} never matches a longer id that begins with 0x03.
bool IdIs(const std::vector<uint8_t> &id, std::initializer_list<uint8_t> expected)
{
    return id.size() == expected.size() && std::equal(id.begin(), id.end(), expected.begin());
}

bool IsAes(const Coder &c)
{
    return IdIs(c.id, {0x06, 0xF1, 0x07, 0x01});
}

struct MethodName {
    std::initializer_list<uint8_t> id;
    const char *name;
    bool filter;    // a filter rather than a compression method
    bool libarchive;  // unpacked in-process
};

// Ids are compared whole, so Delta's one-byte id and the longer ids that begin with the same byte
// stay apart.
const MethodName kMethods[] = {
    {{0x00}, "Copy", false, true},
    {{0x21}, "LZMA2", false, true},
    {{0x03, 0x01, 0x01}, "LZMA", false, true},
    {{0x03, 0x04, 0x01}, "PPMd", false, true},
    {{0x04, 0x01, 0x08}, "Deflate", false, true},
    {{0x04, 0x01, 0x09}, "Defl64", false, false},
    {{0x04, 0x02, 0x02}, "BZip2", false, true},
    {{0x04, 0xF7, 0x11, 0x01}, "ZSTD", false, false},
    {{0x03}, "Delta", true, true},
    {{0x03, 0x03, 0x01, 0x03}, "BCJ", true, true},
    {{0x03, 0x03, 0x01, 0x1B}, "BCJ2", true, true},
    {{0x03, 0x03, 0x02, 0x05}, "PPC", true, true},
    {{0x03, 0x03, 0x04, 0x01}, "IA64", true, true},
    {{0x03, 0x03, 0x05, 0x01}, "ARM", true, true},
    {{0x03, 0x03, 0x07, 0x01}, "ARMT", true, true},
    {{0x03, 0x03, 0x08, 0x05}, "SPARC", true, true},
    {{0x0A}, "ARM64", true, false},
    {{0x0B}, "RISCV", true, false},
    {{0x06, 0xF1, 0x07, 0x01}, "7zAES", true, false},
};

// Linear search with an exact length match; an id that is not listed returns nullptr.
const MethodName *FindMethod(const std::vector<uint8_t> &id)
{
    for (const MethodName &m : kMethods)
        if (id.size() == m.id.size() && std::equal(id.begin(), id.end(), m.id.begin()))
            return &m;
    return nullptr;
}

// The method shown for a block: its compression method, else its first coder.
const char *FolderMethod(const Folder &f)
{
    // Unknown coders are skipped, and the first compression method returns at once. E.g. BCJ then
    // LZMA gives "LZMA"; a folder whose coders are all unknown gives "7z".
    const char *first = nullptr;
    for (const Coder &c : f.coders) {
        const MethodName *m = FindMethod(c.id);
        if (m == nullptr)
            continue;
        if (!m->filter)
            return m->name;
        if (first == nullptr)
            first = m->name;
    }
    return first != nullptr ? first : "7z";
}

// Returns false as soon as one coder is unknown or not marked libarchive. A folder with no coders
// returns true, though ReadFolder refuses to build one.
bool FolderDecodable(const Folder &f)
{
    for (const Coder &c : f.coders) {
        const MethodName *m = FindMethod(c.id);
        if (m == nullptr || !m->libarchive)
            return false;
    }
    return true;
}

// One AES coder anywhere in the chain marks the folder encrypted.
bool FolderEncrypted(const Folder &f)
{
    return std::any_of(f.coders.begin(), f.coders.end(), IsAes);
}

// Reads count optional CRCs: first the defined flags, then a 32-bit CRC only for each defined
// entry. crcs holds 0 for the others.
void ReadDigests(Cursor &c, size_t count, std::vector<bool> *defined, std::vector<uint32_t> *crcs)
{
    *defined = c.defined(count);
    crcs->assign(count, 0);
    for (size_t i = 0; i < count; ++i)
        if ((*defined)[i])
            (*crcs)[i] = c.u32();
}

// Pack CRCs are parsed only to move the cursor past them and are then dropped. Unknown properties
// are skipped by their size.
void ReadPackInfo(Cursor &c, Streams *s)
{
    s->packPos = c.number();
    const size_t n = c.count();
    // Without a kSize property every pack size stays 0.
    s->packSizes.assign(n, 0);
    for (;;) {
        const uint64_t id = c.number();
        if (id == kEnd)
            break;
        if (id == kSize) {
            for (uint64_t &size : s->packSizes)
                size = c.number();
        } else if (id == kCrc) {
            std::vector<bool> defined;
            std::vector<uint32_t> crcs;
            ReadDigests(c, n, &defined, &crcs);
        } else {
            c.skip(c.number());
        }
    }
}

// Flags byte: the low 4 bits give the id length, 0x10 means explicit stream counts follow, and
// 0x20 means properties follow.
Folder ReadFolder(Cursor &c)
{
    Folder f;
    const size_t numCoders = c.count();
    // At most 64 coders, each with at most 64 inputs and 64 outputs, so totalIn and totalOut stay
    // small.
    if (numCoders == 0 || numCoders > 64)
        throw Broken();
    uint64_t totalIn = 0, totalOut = 0;
    for (size_t i = 0; i < numCoders; ++i) {
        Coder coder;
        const uint8_t flags = c.byte();
        if ((flags & 0x80) != 0)
            throw Broken();  // alternative methods are not used by any writer
        const size_t idSize = flags & 0x0F;
        const unsigned char *id = c.take(idSize);
        coder.id.assign(id, id + idSize);
        if ((flags & 0x10) != 0) {
            coder.inStreams = c.number();
            coder.outStreams = c.number();
            if (coder.inStreams > 64 || coder.outStreams > 64)
                throw Broken();
        }
        if ((flags & 0x20) != 0) {
            const size_t size = c.count();
            const unsigned char *props = c.take(size);
            coder.props.assign(props, props + size);
        }
        totalIn += coder.inStreams;
        totalOut += coder.outStreams;
        f.coders.push_back(std::move(coder));
    }
    if (totalOut == 0)
        throw Broken();
    // A folder with N outputs has N−1 bind pairs, each joining an input to an output. Both indices
    // are checked against the totals.
    for (uint64_t i = 0; i + 1 < totalOut; ++i) {
        const uint64_t in = c.number();
        const uint64_t out = c.number();
        if (in >= totalIn || out >= totalOut)
            throw Broken();
        f.bindPairs.emplace_back(in, out);
    }
    if (totalIn < f.bindPairs.size())
        throw Broken();
    // Inputs not fed by a bind pair are fed by pack streams. When there is exactly one, its index
    // is not written and is taken as the first unbound input; otherwise the indices are read. E.g.
    // one simple coder: totalIn 1, no pairs, packedStreams {0}.
    const uint64_t numPacked = totalIn - f.bindPairs.size();
    if (numPacked == 1) {
        for (uint64_t i = 0; i < totalIn; ++i) {
            bool bound = false;
            for (const auto &bp : f.bindPairs)
                bound = bound || bp.first == i;
            if (!bound) {
                f.packedStreams.push_back(i);
                break;
            }
        }
        if (f.packedStreams.empty())
            throw Broken();
    } else {
        for (uint64_t i = 0; i < numPacked; ++i)
            f.packedStreams.push_back(c.number());
    }
    return f;
}

void ReadUnpackInfo(Cursor &c, Streams *s)
{
    // Unpack info must begin with the folder list.
    if (c.number() != kFolder)
        throw Broken();
    const size_t n = c.count();
    if (c.byte() != 0)
        throw Broken();  // folders kept in another stream: never written
    s->folders.reserve(n);
    size_t packIndex = 0;
    for (size_t i = 0; i < n; ++i) {
        Folder f = ReadFolder(c);
        // Pack streams are handed to folders in order. E.g. folders using 1 and then 4 pack
        // streams get firstPackStream 0 and 1.
        f.firstPackStream = packIndex;
        packIndex += f.packedStreams.size();
        s->folders.push_back(std::move(f));
    }
    // The pack streams must already be listed. If unpack info comes before pack info, packSizes is
    // empty and any folder with a pack stream fails here.
    if (packIndex > s->packSizes.size())
        throw Broken();
    if (c.number() != kCodersUnpackSize)
        throw Broken();
    for (Folder &f : s->folders) {
        // One unpack size per coder output, in folder order.
        f.unpackSizes.resize(f.totalOut());
        for (uint64_t &size : f.unpackSizes)
            size = c.number();
    }
    for (;;) {
        const uint64_t id = c.number();
        if (id == kEnd)
            break;
        if (id == kCrc) {
            std::vector<bool> defined;
            std::vector<uint32_t> crcs;
            ReadDigests(c, n, &defined, &crcs);
            // Folder CRCs are kept only so that stream CRCs can be filled from them later, in
            // ReadSubStreamsInfo or ReadStreamsInfo.
            for (size_t i = 0; i < n; ++i) {
                s->folders[i].crcDefined = defined[i];
                s->folders[i].crc = crcs[i];
            }
        } else {
            c.skip(c.number());
        }
    }
}

// Needs the folders from unpack info to be read already, and fills sizes, crcDefined and crcs in
// folder order.
void ReadSubStreamsInfo(Cursor &c, Streams *s)
{
    uint64_t id = c.number();
    if (id == kNumUnpackStream) {
        // Every stream but the last of its folder has its size written: at
        // least a byte each.
        uint64_t total = 0;
        for (Folder &f : s->folders) {
            f.numUnpackStreams = c.number();
            total += f.numUnpackStreams;
            // Each stream beyond one per folder needs at least one more byte, so the running total
            // is capped by the folder count plus the bytes left; kMaxHeader caps any single
            // folder.
            if (f.numUnpackStreams > kMaxHeader || total > s->folders.size() + c.left())
                throw Broken();
        }
        id = c.number();
    }
    // Sizes: every stream of a folder but the last is written; the last is
    // what remains of the folder's size.
    s->sizes.clear();
    const bool sizesWritten = id == kSize;
    for (const Folder &f : s->folders) {
        if (f.numUnpackStreams == 0)
            continue;
        const uint64_t folderSize = f.unpackSize();
        uint64_t sum = 0;
        // Written sizes are needed only for folders with two or more streams, and their running
        // sum may not exceed the folder's size.
        for (uint64_t i = 1; i < f.numUnpackStreams; ++i) {
            if (!sizesWritten)
                throw Broken();
            const uint64_t size = c.number();
            sum += size;
            if (sum > folderSize)
                throw Broken();
            s->sizes.push_back(size);
        }
        // E.g. a folder of size 100 with three streams and written sizes 30 and 50 gives 30, 50,
        // 20. A folder with zero streams adds nothing.
        s->sizes.push_back(folderSize - sum);
    }
    if (sizesWritten)
        id = c.number();

    // CRCs: known for single-stream folders with a folder CRC; the digests
    // that follow cover every other stream.
    s->crcDefined.assign(s->sizes.size(), false);
    s->crcs.assign(s->sizes.size(), 0);
    // unknown counts the streams whose CRC has to come from the digests here. A one-stream folder
    // with a folder CRC takes that CRC instead.
    size_t unknown = 0;
    for (const Folder &f : s->folders)
        if (!(f.numUnpackStreams == 1 && f.crcDefined))
            unknown += f.numUnpackStreams;
    size_t k = 0;
    for (const Folder &f : s->folders) {
        if (f.numUnpackStreams == 1 && f.crcDefined) {
            s->crcDefined[k] = true;
            s->crcs[k] = f.crc;
        }
        k += f.numUnpackStreams;
    }
    for (;;) {
        if (id == kEnd)
            break;
        // Digests are matched to streams in order, skipping the stream of each one-stream folder
        // that has a folder CRC; d and k move together inside every other folder.
        if (id == kCrc) {
            std::vector<bool> defined;
            std::vector<uint32_t> crcs;
            ReadDigests(c, unknown, &defined, &crcs);
            size_t d = 0;
            k = 0;
            for (const Folder &f : s->folders) {
                if (f.numUnpackStreams == 1 && f.crcDefined) {
                    ++k;
                    continue;
                }
                for (uint64_t j = 0; j < f.numUnpackStreams; ++j, ++k, ++d) {
                    s->crcDefined[k] = defined[d];
                    s->crcs[k] = crcs[d];
                }
            }
        } else {
            c.skip(c.number());
        }
        // The next property id; the loop ends on kEnd.
        id = c.number();
    }
}

// Properties are read in the order they appear, but each one depends on those before it: pack
// sizes for unpack info, folders for substreams. An unknown id is a broken header.
Streams ReadStreamsInfo(Cursor &c)
{
    Streams s;
    bool haveSubStreams = false;
    for (;;) {
        const uint64_t id = c.number();
        if (id == kEnd)
            break;
        switch (id) {
        case kPackInfo: ReadPackInfo(c, &s); break;
        case kUnpackInfo: ReadUnpackInfo(c, &s); break;
        case kSubStreamsInfo:
            ReadSubStreamsInfo(c, &s);
            haveSubStreams = true;
            break;
        default: throw Broken();
        }
    }
    // Without substreams info, each folder is one stream with the folder's size and CRC.
    if (!haveSubStreams) {
        for (const Folder &f : s.folders) {
            s.sizes.push_back(f.unpackSize());
            s.crcDefined.push_back(f.crcDefined);
            s.crcs.push_back(f.crc);
        }
    }
    return s;
}

// UTF-16LE, NUL-terminated, to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16Name(Cursor &c)
{
    // Units are read until a NUL. A name without one runs into the end of the buffer, and take()
    // throws Broken.
    std::vector<char16_t> units;
    for (;;) {
        const unsigned char *p = c.take(2);
        const char16_t u = le::Get16(p);
        if (u == 0)
            break;
        units.push_back(u);
    }
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        // A high surrogate followed by a low one is combined: D83D DE00 gives 0x1F600, written as
        // four bytes. A lone surrogate of either kind becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        // Code points below 0x80 take one byte, below 0x800 two, below 0x10000 three, and the rest
        // four.
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (u >> 18));
            out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// emptyStream means the entry has no data stream; emptyFile, among those, means an empty file
// rather than a folder. mtime is still in 100 ns units.
struct FileInfo {
    std::string name;
    bool emptyStream = false;
    bool emptyFile = false;
    bool hasTime = false;
    uint64_t mtime = 0;
    bool hasAttributes = false;
    uint32_t attributes = 0;
};

std::vector<FileInfo> ReadFilesInfo(Cursor &c)
{
    // Each property is bounded by its stated size: a parser may read less than that but never
    // more, and the rest is skipped, which is how unknown properties are passed over.
    const size_t n = c.count();
    std::vector<FileInfo> files(n);
    size_t emptyStreams = 0;
    for (;;) {
        const uint64_t type = c.number();
        if (type == kEnd)
            break;
        const uint64_t size = c.number();
        if (size > c.left())
            throw Broken();
        const size_t end = c.position() + static_cast<size_t>(size);
        switch (type) {
        case kEmptyStream: {
            // This resets emptyStreams, which the kEmptyFile bits depend on. An empty-file
            // property placed before it reads zero bits and marks nothing.
            const std::vector<bool> bits = c.bits(n);
            emptyStreams = 0;
            for (size_t i = 0; i < n; ++i) {
                files[i].emptyStream = bits[i];
                emptyStreams += bits[i] ? 1 : 0;
            }
            break;
        }
        case kEmptyFile: {
            const std::vector<bool> bits = c.bits(emptyStreams);
            size_t k = 0;
            for (FileInfo &f : files)
                if (f.emptyStream)
                    f.emptyFile = bits[k++];
            break;
        }
        case kName: {
            // A nonzero first byte is refused; the names must follow inline.
            if (c.byte() != 0)
                throw Broken();
            // One NUL-terminated name per file, in file order.
            for (FileInfo &f : files)
                f.name = Utf16Name(c);
            break;
        }
        case kMTime: {
            const std::vector<bool> defined = c.defined(n);
            // Another byte after the defined flags must be 0; a 64-bit time then follows inline
            // for each defined entry only.
            if (c.byte() != 0)
                throw Broken();
            for (size_t i = 0; i < n; ++i)
                if (defined[i]) {
                    files[i].hasTime = true;
                    files[i].mtime = c.u64();
                }
            break;
        }
        case kWinAttributes: {
            const std::vector<bool> defined = c.defined(n);
            if (c.byte() != 0)
                throw Broken();
            for (size_t i = 0; i < n; ++i)
                if (defined[i]) {
                    files[i].hasAttributes = true;
                    files[i].attributes = c.u32();
                }
            break;
        }
        default: break;  // times we do not show, anti items, padding, ...
        }
        // A parser that read past the stated size makes the header broken; otherwise the cursor
        // moves on to end.
        if (c.position() > end)
            throw Broken();
        c.skip(end - c.position());
    }
    return files;
}

// Reads [offset, offset+size) of the file.
std::vector<unsigned char> ReadRange(int fd, int64_t offset, uint64_t size)
{
    // The size is checked before allocating, so a bogus size never allocates more than kMaxHeader.
    if (size > kMaxHeader)
        throw Broken();
    std::vector<unsigned char> data(static_cast<size_t>(size));
    if (!ReadAt(fd, offset, data.data(), data.size()))
        throw Broken();
    return data;
}

// Unpacks the one folder of a packed header: LZMA, LZMA2 or Copy, alone.
// room: the bytes of the file after the start header. The pack stream must
// lie inside them; the unpacked header is grown as the decoder produces it,
// never allocated at the size the folder claims, and the dictionary is no
// larger than that size: memory follows what the data really holds.
std::vector<unsigned char> DecodeHeaderFolder(int fd, int64_t base, uint64_t room, const Streams &s)
{
    // Only a single folder with a single coder and a single pack stream is unpacked here. Any AES
    // coder is reported as an encrypted header rather than a broken one.
    if (s.folders.size() != 1)
        throw Broken();
    const Folder &f = s.folders[0];
    if (FolderEncrypted(f))
        throw Encrypted();
    if (f.coders.size() != 1 || f.packedStreams.size() != 1 || f.firstPackStream >= s.packSizes.size())
        throw Broken();
    // The pack position and sizes count from the end of the start header. Each step is compared
    // with the room left, so no sum wraps.
    uint64_t packOffset = s.packPos;
    if (packOffset > room)
        throw Broken();
    for (size_t i = 0; i < f.firstPackStream; ++i) {
        if (s.packSizes[i] > room - packOffset)
            throw Broken();
        packOffset += s.packSizes[i];
    }
    const uint64_t packSize = s.packSizes[f.firstPackStream];
    const uint64_t unpackSize = f.unpackSize();
    if (packSize > room - packOffset || unpackSize > kMaxHeader)
        throw Broken();
    const Coder &coder = f.coders[0];
    const bool copy = IdIs(coder.id, {0x00});
    // Copy output is the first unpackSize bytes of the pack stream.
    if (copy && unpackSize > packSize)
        throw Broken();
    const std::vector<unsigned char> packed =
        ReadRange(fd, base + static_cast<int64_t>(kStartHeaderSize + packOffset), packSize);

    std::vector<unsigned char> out;
    if (copy) {
        out.assign(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(unpackSize));
    } else {
        // No dictionary beyond the size of what it unpacks.
        const uint32_t dictLimit = static_cast<uint32_t>(std::max<uint64_t>(std::min<uint64_t>(unpackSize, UINT32_MAX), 4096));
        lzma_stream z = LZMA_STREAM_INIT;
        std::vector<unsigned char> input;
        lzma_ret r;
        lzma_options_lzma options{};
        if (IdIs(coder.id, {0x03, 0x01, 0x01}) && coder.props.size() == 5) {
            // An .lzma ("alone") stream: the 5 property bytes, the size, the data.
            input.assign(coder.props.begin(), coder.props.end());
            // Bytes 1..4 of the properties hold the dictionary size as Get32 reads it; a larger
            // value is rewritten as dictLimit.
            if (Get32(input.data() + 1) > dictLimit)
                for (int i = 0; i < 4; ++i)
                    input[1 + i] = static_cast<unsigned char>(dictLimit >> (8 * i));
            // Eight little-endian bytes of unpackSize follow the properties, as the .lzma alone
            // layout expects.
            for (int i = 0; i < 8; ++i)
                input.push_back(static_cast<unsigned char>(unpackSize >> (8 * i)));
            input.insert(input.end(), packed.begin(), packed.end());
            // The decoder is given no memory limit here; the dictionary was already capped above.
            r = lzma_alone_decoder(&z, UINT64_MAX);
        } else if (IdIs(coder.id, {0x21}) && coder.props.size() == 1 && coder.props[0] <= 40) {
            const unsigned p = coder.props[0];
            // E.g. property 0 gives 2 << 11 = 4096 bytes, 1 gives 3 << 11 = 6144, and 18 gives 2
            // << 20 = 2 MiB.
            options.dict_size = p == 40 ? 0xFFFFFFFFu : (2u | (p & 1u)) << (p / 2 + 11);
            // dictLimit is unpackSize clamped to between 4096 and UINT32_MAX. E.g. unpackSize
            // 10000 with property 18 gives a dictionary of 10000.
            options.dict_size = std::min(options.dict_size, dictLimit);
            lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
            input = packed;
            r = lzma_raw_decoder(&z, filters);
        } else {
            throw Broken();
        }
        // A failure to set up the decoder is reported as a memory error.
        if (r != LZMA_OK)
            throw std::bad_alloc();
        z.next_in = input.data();
        z.avail_in = input.size();
        size_t produced = 0;
        // The output starts at min(unpackSize, 1 MiB) and doubles, never past unpackSize. E.g. for
        // 3 MiB it grows 1, 2, 3 MiB.
        out.resize(static_cast<size_t>(std::min<uint64_t>(unpackSize, 1u << 20)));
        for (;;) {
            z.next_out = out.data() + produced;
            z.avail_out = out.size() - produced;
            r = lzma_code(&z, LZMA_FINISH);
            produced = out.size() - z.avail_out;
            // Stops on the stream's end, on an error, or once unpackSize bytes have been produced.
            if (r != LZMA_OK || produced == unpackSize)
                break;
            if (produced == out.size())
                out.resize(static_cast<size_t>(std::min<uint64_t>(unpackSize, static_cast<uint64_t>(out.size()) * 2)));
        }
        lzma_end(&z);
        // An error, or a stream that ends short of unpackSize, is broken; lzma_end has already
        // freed the decoder by this point.
        if ((r != LZMA_OK && r != LZMA_STREAM_END) || produced != unpackSize)
            throw Broken();
    }
    // The unpacked header is checked against the folder CRC when one is stored.
    if (f.crcDefined && Crc32(out.data(), out.size()) != f.crc)
        throw Broken();
    return out;
}

bool ValidStartHeader(const unsigned char *h, int64_t base, int64_t fileSize)
{
    // The byte after the six signature bytes must be 0.
    if (std::memcmp(h, kSignature, 6) != 0 || h[6] != 0)
        return false;
    if (Crc32(h + 12, 20) != Get32(h + 8))
        return false;
    const uint64_t next = Get64(h + 12);
    const uint64_t size = Get64(h + 20);
    // room is the number of bytes after the start header. The next header must fit in it, checked
    // without forming next + size.
    const uint64_t room = static_cast<uint64_t>(fileSize - base) - kStartHeaderSize;
    return next <= room && size <= room - next;
}

}  // namespace

std::optional<int64_t> FindSevenZip(int fd, int64_t fileSize)
{
    unsigned char head[kStartHeaderSize] = {};
    if (fileSize < static_cast<int64_t>(kStartHeaderSize) || !ReadAt(fd, 0, head, sizeof head))
        return std::nullopt;
    if (ValidStartHeader(head, 0, fileSize))
        return 0;
    // A stub: an executable followed by the archive.
    if (!((head[0] == 'M' && head[1] == 'Z') || std::memcmp(head, "\x7F" "ELF", 4) == 0))
        return std::nullopt;
    const int64_t limit = std::min(fileSize, kStubSearch);
    std::vector<unsigned char> data(static_cast<size_t>(limit));
    if (!ReadAt(fd, 0, data.data(), data.size()))
        return std::nullopt;
    for (size_t at = 1; at + kStartHeaderSize <= data.size(); ++at) {
        // Scans for the signature's first byte. Each candidate keeps all 32 start-header bytes
        // inside data, and a rejected one resumes one byte later.
        const void *hit = memchr(data.data() + at, '7', data.size() - at - kStartHeaderSize + 1);
        if (hit == nullptr)
            break;
        at = static_cast<size_t>(static_cast<const unsigned char *>(hit) - data.data());
        if (ValidStartHeader(data.data() + at, static_cast<int64_t>(at), fileSize))
            return static_cast<int64_t>(at);
    }
    return std::nullopt;
}

int32_t ReadSevenZip(int fd, int64_t fileSize, int64_t base, Catalog *catalog)
{
    try {
        unsigned char h[kStartHeaderSize];
        if (!ReadAt(fd, base, h, sizeof h) || !ValidStartHeader(h, base, fileSize))
            return ARCHIVER_ERROR_HEADER_BROKEN;
        catalog->format = Format::SevenZip;
        catalog->offset = base;
        const uint64_t nextOffset = Get64(h + 12);
        const uint64_t nextSize = Get64(h + 20);
        // A zero-sized next header is an empty archive: it returns OK with no items.
        if (nextSize == 0)
            return ARCHIVER_OK;  // an empty archive
        std::vector<unsigned char> header =
            ReadRange(fd, base + static_cast<int64_t>(kStartHeaderSize + nextOffset), nextSize);
        // This CRC covers the raw next header, before any unpacking.
        if (Crc32(header.data(), header.size()) != Get32(h + 28))
            return ARCHIVER_ERROR_HEADER_CRC;

        // A packed header holds the streams info of the real header; it may
        // be packed again (never more than a few times).
        for (int depth = 0;; ++depth) {
            // Each pass parses the buffer afresh. A packed header is replaced by what it unpacks
            // to, and the loop repeats until plain header data is found.
            Cursor c(header.data(), header.size());
            const uint64_t id = c.number();
            if (id == kHeader)
                break;
            // At most five packed layers are unpacked; at depth 5, anything but kHeader is broken.
            if (id != kEncodedHeader || depth > 4)
                return ARCHIVER_ERROR_HEADER_BROKEN;
            const Streams s = ReadStreamsInfo(c);
            // Every layer's pack stream is placed against the same room after the start header,
            // counted from packPos.
            header = DecodeHeaderFolder(fd, base, static_cast<uint64_t>(fileSize - base) - kStartHeaderSize, s);
        }

        Cursor c(header.data(), header.size());
        c.number();  // kHeader
        Streams main;
        std::vector<FileInfo> files;
        for (;;) {
            const uint64_t id = c.number();
            if (id == kEnd)
                break;
            switch (id) {
            case kArchiveProperties:
                // Archive properties: ids until 0, each skipped by its size.
                for (;;) {
                    if (c.number() == 0)
                        break;
                    c.skip(c.number());
                }
                break;
            // Additional streams info is parsed only so the cursor moves past it, and is then
            // discarded.
            case kAdditionalStreamsInfo: ReadStreamsInfo(c); break;
            case kMainStreamsInfo: main = ReadStreamsInfo(c); break;
            case kFilesInfo: files = ReadFilesInfo(c); break;
            default: return ARCHIVER_ERROR_HEADER_BROKEN;
            }
        }

        // Every pack stream must lie inside the file.
        uint64_t packEnd = main.packPos;
        // Pack streams lie back to back from packPos. The sums are compared before adding, so none
        // wraps.
        const uint64_t room = static_cast<uint64_t>(fileSize - base) - kStartHeaderSize;
        for (uint64_t size : main.packSizes) {
            if (size > room || packEnd > room - size)
                return ARCHIVER_ERROR_HEADER_BROKEN;
            packEnd += size;
        }

        std::vector<uint64_t> folderPacked(main.folders.size(), 0);
        for (size_t i = 0; i < main.folders.size(); ++i) {
            const Folder &f = main.folders[i];
            // .at turns a pack index past packSizes into out_of_range, which is caught as a broken
            // header.
            for (size_t k = 0; k < f.packedStreams.size(); ++k)
                folderPacked[i] += main.packSizes.at(f.firstPackStream + k);
            if (f.numUnpackStreams > 1)
                catalog->solid = true;
            if (FolderEncrypted(f))
                catalog->encrypted = true;
        }

        catalog->items.reserve(files.size());
        // Files with data take unpacked streams in order. stream indexes sizes and CRCs, while
        // folderIndex and inFolder track which folder that stream belongs to.
        size_t folderIndex = 0, inFolder = 0, stream = 0;
        for (FileInfo &fi : files) {
            Item item;
            // An empty stream that is not an empty file is a folder; attribute bit 0x10 on an
            // empty stream also makes one.
            item.folder = fi.emptyStream && !fi.emptyFile;
            if (fi.hasAttributes) {
                item.attributes = fi.attributes & 0xFFFF;
                if ((fi.attributes & 0x8000) != 0)
                    item.unixMode = fi.attributes >> 16;
                if ((fi.attributes & 0x10) != 0 && fi.emptyStream)
                    item.folder = true;
            }
            item.symlink = (item.unixMode & 0170000) == 0120000;
            item.special = !item.folder && arc::SpecialEntryMode(item.unixMode);
            if (fi.hasTime)
                item.mtime = FromFileTime(fi.mtime);
            item.method = "";
            if (!fi.emptyStream) {
                // Skips folders whose streams are all used, including folders with none. E.g. with
                // stream counts 2, 0, 1, the first two files fall in folder 0 and the third in
                // folder 2.
                while (folderIndex < main.folders.size() && inFolder >= main.folders[folderIndex].numUnpackStreams) {
                    ++folderIndex;
                    inFolder = 0;
                }
                if (folderIndex >= main.folders.size() || stream >= main.sizes.size())
                    return ARCHIVER_ERROR_HEADER_BROKEN;
                const Folder &f = main.folders[folderIndex];
                item.size = main.sizes[stream];
                item.crc = main.crcDefined[stream] ? main.crcs[stream] : 0;
                item.crcKnown = main.crcDefined[stream];
                // Only a one-stream folder gives its packed size to the file; a solid folder lists
                // 0.
                item.packed = f.numUnpackStreams == 1 ? folderPacked[folderIndex] : 0;
                item.method = FolderMethod(f);
                item.encrypted = FolderEncrypted(f);
                item.decodable = FolderDecodable(f);
                ++inFolder;
                ++stream;
            }
            item.name = ListedName(fi.name, item.folder);
            SetStoredName(&item, std::move(fi.name));
            catalog->items.push_back(std::move(item));
        }
        return ARCHIVER_OK;
    } catch (const Encrypted &) {
        catalog->encrypted = true;
        return ARCHIVER_ERROR_PASSWORD;
    } catch (const Broken &) {
        return ARCHIVER_ERROR_HEADER_BROKEN;
    } catch (const std::bad_alloc &) {
        return ARCHIVER_ERROR_MEMORY;
    } catch (const std::length_error &) {
        return ARCHIVER_ERROR_HEADER_BROKEN;
    } catch (const std::out_of_range &) {
        return ARCHIVER_ERROR_HEADER_BROKEN;
    }
}

}  // namespace zb::sevenzip32::detail
