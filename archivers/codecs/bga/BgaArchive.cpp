/*
 * Reads and writes archive members, each one a header followed by data that is gzip or bzip2
 * compressed, or stored. Readers go through Input::readAt. FindFirstHeader scans for the first
 * real header, MemberWalker and ScanMembers step from each member's end to the next header, and
 * ExtractMember decodes one member into a sink under an output limit, then checks the size against
 * the header. Writers append to Output. WriteMember writes a header, compresses the source, stores
 * the data instead when compressing does not shrink it and the source can rewind, then rewrites
 * the header in place with the sizes; on any failure it truncates the output back to where the
 * member began. Every failure is thrown as BgaError.
 */
#include "bga/BgaArchive.h"

#include <bzlib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

namespace zb::bga {

namespace {

// Unit of every read, copy and codec loop in this file.
constexpr std::size_t kChunk = 256 * 1024;

// A chunk of kChunk bytes left as allocated: a member of a few bytes then
// costs no more than the pages it touches, where zeroing the chunks made
// every member, however small, cost three times 256 KiB.
class ChunkBuffer {
public:
    // make_unique_for_overwrite leaves the bytes uninitialised; callers only read what a source or
    // codec has just written into them.
    ChunkBuffer() : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(kChunk)) {}
    std::uint8_t *data() const { return bytes_.get(); }
    static constexpr std::size_t size() { return kChunk; }
    std::span<std::uint8_t> span() const { return {bytes_.get(), kChunk}; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
};
// Sizes are kept in 32-bit header fields, so 4 GiB − 1 is the largest member.
constexpr std::uint64_t kMaxMemberBytes = std::numeric_limits<std::uint32_t>::max();

void ReadExactly(const Input &input, std::uint64_t offset, std::span<std::uint8_t> out)
{
    // A short read at any offset means the input ends inside what a header promised.
    if (input.readAt(offset, out) != out.size()) {
        throw BgaError("archive truncated");
    }
}

// Reads the header at `offset`; nullopt when none is there. `whyNot` tells
// apart a header cut off by the end of the input.
std::optional<Member> ReadHeaderAt(const Input &input, std::uint64_t offset, WalkEnd *whyNot)
{
    // Reads at most the fixed header size, less near the end of the input; ParseHeader then says
    // how many bytes the whole header needs.
    const std::uint64_t remaining = input.size() > offset ? input.size() - offset : 0;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kFixedHeaderSize)));
    ReadExactly(input, offset, bytes);
    MemberHeader header;
    ParseResult r = ParseHeader(bytes, header);
    // A second read happens only when the whole header fits in the input; otherwise NeedMore falls
    // through to the truncation test below.
    if (r.status == ParseStatus::NeedMore && r.needed <= remaining) {
        bytes.resize(r.needed);
        ReadExactly(input, offset, bytes);
        r = ParseHeader(bytes, header);
    }
    if (r.status == ParseStatus::Ok) {
        Member m{std::move(header), offset};
        // A header counts only when its data lies wholly inside the input.
        if (m.end() > input.size()) {
            *whyNot = WalkEnd::TruncatedData;
            return std::nullopt;
        }
        return m;
    }
    // A cut-off header shows its method tag; anything else is not a header.
    *whyNot = (r.status == ParseStatus::NeedMore && bytes.size() >= 8) ? WalkEnd::TruncatedHeader
                                                                       : WalkEnd::Overlay;
    return std::nullopt;
}

// Confirms a header candidate by its data: gzip data begins 1F 8B and bzip2 data begins "BZh".
// Stored, directory and empty members have no such magic and pass.
bool DataLooksRight(const Input &input, const Member &m)
{
    const MemberHeader &h = m.header;
    if (h.isStored() || h.isDirectory() || h.compressedSize == 0) {
        return true;
    }
    std::array<std::uint8_t, 3> head{};
    // Compressed data shorter than three bytes is rejected.
    if (h.compressedSize < head.size() || input.readAt(m.dataOffset(), head) != head.size()) {
        return false;
    }
    return h.method == Method::Gzip ? (head[0] == 0x1F && head[1] == 0x8B)
                                    : (head[0] == 'B' && head[1] == 'Z' && head[2] == 'h');
}

