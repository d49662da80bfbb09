// The 7z reader: header parsing and folder extraction.

#include "SevenZipReader.h"

#include "bytes/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zb::sevenzip {

namespace {

constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr size_t kStartHeaderSize = 32;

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
    kWinAttributes = 0x15,
    kEncodedHeader = 0x17,
    kDummy = 0x19,
};

// A coder's method: its id bytes, most significant first, and how many
// there are (ids of up to 8 bytes, as 7-Zip reads them).
struct MethodId {
    uint64_t value = 0;
    uint8_t size = 0;
    bool operator==(const MethodId &) const = default;
};

constexpr MethodId kMethodCopy{0x00, 1};
constexpr MethodId kMethodLzma{0x030101, 3};
constexpr MethodId kMethodLzma2{0x21, 1};
constexpr MethodId kMethodBcjX86{0x03030103, 4};
constexpr MethodId kMethodAes{0x06F10701, 4};

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

using le::Get32;
using le::Get64;

// Thrown inside the parser only; open() turns it into a status.
struct Failure {
    Status status;
};

[[noreturn]] void Fail(Status status) { throw Failure{status}; }

// Bounds-checked reading of header bytes.
class HeaderReader {
public:
    explicit HeaderReader(std::span<const uint8_t> data) : data_(data) {}

    size_t left() const { return data_.size() - position_; }
    uint8_t byte()
    {
        if (position_ >= data_.size())
            Fail(Status::Corrupt);
        return data_[position_++];
    }
    const uint8_t *bytes(uint64_t count)
    {
        if (count > left())
            Fail(Status::Corrupt);
        const uint8_t *p = data_.data() + position_;
        position_ += static_cast<size_t>(count);
        return p;
    }
    uint32_t uint32() { return Get32(bytes(4)); }
    // The variable-length number: leading one bits of the first byte say
    // how many little-endian bytes follow.
    uint64_t number()
    {
        const uint8_t first = byte();
        uint8_t mask = 0x80;
        uint64_t value = 0;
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
        const uint64_t n = number();
        if (n > maxCount)
            Fail(Status::LimitExceeded);
        if (bytesEach > 0 && n > left() / bytesEach)
            Fail(Status::Corrupt);
        return n;
    }
    std::vector<bool> bits(uint64_t n)
    {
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
        if (byte() != 0)
            return std::vector<bool>(static_cast<size_t>(n), true);
        return bits(n);
    }
    void expect(uint8_t id)
    {
        if (byte() != id)
            Fail(Status::Corrupt);
    }
    // The next property id of those `known` here; properties in front of it
    // that this reader does not know are passed over by their size, as
    // 7-Zip passes them over.
    uint8_t nextKnown(std::initializer_list<uint8_t> known)
    {
        for (;;) {
            const uint8_t id = byte();
            if (std::find(known.begin(), known.end(), id) != known.end())
                return id;
            skip(number());
        }
    }
    void skip(uint64_t n) { bytes(n); }

private:
    std::span<const uint8_t> data_;
    size_t position_ = 0;
};

struct Coder {
    MethodId method;
    std::vector<uint8_t> properties;
    uint64_t inStreams = 1;
    uint64_t outStreams = 1;
};

struct Folder {
    std::vector<Coder> coders;
    std::vector<std::pair<uint64_t, uint64_t>> bindPairs;  // in index, out index
    std::vector<uint64_t> packedStreams;                     // in indices
    std::vector<uint64_t> unpackSizes;                       // one per out stream
    bool hasCrc = false;
    uint32_t crc = 0;
    uint64_t firstPackStream = 0;
    // Substreams: the files' pieces of the folder's output.
    std::vector<uint64_t> streamSizes;
    std::vector<bool> streamHasCrc;
    std::vector<uint32_t> streamCrcs;

