// GZA and BZA archives behind the stub: a run of members, each a header, its
// names and its data (a gzip file, a bzip2 stream or the bytes as they are),
// up to the end of the file. Every header is read and checked before the
// first file is written; the data is decoded in pieces straight to the
// target, so the memory needed does not grow with the members' sizes.

#include "SfxExtractor.h"

#include "bga/BgaFormat.h"
#include "bzip2/Bzip2Decoder.h"
#include "lzh/Header.h"

#include <zlib.h>

#include <algorithm>

namespace zb::sfx {

namespace {

constexpr size_t kChunk = 64 * 1024;

// The header at `at`, when one is there whole with its method tag and its
// checksum right.
std::optional<bga::MemberHeader> ReadHeader(FileReader &file, uint64_t at)
{
    const uint64_t left = file.size() > at ? file.size() - at : 0;
    if (left < bga::kFixedHeaderSize)
        return std::nullopt;
    std::vector<uint8_t> bytes(bga::kFixedHeaderSize);
    if (!file.readAt(at, bytes.data(), bytes.size()))
        return std::nullopt;
    bga::MemberHeader header;
    bga::ParseResult parse = bga::ParseHeader(bytes, header);
    if (parse.status == bga::ParseStatus::NeedMore) {
        if (parse.needed > left)
            return std::nullopt;
        bytes.resize(parse.needed);
        if (!file.readAt(at, bytes.data(), bytes.size()))
            return std::nullopt;
        parse = bga::ParseHeader(bytes, header);
    }
    if (parse.status != bga::ParseStatus::Ok)
        return std::nullopt;
    return header;
}

struct BgaEntry {
    bga::MemberHeader header;
    uint64_t data = 0;  // where its data begins
    std::u16string name;
    std::vector<std::u16string> components;

    uint64_t end() const { return data + header.compressedSize; }
};

// The member's data from the file, piece by piece, with the progress of the
// whole extraction.
class MemberData {
public:
    MemberData(FileReader &file, const BgaEntry &entry, uint64_t archiveStart, ExtractionTarget &target)
        : file_(file), at_(entry.data), end_(entry.end()), start_(archiveStart), target_(target)
    {
    }

    // Up to `capacity` next bytes; 0 at the end of the data or when the file
    // cannot be read (failed() tells).
    size_t read(uint8_t *buffer, size_t capacity)
    {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(capacity, end_ - at_));
        if (n == 0)
            return 0;
        if (!file_.readAt(at_, buffer, n)) {
            failed_ = true;
            end_ = at_;
            return 0;
        }
        at_ += n;
        return n;
    }
    bool atEnd() const { return at_ == end_; }
    bool failed() const { return failed_; }
    bool progress() { return target_.progress(at_ - start_, file_.size() - start_); }

private:
    FileReader &file_;
    uint64_t at_;
    uint64_t end_;
    uint64_t start_;
    ExtractionTarget &target_;
    bool failed_ = false;
};

class Bzip2Input final : public bzip2::Source {
public:
    explicit Bzip2Input(MemberData &data) : data_(data) {}
    size_t read(uint8_t *buffer, size_t capacity) override { return data_.read(buffer, capacity); }

private:
    MemberData &data_;
};

// Hands decoded bytes to the target, never more than the header's original size.
class Output {
public:
    Output(ExtractionTarget &target, uint64_t expected) : target_(target), expected_(expected) {}

