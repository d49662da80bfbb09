// Extraction (SevenZipReader.h): every folder decoded in turn, its streams
// handed to the entries that own them, each checked against its CRC.

#include "SevenZipReader.h"

#include "SevenZipFolderDecoder.h"

#include <algorithm>

namespace zb::sevenzip {

// opened is set only by a successful open; extractAll refuses to run until then.
struct Reader::Impl {
    ArchiveInput &input;
    Limits limits;
    Header header;
    bool opened = false;

    Impl(ArchiveInput &in, const Limits &l) : input(in), limits(l) {}

    // Entries are handed to the sink in index order. An entry without data gets a single call with
    // null and 0, placed before the next data entry. A sink returning false ends extraction with
    // Stopped.
    Status extractAll(const Sink &sink)
    {
        const std::vector<Entry> &entries = header.entries;
        std::vector<uint8_t> buffer(64 * 1024);
        size_t next = 0;  // the next entry to hand out
        auto emptyUpTo = [&](size_t stop) {
            for (; next < stop; ++next)
                if (!entries[next].hasData && !sink(next, nullptr, 0))
                    return false;
            return true;
        };
        for (size_t fi = 0; fi < header.folders.size(); ++fi) {
            const Folder &f = header.folders[fi];
            // Each folder gets a fresh decoder, and its streams are read from it in order. A
            // stream that no entry owns is still decoded and CRC-checked, so the decoder reaches
            // the next stream.
            FolderDecoder decoder;
            if (const Status opened = decoder.open(input, f, limits); opened != Status::Ok)
                return opened;
            for (uint64_t si = 0; si < f.numStreams; ++si) {
                const Stream &stream = header.streams[static_cast<size_t>(f.firstStream + si)];
                // The entry of this stream, if any (streams without one are skipped).
                size_t owner = entries.size();
                // The search starts at next because entries take streams in increasing order.
                for (size_t i = next; i < entries.size(); ++i) {
                    if (entries[i].hasData && entries[i].folder == fi && entries[i].streamInFolder == si) {
                        owner = i;
                        break;
                    }
                }
                if (owner < entries.size() && !emptyUpTo(owner))
                    return Status::Stopped;
                uint64_t left = stream.size;
                uint32_t crc = 0;
                while (left > 0) {
                    const size_t piece = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
                    size_t produced = 0;
                    const lzma::Status st = decoder.output().read(buffer.data(), piece, &produced);
                    crc = Crc32(buffer.data(), produced, crc);
                    left -= produced;
                    if (owner < entries.size() && produced > 0 && !sink(owner, buffer.data(), produced))
                        return Status::Stopped;
                    // Done with bytes still owed means the stream is shorter than its declared
                    // size, which is Corrupt. Any other non-Ok status is mapped by FromLzma.
                    if (st != lzma::Status::Ok && left > 0)
                        return st == lzma::Status::Done ? Status::Corrupt : FromLzma(st);
                    if (st != lzma::Status::Ok && st != lzma::Status::Done)
                        return FromLzma(st);
                }
                if (stream.hasCrc && crc != stream.crc)
                    return Status::CrcMismatch;
                if (owner < entries.size()) {
                    // A zero-size data entry gets one empty call so that every entry is reported
                    // to the sink.
                    if (entries[owner].size == 0 && !sink(owner, nullptr, 0))
                        return Status::Stopped;
                    next = owner + 1;
                }
            }
        }
        // This reports the empty entries after the last data entry.
        return emptyUpTo(entries.size()) ? Status::Ok : Status::Stopped;
    }
};

Reader::Reader(ArchiveInput &input, const Limits &limits) : impl_(std::make_unique<Impl>(input, limits)) {}
Reader::~Reader() = default;

Status Reader::open()
{
    const Status status = ReadHeader(impl_->input, impl_->limits, impl_->header);
    impl_->opened = status == Status::Ok;
    return status;
}

const std::vector<Entry> &Reader::entries() const { return impl_->header.entries; }

const Header &Reader::header() const { return impl_->header; }

Status Reader::extractAll(const Sink &sink)
{
    // Extraction before a successful open answers Corrupt.
    if (!impl_->opened)
        return Status::Corrupt;
    return impl_->extractAll(sink);
}

}  // namespace zb::sevenzip