    uint64_t mainOutIndex() const
    {
        uint64_t total = 0;
        for (const Coder &c : coders)
            total += c.outStreams;
        for (uint64_t i = 0; i < total; ++i) {
            bool bound = false;
            for (const auto &bp : bindPairs)
                bound = bound || bp.second == i;
            if (!bound)
                return i;
        }
        return 0;
    }
    uint64_t unpackSize() const
    {
        const uint64_t i = mainOutIndex();
        return i < unpackSizes.size() ? unpackSizes[i] : 0;
    }
};

struct StreamsInfo {
    uint64_t packPosition = 0;
    std::vector<uint64_t> packSizes;
    std::vector<Folder> folders;
};

// Reads a stretch of the archive as a decoder source.
class PackedSource final : public lzma::Source {
public:
    PackedSource(ArchiveInput &input, uint64_t offset, uint64_t size) : input_(input), offset_(offset), left_(size) {}
    size_t read(uint8_t *buffer, size_t capacity) override
    {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(capacity, left_));
        if (n == 0 || !input_.readAt(offset_, buffer, n))
            return 0;
        offset_ += n;
        left_ -= n;
        return n;
    }

private:
    ArchiveInput &input_;
    uint64_t offset_;
    uint64_t left_;
};

// The Copy coder: exactly `size` bytes of its input.
class CopyDecoder final : public lzma::Decoder {
public:
    CopyDecoder(lzma::Source &source, uint64_t size) : source_(source), left_(size) {}
    lzma::Status read(uint8_t *out, size_t wanted, size_t *produced) override
    {
        size_t done = 0;
        while (done < wanted && left_ > 0) {
            const size_t n = source_.read(out + done, static_cast<size_t>(std::min<uint64_t>(wanted - done, left_)));
            if (n == 0) {
                *produced = done;
                return lzma::Status::Truncated;
            }
            done += n;
            left_ -= n;
        }
        *produced = done;
        return left_ == 0 ? lzma::Status::Done : lzma::Status::Ok;
    }

private:
    lzma::Source &source_;
    uint64_t left_;
};

Status FromLzma(lzma::Status s)
{
    switch (s) {
    case lzma::Status::Ok:
    case lzma::Status::Done: return Status::Ok;
    case lzma::Status::Truncated: return Status::Truncated;
    case lzma::Status::LimitExceeded: return Status::LimitExceeded;
    case lzma::Status::Unsupported: return Status::UnsupportedMethod;
    default: return Status::Corrupt;
    }
}

// The decoders of one folder, chained from the packed stream to the main output.
class FolderDecoder {
public:
    Status open(ArchiveInput &input, const Folder &folder, uint64_t packOffset, uint64_t packSize,
                const Limits &limits)
    {
        if (folder.packedStreams.size() != 1)
            return Status::UnsupportedMethod;
        for (const Coder &c : folder.coders) {
            if (c.method == kMethodAes)
                return Status::Encrypted;
            if (c.inStreams != 1 || c.outStreams != 1)
                return Status::UnsupportedMethod;
        }
        // With single-stream coders, in and out index i both belong to coder i.
        source_ = std::make_unique<PackedSource>(input, packOffset, packSize);
        std::vector<uint64_t> chain;  // coders from the packed stream's end to the main output
        uint64_t coder = folder.mainOutIndex();
        for (size_t guard = 0; guard <= folder.coders.size(); ++guard) {
            chain.push_back(coder);
            const auto bound = std::find_if(folder.bindPairs.begin(), folder.bindPairs.end(),
                                            [&](const auto &bp) { return bp.first == coder; });
            if (bound == folder.bindPairs.end())
                break;
            coder = bound->second;
        }
        if (chain.size() != folder.coders.size() || chain.back() != folder.packedStreams[0])
            return Status::UnsupportedMethod;
        lzma::Limits lzmaLimits{limits.maxDictionary};
        lzma::Decoder *upstream = nullptr;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Coder &c = folder.coders[static_cast<size_t>(*it)];
            const uint64_t outSize = folder.unpackSizes[static_cast<size_t>(*it)];
            std::unique_ptr<lzma::Decoder> d;
            const bool first = upstream == nullptr;
            // No window larger than what the coder puts out: a dictionary
            // size the stream names beyond that costs nothing.
            const uint32_t window = static_cast<uint32_t>(std::min<uint64_t>(outSize, UINT32_MAX));
            if (c.method == kMethodCopy) {
                if (!first)
                    return Status::UnsupportedMethod;
                d = std::make_unique<CopyDecoder>(*source_, outSize);
            } else if (c.method == kMethodLzma) {
                lzma::LzmaProperties props;
                if (!first || !lzma::ParseLzmaProperties(c.properties, props))
                    return first ? Status::Corrupt : Status::UnsupportedMethod;
                props.dictionarySize = std::min(props.dictionarySize, window);
                d = lzma::CreateLzmaDecoder(*source_, props, outSize, lzmaLimits);
            } else if (c.method == kMethodLzma2) {
                uint32_t dictionary = 0;
                if (!first || c.properties.size() != 1 || !lzma::Lzma2DictionarySize(c.properties[0], dictionary))
                    return first ? Status::Corrupt : Status::UnsupportedMethod;
                d = lzma::CreateLzma2Decoder(*source_, std::min(dictionary, window), lzmaLimits);
            } else if (c.method == kMethodBcjX86) {
                if (first)
                    return Status::UnsupportedMethod;
                d = lzma::CreateBcjX86Decoder(*upstream);
            } else {
                return Status::UnsupportedMethod;
            }
            upstream = d.get();
            decoders_.push_back(std::move(d));
        }
        return Status::Ok;
    }
    lzma::Decoder &output() { return *decoders_.back(); }