// Feeds the member's data bytes to `consume` chunk by chunk.
template <typename F>
void ForEachDataChunk(const Input &input, const Member &m, F &&consume)
{
    // The buffer is min(kChunk, compressedSize), so small members allocate little; a member with
    // no data calls consume zero times. The flag passed is true for the last chunk.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, m.header.compressedSize)));
    std::uint64_t at = m.dataOffset();
    while (at < m.end()) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), m.end() - at));
        ReadExactly(input, at, std::span<std::uint8_t>(buf.data(), n));
        consume(std::span<const std::uint8_t>(buf.data(), n), at + n == m.end());
        at += n;
    }
}

// Passes decoded bytes to the sink while counting them. The test is written as size > limit −
// count so it cannot overflow, and it throws before the sink gets the chunk that would cross the
// limit.
class OutputCounter {
public:
    OutputCounter(const DataSink &sink, std::uint64_t limit) : sink_(sink), limit_(limit) {}
    void put(std::span<const std::uint8_t> bytes)
    {
        if (bytes.empty()) {
            return;
        }
        if (bytes.size() > limit_ - count_) {
            throw BgaError("member larger than the output limit");
        }
        count_ += bytes.size();
        sink_(bytes);
    }
    std::uint64_t count() const { return count_; }

private:
    const DataSink &sink_;
    std::uint64_t limit_;
    std::uint64_t count_ = 0;
};

void InflateGzip(const Input &input, const Member &m, OutputCounter &out)
{
    struct Stream {
        z_stream z{};
        Stream()
        {
            // 16 + MAX_WBITS makes zlib expect a gzip header and trailer, and it checks the
            // trailer's CRC.
            if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
                throw BgaError("cannot start the inflater");
            }
        }
        ~Stream() { inflateEnd(&z); }
    } s;
    std::vector<std::uint8_t> buf(kChunk);
    bool ended = false; // between gzip members
    ForEachDataChunk(input, m, [&](std::span<const std::uint8_t> in, bool) {
        s.z.next_in = const_cast<Bytef *>(in.data());
        s.z.avail_in = static_cast<uInt>(in.size());
        // Runs until zlib has taken every input byte; each round drains at most one buffer of
        // output.
        while (s.z.avail_in > 0) {
            if (ended) {
                // Another gzip member follows, as gzip itself allows.
                inflateReset(&s.z);
                ended = false;
            }
            s.z.next_out = buf.data();
            s.z.avail_out = static_cast<uInt>(buf.size());
            const int rc = inflate(&s.z, Z_NO_FLUSH);
            out.put(std::span<const std::uint8_t>(buf.data(), buf.size() - s.z.avail_out));
            // Input left after Z_STREAM_END must start another gzip member, or the reset inflater
            // reports corrupt data.
            if (rc == Z_STREAM_END) {
                ended = true;
            } else if (rc != Z_OK) {
                throw BgaError(std::string("corrupt gzip data") + (s.z.msg ? std::string(": ") + s.z.msg : ""));
            }
        }
    });
    // Output still held by the inflater after the input ran out.
    while (!ended) {
        s.z.next_out = buf.data();
        s.z.avail_out = static_cast<uInt>(buf.size());
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        const std::size_t produced = buf.size() - s.z.avail_out;
        out.put(std::span<const std::uint8_t>(buf.data(), produced));
        if (rc == Z_STREAM_END) {
            ended = true;
        } else if (produced == 0) {
            throw BgaError("gzip data truncated");
        }
    }
}

