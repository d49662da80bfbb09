// Decoding a folder (SevenZipFolderDecoder.h): the packed bytes as a
// source, the Copy coder, and the chain of the LZMA family's decoders.

#include "SevenZipFolderDecoder.h"

#include <algorithm>

namespace zb::sevenzip {
namespace {

// Reads a stretch of the archive as a decoder source.
class PackedSource final : public lzma::Source {
public:
    PackedSource(ArchiveInput &input, uint64_t offset, uint64_t size) : input_(input), offset_(offset), left_(size) {}
    size_t read(uint8_t *buffer, size_t capacity) override
    {
        // When nothing is left or readAt fails, the call returns 0 and the offset does not move.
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
    // Fills the request from the source until the size is used up. A source returning 0 earlier
    // gives Truncated, with the bytes copied so far counted.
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

}  // namespace

// Both Ok and Done map to Ok, and every status not named here maps to Corrupt.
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

// Only a single pack stream and coders with one input and one output are handled. An AES coder met
// in the loop reports Encrypted.
Status FolderDecoder::open(ArchiveInput &input, const Folder &folder, const Limits &limits)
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
    source_ = std::make_unique<PackedSource>(input, folder.packOffset, folder.packedSize);
    std::vector<uint32_t> chain;  // coders from the packed stream's end to the main output
    // With single-stream coders an out index is also a coder index. The bind pair whose in stream
    // is this coder's leads to the coder feeding it, so the walk goes from the output toward the
    // packed data.
    uint32_t coder = folder.mainOutIndex();
    // The walk is capped at one step more than there are coders, so a cycle ends with a chain too
    // long to pass the check below.
    for (size_t guard = 0; guard <= folder.coders.size(); ++guard) {
        chain.push_back(coder);
        const auto bound = std::find_if(folder.bindPairs.begin(), folder.bindPairs.end(),
                                        [&](const auto &bp) { return bp.first == coder; });
        if (bound == folder.bindPairs.end())
            break;
        coder = bound->second;
    }
    // Every coder must be on the chain, and its last coder must read the pack stream. Take LZMA as
    // coder 0, BCJ as coder 1 and the pair (in 1, out 0): the main out is 1, the chain is {1,0}
    // and 0 is the packed input.
    if (chain.size() != folder.coders.size() || chain.back() != folder.packedStreams[0])
        return Status::UnsupportedMethod;
    lzma::Limits lzmaLimits{limits.maxDictionary};
    lzma::Decoder *upstream = nullptr;
    // Decoders are built from the pack stream outward, and each later one reads the one before it
    // through upstream.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Coder &c = folder.coders[static_cast<size_t>(*it)];
        const uint64_t outSize = folder.unpackSizes[static_cast<size_t>(*it)];
        std::unique_ptr<lzma::Decoder> d;
        const bool first = upstream == nullptr;
        // No window larger than what the coder puts out: a dictionary
        // size the stream names beyond that costs nothing.
        const uint32_t window = static_cast<uint32_t>(std::min<uint64_t>(outSize, UINT32_MAX));
        // Copy, LZMA and LZMA2 read the packed bytes directly, so they must come first; BCJ must
        // follow another decoder.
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
        // decoders_ owns every decoder. Moving the unique_ptr does not move the object, so
        // upstream stays valid.
        decoders_.push_back(std::move(d));
    }
    return Status::Ok;
}

}  // namespace zb::sevenzip
