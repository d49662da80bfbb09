// Reading the 7z header (SevenZipHeader.h): a parser over the header's
// bytes that fills the model, unpacking packed headers on the way.

#include "SevenZipHeader.h"

#include "SevenZipFolderDecoder.h"
#include "bytes/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace zb::sevenzip {
namespace {

// Property ids of the header's sections and file properties. Every id is read with
// HeaderReader::id as a variable-length number, so ids not listed here are still read whole and
// can be passed over by their size.
enum Property : uint8_t {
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
};

using le::Get32;
using le::Get64;

// Thrown inside the parser only; ReadHeader turns it into a status.
struct Failure {
    // The status that ReadHeader returns. Fail is the only thrower, and ReadHeader catches the
    // throw and resets the header, so a half-filled model never reaches the caller.
    Status status;
};

[[noreturn]] void Fail(Status status) { throw Failure{status}; }

// Bounds-checked reading of header bytes.
class HeaderReader {
public:
    explicit HeaderReader(std::span<const uint8_t> data) : data_(data) {}

    // This cannot underflow: byte and bytes check the remaining length before they advance
    // position_, so position_ never passes data_.size().
    size_t left() const { return data_.size() - position_; }
    uint8_t byte()
    {
        if (position_ >= data_.size())
            Fail(Status::Corrupt);
        return data_[position_++];
    }
    // The result points into the caller's buffer. The 64-bit count is compared with left() before
    // the cast to size_t, so a huge count fails with Corrupt instead of wrapping.
    const uint8_t *bytes(uint64_t count)
    {
        if (count > left())
            Fail(Status::Corrupt);
        const uint8_t *p = data_.data() + position_;
        position_ += static_cast<size_t>(count);
        return p;
    }
    uint32_t uint32() { return Get32(bytes(4)); }
    uint64_t uint64() { return Get64(bytes(8)); }
    // The variable-length number: leading one bits of the first byte say
    // how many little-endian bytes follow.
    uint64_t number()
    {
        const uint8_t first = byte();
        uint8_t mask = 0x80;
        uint64_t value = 0;
        // Example: bytes C1 34 12. The first byte has two leading ones, so two bytes follow
        // (0x1234). Its low five bits (0x01) then land at bit 16, giving 0x011234. A first byte of
        // 0xFF reads eight bytes and adds none of its own bits.
        for (int i = 0; i < 8; ++i) {
            if ((first & mask) == 0) {
                const uint64_t high = first & (mask - 1u);
                return value | (high << (8 * i));
            }
            value |= static_cast<uint64_t>(byte()) << (8 * i);
            mask >>= 1;
        }
        return value;
    }
    // A count of items that each take at least `bytesEach` header bytes.
    uint64_t count(uint64_t maxCount, uint64_t bytesEach = 1)
    {
        // maxCount failing gives LimitExceeded, and too few remaining bytes gives Corrupt; both
        // are checked before any caller sizes a vector from n. A bytesEach of 0 turns off the room
        // check for items that may take no header bytes. Example: n = 1000 with 10 bytes left and
        // bytesEach 1 gives Corrupt.
        const uint64_t n = number();
        if (n > maxCount)
            Fail(Status::LimitExceeded);
        if (bytesEach > 0 && n > left() / bytesEach)
            Fail(Status::Corrupt);
        return n;
    }
    std::vector<bool> bits(uint64_t n)
    {
        // The whole byte count is checked before the vector is sized. Bits are taken most
        // significant first: flag i is bit 0x80 >> (i % 8) of byte i / 8.
        if ((n + 7) / 8 > left())
            Fail(Status::Corrupt);
        std::vector<bool> v(static_cast<size_t>(n));
        uint8_t b = 0;
        for (uint64_t i = 0; i < n; ++i) {
            if (i % 8 == 0)
                b = byte();
            v[static_cast<size_t>(i)] = (b & (0x80 >> (i % 8))) != 0;
        }
        return v;
    }
    std::vector<bool> bitsOrAll(uint64_t n)
    {
        // A nonzero leading byte means all n items are defined and no bit vector follows.
        if (byte() != 0)
            return std::vector<bool>(static_cast<size_t>(n), true);
        return bits(n);
    }
    // A property id: a number, as every id the format knows is, whatever
    // its length.
    uint64_t id() { return number(); }
    void expect(uint64_t wanted)
    {
        if (id() != wanted)
            Fail(Status::Corrupt);
    }
    // The next property id of those `known` here; properties in front of it
    // that this reader does not know are passed over by their size, as
    // 7-Zip passes them over.
    uint64_t nextKnown(std::initializer_list<uint64_t> known)
    {
        // Each unknown property carries its size as a number. skip goes through bytes(), so a size
        // that runs past the end fails with Corrupt. kEnd has to be in `known`, or the loop runs
        // until the data ends.
        for (;;) {
            const uint64_t next = id();
            if (std::find(known.begin(), known.end(), next) != known.end())
                return next;
            skip(number());
        }
    }
    void skip(uint64_t n) { bytes(n); }

private:
    std::span<const uint8_t> data_;
    size_t position_ = 0;
};

// Reads `units` little-endian 16-bit units, so the caller must have 2 * units bytes readable. A
// high surrogate pairs only with a low one that follows it. Example: D83D DE00 gives 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600, written as the four bytes F0 9F 98 80.
std::string Utf8FromUtf16(const uint8_t *p, size_t units)
{
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = le::Get16(p + 2 * i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            const uint32_t low = le::Get16(p + 2 * i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;  // a lone surrogate
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Reads one header (and the headers it is packed in) into the model.
class HeaderParser {
public:
    HeaderParser(ArchiveInput &input, const Limits &limits) : input_(input), limits_(limits) {}

    void read(Header &header)
    {
        uint8_t bytes[kStartHeaderSize];
        // A short or unreadable start header is Truncated if at least the signature's length
        // exists, and NotSevenZip if not.
        if (input_.size() < kStartHeaderSize || !input_.readAt(0, bytes, kStartHeaderSize))
            Fail(input_.size() >= sizeof kSignature ? Status::Truncated : Status::NotSevenZip);
        StartHeader start;
        if (const Status s = ReadStartHeader(bytes, start); s != Status::Ok)
            Fail(s);
        // room is the space after the start header. The second test is written as room -
        // nextOffset so nextOffset + nextSize cannot overflow. Example: an input of 1000 bytes
        // gives room 968; nextOffset 900 with nextSize 100 fails because 100 > 68.
        const uint64_t room = input_.size() - kStartHeaderSize;
        if (start.nextOffset > room || start.nextSize > room - start.nextOffset)
            Fail(Status::Truncated);
        // An empty archive leaves the header default-constructed, and ReadHeader answers Ok.
        if (start.nextSize == 0)
            return;  // an empty archive
        if (start.nextSize > limits_.maxHeaderSize)
            Fail(Status::LimitExceeded);
        std::vector<uint8_t> bytesOfHeader(static_cast<size_t>(start.nextSize));
        if (!input_.readAt(kStartHeaderSize + start.nextOffset, bytesOfHeader.data(), bytesOfHeader.size()))
            Fail(Status::Truncated);
        if (Crc32(bytesOfHeader.data(), bytesOfHeader.size()) != start.nextCrc)
            Fail(Status::CrcMismatch);
        // A packed header unpacks to another header, possibly packed again;
        // a few levels are plenty.
        for (int level = 0; level < 4; ++level) {
            // Each level parses the current bytes afresh. For an encoded header, the streams info
            // describes a folder whose unpacked output becomes the next level's bytes. Four
            // encoded levels with no plain header end in Corrupt.
            HeaderReader r(bytesOfHeader);
            const uint64_t id = r.id();
            if (id == kHeader) {
                readHeader(r, header);
                return;
            }
            if (id != kEncodedHeader)
                Fail(Status::Corrupt);
            const StreamsInfo s = readStreamsInfo(r);
            if (s.folders.empty())
                Fail(Status::Corrupt);
            // Only the first folder is unpacked. Its output is capped by maxHeaderSize, the same
            // cap as the header bytes read from the file.
            bytesOfHeader = unpackFolder(s.folders[0], limits_.maxHeaderSize);
        }
        Fail(Status::Corrupt);
    }

private:
    void readPackInfo(HeaderReader &r, StreamsInfo &s)
    {
        // packPosition is relative to the end of the start header; readStreamsInfo adds
        // kStartHeaderSize to it.
        s.packPosition = r.number();
        const uint64_t n = r.count(limits_.maxEntries);
        for (;;) {
            const uint64_t id = r.nextKnown({kEnd, kSize, kCrc});
            if (id == kEnd)
                break;
            if (id == kSize) {
                // Pack CRCs are read only to step past them; they are not stored.
                s.packSizes.resize(static_cast<size_t>(n));
                for (auto &size : s.packSizes)
                    size = r.number();
            } else {
                const auto defined = r.bitsOrAll(n);
                for (bool d : defined)
                    if (d)
                        r.uint32();
            }
        }
        // Without a kSize section packSizes stays empty, so this check passes only when n is 0.
        if (s.packSizes.size() != n)
            Fail(Status::Corrupt);
    }

    Folder readFolder(HeaderReader &r)
    {
        Folder f;
        // There must be between 1 and 64 coders.
        const uint64_t coders = r.count(64);
        if (coders == 0)
            Fail(Status::Corrupt);
        uint32_t totalIn = 0;
        uint32_t totalOut = 0;
        for (uint64_t i = 0; i < coders; ++i) {
            Coder c;
            const uint8_t flags = r.byte();
            // In the flags byte, the low four bits give the id length, 0x10 means stream counts
            // follow, and 0x20 means properties follow. The id bytes are taken big-endian: AA BB
            // gives 0xAABB with size 2.
            const unsigned idSize = flags & 0x0F;
            if ((flags & 0x80) != 0 || idSize > 8)
                Fail(Status::UnsupportedMethod);  // alternative methods, or ids 7-Zip does not take either
            const uint8_t *id = r.bytes(idSize);
            for (unsigned k = 0; k < idSize; ++k)
                c.method.value = (c.method.value << 8) | id[k];
            c.method.size = static_cast<uint8_t>(idSize);
            if (flags & 0x10) {
                // These counts are capped at 64 with no room check, because the counts themselves
                // already took header bytes.
                c.inStreams = static_cast<uint32_t>(r.count(64, 0));
                c.outStreams = static_cast<uint32_t>(r.count(64, 0));
            }
            if (flags & 0x20) {
                // The property length is bounded only by what remains in the header.
                const uint64_t size = r.count(r.left());
                const uint8_t *p = r.bytes(size);
                c.properties.assign(p, p + size);
            }
            // With at most 64 coders and 64 streams each, these totals stay at most 4096, far from
            // overflowing.
            totalIn += c.inStreams;
            totalOut += c.outStreams;
            f.coders.push_back(std::move(c));
        }
        // A folder has totalOut - 1 bind pairs, each joining a coder input to a coder output.
        // totalIn must be at least totalOut - 1 so that `packed` below is not negative.
        if (totalOut == 0 || totalIn + 1 < totalOut)
            Fail(Status::Corrupt);
        for (uint32_t i = 0; i + 1 < totalOut; ++i) {
            const uint64_t in = r.number();
            const uint64_t out = r.number();
            if (in >= totalIn || out >= totalOut)
                Fail(Status::Corrupt);
            f.bindPairs.emplace_back(static_cast<uint32_t>(in), static_cast<uint32_t>(out));
        }
        // The packed inputs are the inputs left unbound. Example: two chained coders of one stream
        // each give totalIn 2, totalOut 2, one bind pair, and packed 1.
        const uint32_t packed = totalIn - (totalOut - 1);
        // With a single packed stream its index is not written. It is the first input that no bind
        // pair names, and if every input is bound the folder is Corrupt.
        if (packed == 1) {
            for (uint32_t i = 0; i < totalIn; ++i) {
                const bool bound = std::any_of(f.bindPairs.begin(), f.bindPairs.end(),
                                               [&](const auto &bp) { return bp.first == i; });
                if (!bound) {
                    f.packedStreams.push_back(i);
                    break;
                }
            }
            if (f.packedStreams.empty())
                Fail(Status::Corrupt);
        } else {
            for (uint32_t i = 0; i < packed; ++i) {
                const uint64_t index = r.number();
                if (index >= totalIn)
                    Fail(Status::Corrupt);
                f.packedStreams.push_back(static_cast<uint32_t>(index));
            }
        }
        // There is one unpack size per coder output; readUnpackInfo fills them after all folders
        // are read.
        f.unpackSizes.resize(totalOut);
        return f;
    }

    void readUnpackInfo(HeaderReader &r, StreamsInfo &s)
    {
        r.expect(kFolder);
        const uint64_t n = r.count(limits_.maxEntries);
        // The folders must be inline; a nonzero byte means they are stored elsewhere, which is
        // refused.
        if (r.byte() != 0)
            Fail(Status::UnsupportedMethod);  // folders kept elsewhere
        uint64_t packStream = 0;
        for (uint64_t i = 0; i < n; ++i) {
            s.folders.push_back(readFolder(r));
            // Folders use up pack streams in order. Example: if folder 0 has one packed stream,
            // folder 1 starts at pack stream 1. The running total must not exceed the number of
            // pack sizes.
            s.folders.back().firstPackStream = packStream;
            packStream += s.folders.back().packedStreams.size();
        }
        if (packStream > s.packSizes.size())
            Fail(Status::Corrupt);
        r.expect(kCodersUnpackSize);
        // Sizes come in folder order, and within a folder in output order.
        for (Folder &f : s.folders)
            for (auto &size : f.unpackSizes)
                size = r.number();
        for (;;) {
            const uint64_t id = r.nextKnown({kEnd, kCrc});
            if (id == kEnd)
                break;
            // bitsOrAll(n) gives exactly n flags, one per folder, so defined[i] lines up with
            // folders[i].
            const auto defined = r.bitsOrAll(n);
            for (size_t i = 0; i < defined.size(); ++i) {
                if (defined[i]) {
                    s.folders[i].hasCrc = true;
                    s.folders[i].crc = r.uint32();
                }
            }
        }
    }

    // Without substream info every folder holds one stream: all its output.
    static void OneStreamPerFolder(StreamsInfo &s)
    {
        // This also fills firstStream and numStreams. readSubStreamsInfo calls it first, so any
        // folder that section leaves alone keeps these defaults.
        s.streams.clear();
        for (Folder &f : s.folders) {
            f.firstStream = s.streams.size();
            f.numStreams = 1;
            s.streams.push_back(Stream{f.unpackSize(), f.hasCrc, f.crc});
        }
    }

    void readSubStreamsInfo(HeaderReader &r, StreamsInfo &s)
    {
        OneStreamPerFolder(s);
        uint64_t id = r.nextKnown({kEnd, kNumUnpackStream, kSize, kCrc});
        if (id == kNumUnpackStream) {
            // Every stream but the last of its folder has its size written,
            // in a byte at least: that bounds the count before anything is made.
            uint64_t total = 0;
            for (Folder &f : s.folders) {
                f.numStreams = r.count(limits_.maxEntries, 0);
                // Each folder's last stream has no written size. So the total stream count is at
                // most the folder count plus the bytes left. The test is written as room -
                // numStreams to avoid overflow. Example: 3 folders and 10 bytes left give room 13.
                const uint64_t room = s.folders.size() + r.left();
                if (f.numStreams > room || total > room - f.numStreams)
                    Fail(Status::Corrupt);
                f.firstStream = total;
                total += f.numStreams;
            }
            s.streams.assign(static_cast<size_t>(total), Stream{});
            id = r.nextKnown({kEnd, kSize, kCrc});
        }
        // A folder with no streams is skipped. Otherwise every stream but the last has its size
        // written, and the last takes the remainder. Example: unpackSize 100 with written sizes 30
        // and 50 gives the third stream 20. A sum that wraps or passes unpackSize fails with
        // Corrupt. Without a kSize section, a folder of several streams has no sizes at all, which
        // is Corrupt.
        for (Folder &f : s.folders) {
            if (f.numStreams == 0)
                continue;
            Stream *streams = s.streams.data() + f.firstStream;
            uint64_t sum = 0;
            if (id == kSize) {
                for (uint64_t i = 0; i + 1 < f.numStreams; ++i) {
                    streams[i].size = r.number();
                    sum += streams[i].size;
                    if (sum < streams[i].size || sum > f.unpackSize())
                        Fail(Status::Corrupt);
                }
            } else if (f.numStreams > 1) {
                Fail(Status::Corrupt);
            }
            streams[f.numStreams - 1].size = f.unpackSize() - sum;
            // A folder of one stream knows its CRC.
            if (f.numStreams == 1) {
                streams[0].hasCrc = f.hasCrc;
                streams[0].crc = f.crc;
            }
        }
        if (id == kSize)
            id = r.nextKnown({kEnd, kCrc});
        // CRCs of the streams not already known from their folder.
        while (id != kEnd) {
            // The count is recomputed for each kCrc section. It skips one-stream folders whose CRC
            // came from the folder, exactly as the assignment loop below does, so k indexes
            // `defined` in step.
            uint64_t unknown = 0;
            for (const Folder &f : s.folders)
                if (!(f.numStreams == 1 && f.hasCrc))
                    unknown += f.numStreams;
            const auto defined = r.bitsOrAll(unknown);
            size_t k = 0;
            for (const Folder &f : s.folders) {
                if (f.numStreams == 1 && f.hasCrc)
                    continue;
                for (uint64_t i = 0; i < f.numStreams; ++i, ++k) {
                    if (defined[k]) {
                        Stream &stream = s.streams[static_cast<size_t>(f.firstStream + i)];
                        stream.hasCrc = true;
                        stream.crc = r.uint32();
                    }
                }
            }
            id = r.nextKnown({kEnd, kCrc});
        }
    }

    // Pack info, unpack info and substream info, each optional, in that order.
    StreamsInfo readStreamsInfo(HeaderReader &r)
    {
        StreamsInfo s;
        uint64_t id = r.id();
        if (id == kPackInfo) {
            readPackInfo(r, s);
            id = r.id();
        }
        if (id == kUnpackInfo) {
            readUnpackInfo(r, s);
            id = r.id();
        }
        if (id == kSubStreamsInfo) {
            readSubStreamsInfo(r, s);
            id = r.id();
        } else {
            OneStreamPerFolder(s);
        }
        if (id != kEnd)
            Fail(Status::Corrupt);
        // Every pack stream must lie inside the archive.
        std::vector<uint64_t> offsets(s.packSizes.size());
        // Pack offsets are absolute: kStartHeaderSize plus packPosition, then each pack size in
        // turn. Each addition is checked for wrapping and each end is checked against the input
        // size.
        uint64_t end = kStartHeaderSize + s.packPosition;
        if (end < s.packPosition)
            Fail(Status::Corrupt);
        for (size_t i = 0; i < s.packSizes.size(); ++i) {
            offsets[i] = end;
            end += s.packSizes[i];
            if (end < s.packSizes[i] || end > input_.size())
                Fail(Status::Truncated);
        }
        if (end > input_.size())
            Fail(Status::Truncated);
        // A folder starts at the offset of its first pack stream. Its packedSize adds up the sizes
        // of its pack streams. The check in readUnpackInfo keeps firstPackStream + k within
        // packSizes.
        for (Folder &f : s.folders) {
            if (f.packedStreams.empty())
                continue;
            f.packOffset = offsets[static_cast<size_t>(f.firstPackStream)];
            for (size_t k = 0; k < f.packedStreams.size(); ++k)
                f.packedSize += s.packSizes[static_cast<size_t>(f.firstPackStream + k)];
        }
        return s;
    }

    // Unpacks a folder of at most `maxSize` bytes into memory (packed headers).
    std::vector<uint8_t> unpackFolder(const Folder &f, uint64_t maxSize)
    {
        // The size is checked before decoding starts, and ReadAll is capped at unpackSize.
        // OutputLimit therefore means the folder decodes to more than it declares, which is
        // Corrupt. Short output is also Corrupt, and the CRC is checked when the folder has one.
        if (f.unpackSize() > maxSize)
            Fail(Status::LimitExceeded);
        FolderDecoder decoder;
        if (const Status opened = decoder.open(input_, f, limits_); opened != Status::Ok)
            Fail(opened);
        std::vector<uint8_t> out;
        const lzma::Status st = lzma::ReadAll(decoder.output(), out, f.unpackSize());
        if (st == lzma::Status::OutputLimit)
            Fail(Status::Corrupt);
        if (st != lzma::Status::Done)
            Fail(FromLzma(st));
        if (out.size() != f.unpackSize())
            Fail(Status::Corrupt);
        if (f.hasCrc && Crc32(out.data(), out.size()) != f.crc)
            Fail(Status::CrcMismatch);
        return out;
    }

    void readFilesInfo(HeaderReader &r, Header &h)
    {
        std::vector<Entry> &entries = h.entries;
        // A file either has a stream of a folder or takes a bit of the
        // empty-stream vector: that bounds the count before anything is made.
        const uint64_t n = r.count(limits_.maxEntries, 0);
        // Each entry either owns a folder stream or takes one bit of the empty-stream vector,
        // which bounds n. Example: 2 streams and 3 bytes left allow at most 26 entries.
        if (n > h.streams.size() + uint64_t{8} * r.left())
            Fail(Status::Corrupt);
        entries.assign(static_cast<size_t>(n), Entry{});
        std::vector<bool> emptyStream(static_cast<size_t>(n), false);
        std::vector<bool> emptyFile;
        for (;;) {
            const uint64_t id = r.id();
            if (id == kEnd)
                break;
            const uint64_t size = r.number();
            if (size > r.left())
                Fail(Status::Corrupt);
            // Each property is parsed by a sub-reader over exactly `size` bytes. A short property
            // fails inside it, and any bytes it leaves unread are dropped instead of being read as
            // the next id.
            HeaderReader p(std::span<const uint8_t>(r.bytes(size), static_cast<size_t>(size)));
            switch (id) {
            case kEmptyStream:
                emptyStream = p.bits(n);
                break;
            case kEmptyFile: {
                // There is one empty-file bit per empty-stream entry. If kEmptyStream has not come
                // first, emptyStream is all false and zero bits are read.
                const auto empties = static_cast<uint64_t>(std::count(emptyStream.begin(), emptyStream.end(), true));
                emptyFile = p.bits(empties);
                break;
            }
            case kName: {
                // Each name runs up to a 0x0000 unit, which units does not count, and names come
                // one per entry in entry order. An empty name still points at its terminator, so
                // name is never null when it is decoded.
                if (p.byte() != 0)
                    Fail(Status::UnsupportedMethod);  // names kept elsewhere
                for (Entry &e : entries) {
                    size_t units = 0;
                    const uint8_t *name = nullptr;
                    for (;;) {
                        const uint8_t *unit = p.bytes(2);
                        if (!name)
                            name = unit;
                        if (unit[0] == 0 && unit[1] == 0)
                            break;
                        ++units;
                    }
                    e.name = Utf8FromUtf16(name, units);
                }
                break;
            }
            case kMTime: {
                // defined has n flags, the same as entries.size(). Each defined entry takes one
                // 64-bit little-endian value.
                const auto defined = p.bitsOrAll(n);
                if (p.byte() != 0)
                    Fail(Status::UnsupportedMethod);  // times kept elsewhere
                for (size_t i = 0; i < entries.size(); ++i) {
                    if (defined[i]) {
                        entries[i].hasMTime = true;
                        entries[i].mtime = p.uint64();
                    }
                }
                break;
            }
            case kWinAttributes: {
                const auto defined = p.bitsOrAll(n);
                if (p.byte() != 0)
                    Fail(Status::UnsupportedMethod);
                for (size_t i = 0; i < entries.size(); ++i) {
                    if (defined[i]) {
                        entries[i].hasAttributes = true;
                        entries[i].attributes = p.uint32();
                    }
                }
                break;
            }
            default:
                // The property's bytes were already consumed into p, so unknown ids need no
                // further handling.
                break;  // other times, anti items, start positions, padding
            }
        }
        // Files with data take the folders' streams in order.
        size_t folder = 0;
        uint64_t stream = 0;
        size_t emptyIndex = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            Entry &e = entries[i];
            if (emptyStream[i]) {
                // An empty-stream entry is a directory unless its empty-file bit is set. Missing
                // bits count as directories.
                const bool isFile = emptyIndex < emptyFile.size() && emptyFile[emptyIndex];
                ++emptyIndex;
                e.directory = !isFile;
                e.hasData = false;
                continue;
            }
            while (folder < h.folders.size() && stream >= h.folders[folder].numStreams) {
                ++folder;
                stream = 0;
            }
            if (folder >= h.folders.size())
                Fail(Status::Corrupt);
            const Stream &s = h.streams[static_cast<size_t>(h.folders[folder].firstStream + stream)];
            e.hasData = true;
            e.folder = static_cast<uint32_t>(folder);
            e.streamInFolder = static_cast<uint32_t>(stream);
            e.size = s.size;
            e.hasCrc = s.hasCrc;
            e.crc = s.crc;
            ++stream;
        }
        // The directory attribute marks a folder even without the empty-file bits.
        for (Entry &e : entries)
            if (!e.hasData && e.hasAttributes && (e.attributes & 0x10))
                e.directory = true;
    }

    void readHeader(HeaderReader &r, Header &h)
    {
        // The sections must come in this fixed order, and each is optional. Archive properties are
        // skipped by size. Additional streams are parsed and discarded. Main streams fill the
        // Header's StreamsInfo base, which readFilesInfo then reads. Any other order reaches the
        // Corrupt at the end.
        uint64_t id = r.id();
        if (id == kArchiveProperties) {
            for (;;) {
                const uint64_t type = r.id();
                if (type == kEnd)
                    break;
                r.skip(r.number());
            }
            id = r.id();
        }
        if (id == kAdditionalStreamsInfo) {
            readStreamsInfo(r);
            id = r.id();
        }
        if (id == kMainStreamsInfo) {
            static_cast<StreamsInfo &>(h) = readStreamsInfo(r);
            id = r.id();
        }
        if (id == kFilesInfo) {
            readFilesInfo(r, h);
            id = r.id();
        }
        if (id != kEnd)
            Fail(Status::Corrupt);
    }

    ArchiveInput &input_;
    const Limits &limits_;
};

}  // namespace

Status ReadStartHeader(std::span<const uint8_t, kStartHeaderSize> bytes, StartHeader &start)
{
    // Byte 6 is the major version. The CRC at offset 8 covers bytes 12 to 31, which hold the next
    // header's offset, size and CRC.
    if (std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        return Status::NotSevenZip;
    if (bytes[6] != 0)
        return Status::UnsupportedMethod;  // a major version we do not know
    if (Crc32(bytes.data() + 12, 20) != Get32(bytes.data() + 8))
        return Status::CrcMismatch;
    start.nextOffset = Get64(bytes.data() + 12);
    start.nextSize = Get64(bytes.data() + 20);
    start.nextCrc = Get32(bytes.data() + 28);
    return Status::Ok;
}

Status ReadHeader(ArchiveInput &input, const Limits &limits, Header &header)
{
    // The header is cleared both before parsing and after a failure, so a caller never sees a
    // header from an earlier read.
    header = Header{};
    try {
        HeaderParser(input, limits).read(header);
        return Status::Ok;
    } catch (const Failure &f) {
        header = Header{};
        return f.status;
    }
}

}  // namespace zb::sevenzip