// ended starts true, so the first input byte opens a stream. After each BZ_STREAM_END, further
// bytes start a new bzip2 stream: start() ends the old decompressor and creates a fresh one.
void DecompressBzip2(const Input &input, const Member &m, OutputCounter &out)
{
    struct Stream {
        bz_stream b{};
        bool live = false;
        // end() first frees a previous stream; live keeps end() from freeing twice, including in
        // the destructor.
        void start()
        {
            end();
            b = bz_stream{};
            if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) {
                throw BgaError("cannot start the bzip2 decompressor");
            }
            live = true;
        }
        void end()
        {
            if (live) {
                BZ2_bzDecompressEnd(&b);
                live = false;
            }
        }
        ~Stream() { end(); }
    } s;
    std::vector<std::uint8_t> buf(kChunk);
    bool ended = true; // no stream started yet
    bool any = false;
    ForEachDataChunk(input, m, [&](std::span<const std::uint8_t> in, bool) {
        const char *next = reinterpret_cast<const char *>(in.data());
        std::size_t left = in.size();
        while (left > 0) {
            if (ended) {
                s.start();
                ended = false;
                any = true;
            }
            s.b.next_in = const_cast<char *>(next);
            s.b.avail_in = static_cast<unsigned>(left);
            s.b.next_out = reinterpret_cast<char *>(buf.data());
            s.b.avail_out = static_cast<unsigned>(buf.size());
            const int rc = BZ2_bzDecompress(&s.b);
            next = s.b.next_in;
            left = s.b.avail_in;
            out.put(std::span<const std::uint8_t>(buf.data(), buf.size() - s.b.avail_out));
            if (rc == BZ_STREAM_END) {
                ended = true;
            } else if (rc != BZ_OK) {
                throw BgaError("corrupt bzip2 data");
            }
        }
    });
    while (!ended) {
        s.b.next_in = nullptr;
        s.b.avail_in = 0;
        s.b.next_out = reinterpret_cast<char *>(buf.data());
        s.b.avail_out = static_cast<unsigned>(buf.size());
        const int rc = BZ2_bzDecompress(&s.b);
        const std::size_t produced = buf.size() - s.b.avail_out;
        out.put(std::span<const std::uint8_t>(buf.data(), produced));
        if (rc == BZ_STREAM_END) {
            ended = true;
        } else if (rc != BZ_OK || produced == 0) {
            throw BgaError("bzip2 data truncated");
        }
    }
    if (!any) {
        throw BgaError("bzip2 data missing");
    }
}

// Turns "/" into "\" except inside CP932 two-byte characters, whose trail byte is skipped after
// each lead byte. A non-empty name is made to end in a separator. Example: "a/b" gives "a\b\"; an
// empty name stays empty.
std::string WithSeparator(std::string dir)
{
    for (std::size_t i = 0; i < dir.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(dir[i]);
        if (IsCp932LeadByte(b) && i + 1 < dir.size()) {
            ++i;
        } else if (b == '/') {
            dir[i] = '\\';
        }
    }
    if (!dir.empty() && !EndsWithSeparator(dir)) {
        dir += '\\';
    }
    return dir;
}