private:
    std::unique_ptr<PackedSource> source_;
    std::vector<std::unique_ptr<lzma::Decoder>> decoders_;
};

}  // namespace

uint32_t Crc32(const uint8_t *data, size_t size, uint32_t crc)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool MemoryArchiveInput::readAt(uint64_t offset, uint8_t *buffer, size_t count)
{
    if (offset > data_.size() || count > data_.size() - offset)
        return false;
    std::memcpy(buffer, data_.data() + offset, count);
    return true;
}

const char *StatusName(Status status)
{
    switch (status) {
    case Status::Ok: return "Ok";
    case Status::NotSevenZip: return "NotSevenZip";
    case Status::Truncated: return "Truncated";
    case Status::Corrupt: return "Corrupt";
    case Status::CrcMismatch: return "CrcMismatch";
    case Status::UnsupportedMethod: return "UnsupportedMethod";
    case Status::Encrypted: return "Encrypted";
    case Status::LimitExceeded: return "LimitExceeded";
    case Status::Stopped: return "Stopped";
    }
    return "?";
}

struct Reader::Impl {
    ArchiveInput &input;
    Limits limits;
    std::vector<Entry> entries;
    StreamsInfo streams;
    bool opened = false;

    Impl(ArchiveInput &in, const Limits &l) : input(in), limits(l) {}