    ExtractStatus put(const uint8_t *bytes, size_t size)
    {
        if (size > expected_ - written_)
            return ExtractStatus::BadData;
        written_ += size;
        if (size != 0 && !target_.writeFile(bytes, size))
            return ExtractStatus::WriteFailed;
        return ExtractStatus::Ok;
    }
    bool complete() const { return written_ == expected_; }

private:
    ExtractionTarget &target_;
    uint64_t expected_;
    uint64_t written_ = 0;
};

ExtractStatus CopyStored(MemberData &data, Output &out, std::vector<uint8_t> &buffer)
{
    for (;;) {
        const size_t n = data.read(buffer.data(), buffer.size());
        if (n == 0)
            return data.failed() || !out.complete() ? ExtractStatus::BadData : ExtractStatus::Ok;
        if (const ExtractStatus status = out.put(buffer.data(), n); status != ExtractStatus::Ok)
            return status;
        if (!data.progress())
            return ExtractStatus::Cancelled;
    }
}

// A gzip file (zlib checks its CRC-32 and length at its end), or several one
// after another as gzip itself allows.
ExtractStatus InflateGzip(MemberData &data, Output &out, std::vector<uint8_t> &buffer)
{
    struct Stream {
        z_stream z{};
        bool live = false;
        ~Stream()
        {
            if (live)
                inflateEnd(&z);
        }
    } s;
    if (inflateInit2(&s.z, 16 + MAX_WBITS) != Z_OK)
        return ExtractStatus::WriteFailed;  // out of memory
    s.live = true;
    std::vector<uint8_t> input(kChunk);
    bool ended = false;
    for (;;) {
        if (s.z.avail_in == 0) {
            s.z.next_in = input.data();
            s.z.avail_in = static_cast<uInt>(data.read(input.data(), input.size()));
        }
        if (ended) {
            if (s.z.avail_in == 0)
                break;
            inflateReset(&s.z);
            ended = false;
        }
        s.z.next_out = buffer.data();
        s.z.avail_out = static_cast<uInt>(buffer.size());
        const int rc = inflate(&s.z, Z_NO_FLUSH);
        const size_t produced = buffer.size() - s.z.avail_out;
        if (const ExtractStatus status = out.put(buffer.data(), produced); status != ExtractStatus::Ok)
            return status;
        if (rc == Z_STREAM_END)
            ended = true;
        else if (rc == Z_BUF_ERROR && produced == 0 && s.z.avail_in == 0 && data.atEnd())
            return ExtractStatus::BadData;  // the data ends inside the stream
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            return ExtractStatus::BadData;
        if (!data.progress())
            return ExtractStatus::Cancelled;
    }
    return data.failed() || !out.complete() ? ExtractStatus::BadData : ExtractStatus::Ok;
}

// A bzip2 stream (or several), every block's and stream's CRC checked.
ExtractStatus DecodeBzip2(MemberData &data, Output &out, std::vector<uint8_t> &buffer)
{
    Bzip2Input input(data);
    bzip2::Decoder decoder(input);
    for (;;) {
        size_t produced = 0;
        const bzip2::Status rc = decoder.read(buffer.data(), buffer.size(), &produced);
        if (const ExtractStatus status = out.put(buffer.data(), produced); status != ExtractStatus::Ok)
            return status;
        if (rc == bzip2::Status::Done)
            break;
        if (rc == bzip2::Status::Unsupported)
            return ExtractStatus::Unsupported;
        if (rc != bzip2::Status::Ok)
            return ExtractStatus::BadData;
        if (!data.progress())
            return ExtractStatus::Cancelled;
    }
    // Bytes after the last stream do not belong in a member's data.
    return data.failed() || decoder.trailingData() || !out.complete() ? ExtractStatus::BadData : ExtractStatus::Ok;
}

ExtractStatus WriteData(FileReader &file, const BgaEntry &entry, uint64_t offset, ExtractionTarget &target,
                        std::vector<uint8_t> &buffer)
{
    const bga::MemberHeader &h = entry.header;
    MemberData data(file, entry, offset, target);
    Output out(target, h.originalSize);
    if (h.compressedSize == 0)
        return h.originalSize == 0 ? ExtractStatus::Ok : ExtractStatus::BadData;
    if (h.isStored())
        return h.compressedSize == h.originalSize ? CopyStored(data, out, buffer) : ExtractStatus::BadData;
    return h.method == bga::Method::Gzip ? InflateGzip(data, out, buffer) : DecodeBzip2(data, out, buffer);
}

}  // namespace

bool IsBgaHeaderAt(FileReader &file, uint64_t offset)
{
    return ReadHeader(file, offset).has_value();
}

ExtractReport ExtractBga(FileReader &file, uint64_t offset, ExtractionTarget &target)
{
    ExtractReport report;
    // Every header first: a damaged one or a name that would leave the
    // destination stops the extraction before anything is written.
    std::vector<BgaEntry> entries;
    for (uint64_t at = offset; at < file.size();) {
        std::optional<bga::MemberHeader> header = ReadHeader(file, at);
        if (!header) {
            report.status = entries.empty() ? ExtractStatus::NoArchive : ExtractStatus::BadHeader;
            return report;
        }
        BgaEntry entry;
        entry.header = std::move(*header);
        entry.data = at + entry.header.headerSize();
        // Names are decoded before "\\" is taken for a separator: in CP932
        // it is also the second byte of characters such as 表.
        entry.name = target.decodeCp932(entry.header.fullName());
        std::replace(entry.name.begin(), entry.name.end(), u'\\', u'/');
        report.member = entry.name;
        if (entry.end() > file.size()) {
            report.status = ExtractStatus::BadData;
            return report;
        }
        std::optional<std::vector<std::u16string>> components = SafeComponents(entry.name);
        if (!components) {
            report.status = ExtractStatus::UnsafeName;
            return report;
        }
        entry.components = std::move(*components);
        at = entry.end();
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) {
        report.status = ExtractStatus::NoArchive;
        return report;
    }

    std::vector<uint8_t> buffer(kChunk);
    for (const BgaEntry &entry : entries) {
        report.member = entry.name;
        const bga::MemberHeader &h = entry.header;
        if (h.isDirectory()) {
            if (!target.makeFolder(entry.components)) {
                report.status = ExtractStatus::WriteFailed;
                return report;
            }
            continue;
        }
        const std::vector<std::u16string> parent(entry.components.begin(), entry.components.end() - 1);
        if (!parent.empty() && !target.makeFolder(parent)) {
            report.status = ExtractStatus::WriteFailed;
            return report;
        }
        if (target.exists(entry.components) && !target.mayOverwrite(entry.components)) {
            ++report.skipped;
            continue;
        }
        if (!target.beginFile(entry.components)) {
            report.status = ExtractStatus::WriteFailed;
            return report;
        }
        if (const ExtractStatus status = WriteData(file, entry, offset, target, buffer); status != ExtractStatus::Ok) {
            target.endFile(false, std::nullopt, 0);
            report.status = status;
            return report;
        }
        if (!target.endFile(true, lzh::DosDateTimeToUnix(uint32_t{h.dosDate} << 16 | h.dosTime), h.attributes)) {
            report.status = ExtractStatus::WriteFailed;
            return report;
        }
        ++report.filesWritten;
        if (!target.progress(entry.end() - offset, file.size() - offset)) {
            report.status = ExtractStatus::Cancelled;
            return report;
        }
    }
    return report;
}

}  // namespace zb::sfx