// Compresses everything `source` gives into `out`; returns the bytes read.
std::uint64_t WriteGzip(Output &out, const Source &source, int level)
{
    struct Stream {
        z_stream z{};
        explicit Stream(int level)
        {
            // Raw deflate (negative window bits): the gzip header and trailer are written here by
            // hand, so the header carries no name or time.
            if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
                throw BgaError("cannot start the deflate compressor");
            }
        }
        ~Stream() { deflateEnd(&z); }
    } s(level);
    // A gzip file's header without name or time: ID1 ID2 CM FLG MTIME XFL OS.
    const std::uint8_t xfl = level == 9 ? 2 : (level == 1 ? 4 : 0);
    const std::uint8_t head[10] = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, xfl, 0};
    out.write(head);
    const ChunkBuffer in, buf;
    std::uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
        // A zero read means the source has ended and switches to Z_FINISH; the body still runs
        // once for it so the last block gets flushed.
        const std::size_t n = source.read(in.span());
        total += n;
        if (total > kMaxMemberBytes) {
            throw BgaError("file too large for an archive member (4 GiB or more)");
        }
        crc = crc32(crc, in.data(), static_cast<uInt>(n));
        s.z.next_in = in.data();
        s.z.avail_in = static_cast<uInt>(n);
        const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            s.z.next_out = buf.data();
            s.z.avail_out = static_cast<uInt>(buf.size());
            rc = deflate(&s.z, flush);
            if (rc == Z_STREAM_ERROR) {
                throw BgaError("deflate failed");
            }
            out.write(std::span<const std::uint8_t>(buf.data(), buf.size() - s.z.avail_out));
        } while (s.z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (n == 0) {
            break;
        }
    }
    // Trailer: the CRC-32 and then the input size, each little-endian; the check above keeps total
    // within 32 bits.
    std::uint8_t trailer[8];
    for (int i = 0; i < 4; ++i) {
        trailer[i] = static_cast<std::uint8_t>(crc >> (8 * i));
        trailer[4 + i] = static_cast<std::uint8_t>(total >> (8 * i));
    }
    out.write(trailer);
    return total;
}

// BZ2_bzCompress writes a complete bzip2 stream with its own header and CRC, so nothing is added
// around it.
std::uint64_t WriteBzip2(Output &out, const Source &source, int level)
{
    struct Stream {
        bz_stream b{};
        explicit Stream(int level)
        {
            if (BZ2_bzCompressInit(&b, level, 0, 0) != BZ_OK) {
                throw BgaError("cannot start the bzip2 compressor");
            }
        }
        ~Stream() { BZ2_bzCompressEnd(&b); }
    } s(level);
    const ChunkBuffer in, buf;
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t n = source.read(in.span());
        total += n;
        if (total > kMaxMemberBytes) {
            throw BgaError("file too large for an archive member (4 GiB or more)");
        }
        s.b.next_in = reinterpret_cast<char *>(in.data());
        s.b.avail_in = static_cast<unsigned>(n);
        const int action = n == 0 ? BZ_FINISH : BZ_RUN;
        int rc;
        do {
            s.b.next_out = reinterpret_cast<char *>(buf.data());
            s.b.avail_out = static_cast<unsigned>(buf.size());
            rc = BZ2_bzCompress(&s.b, action);
            if (rc < 0) {
                throw BgaError("bzip2 compression failed");
            }
            out.write(std::span<const std::uint8_t>(buf.data(), buf.size() - s.b.avail_out));
        } while (action == BZ_FINISH ? rc != BZ_STREAM_END : s.b.avail_in > 0);
        if (n == 0) {
            break;
        }
    }
    return total;
}

// Copies a rewound source unchanged for a stored member; the count returned lets the caller
// compare it with the first pass.
std::uint64_t CopySource(Output &out, const Source &source)
{
    const ChunkBuffer buf;
    std::uint64_t total = 0;
    for (;;) {
        const std::size_t n = source.read(buf.span());
        if (n == 0) {
            return total;
        }
        total += n;
        if (total > kMaxMemberBytes) {
            throw BgaError("file too large for an archive member (4 GiB or more)");
        }
        out.write(std::span<const std::uint8_t>(buf.data(), n));
    }
}

void CopyRange(const Input &input, std::uint64_t from, std::uint64_t to, Output &out)
{
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, to - from)));
    while (from < to) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), to - from));
        ReadExactly(input, from, std::span<std::uint8_t>(buf.data(), n));
        out.write(std::span<const std::uint8_t>(buf.data(), n));
        from += n;
    }
}

}  // namespace