    void readPackInfo(HeaderReader &r, StreamsInfo &s)
    {
        s.packPosition = r.number();
        const uint64_t n = r.count(limits.maxEntries);
        for (;;) {
            const uint8_t id = r.nextKnown({kEnd, kSize, kCrc});
            if (id == kEnd)
                break;
            if (id == kSize) {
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
        if (s.packSizes.size() != n)
            Fail(Status::Corrupt);
    }

    Folder readFolder(HeaderReader &r)
    {
        Folder f;
        const uint64_t coders = r.count(64);
        if (coders == 0)
            Fail(Status::Corrupt);
        uint64_t totalIn = 0;
        uint64_t totalOut = 0;
        for (uint64_t i = 0; i < coders; ++i) {
            Coder c;
            const uint8_t flags = r.byte();
            const unsigned idSize = flags & 0x0F;
            if ((flags & 0x80) != 0 || idSize > 8)
                Fail(Status::UnsupportedMethod);  // alternative methods, or ids 7-Zip does not take either
            const uint8_t *id = r.bytes(idSize);
            for (unsigned k = 0; k < idSize; ++k)
                c.method.value = (c.method.value << 8) | id[k];
            c.method.size = static_cast<uint8_t>(idSize);
            if (flags & 0x10) {
                c.inStreams = r.count(64, 0);
                c.outStreams = r.count(64, 0);
            }
            if (flags & 0x20) {
                const uint64_t size = r.count(r.left());
                const uint8_t *p = r.bytes(size);
                c.properties.assign(p, p + size);
            }
            totalIn += c.inStreams;
            totalOut += c.outStreams;
            f.coders.push_back(std::move(c));
        }
        if (totalOut == 0 || totalIn + 1 < totalOut)
            Fail(Status::Corrupt);
        for (uint64_t i = 0; i + 1 < totalOut; ++i) {
            const uint64_t in = r.number();
            const uint64_t out = r.number();
            if (in >= totalIn || out >= totalOut)
                Fail(Status::Corrupt);
            f.bindPairs.emplace_back(in, out);
        }
        const uint64_t packed = totalIn - (totalOut - 1);
        if (packed == 1) {
            for (uint64_t i = 0; i < totalIn; ++i) {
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
            for (uint64_t i = 0; i < packed; ++i) {
                const uint64_t index = r.number();
                if (index >= totalIn)
                    Fail(Status::Corrupt);
                f.packedStreams.push_back(index);
            }
        }
        f.unpackSizes.resize(static_cast<size_t>(totalOut));
        return f;
    }

    void readUnpackInfo(HeaderReader &r, StreamsInfo &s)
    {
        r.expect(kFolder);
        const uint64_t n = r.count(limits.maxEntries);
        if (r.byte() != 0)
            Fail(Status::UnsupportedMethod);  // folders kept elsewhere
        uint64_t packStream = 0;
        for (uint64_t i = 0; i < n; ++i) {
            s.folders.push_back(readFolder(r));
            s.folders.back().firstPackStream = packStream;
            packStream += s.folders.back().packedStreams.size();
        }
        if (packStream > s.packSizes.size())
            Fail(Status::Corrupt);
        r.expect(kCodersUnpackSize);
        for (Folder &f : s.folders)
            for (auto &size : f.unpackSizes)
                size = r.number();
        for (;;) {
            const uint8_t id = r.nextKnown({kEnd, kCrc});
            if (id == kEnd)
                break;
            const auto defined = r.bitsOrAll(n);
            for (size_t i = 0; i < defined.size(); ++i) {
                if (defined[i]) {
                    s.folders[i].hasCrc = true;
                    s.folders[i].crc = r.uint32();
                }
            }
        }
    }

    void readSubStreamsInfo(HeaderReader &r, StreamsInfo &s)
    {
        for (Folder &f : s.folders)
            f.streamSizes.assign(1, f.unpackSize());
        uint8_t id = r.nextKnown({kEnd, kNumUnpackStream, kSize, kCrc});
        if (id == kNumUnpackStream) {
            // Every stream but the last of its folder has its size written,
            // in a byte at least: that bounds the count before anything is made.
            uint64_t total = 0;
            for (Folder &f : s.folders) {
                const uint64_t n = r.count(limits.maxEntries, 0);
                total += n;
                if (total > s.folders.size() + r.left())
                    Fail(Status::Corrupt);
                f.streamSizes.assign(static_cast<size_t>(n), 0);
            }
            id = r.nextKnown({kEnd, kSize, kCrc});
        }
        for (Folder &f : s.folders) {
            if (f.streamSizes.empty())
                continue;
            uint64_t sum = 0;
            if (id == kSize) {
                for (size_t i = 0; i + 1 < f.streamSizes.size(); ++i) {
                    f.streamSizes[i] = r.number();
                    sum += f.streamSizes[i];
                    if (sum < f.streamSizes[i] || sum > f.unpackSize())
                        Fail(Status::Corrupt);
                }
            } else if (f.streamSizes.size() > 1) {
                Fail(Status::Corrupt);
            }
            f.streamSizes.back() = f.unpackSize() - sum;
        }
        if (id == kSize)
            id = r.nextKnown({kEnd, kCrc});
        // CRCs of the streams not already known from their folder.
        for (Folder &f : s.folders) {
            f.streamHasCrc.assign(f.streamSizes.size(), false);
            f.streamCrcs.assign(f.streamSizes.size(), 0);
            if (f.streamSizes.size() == 1 && f.hasCrc) {
                f.streamHasCrc[0] = true;
                f.streamCrcs[0] = f.crc;
            }
        }
        while (id != kEnd) {
            uint64_t unknown = 0;
            for (const Folder &f : s.folders)
                if (!(f.streamSizes.size() == 1 && f.hasCrc))
                    unknown += f.streamSizes.size();
            const auto defined = r.bitsOrAll(unknown);
            size_t k = 0;
            for (Folder &f : s.folders) {
                if (f.streamSizes.size() == 1 && f.hasCrc)
                    continue;
                for (size_t i = 0; i < f.streamSizes.size(); ++i, ++k) {
                    if (defined[k]) {
                        f.streamHasCrc[i] = true;
                        f.streamCrcs[i] = r.uint32();
                    }
                }
            }
            id = r.nextKnown({kEnd, kCrc});
        }
    }

    StreamsInfo readStreamsInfo(HeaderReader &r)
    {
        StreamsInfo s;
        bool haveSubStreams = false;
        for (;;) {
            const uint8_t id = r.byte();
            if (id == kEnd)
                break;
            if (id == kPackInfo) {
                readPackInfo(r, s);
            } else if (id == kUnpackInfo) {
                readUnpackInfo(r, s);
            } else if (id == kSubStreamsInfo) {
                readSubStreamsInfo(r, s);
                haveSubStreams = true;
            } else {
                Fail(Status::Corrupt);
            }
        }
        if (!haveSubStreams) {
            for (Folder &f : s.folders) {
                f.streamSizes.assign(1, f.unpackSize());
                f.streamHasCrc.assign(1, f.hasCrc);
                f.streamCrcs.assign(1, f.crc);
            }
        }
        // Every packed stream must lie inside the archive.
        uint64_t end = kStartHeaderSize + s.packPosition;
        if (end < s.packPosition)
            Fail(Status::Corrupt);
        for (uint64_t size : s.packSizes) {
            end += size;
            if (end < size || end > input.size())
                Fail(Status::Truncated);
        }
        if (end > input.size())
            Fail(Status::Truncated);
        return s;
    }

    uint64_t packOffset(const StreamsInfo &s, uint64_t packStream) const
    {
        uint64_t offset = kStartHeaderSize + s.packPosition;
        for (uint64_t i = 0; i < packStream; ++i)
            offset += s.packSizes[static_cast<size_t>(i)];
        return offset;
    }

    // Unpacks a folder of at most `maxSize` bytes into memory (packed headers).
    std::vector<uint8_t> unpackFolder(const StreamsInfo &s, const Folder &f, uint64_t maxSize)
    {
        if (f.unpackSize() > maxSize)
            Fail(Status::LimitExceeded);
        FolderDecoder decoder;
        const Status opened = decoder.open(input, f, packOffset(s, f.firstPackStream),
                                           s.packSizes[static_cast<size_t>(f.firstPackStream)], limits);
        if (opened != Status::Ok)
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

    static std::string Utf8FromUtf16(const uint8_t *p, size_t units)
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

    void readFilesInfo(HeaderReader &r)
    {
        // A file either has a stream of a folder or takes a bit of the
        // empty-stream vector: that bounds the count before anything is made.
        uint64_t totalStreams = 0;
        for (const Folder &f : streams.folders)
            totalStreams += f.streamSizes.size();
        const uint64_t n = r.count(limits.maxEntries, 0);
        if (n > totalStreams + uint64_t{8} * r.left())
            Fail(Status::Corrupt);
        entries.assign(static_cast<size_t>(n), Entry{});
        std::vector<bool> emptyStream(static_cast<size_t>(n), false);
        std::vector<bool> emptyFile;
        for (;;) {
            const uint8_t id = r.byte();
            if (id == kEnd)
                break;
            const uint64_t size = r.number();
            if (size > r.left())
                Fail(Status::Corrupt);
            HeaderReader p(std::span<const uint8_t>(r.bytes(size), static_cast<size_t>(size)));
            switch (id) {
            case kEmptyStream:
                emptyStream = p.bits(n);
                break;
            case kEmptyFile: {
                const auto empties = static_cast<uint64_t>(std::count(emptyStream.begin(), emptyStream.end(), true));
                emptyFile = p.bits(empties);
                break;
            }
            case kName: {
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
                break;  // times, start positions, padding: not needed to extract
            }
        }
        // Files with data take the folders' streams in order.
        size_t folder = 0;
        size_t stream = 0;
        size_t emptyIndex = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            Entry &e = entries[i];
            if (emptyStream[i]) {
                const bool isFile = emptyIndex < emptyFile.size() && emptyFile[emptyIndex];
                ++emptyIndex;
                e.directory = !isFile;
                e.hasData = false;
                continue;
            }
            while (folder < streams.folders.size() && stream >= streams.folders[folder].streamSizes.size()) {
                ++folder;
                stream = 0;
            }
            if (folder >= streams.folders.size())
                Fail(Status::Corrupt);
            const Folder &f = streams.folders[folder];
            e.hasData = true;
            e.folder = static_cast<uint32_t>(folder);
            e.streamInFolder = static_cast<uint32_t>(stream);
            e.size = f.streamSizes[stream];
            e.hasCrc = f.streamHasCrc[stream];
            e.crc = f.streamCrcs[stream];
            ++stream;
        }
        // The directory attribute marks a folder even without the empty-file bits.
        for (Entry &e : entries)
            if (!e.hasData && e.hasAttributes && (e.attributes & 0x10))
                e.directory = true;
    }

    void readHeader(HeaderReader &r)
    {
        uint8_t id = r.byte();
        if (id == kArchiveProperties) {
            for (;;) {
                const uint8_t type = r.byte();
                if (type == kEnd)
                    break;
                r.skip(r.number());
            }
            id = r.byte();
        }
        if (id == kAdditionalStreamsInfo) {
            readStreamsInfo(r);
            id = r.byte();
        }
        if (id == kMainStreamsInfo) {
            streams = readStreamsInfo(r);
            id = r.byte();
        }
        if (id == kFilesInfo) {
            readFilesInfo(r);
            id = r.byte();
        }
        if (id != kEnd)
            Fail(Status::Corrupt);
    }

    void open()
    {
        uint8_t start[kStartHeaderSize];
        if (input.size() < kStartHeaderSize || !input.readAt(0, start, kStartHeaderSize))
            Fail(input.size() >= sizeof kSignature ? Status::Truncated : Status::NotSevenZip);
        if (std::memcmp(start, kSignature, sizeof kSignature) != 0)
            Fail(Status::NotSevenZip);
        if (start[6] != 0)
            Fail(Status::UnsupportedMethod);  // a major version we do not know
        if (Crc32(start + 12, 20) != Get32(start + 8))
            Fail(Status::CrcMismatch);
        const uint64_t offset = Get64(start + 12);
        const uint64_t size = Get64(start + 20);
        const uint32_t crc = Get32(start + 28);
        const uint64_t room = input.size() - kStartHeaderSize;
        if (offset > room || size > room - offset)
            Fail(Status::Truncated);
        if (size == 0) {
            return;  // an empty archive
        }
        if (size > limits.maxHeaderSize)
            Fail(Status::LimitExceeded);
        std::vector<uint8_t> header(static_cast<size_t>(size));
        if (!input.readAt(kStartHeaderSize + offset, header.data(), header.size()))
            Fail(Status::Truncated);
        if (Crc32(header.data(), header.size()) != crc)
            Fail(Status::CrcMismatch);
        // A packed header unpacks to another header, possibly packed again;
        // a few levels are plenty.
        for (int level = 0; level < 4; ++level) {
            HeaderReader r(header);
            const uint8_t id = r.byte();
            if (id == kHeader) {
                readHeader(r);
                return;
            }
            if (id != kEncodedHeader)
                Fail(Status::Corrupt);
            const StreamsInfo s = readStreamsInfo(r);
            if (s.folders.empty())
                Fail(Status::Corrupt);
            header = unpackFolder(s, s.folders[0], limits.maxHeaderSize);
        }
        Fail(Status::Corrupt);
    }

    Status extractAll(const Sink &sink)
    {
        std::vector<uint8_t> buffer(64 * 1024);
        size_t next = 0;  // the next entry to hand out
        auto emptyUpTo = [&](size_t stop) {
            for (; next < stop; ++next)
                if (!entries[next].hasData && !sink(next, nullptr, 0))
                    return false;
            return true;
        };
        for (size_t fi = 0; fi < streams.folders.size(); ++fi) {
            const Folder &f = streams.folders[fi];
            FolderDecoder decoder;
            if (f.firstPackStream >= streams.packSizes.size())
                return Status::Corrupt;
            const Status opened = decoder.open(input, f, packOffset(streams, f.firstPackStream),
                                               streams.packSizes[static_cast<size_t>(f.firstPackStream)], limits);
            if (opened != Status::Ok)
                return opened;
            for (size_t si = 0; si < f.streamSizes.size(); ++si) {
                // The entry of this stream, if any (streams without one are skipped).
                size_t owner = entries.size();
                for (size_t i = next; i < entries.size(); ++i) {
                    if (entries[i].hasData && entries[i].folder == fi && entries[i].streamInFolder == si) {
                        owner = i;
                        break;
                    }
                }
                if (owner < entries.size() && !emptyUpTo(owner))
                    return Status::Stopped;
                uint64_t left = f.streamSizes[si];
                uint32_t crc = 0;
                while (left > 0) {
                    const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
                    size_t produced = 0;
                    const lzma::Status st = decoder.output().read(buffer.data(), piece, &produced);
                    crc = Crc32(buffer.data(), produced, crc);
                    left -= produced;
                    if (owner < entries.size() && produced > 0 && !sink(owner, buffer.data(), produced))
                        return Status::Stopped;
                    if (st != lzma::Status::Ok && left > 0)
                        return st == lzma::Status::Done ? Status::Corrupt : FromLzma(st);
                    if (st != lzma::Status::Ok && st != lzma::Status::Done)
                        return FromLzma(st);
                }
                if (f.streamHasCrc[si] && crc != f.streamCrcs[si])
                    return Status::CrcMismatch;
                if (owner < entries.size()) {
                    if (entries[owner].size == 0 && !sink(owner, nullptr, 0))
                        return Status::Stopped;
                    next = owner + 1;
                }
            }
        }
        return emptyUpTo(entries.size()) ? Status::Ok : Status::Stopped;
    }
};

Reader::Reader(ArchiveInput &input, const Limits &limits) : impl_(std::make_unique<Impl>(input, limits)) {}
Reader::~Reader() = default;

Status Reader::open()
{
    try {
        impl_->entries.clear();
        impl_->streams = {};
        impl_->open();
        impl_->opened = true;
        return Status::Ok;
    } catch (const Failure &f) {
        impl_->entries.clear();
        impl_->streams = {};
        return f.status;
    }
}

const std::vector<Entry> &Reader::entries() const { return impl_->entries; }

Status Reader::extractAll(const Sink &sink)
{
    if (!impl_->opened)
        return Status::Corrupt;
    return impl_->extractAll(sink);
}

}  // namespace zb::sevenzip