// Slides a 64 KiB window over the first searchLimit bytes. Each window reads 8 extra bytes, so a
// tag spanning two windows is still seen. A method tag sits 4 bytes into a header, and each
// candidate must also parse and pass DataLooksRight. Example: a header at 65534 has its tag at
// 65538 and is found in the first window's overlap.
std::optional<std::uint64_t> FindFirstHeader(const Input &input, std::uint64_t searchLimit)
{
    const std::uint64_t limit = std::min(searchLimit, input.size());
    std::vector<std::uint8_t> window(64 * 1024 + 8);
    for (std::uint64_t base = 0; base < limit; base += 64 * 1024) {
        const std::size_t got = input.readAt(base, window);
        for (std::size_t i = 0; i + 8 <= got && base + i < limit; ++i) {
            const std::uint8_t *tag = window.data() + i + 4;
            const bool gzip = std::memcmp(tag, "GZIP", 4) == 0;
            const bool bzip2 = std::memcmp(tag, "BZ2\0", 4) == 0;
            if (!gzip && !bzip2) {
                continue;
            }
            WalkEnd ignored;
            const std::optional<Member> m = ReadHeaderAt(input, base + i, &ignored);
            if (m && DataLooksRight(input, *m)) {
                return base + i;
            }
        }
    }
    return std::nullopt;
}

MemberWalker::MemberWalker(const Input &input, std::uint64_t start) : input_(input), position_(start) {}

// Once done_ is set, every later call returns nullopt and end_ keeps the reason. Each member moves
// position_ to its end, so after the walk position() is where the last whole member ended.
std::optional<Member> MemberWalker::next()
{
    if (done_) {
        return std::nullopt;
    }
    if (position_ >= input_.size()) {
        done_ = true;
        end_ = WalkEnd::EndOfInput;
        return std::nullopt;
    }
    WalkEnd why = WalkEnd::Overlay;
    std::optional<Member> m = ReadHeaderAt(input_, position_, &why);
    if (!m) {
        done_ = true;
        end_ = why;
        return std::nullopt;
    }
    position_ = m->end();
    return m;
}

ScanResult ScanMembers(const Input &input, std::uint64_t start)
{
    ScanResult r;
    MemberWalker walker(input, start);
    // Collects members until the walker stops, then records why it stopped and where.
    while (std::optional<Member> m = walker.next()) {
        r.members.push_back(std::move(*m));
    }
    r.end = walker.end();
    r.endOffset = walker.position();
    return r;
}

void ExtractMember(const Input &input, const Member &member, const DataSink &sink, std::uint64_t maxOutput)
{
    const MemberHeader &h = member.header;
    if (member.end() > input.size()) {
        throw BgaError("archive truncated");
    }
    OutputCounter out(sink, maxOutput);
    // Tested before the directory check, so a directory with no data extracts as nothing.
    if (h.compressedSize == 0 && h.originalSize == 0) {
        return; // empty file or directory
    }
    if (h.isDirectory()) {
        throw BgaError("a directory entry with data");
    }
    if (h.isStored()) {
        if (h.compressedSize != h.originalSize) {
            throw BgaError("a stored member whose sizes differ");
        }
        ForEachDataChunk(input, member, [&](std::span<const std::uint8_t> in, bool) { out.put(in); });
        return;
    }
    if (h.compressedSize == 0) {
        throw BgaError("a compressed member without data");
    }
    if (h.method == Method::Gzip) {
        InflateGzip(input, member, out);
    } else {
        DecompressBzip2(input, member, out);
    }
    // Catches data that decodes cleanly but is shorter than the header says; output that runs long
    // is already bounded by maxOutput.
    if (out.count() != h.originalSize) {
        throw BgaError("member data size differs from the header's original size");
    }
}

MemberHeader WriteMember(Output &out, const NewMember &member, const Source &source)
{
    if (member.level < 1 || member.level > 9) {
        throw BgaError("compression level must be 1 to 9");
    }
    if (member.fileName.empty()) {
        throw BgaError("a member needs a file name");
    }
    MemberHeader h;
    h.method = member.method;
    h.dosDate = member.dosDate;
    h.dosTime = member.dosTime;
    // WriteMember writes files only, so the directory bit is cleared; WriteDirectory is the one
    // that sets it.
    h.attributes = static_cast<std::uint8_t>(member.attributes & ~kAttrDirectory);
    h.arcType = kArcCompressed;
    h.dirName = WithSeparator(member.dirName);
    h.fileName = member.fileName;
    // Where the member begins: the header is rewritten here, and a failure truncates back to it.
    const std::uint64_t start = out.position();
    try {
        // Written now to hold the header's place; it is rewritten at start once the sizes are
        // known.
        out.write(EncodeHeader(h));
        const std::uint64_t dataStart = out.position();
        std::uint64_t original = member.method == Method::Gzip ? WriteGzip(out, source, member.level)
                                                               : WriteBzip2(out, source, member.level);
        std::uint64_t compressed = out.position() - dataStart;
        // Example: a 100-byte file that compresses to 120 bytes is rewound and stored, with
        // compressedSize 100 and the stored type. Without a rewind, the larger compressed data is
        // kept.
        if (compressed >= original && source.rewind && source.rewind()) {
            out.truncate(dataStart);
            const std::uint64_t again = CopySource(out, source);
            // A second pass of a different length means the source changed between the two reads.
            if (again != original) {
                throw BgaError("the file changed while it was being archived");
            }
            compressed = original;
            h.arcType = kArcStored;
        }
        if (compressed > kMaxMemberBytes) {
            throw BgaError("member data of 4 GiB or more");
        }
        h.compressedSize = static_cast<std::uint32_t>(compressed);
        h.originalSize = static_cast<std::uint32_t>(original);
        const std::vector<std::uint8_t> bytes = EncodeHeader(h);
        out.writeAt(start, bytes);
        h.checksum = HeaderChecksum(h);
        return h;
    } catch (...) {
        // A truncate that itself fails must not hide the original exception.
        try {
            out.truncate(start);
        } catch (const BgaError &) {
            // The first error is the one to report.
        }
        throw;
    }
}

// A directory member is a header only: always stored, with no data written after it.
MemberHeader WriteDirectory(Output &out, Method method, std::string path, std::uint16_t dosDate,
                            std::uint16_t dosTime, std::uint8_t attributes)
{
    MemberHeader h;
    h.method = method;
    h.dosDate = dosDate;
    h.dosTime = dosTime;
    h.attributes = static_cast<std::uint8_t>(attributes | kAttrDirectory);
    h.arcType = kArcStored;
    h.dirName = WithSeparator(std::move(path));
    if (h.dirName.empty()) {
        throw BgaError("a directory needs a name");
    }
    out.write(EncodeHeader(h));
    h.checksum = HeaderChecksum(h);
    return h;
}

void CopyMemberRaw(const Input &input, const Member &member, Output &out)
{
    if (member.end() > input.size()) {
        throw BgaError("archive truncated");
    }
    CopyRange(input, member.offset, member.end(), out);
}

// Keeps the member's method, sizes, time and data, and replaces only its names; the data bytes are
// copied unchanged after the new header.
MemberHeader CopyMemberRenamed(const Input &input, const Member &member, std::string dirName,
                               std::string fileName, Output &out)
{
    if (member.end() > input.size()) {
        throw BgaError("archive truncated");
    }
    MemberHeader h = member.header;
    h.dirName = WithSeparator(std::move(dirName));
    h.fileName = std::move(fileName);
    if (h.dirName.empty() && h.fileName.empty()) {
        throw BgaError("a member needs a name");
    }
    out.write(EncodeHeader(h));
    h.checksum = HeaderChecksum(h);
    CopyRange(input, member.dataOffset(), member.end(), out);
    return h;
}

}  // namespace zb::bga
